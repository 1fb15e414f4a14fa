# The LV2 module TORVALE_LV2: the bundle TORVALE.lv2 with libTORVALE.so and the Turtle files the
# framework's helper writes from the built module (manifest.ttl, dsp.ttl, ui.ttl), so the
# description a host reads can never drift from the code.
#
# Included twice by VST3.cmake: before juce_add_plugin for the format list and the URI, then,
# with TORVALE_LV2_CONFIGURE_MODULE set, to configure the module target.

if(NOT TORVALE_LV2_CONFIGURE_MODULE)
    # A platform without LV2 hosts sets its own list before this file is read.
    if(NOT DEFINED TORVALE_FORMATS)
        set(TORVALE_FORMATS VST3 LV2)
    endif()

    # The plug-in's URI: the maker's web address, fixed at build time like the rest of the identity.
    # Hosts store it in their sessions, so it changes only with a new product.
    set(TORVALE_LV2_URI "${TORVALE_COMPANY_WEBSITE}/plugins/torvale")

    # The framework builds its Turtle helper (juce_lv2_helper) from its module sources inside this
    # project, also from Debian's package, so a sanitizer build's helper can load that build's module.
    return()
endif()

# Debian's framework otherwise falls back to the plug-in's name as its URI in every unit that
# reads the plug-in settings before the generated JuceLV2Defines.h.
target_compile_definitions(TORVALE PUBLIC "JucePlugin_LV2URI=\"${TORVALE_LV2_URI}\"")

# The framework's helper rewrites the Turtle files after every link; Builds/LV2Describe.cmake then
# completes them: the gate class (a kind of dynamics plug-in in LV2's class tree), the units the
# parameters' texts show, a mailto: address, the licence (SPDX's IRI for it), and what LV2's schemas
# require of the rest.
set(TORVALE_LV2_CLASS "lv2:GatePlugin")
set(TORVALE_LV2_UNITS "threshold=units:db" "attack=units:ms" "release=units:ms")
set(TORVALE_LV2_LICENSE "http://spdx.org/licenses/${TORVALE_LICENSE}")
set(TORVALE_LV2_BUNDLE_DIR "$<TARGET_FILE_DIR:TORVALE_LV2>")
add_custom_command(TARGET TORVALE_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=${TORVALE_LV2_BUNDLE_DIR}" "-DURI=${TORVALE_LV2_URI}"
            "-DEMAIL=${TORVALE_COMPANY_EMAIL}" "-DCLASS=${TORVALE_LV2_CLASS}" "-DUNITS=${TORVALE_LV2_UNITS}"
            "-DLICENSE=${TORVALE_LV2_LICENSE}"
            -P "${CMAKE_CURRENT_LIST_DIR}/LV2Describe.cmake"
    VERBATIM)

# The framework's LV2 wrapper compiles from a copy of its module with the patches for that framework
# version applied (Builds/lv2/PATCHES.md says why and when each can go).
include("${CMAKE_CURRENT_LIST_DIR}/PatchedCopy.cmake")
torvale_compile_from_patched_module(juce_audio_plugin_client_LV2
    juce_audio_plugin_client_LV2.cpp juce_audio_plugin_client.h "${CMAKE_CURRENT_LIST_DIR}/lv2"
    "${CMAKE_BINARY_DIR}/lv2/juce_audio_plugin_client" "LV2 wrapper")

# Only the two descriptors leave the module.
torvale_limit_module_exports(TORVALE_LV2 "${CMAKE_CURRENT_LIST_DIR}/LV2Exports.map")

# System-wide: cmake --install <build> --component lv2 puts TORVALE.lv2 into <prefix>/lib/lv2, a
# folder on the LV2 hosts' default search path (/usr/lib/lv2, /usr/local/lib/lv2).
set(TORVALE_LV2_INSTALL_DIR "lib/lv2" CACHE STRING
    "Folder under CMAKE_INSTALL_PREFIX that cmake --install puts TORVALE.lv2 into")
install(DIRECTORY "${TORVALE_LV2_BUNDLE_DIR}/"
    DESTINATION "${TORVALE_LV2_INSTALL_DIR}/${TORVALE_PRODUCT_NAME}.lv2"
    USE_SOURCE_PERMISSIONS
    COMPONENT lv2)

