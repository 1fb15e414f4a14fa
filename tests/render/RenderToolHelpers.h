#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Runs torvale-render as a user would and makes the files it is run on.
namespace rendertest
{
juce::File toolExecutable();
juce::File builtPlugin();

struct ToolResult
{
    int exitCode = -1; // or 128 + signal
    juce::String out;
    juce::String err;
};

enum class RunAs
{
    caller,
    unprivileged // as "nobody", so that file permissions bind even when the tests run as root
};

// False in sanitizer builds where decoding FLAC stops the process before a suppression can
// apply (see CMakeLists.txt).
bool canDecodeFlac();
inline constexpr const char* flacSkipReason =
    "this sanitizer build stops in the framework's FLAC reader (a left shift of a negative sample)";

// Runs the tool in `folder` (its working directory) and waits for it.
ToolResult runTool (const juce::File& folder, const juce::StringArray& args, RunAs who = RunAs::caller);

// Why RunAs::unprivileged cannot work here, or empty when it can: the tests are unprivileged
// already, or setpriv exists and "nobody" can run a copy of the tool and the plug-in.
juce::String unprivilegedSkipReason();

// A fresh folder, removed with everything in it when the object goes.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

// Every file under the folder with its contents, to show that a run changed nothing.
std::map<juce::String, std::string> snapshot (const juce::File& folder);

// Writes `audio` in the format of the file's extension. bits 32 means float for WAV; Ogg ignores it.
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits);

struct ReadAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::String formatName;
};
std::optional<ReadAudio> readAudio (const juce::File& file);

// Loud bursts at -12 dB RMS with noise at -65 dB RMS between them: the gate opens and closes.
juce::AudioBuffer<float> burstsOverNoise (double sampleRate, int numChannels, double seconds);

// Reads "name value" lines of the summary, e.g. value ("gate closed") -> "2.412 s (60.3% ...".
juce::String summaryField (const juce::String& out, const juce::String& name);
double leadingNumber (const juce::String& text);
} // namespace rendertest
