#pragma once

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

// Closes a hosted plug-in's window from the message loop at a safe point.
//
// JUCE 7's VST3 host deletes its run loop with the plug-in's window while the fd callbacks collected for
// the current poll round may still include the plug-in's own, which then run on the deleted loop. The loop
// calls a round's callbacks in fd order, so the window is closed from a callback on a pipe moved to a high
// fd: it runs after every plug-in fd.
class CloseAfterPluginFds
{
public:
    explicit CloseAfterPluginFds (std::function<void()> closeWindow)
        : close (std::move (closeWindow))
    {
        int fds[2] = {-1, -1};
        if (::pipe (fds) != 0)
            return;

        reader = ::fcntl (fds[0], F_DUPFD_CLOEXEC, 1000);
        writer = fds[1];
        ::close (fds[0]);
        juce::LinuxEventLoop::registerFdCallback (reader,
                                                  [this] (int fd)
                                                  {
                                                      char drained[16];
                                                      [[maybe_unused]] auto n =
                                                          ::read (fd, drained, sizeof (drained));
                                                      close();
                                                  });
    }

    ~CloseAfterPluginFds()
    {
        if (reader >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback (reader);
            ::close (reader);
        }
        if (writer >= 0)
            ::close (writer);
    }

    // The close runs from the loop's next round; without a pipe, at once.
    void request()
    {
        const char byte = 1;
        if (writer < 0 || ::write (writer, &byte, 1) != 1)
            close();
    }

private:
    std::function<void()> close;
    int reader = -1;
    int writer = -1;

    JUCE_DECLARE_NON_COPYABLE (CloseAfterPluginFds)
};
