/*
 * Turns the argument list into a filled-in set of options, or into one message saying what is
 * wrong with it, and builds the help text. The arguments are walked once from left to right, and
 * the first problem found ends the walk, so a message reports one mistake at a time. Helpers that
 * check a value return an empty string for success and write their result only then. Rules that
 * involve several options wait until the walk is over, because options may come in any order.
 * Errors travel back as text; nothing is printed here.
 */
#include "CommandLine.h"

#include "Parameters.h"

#include <cmath>
#include <cstdlib>

namespace
{
// A relative path is taken from the working directory, while an absolute one replaces it, so the
// result is a full path either way.
juce::File resolvePath (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

// Plain decimal notation only: strtod alone would also take "nan", "inf" and hex floats.
bool isPlainDecimal (const std::string& s)
{
    // One index moves through the text and each part of the number consumes what it recognises.
    // The text is accepted only if the index ends up at its very end.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;

    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "-"
    // are refused.
    size_t digits = 0;
    // The cast matters: std::isdigit is undefined for negative values, which bytes of non-ASCII
    // text can be where char is signed.
    while (i < s.size() && std::isdigit ((unsigned char) s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.')
    {
        ++i;
        while (i < s.size() && std::isdigit ((unsigned char) s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        // Counted apart from the mantissa's digits, so that "1e" and "1e+" are refused. strtod
        // would read them as 1 and ignore the rest.
        size_t exponentDigits = 0;
        while (i < s.size() && std::isdigit ((unsigned char) s[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    // Leftover characters refuse the text: "0x10" stops at the x, "12abc" at the a.
    return i == s.size();
}

// Writes a limit for an error message: 50 gives "50", 0.1 gives "0.1". The small tolerance lets a
// float that is a hair off a whole number still print without decimals.
juce::String formatLimit (float value)
{
    const float whole = std::round (value);
    return std::abs (value - whole) < 1.0e-4f ? juce::String ((int) whole) : juce::String (value, 1);
}

// Ties an option's name to its limits, its unit and the field it fills. The pointer to member lets
// checkParameter serve every row without knowing which setting it handles.
struct ValueOption
{
    const char* name;
    const ParameterSpec& spec;
    const char* unit; // as typed by the user
    std::optional<float> RenderOptions::*target;
};

// A new row needs its name added to the list of known value options in parseCommandLine as well,
// or it is refused as unknown before this table is consulted.
const ValueOption valueOptions[] = {
    {"--threshold", ParameterSpecs::threshold, "dB", &RenderOptions::threshold},
    {"--attack", ParameterSpecs::attack, "ms", &RenderOptions::attack},
    {"--release", ParameterSpecs::release, "ms", &RenderOptions::release},
};

// Returns an empty string and stores the value, or returns a message and leaves the options as
// they were.
juce::String checkParameter (const ValueOption& option, const juce::String& text, RenderOptions& options)
{
    const auto value = parseNumberWithUnit (text, option.unit);
    const juce::String shown = juce::String (option.name) + " " + text.quoted ('\'');

    // The sample value in the message is the middle of the allowed range, so it is one the user
    // could really type: limits of -80 and -10 dB suggest -45.
    if (!value.has_value())
        return shown + ": not a number (give " + option.unit + ", e.g. " + option.name + " " +
               formatLimit ((option.spec.minimum + option.spec.maximum) * 0.5f) + ")";

    // Both limits are themselves allowed.
    if (*value < option.spec.minimum || *value > option.spec.maximum)
        return shown + ": out of range; the plug-in takes " + formatLimit (option.spec.minimum) + " to " +
               formatLimit (option.spec.maximum) + " " + option.unit;

    options.*(option.target) = *value;
    return {};
}

// Only digits are accepted, so a sign, a decimal point or a unit is refused. The target keeps its
// old value on failure.
juce::String checkInteger (const juce::String& optionName, const juce::String& text, int minimum, int maximum,
                           int& target)
{
    const auto trimmed = text.trim();
    // The length test must come before the conversions: at most six digits, 999999, always fit an
    // int, so a huge number cannot overflow into the allowed range. Leading zeros count towards
    // the six.
    if (trimmed.isEmpty() || !trimmed.containsOnly ("0123456789") || trimmed.length() > 6 ||
        trimmed.getIntValue() < minimum || trimmed.getIntValue() > maximum)
        return optionName + " " + text.quoted ('\'') + ": give a whole number from " +
               juce::String (minimum) + " to " + juce::String (maximum);

    target = trimmed.getIntValue();
    return {};
}

// Checks that need the final number of inputs, so it runs after all arguments are read. It also
// asks the file system whether the targets are existing folders.
juce::String checkOutputs (RenderOptions& options)
{
    // The demo has no entry in the inputs but still produces one output.
    const int numJobs = options.demo ? 1 : options.inputs.size();

    if (options.output.has_value() && numJobs > 1 && !options.output->isDirectory())
        return "-o " + options.output->getFullPathName() +
               ": with several inputs, -o must name an existing folder";

    if (options.plot.has_value() && numJobs > 1 && !options.plot->isDirectory())
        return "--plot " + options.plot->getFullPathName() +
               ": with several inputs, --plot must name an existing folder";

    // An existing folder is fine for a single input too, and its name is then not checked for an
    // extension. A folder that does not exist yet is judged as a file name, so "-o out" is refused
    // unless out is there.
    if (options.output.has_value() && !options.output->isDirectory() &&
        !isWritableAudioExtension (options.output->getFileExtension().toLowerCase()))
        return "-o " + options.output->getFullPathName() +
               ": the output name must end in .wav, .aif, .aiff, .flac or .ogg";

    if (options.plot.has_value() && !options.plot->isDirectory() &&
        options.plot->getFileExtension().toLowerCase() != ".png")
        return "--plot " + options.plot->getFullPathName() + ": the picture name must end in .png";

    // 0 means the option was not given; checkInteger lets nobody type it. That check knows only
    // the range 8 to 32, so a depth such as 12 gets this far and is refused here.
    if (options.bitDepth != 0 && options.bitDepth != 8 && options.bitDepth != 16 && options.bitDepth != 24 &&
        options.bitDepth != 32)
        return "--bit-depth " + juce::String (options.bitDepth) + ": give 8, 16, 24 or 32";

    return {};
}
} // namespace

// The comparison is case-sensitive, so callers lower the case first. The same list is spelled out
// in the message of checkOutputs and in the help text.
bool isWritableAudioExtension (const juce::String& extension)
{
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac" ||
           extension == ".ogg";
}

// Strips one unit at most, then insists that the rest is a number: "-30 dB" with unit "dB" becomes
// "-30" and gives -30. A wrong unit stays in the text and makes it fail, as does a unit with
// nothing before it.
std::optional<float> parseNumberWithUnit (const juce::String& text, const juce::String& unit)
{
    auto trimmed = text.trim();
    if (trimmed.endsWithIgnoreCase (unit))
        trimmed = trimmed.dropLastCharacters (unit.length()).trimEnd();

    const auto number = trimmed.toStdString();
    if (!isPlainDecimal (number))
        return std::nullopt;

    const double value = std::strtod (number.c_str(), nullptr);
    // A well-formed number can still be too large for a double: "1e999" passes the form check and
    // strtod returns infinity.
    if (!std::isfinite (value))
        return std::nullopt;
    return static_cast<float> (value);
}

CommandLineResult parseCommandLine (const juce::StringArray& args, const juce::File& defaultPlugin)
{
    CommandLineResult result;
    // A reference into the result, so what the loop stores is already in place for the final
    // return. The early returns copy the options as far as they were filled.
    auto& options = result.options;
    options.plugin = defaultPlugin;

    // Set by "--"; from then on an argument such as "-x.wav" is an input file and not an option.
    bool optionsEnded = false;

    for (int i = 0; i < args.size(); ++i)
    {
        juce::String arg = args[i];

        if (optionsEnded || !arg.startsWith ("-") || arg == "-")
        {
            // Tested inside this branch so that "-" is refused after "--" as well.
            if (arg == "-")
                return {options, "'-': reading audio from standard input is not supported; name a file"};
            options.inputs.add (resolvePath (arg));
            continue;
        }

        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        // "--name=value" and "--name value" are the same; a value may start with '-' ("-40").
        juce::String inlineValue;
        // Kept apart from the text because "--plot=" has a value, an empty one, and must not go on
        // to swallow the next argument.
        bool hasInlineValue = false;
        // Only long options are split, and at the first '=': "--plot=a=b.png" means the file
        // a=b.png, while "-o=x" is an unknown option.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // Moves the loop's own index past a separate value, so call it at most once per option.
        // The next argument is taken whatever it looks like: "-o --force" names a file called
        // --force.
        auto takeValue = [&] (juce::String& value) -> bool
        {
            if (hasInlineValue)
            {
                value = inlineValue;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };

        // Switches without a value refuse an inline one: "--demo=yes" gives "--demo takes no
        // value", since arg has already lost its "=yes" part.
        auto flag = [&] (bool& target) -> juce::String
        {
            if (hasInlineValue)
                return arg + " takes no value";
            target = true;
            return {};
        };

        juce::String error;
        juce::String value;

        if (arg == "-h" || arg == "--help")
            error = flag (options.help);
        else if (arg == "--version")
            error = flag (options.version);
        else if (arg == "-f" || arg == "--force")
            error = flag (options.force);
        else if (arg == "-q" || arg == "--quiet")
            error = flag (options.quiet);
        else if (arg == "--demo")
            error = flag (options.demo);
        else
        {
            const bool knownValueOption = arg == "-o" || arg == "--output" || arg == "--plugin" ||
                                          arg == "--plot" || arg == "--state" || arg == "--save-state" ||
                                          arg == "--bit-depth" || arg == "--block-size" ||
                                          arg == "--threshold" || arg == "--attack" || arg == "--release";
            // Comes before the value is taken, so a misspelt option is called unknown and not
            // reported as lacking a value.
            if (!knownValueOption)
                return {options, "unknown option " + arg.quoted ('\'') + " (see --help)"};

            if (!takeValue (value))
                return {options, arg + " needs a value (see --help)"};

            // An empty path would resolve to the working directory itself. The three gate settings
            // let an empty value through because checkParameter refuses it with a more helpful
            // message that includes an example.
            if (value.isEmpty() && arg != "--threshold" && arg != "--attack" && arg != "--release")
                return {options, arg + " needs a value (see --help)"};

            // A repeated option simply overwrites the earlier value, so the last one counts.
            if (arg == "-o" || arg == "--output")
                options.output = resolvePath (value);
            else if (arg == "--plugin")
                options.plugin = resolvePath (value);
            else if (arg == "--plot")
                options.plot = resolvePath (value);
            else if (arg == "--state")
                options.stateIn = resolvePath (value);
            else if (arg == "--save-state")
                options.stateOut = resolvePath (value);
            else if (arg == "--bit-depth")
                error = checkInteger (arg, value, 8, 32, options.bitDepth);
            else if (arg == "--block-size")
                error = checkInteger (arg, value, 1, 65536, options.blockSize);
            else
                for (const auto& option : valueOptions)
                    if (arg == option.name)
                        error = checkParameter (option, value, options);
        }

        // Applies even when --help is also given: a bad option before or after it still ends in an
        // error.
        if (error.isNotEmpty())
            return {options, error};
    }

    // Help and version need no input, so they return before the rules on what must be given
    // together.
    if (options.help || options.version)
        return result;

    if (options.demo && !options.inputs.isEmpty())
        return {options, "--demo renders its own signal; give no input files with it"};

    // Saving a state is a complete job of its own and needs no audio.
    if (!options.demo && options.inputs.isEmpty() && !options.stateOut.has_value())
        return {options, "no input file given (try --demo, or see --help)"};

    // Reached without inputs only when --save-state was given, which has no audio to write or
    // draw.
    if (!options.demo && options.inputs.isEmpty() && (options.output.has_value() || options.plot.has_value()))
        return {options, "-o and --plot need an input file or --demo"};

    result.error = checkOutputs (options);
    return result;
}

// The default module's path is inserted at run time, so the text shows the one that would really
// be loaded.
juce::String helpText (const juce::File& defaultPlugin)
{
    juce::String text;
    // Ranges, defaults and extensions are typed in by hand here, whereas the range errors take
    // their limits from ParameterSpecs. When a limit, a default or an option changes, change this
    // text with it.
    text << "Usage: torvale-render [options] INPUT...\n"
            "   or: torvale-render --demo [options]\n"
            "\n"
            "Renders audio files through the TORVALE noise gate, loaded from its VST3 module as a\n"
            "DAW would load it, block by block with the transport reported as playing.\n"
            "Reads WAV, AIFF, FLAC and Ogg Vorbis, mono or stereo. The output keeps the input's\n"
            "format, sample rate, channel count and bit depth.\n"
            "\n"
            "Options:\n"
            "  -o, --output PATH     output file; with several inputs, an existing folder.\n"
            "                        Default: INPUT's name with \"-gated\" added, beside INPUT.\n"
            "                        The extension (.wav .aif .aiff .flac .ogg) picks the format.\n"
            "      --threshold DB    gate threshold, -80 to -10 dB   (plug-in default -68)\n"
            "      --attack MS       attack time, 0.1 to 50 ms       (plug-in default 26)\n"
            "      --release MS      release time, 5 to 500 ms       (plug-in default 200)\n"
            "                        Values may carry their unit (\"-40 dB\"); the plug-in rounds\n"
            "                        them to its 0.1 step and the summary shows what it took.\n"
            "      --bit-depth N     write N-bit samples (8, 16, 24 or 32) instead of the input's.\n"
            "                        WAV takes 8/16/24/32 (32 is float), AIFF 8/16/24, FLAC 16/24;\n"
            "                        Ogg Vorbis has no bit depth. An input depth the output format\n"
            "                        cannot hold becomes the nearest one it can, with a note.\n"
            "      --plot FILE.png   draw the input and output waveforms and the gain reduction.\n"
            "                        With several inputs, an existing folder: one INPUT-gated.png each.\n"
            "      --state FILE      load a saved plug-in state before the options above apply.\n"
            "                        Takes the plug-in's own state (as --save-state writes it or a\n"
            "                        VST3 host stores it), a bare plug-in state block, or a .vstpreset.\n"
            "      --save-state FILE write the plug-in's state after the settings are made; a name\n"
            "                        ending in .vstpreset gives a VST3 preset file DAWs can import.\n"
            "                        Needs no input: \"--threshold -40 --save-state gate.vstpreset\".\n"
            "      --plugin PATH     the VST3 module to load (default: the one installed or built with\n"
            "                        this tool,\n"
            "                        "
         << defaultPlugin.getFullPathName()
         << ")\n"
            "      --block-size N    samples per processing block, 1 to 65536 (default 512)\n"
            "      --demo            render a built-in signal: drum-like hits over a -60 dB noise\n"
            "                        floor, 4 s of 48 kHz stereo. Writes torvale-demo.wav in the\n"
            "                        current folder unless -o is given. Unless --threshold, --attack,\n"
            "                        --release or --state say otherwise, it gates with threshold\n"
            "                        -45 dB, attack 0.5 ms and release 100 ms.\n"
            "  -f, --force           replace output, picture and state files that already exist\n"
            "  -q, --quiet           no progress bar and no summary; errors are still reported\n"
            "  -h, --help            show this text\n"
            "      --version         show the version\n"
            "\n"
            "Summary (one per file, on standard output):\n"
            "  The host cannot see the plug-in's own meter, so the gain reduction is measured from\n"
            "  the audio: for every sample it is 20*log10(|in| / |out|) on the louder input channel.\n"
            "  Where the input is below -100 dBFS the last measured value is held.\n"
            "  gate closed   time during which the reduction was above 1 dB, and its share of the file\n"
            "  reduction     the deepest reduction, and the average over the whole file, in dB\n"
            "  peak, rms     of all channels, before and after the gate, in dBFS\n"
            "\n"
            "Safety: output is written to a hidden temporary file beside the target and renamed only\n"
            "when complete and read back; a failed or interrupted render leaves no output behind and\n"
            "an existing file is only replaced with --force. With several inputs, a failed file does\n"
            "not stop the others.\n"
            "\n"
            "Progress: a bar on standard error for renders that take a while, shown only when\n"
            "standard error is a terminal and --quiet is not given.\n"
            "\n"
            "Exit status: 0 all files rendered; 1 a file, state or the module could not be handled\n"
            "(each is reported as \"torvale-render: NAME: problem\"); 2 the command line is wrong;\n"
            "130 interrupted.\n"
            "\n"
            "Examples:\n"
            "  torvale-render --demo --plot demo.png\n"
            "  torvale-render --threshold -50 --release 80 drums.wav -o drums-gated.wav\n"
            "  torvale-render --state gate.state --bit-depth 16 -o out/ a.flac b.flac\n";
    return text;
}
