# The plug-in target: the shared-code library TORVALE (linked by the formats, tests, benchmarks
# and tools) and the VST3 module TORVALE_VST3, the bundle TORVALE.vst3 with the module at
# Contents/x86_64-linux/TORVALE.so. The formats are TORVALE_FORMATS (Builds/LV2.cmake, and
# Builds/AAX.cmake on a platform with AAX hosts).

include("${CMAKE_CURRENT_LIST_DIR}/LV2.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/AAX.cmake")

juce_add_plugin(TORVALE
    PRODUCT_NAME                "${TORVALE_PRODUCT_NAME}"
    PLUGIN_NAME                 "${TORVALE_PRODUCT_NAME}"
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
    VST3_CATEGORIES             ${TORVALE_VST3_CATEGORIES}
    AAX_IDENTIFIER              "${TORVALE_AAX_IDENTIFIER}"
    AAX_CATEGORY                AAX_ePlugInCategory_Dynamics
    LV2URI                      "${TORVALE_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD     FALSE
    FORMATS                     ${TORVALE_FORMATS})

target_compile_definitions(TORVALE
    PUBLIC
        # The framework's own class IDs from the two codes; the VST2 stand-in scheme would give
        # other IDs and a VST2 header in the saved state.
        JUCE_VST3_CAN_REPLACE_VST2=0
        JucePlugin_Vst3ComponentFlags=${TORVALE_VST3_CLASS_FLAGS}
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

# Only the three entry points leave the module.
torvale_limit_module_exports(TORVALE_VST3 "${CMAKE_CURRENT_LIST_DIR}/VST3Exports.map")

# The bundle folder around the module, for the install steps and the tests.
set(TORVALE_VST3_BUNDLE_DIR "$<TARGET_FILE_DIR:TORVALE_VST3>/../..")

# System-wide: cmake --install <build> puts TORVALE.vst3 into <prefix>/lib/vst3, a folder that
# Linux VST3 hosts scan (/usr/lib/vst3, /usr/local/lib/vst3).
set(TORVALE_VST3_INSTALL_DIR "lib/vst3" CACHE STRING
    "Folder under CMAKE_INSTALL_PREFIX that cmake --install puts TORVALE.vst3 into")
install(DIRECTORY "${TORVALE_VST3_BUNDLE_DIR}/"
    DESTINATION "${TORVALE_VST3_INSTALL_DIR}/${TORVALE_PRODUCT_NAME}.vst3"
    USE_SOURCE_PERMISSIONS
    COMPONENT vst3)

# For the user: cmake --build <build> --target TORVALE_VST3_install_user copies the bundle into
# ~/.vst3 (the home folder of whoever runs it), replacing an older copy.
add_custom_target(TORVALE_VST3_install_user
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=${TORVALE_VST3_BUNDLE_DIR}"
            -P "${CMAKE_CURRENT_LIST_DIR}/CopyBundle.cmake"
    COMMENT "Installing ${TORVALE_PRODUCT_NAME}.vst3 into ~/.vst3"
    VERBATIM)
add_dependencies(TORVALE_VST3_install_user TORVALE_VST3)

if(TARGET TORVALE_LV2)
    set(TORVALE_LV2_CONFIGURE_MODULE ON)
    include("${CMAKE_CURRENT_LIST_DIR}/LV2.cmake")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/WindowsResource.cmake")
if(COMMAND torvale_platform_module)
    torvale_platform_module(TORVALE_VST3 KIND VST3)
endif()

if(TARGET TORVALE_AAX)
    torvale_aax_module()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/CLAP.cmake")
