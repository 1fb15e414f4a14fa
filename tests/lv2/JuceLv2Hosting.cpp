// The framework's LV2 hosting, compiled into this test only (with JUCE_PLUGINHOST_LV2=1 on the test
// target): the shared code's copy of the framework is built without it, so the plug-in itself carries
// no LV2 host. The module's unity sources would bring everything else a second time, so only the LV2
// parts are included here, with the settings those sources open with.

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#if __has_include(<juce_audio_processors_headless/format_types/juce_LV2PluginFormatHeadless.cpp>)
#include <juce_audio_processors_headless/format_types/juce_LV2PluginFormatHeadless.cpp>
#else
#include <juce_audio_processors/utilities/juce_FlagCache.h>
#endif
#include <juce_audio_processors/format_types/juce_LV2PluginFormat.cpp>
