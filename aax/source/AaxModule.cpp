/*
 * Keeps the module-wide state behind one mutex: start count, host copy, live objects and calls
 * under way. Starts and shutdowns are counted, and the last shutdown is refused while objects
 * live. Whether the module can unload depends on the calls under way as well.
 */
#include "AaxModule.h"

namespace torvale::aax
{
Module& Module::get()
{
    static Module module;
    return module;
}

TvAaxResult Module::startup (const TvAaxHost* newHost)
{
    if (newHost != nullptr && !hasUsableSize (newHost))
        return TVAAX_ERR_BAD_STRUCT;

    const std::lock_guard<std::mutex> guard (lock);
    // Only the first start stores the host; a second one raises the count to 2 and keeps the first
    // hook, even if it brings another structure.
    if (startCount++ == 0)
        host = newHost != nullptr ? *newHost : TvAaxHost{};
    return TVAAX_OK;
}

TvAaxResult Module::shutdown()
{
    const std::lock_guard<std::mutex> guard (lock);
    if (startCount == 0)
        return TVAAX_ERR_NOT_STARTED;

    // Ending the last use would drop the trace hook under objects that still report to it.
    if (startCount == 1 && !liveObjects.empty())
        return TVAAX_ERR_BUSY;

    if (--startCount == 0)
        host = TvAaxHost{};
    return TVAAX_OK;
}

bool Module::isStarted() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return startCount > 0;
}

bool Module::canUnload() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return liveObjects.empty() && callsUnderWay == 0;
}

void Module::addObject (const void* object)
{
    const std::lock_guard<std::mutex> guard (lock);
    liveObjects.insert (object);
}

void Module::removeObject (const void* object)
{
    const std::lock_guard<std::mutex> guard (lock);
    liveObjects.erase (object);
}

bool Module::isAlive (const void* object) const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Looks the address up without dereferencing it, so a pointer to a deleted object can be asked
    // about.
    return object != nullptr && liveObjects.count (object) != 0;
}

void Module::trace (uint32_t kind, uint64_t object, uint64_t processor, const char* detail,
                    bool editorStillOpen) const
{
    TvAaxHost current;
    {
        // Copied under the lock but called outside it: the mutex is not recursive, so a hook that
        // called back into the module would deadlock.
        const std::lock_guard<std::mutex> guard (lock);
        current = host;
    }

    if (current.trace == nullptr)
        return;

    const TvAaxTraceEvent event{kind, object, processor, detail, editorStillOpen ? 1 : 0};
    current.trace (current.context, &event);
}

Module::CallScope::CallScope()
{
    auto& module = Module::get();
    const std::lock_guard<std::mutex> guard (module.lock);
    ++module.callsUnderWay;
}

Module::CallScope::~CallScope()
{
    auto& module = Module::get();
    const std::lock_guard<std::mutex> guard (module.lock);
    --module.callsUnderWay;
}
} // namespace torvale::aax
