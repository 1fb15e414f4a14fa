#include "RenderCommand.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <filesystem>
#include <system_error>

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

// Installed (a package puts the tool in <prefix>/bin), the tool loads the module installed with it
// in <prefix>/lib/vst3, so that it never depends on a build tree; run from a build tree, it loads
// the module built alongside. /proc/self/exe, unlike argv[0], names the file even when the tool
// was found through PATH.
juce::File defaultPlugin()
{
    const juce::File built (TORVALE_RENDER_DEFAULT_PLUGIN);
    std::error_code error;
    const auto executable = std::filesystem::read_symlink ("/proc/self/exe", error);
    if (error)
        return built;

    const auto installed = juce::File (executable.string())
                               .getParentDirectory()
                               .getSiblingFile (TORVALE_RENDER_INSTALLED_PLUGIN_DIR)
                               .getChildFile (built.getFileName());
    return installed.isDirectory() ? installed : built;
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

    return runRenderCommand (args, defaultPlugin());
}
