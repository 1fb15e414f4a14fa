#pragma once

#include "TorvaleAaxHost.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

namespace torvale::aax
{
// What the module as a whole knows: how often it was started, the host's trace hook, and which of
// its objects are alive. Hosts hand back object pointers; only those found here are trusted.
class Module
{
public:
    static Module& get();

    TvAaxResult startup (const TvAaxHost* host);
    TvAaxResult shutdown();
    bool isStarted() const;
    bool canUnload() const;

    void addObject (const void* object);
    void removeObject (const void* object);
    bool isAlive (const void* object) const;

    uint64_t nextSerial() noexcept { return serial.fetch_add (1, std::memory_order_relaxed) + 1; }

    void trace (uint32_t kind, uint64_t object, uint64_t processor, const char* detail = nullptr,
                bool editorStillOpen = false) const;

    // Held for the length of an entry point that must not overlap unloading.
    class CallScope
    {
    public:
        CallScope();
        ~CallScope();
        CallScope (const CallScope&) = delete;
        CallScope& operator= (const CallScope&) = delete;
    };

private:
    Module() = default;

    mutable std::mutex lock;
    int startCount = 0;
    TvAaxHost host{};
    std::set<const void*> liveObjects;
    int callsUnderWay = 0;
    std::atomic<uint64_t> serial{0};
};

// A host structure is usable if present and at least as large as the one this module knows.
template <typename Struct>
bool hasUsableSize (const Struct* s)
{
    return s != nullptr && s->structSize >= sizeof (Struct);
}
} // namespace torvale::aax
