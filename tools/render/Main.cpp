#include "RenderCommand.h"

#include <juce_events/juce_events.h>

#include <csignal>

namespace
{
void onStopSignal (int)
{
    // A second request means the user really wants out, even mid-write; the target is still
    // untouched because only the temporary file was being written.
    if (renderInterrupted.exchange (true))
        std::_Exit (130);
}

void installSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset (&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction (signal, &action, nullptr);

    // A closed pipe on standard output must not kill the tool between writing and renaming.
    std::signal (SIGPIPE, SIG_IGN);
}
} // namespace

int main (int argc, char* argv[])
{
    // The hosted module needs a message thread: this one.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    installSignalHandlers();

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return runRenderCommand (args, juce::File (TORVALE_RENDER_DEFAULT_PLUGIN));
}
