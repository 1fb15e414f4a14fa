// torvale-screenshot: draws the plug-in window at chosen parameter values, meter reading and glow state
// into a PNG, without opening a window.
#include "EditorProbe.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <memory>

namespace
{
const char* const usage = R"(usage: torvale-screenshot [options]
  --output FILE        PNG to write (default: screenshot.png)
  --threshold DB       threshold, -80 to -10 (default -68)
  --attack MS          attack, 0.1 to 50 (default 26)
  --release MS         release, 5 to 500 (default 200)
  --reduction DB       gain reduction shown by the meter, transport running (default 0: meter dark)
  --glow STATE         off | ambient | breathing | flash (default ambient)
                         ambient:   the steady light that follows the pointer
                         breathing: signal present, at the top of a breath
                         flash:     the opening flash at its brightest
  --pointer X,Y        mouse position the ambient light follows (default 200,200)
  --hover X,Y          pointer resting on the window there, showing the value bubbles
  --scale S            display scale (default 1)
)";

// The defaults are repeated by hand in the usage text, so a change to one needs the same change in
// the other.
struct Options
{
    juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile ("screenshot.png");
    float threshold = -68.0f, attack = 26.0f, release = 200.0f, reduction = 0.0f;
    juce::String glow = "ambient";
    juce::Point<float> pointer{200.0f, 200.0f};
    // Set only when a hover position was parsed; hoverAt has no meaning while this is false.
    bool hover = false;
    juce::Point<float> hoverAt;
    float scale = 1.0f;
};

bool parsePoint (const juce::String& text, juce::Point<float>& point)
{
    // Needs exactly two parts, such as "200,150". The characters are checked because getFloatValue
    // does not report trailing text: "200px" would simply read as 200. On failure the point keeps
    // its old value.
    const auto parts = juce::StringArray::fromTokens (text, ",", {});
    if (parts.size() != 2 || !parts[0].containsOnly ("-0123456789.") ||
        !parts[1].containsOnly ("-0123456789."))
        return false;
    point = {parts[0].getFloatValue(), parts[1].getFloatValue()};
    return true;
}

bool parseNumber (const juce::String& text, float& value)
{
    // The empty case is tested separately, since containsOnly accepts an empty string and it would
    // then read as 0. Ranges are left to the caller.
    if (text.isEmpty() || !text.containsOnly ("-+0123456789.eE"))
        return false;
    value = text.getFloatValue();
    return true;
}

// Fills the options from name and value pairs; a repeated option overwrites the earlier one. False
// covers a help request as well as an error, and the caller answers both with the usage text.
bool parse (const juce::StringArray& args, Options& o)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& name = args[i];
        if (name == "--help" || name == "-h")
            return false;
        // Everything except help takes a value, so this is checked before the name is looked up;
        // an unknown name in last place is therefore reported as lacking its value.
        if (i + 1 >= args.size())
        {
            std::fprintf (stderr, "missing value after %s\n", name.toRawUTF8());
            return false;
        }
        // Takes the next argument whatever it looks like, so negative numbers such as -60 are not
        // mistaken for options.
        const auto value = args[++i];
        bool ok = true;
        if (name == "--output")
            o.output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (name == "--threshold")
            ok = parseNumber (value, o.threshold);
        else if (name == "--attack")
            ok = parseNumber (value, o.attack);
        else if (name == "--release")
            ok = parseNumber (value, o.release);
        else if (name == "--reduction")
            ok = parseNumber (value, o.reduction);
        else if (name == "--scale")
            ok = parseNumber (value, o.scale) && o.scale > 0.0f && o.scale <= 4.0f;
        else if (name == "--pointer")
            ok = parsePoint (value, o.pointer);
        else if (name == "--hover")
            ok = o.hover = parsePoint (value, o.hoverAt);
        else if (name == "--glow")
        {
            o.glow = value;
            ok = juce::StringArray{"off", "ambient", "breathing", "flash"}.contains (value);
        }
        else
        {
            std::fprintf (stderr, "unknown option %s\n", name.toRawUTF8());
            return false;
        }
        if (!ok)
        {
            std::fprintf (stderr, "bad value for %s: %s\n", name.toRawUTF8(), value.toRawUTF8());
            return false;
        }
    }
    return true;
}

