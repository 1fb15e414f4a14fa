# The plug-in target: the shared-code library TORVALE (linked by the formats, tests, benchmarks
# and tools) and the VST3 module TORVALE_VST3.

juce_add_plugin(TORVALE
    PRODUCT_NAME                "${TORVALE_PRODUCT_NAME}"
    DESCRIPTION                 "${TORVALE_DESCRIPTION}"
    COMPANY_NAME                "${TORVALE_COMPANY_NAME}"
    COMPANY_WEBSITE             "${TORVALE_COMPANY_WEBSITE}"
    COMPANY_EMAIL               "${TORVALE_COMPANY_EMAIL}"
    BUNDLE_ID                   "${TORVALE_BUNDLE_ID}"
    VERSION                     "${TORVALE_VERSION}"
    PLUGIN_MANUFACTURER_CODE    "${TORVALE_MANUFACTURER_CODE}"
    PLUGIN_CODE                 "${TORVALE_PLUGIN_CODE}"
    IS_SYNTH                    FALSE
    NEEDS_MIDI_INPUT            FALSE
    NEEDS_MIDI_OUTPUT           FALSE
    IS_MIDI_EFFECT              FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES             Fx Dynamics
    AAX_IDENTIFIER              "${TORVALE_AAX_IDENTIFIER}"
    AAX_CATEGORY                AAX_ePlugInCategory_Dynamics
    COPY_PLUGIN_AFTER_BUILD     FALSE
    FORMATS                     VST3)

target_compile_definitions(TORVALE
    PUBLIC
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_link_libraries(TORVALE
    PRIVATE
        TorvaleResources
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
        torvale_warnings)

torvale_use_system_codecs(TORVALE)

target_include_directories(TORVALE PUBLIC
    "${CMAKE_SOURCE_DIR}/audio-engine"
    "${CMAKE_SOURCE_DIR}/editor")
