/*
 * Counts heap allocations by standing in front of the allocator: each allocation function here
 * calls noteAllocation, which adds to a process-wide total only if the calling thread has armed
 * itself through a Scope. The flag is per thread but the total is shared, so count and reset act
 * on the sum over all threads. Under AddressSanitizer a malloc hook feeds the same counter;
 * otherwise the C functions and global operators defined here forward straight to glibc's __libc_
 * functions, so one request is counted once.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TORVALE_COUNT_WITH_SANITIZER_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in a nested #if because a preprocessor without __has_feature could not
// parse the call.
#define TORVALE_COUNT_WITH_SANITIZER_HOOK 1
#endif
#endif

namespace
{
std::atomic<long> allocations{0};
// Plain thread_local of a trivial type: static TLS, which the allocator can touch without allocating.
thread_local bool armed = false;

void noteAllocation() noexcept
{
    // Relaxed order is enough, since the total is a plain tally that publishes no other data.
    if (armed)
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace allocationcounter
{
long count()
{
    return allocations.load();
}

void reset()
{
    allocations.store (0);
}

Scope::Scope()
{
    armed = true;
}

Scope::~Scope()
{
    // The flag is a bool and not a depth, so Scopes must not be nested on a thread: the inner
    // destructor would disarm the outer one.
    armed = false;
}
} // namespace allocationcounter

#if TORVALE_COUNT_WITH_SANITIZER_HOOK

#include <sanitizer/allocator_interface.h>

namespace
{
void onMalloc (const volatile void*, size_t)
{
    noteAllocation();
}

// Hooks are installed as a pair, so frees need a function although they are not counted.
void onFree (const volatile void*) {}

// Initialising this constant installs the hooks during static initialisation, before main runs any
// test.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace

#else

// glibc lets an executable replace malloc; the replacements hand on to its own allocator.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        // Counted once per call, even if the block is resized in place.
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        // A power of two shares no bits with its predecessor: 16 & 15 is 0 and passes, 24 & 23 is
        // 16 and is refused. On either error *result stays untouched, and the call has already
        // been counted.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL
        void* pointer = __libc_memalign (alignment, size);
        if (pointer == nullptr)
            return 12; // ENOMEM
        *result = pointer;
        return 0;
    }

    void free (void* pointer)
    {
        __libc_free (pointer);
    }
}

namespace
{
void* counted (size_t size)
{
    noteAllocation();
    // Operator new must return a non-null pointer even for size 0, so one byte is requested
    // instead. Calling __libc_malloc and not malloc avoids counting the request twice.
    if (void* pointer = __libc_malloc (size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

void* countedAligned (size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (void* pointer = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}
} // namespace

void* operator new (size_t size)
{
    return counted (size);
}

void* operator new[] (size_t size)
{
    return counted (size);
}

void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    // The nothrow forms hand a null pointer back on failure, where counted would throw.
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new (size_t size, std::align_val_t alignment)
{
    return countedAligned (size, alignment);
}

void* operator new[] (size_t size, std::align_val_t alignment)
{
    return countedAligned (size, alignment);
}

void operator delete (void* pointer) noexcept
{
    // Memory from __libc_malloc and __libc_memalign is released the same way, so the delete
    // operators all end here, whatever size or alignment they are given.
    __libc_free (pointer);
}

void operator delete[] (void* pointer) noexcept
{
    __libc_free (pointer);
}

void operator delete (void* pointer, size_t) noexcept
{
    __libc_free (pointer);
}

void operator delete[] (void* pointer, size_t) noexcept
{
    __libc_free (pointer);
}

void operator delete (void* pointer, std::align_val_t) noexcept
{
    __libc_free (pointer);
}

void operator delete[] (void* pointer, std::align_val_t) noexcept
{
    __libc_free (pointer);
}

void operator delete (void* pointer, size_t, std::align_val_t) noexcept
{
    __libc_free (pointer);
}

void operator delete[] (void* pointer, size_t, std::align_val_t) noexcept
{
    __libc_free (pointer);
}

#endif
