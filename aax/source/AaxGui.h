#pragma once

#include "TorvaleAaxHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

namespace torvale::aax
{
class EffectInstance;

// The GUI object of one instance: shows the processor's editor in a window the host gives, or in one
// of its own, and deletes it when the host closes the view or the instance goes.
class GuiInstance final : public TvAaxGui
{
public:
    static TvAaxGui* create();
    ~GuiInstance();

    // The operations of TvAaxGuiFunctions, in its order.
    TvAaxResult initialize (TvAaxEffectParameters* effect);
    TvAaxResult createView (void* nativeParent);
    TvAaxResult getViewSize (int32_t* width, int32_t* height);
    TvAaxResult getNativeView (void** nativeView);
    TvAaxResult deleteView();
    TvAaxResult timerWakeup();

    // The instance is being deleted: the editor goes now, before the processor.
    void instanceGoing();

private:
    GuiInstance();
    void deleteEditor();

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    EffectInstance* effect = nullptr;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    uint64_t editorSerial = 0;

    JUCE_DECLARE_NON_COPYABLE (GuiInstance)
};
} // namespace torvale::aax
