#include "AaxMessageLoop.h"

#include <juce_events/juce_events.h>

#if JUCE_WINDOWS
#include <windows.h>
#elif JUCE_MAJOR_VERSION >= 8
#include <juce_events/native/juce_EventLoopInternal_linux.h>
#else
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#if !JUCE_WINDOWS
#include <poll.h>
#endif

namespace torvale::aax
{
void serviceMessageLoop()
{
    // Each callback handles one queued message or one batch of window events, so go round until
    // nothing is ready, with a bound so that a busy timer cannot hold the host's thread here.
    constexpr int maximumRounds = 256;

    for (int round = 0; round < maximumRounds; ++round)
    {
        bool handledAny = false;
#if JUCE_WINDOWS
        // The framework's messages and the editor's window events share the thread's Windows queue.
        MSG message;
        if (::PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage (&message);
            ::DispatchMessageW (&message);
            handledAny = true;
        }
#else
        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        {
            pollfd request{fd, POLLIN, 0};
            if (::poll (&request, 1, 0) > 0 && (request.revents & POLLIN) != 0)
            {
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
                handledAny = true;
            }
        }
#endif
        if (!handledAny)
            return;
    }
}
} // namespace torvale::aax
