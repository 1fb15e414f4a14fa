/*
 * Builds the plug-in's processor under an AAX mark and traces its creation and deletion under one
 * serial taken from the module, so that the two events can be paired.
 */
#include "AaxHostedProcessor.h"

#include "AaxModule.h"

namespace torvale::aax
{
namespace
{
std::unique_ptr<juce::AudioProcessor> createMarkedAsAax()
{
    // The mark is per thread and covers exactly one construction.
    struct ScopedWrapperMark
    {
        ScopedWrapperMark()
        {
            juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_AAX;
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
        }
        // Runs on an exception too, so a failed construction cannot leave the mark for the next
        // processor made on this thread.
        ~ScopedWrapperMark()
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        }
    };

    const ScopedWrapperMark mark;
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}
} // namespace

HostedProcessor::HostedProcessor()
    : processor (createMarkedAsAax())
    , serial (Module::get().nextSerial())
{
    jassert (processor != nullptr && processor->wrapperType == juce::AudioProcessor::wrapperType_AAX);
    Module::get().trace (TVAAX_TRACE_PROCESSOR_CREATED, serial, serial,
                         juce::AudioProcessor::getWrapperTypeDescription (processor->wrapperType));
}

HostedProcessor::~HostedProcessor()
{
    // Asked before the reset, because afterwards there is no processor left to ask; the trace
    // below needs the answer.
    const bool editorStillOpen = processor->getActiveEditor() != nullptr;
    processor.reset();
    Module::get().trace (TVAAX_TRACE_PROCESSOR_DELETED, serial, serial, nullptr, editorStillOpen);
}
} // namespace torvale::aax
