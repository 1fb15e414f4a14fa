#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

namespace torvale::aax
{
// The one place where the module creates and deletes processors: created through
// createPluginFilter() marked as hosted by AAX, and both ends reported to the host's trace hook.
class HostedProcessor
{
public:
    HostedProcessor();
    ~HostedProcessor();

    juce::AudioProcessor& operator*() const noexcept { return *processor; }
    juce::AudioProcessor* operator->() const noexcept { return processor.get(); }
    uint64_t getSerial() const noexcept { return serial; }

private:
    std::unique_ptr<juce::AudioProcessor> processor;
    uint64_t serial = 0;

    JUCE_DECLARE_NON_COPYABLE (HostedProcessor)
};
} // namespace torvale::aax
