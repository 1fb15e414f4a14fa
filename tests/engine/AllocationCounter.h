#pragma once

// Counts heap allocations made on the current thread while a Scope is alive. The executable that
// links AllocationCounter.cpp has its global operator new and malloc replaced by counting ones
// (under AddressSanitizer, whose allocator must stay in charge, the sanitizer's allocation hook
// counts instead).
namespace allocationcounter
{
long count();
void reset();

class Scope
{
public:
    Scope();
    ~Scope();
    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;
};
} // namespace allocationcounter
