#include "AaxMessageLoop.h"

#include <juce_events/juce_events.h>

#if JUCE_MAJOR_VERSION >= 8
#include <juce_events/native/juce_EventLoopInternal_linux.h>
#else
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <poll.h>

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
        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        {
            pollfd request{fd, POLLIN, 0};
            if (::poll (&request, 1, 0) > 0 && (request.revents & POLLIN) != 0)
            {
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
                handledAny = true;
            }
        }
        if (!handledAny)
            return;
    }
}
} // namespace torvale::aax
