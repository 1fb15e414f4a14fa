// The CLAP wrapper asks this before it hands a host's state to the processor (Builds/clap/PATCHES.md),
// so that a block the processor ignores fails the load instead of changing nothing in silence.

#include "PluginProcessor.h"

bool clapJuceExtensionAcceptsState (juce::AudioProcessor& processor, const void* data, int sizeInBytes)
{
    auto* torvale = dynamic_cast<TORVALEAudioProcessor*> (&processor);
    return torvale != nullptr && torvale->acceptsState (data, sizeInBytes);
}