void setParameter (TORVALEAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    // The host-facing setter expects a normalised 0 to 1 value, so the plain one goes through the
    // parameter's own range first. The id has to name a parameter the processor declares.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Calls the timer callback directly, because this program never runs a message loop that would
// fire it. The cast goes through the base class, where the callback is public.
void tickGlow (GlowOverlay& glow, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        static_cast<juce::Timer&> (glow).timerCallback();
}

// Brings the overlay into the asked-for state by running its own ticks, as the open window would.
void settleGlow (GlowOverlay& glow, const juce::String& state)
{
    if (state == "off")
        return;

    if (state == "flash")
    {
        // The opening flash brightens until shortly before its end.
        float previous = -1.0f;
        // Ends at the first tick that fails to raise the intensity, or when the flash is over.
        // Starting from -1 lets the first pass through even at zero intensity.
        while (glow.isFlashActive() && glow.getPulseIntensity() > previous)
        {
            previous = glow.getPulseIntensity();
            tickGlow (glow, 1);
        }
        return;
    }

    // Set before the ticks so that they already run in the requested mode; the ambient state
    // switches breathing off explicitly.
    glow.setBreathing (state == "breathing");
    tickGlow (glow, 150); // flash over, ambient light settled

    if (state == "breathing")
    {
        // On to the top of the next breath.
        bool rising = false;
        // The overlay may be partway down a breath here, so a fall counts as the top only after a
        // rise has been seen: 0.4, 0.3, 0.4, 0.5, 0.4 stops at the last value, not at 0.3. The
        // limit of 200 ends the search if no top comes.
        for (int i = 0; i < 200; ++i)
        {
            const auto before = glow.getPulseIntensity();
            tickGlow (glow, 1);
            if (glow.getPulseIntensity() > before)
                rising = true;
            else if (rising)
                break;
        }
    }
}

// Builds a move event without buttons, clicks or drag: the press position and time equal the
// current ones. The window is both the event's component and its originator, so the position is in
// window coordinates.
juce::MouseEvent restingPointer (juce::Component& window, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &window,
                             &window, now, at, now, 0, false);
}

int render (const Options& o)
{
    TORVALEAudioProcessor processor;
    // Parameters and meter values are stored before the editor is created, so it finds them in
    // place from its construction on.
    setParameter (processor, ParameterIDs::threshold, o.threshold);
    setParameter (processor, ParameterIDs::attack, o.attack);
    setParameter (processor, ParameterIDs::release, o.release);
    // Zero reduction also means a stopped transport, which is how the default leaves the meter
    // dark.
    processor.transportRunning.store (o.reduction > 0.0f);
    processor.channelReductionDb[0].store (o.reduction);
    processor.signalPresent.store (o.glow == "breathing");

    // The caller owns the editor that createEditor returns, hence the unique_ptr; the cast gives
    // access to the concrete window type the probe works on.
    std::unique_ptr<TORVALEAudioProcessorEditor> window (
        dynamic_cast<TORVALEAudioProcessorEditor*> (processor.createEditor()));

    EditorProbe::finishSweep (*window);
    if (o.hover)
    {
        window->mouseMove (restingPointer (*window, o.hoverAt));
        EditorProbe::tick (*window); // places the bubbles
    }
    // The meter's timer is driven by hand too, and before the snapshot, which captures only what
    // the components hold at that moment.
    for (int i = 0; i < 60; ++i)
        static_cast<juce::Timer&> (EditorProbe::meter (*window)).timerCallback();

    if (auto* glow = EditorProbe::glow (*window))
    {
        // Turns window pixels into fractions of its size: halfway across gives 0.5, and a pointer
        // beyond an edge is held at 0 or 1.
        glow->setGlowPosition (juce::jlimit (0.0f, 1.0f, o.pointer.x / (float) window->getWidth()),
                               juce::jlimit (0.0f, 1.0f, o.pointer.y / (float) window->getHeight()));
        settleGlow (*glow, o.glow);
    }

    // The window is opaque, so its snapshot has no alpha; the PNG keeps its RGBA layout all the same.
    const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, o.scale)
                           .convertedToFormat (juce::Image::ARGB);
    // The editor refers to the processor and must go first; the image keeps its own pixels and is
    // still needed below.
    window.reset();

    o.output.getParentDirectory().createDirectory();
    // FileOutputStream continues at the end of an existing file, so without this a new PNG would
    // be appended to the old one.
    o.output.deleteFile();
    juce::FileOutputStream stream (o.output);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream (image, stream))
    {
        std::fprintf (stderr, "cannot write %s\n", o.output.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf ("%s (%d x %d)\n", o.output.getFullPathName().toRawUTF8(), image.getWidth(),
                 image.getHeight());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    if (!parse (args, options))
    {
        std::fputs (usage, stderr);
        // Separate from the 1 that render returns when the file cannot be written; a help request
        // ends here too.
        return 2;
    }

    // JUCE's GUI side must be up before the processor and window exist and outlive them, which
    // holds because both live inside render. Coming after the parsing, it is not started for a bad
    // command line.
    juce::ScopedJuceInitialiser_GUI juce;
    return render (options);
}
