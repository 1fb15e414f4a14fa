# The AAX module TORVALE_AAX for 64-bit Windows: the framework's AAX wrapper linked with the AAX SDK's
# AAXLibrary, which is built here from the SDK's sources (no prebuilt library exists for mingw-w64).
# The bundle is TORVALE.aaxplugin/Contents/x64/TORVALE.aaxplugin, with Plugin.ico and desktop.ini.
#
# The SDK is not part of this project: TORVALE_AAX_SDK_DIR names it, by default the copy that a
# JUCE 8 tree carries (TORVALE_JUCE8_DIR, in the environment or the cache). Neither the SDK nor
# Debian's framework compiles here unchanged; each change is a patch in Builds/aax/, applied to a
# copy inside the build tree, never to the given trees (Builds/aax/PATCHES.md says why and when each
# can go).
#
# Builds/VST3.cmake includes this before juce_add_plugin (it finds the SDK, prepares the copies and
# adds AAX to the formats) and calls torvale_aax_module() once the module target exists. Only a
# platform with AAX hosts (TORVALE_AAX_PLATFORM, set by its platform file) builds it.

set(TORVALE_AAX_BUILDS_DIR "${CMAKE_CURRENT_LIST_DIR}")

# Packages the module target: exports, version resource and manifest as for every module, and the
# bundle's icon. Explorer shows the SDK's plug-in icon on the bundle folder once desktop.ini and the
# folder carry the Windows system attribute; that attribute can only be set on Windows (by the installer).
function(torvale_aax_module)
    torvale_platform_module(TORVALE_AAX KIND AAX)
    set(bundle "$<TARGET_FILE_DIR:TORVALE_AAX>/../..")
    add_custom_command(TARGET TORVALE_AAX POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E copy "${TORVALE_AAX_SDK_COPY}/Utilities/PlugIn.ico" "${bundle}/Plugin.ico"
        COMMAND "${CMAKE_COMMAND}" -E copy "${TORVALE_AAX_BUILDS_DIR}/aax/desktop.ini" "${bundle}/desktop.ini"
        VERBATIM)
endfunction()

if(NOT TORVALE_AAX_PLATFORM)
    return()
endif()

set(torvale_aax_sdk_doc
    "AAX SDK 2.9.0 (the folder holding Interfaces/ and Libs/AAXLibrary/); empty: the SDK inside TORVALE_JUCE8_DIR")
set(TORVALE_AAX_SDK_DIR "" CACHE PATH "${torvale_aax_sdk_doc}")
set(TORVALE_JUCE8_DIR "" CACHE PATH "JUCE 8.0.12 source tree whose AAX SDK is the default TORVALE_AAX_SDK_DIR")
set(torvale_juce8 "${TORVALE_JUCE8_DIR}")
if(NOT torvale_juce8)
    set(torvale_juce8 "$ENV{TORVALE_JUCE8_DIR}")
endif()

set(torvale_aax_sdk "${TORVALE_AAX_SDK_DIR}")
set(torvale_aax_setting "TORVALE_AAX_SDK_DIR")
if(NOT torvale_aax_sdk AND torvale_juce8)
    # Kept in the cache, so that a later reconfigure without the environment keeps the module.
    set(torvale_aax_sdk "${torvale_juce8}/modules/juce_audio_plugin_client/AAX/SDK")
    set(TORVALE_AAX_SDK_DIR "${torvale_aax_sdk}" CACHE PATH "${torvale_aax_sdk_doc}" FORCE)
    set(torvale_aax_setting "TORVALE_JUCE8_DIR")
endif()

if(NOT TORVALE_BUILD_AAX)
    message(STATUS "AAX module: off (TORVALE_BUILD_AAX=OFF)")
    return()
endif()
if(NOT torvale_aax_sdk)
    message(STATUS "AAX module: skipped, it needs the AAX SDK 2.9.0: set TORVALE_AAX_SDK_DIR, or "
        "TORVALE_JUCE8_DIR to a JUCE 8.0.12 tree (it carries the SDK in modules/juce_audio_plugin_client/AAX/SDK)")
    return()
endif()

get_filename_component(torvale_aax_sdk "${torvale_aax_sdk}" ABSOLUTE)
if(NOT EXISTS "${torvale_aax_sdk}/Interfaces/ACF/acfbasetypes.h"
   OR NOT EXISTS "${torvale_aax_sdk}/Libs/AAXLibrary/source/AAX_Init.cpp")
    message(FATAL_ERROR
        "${torvale_aax_setting} gives no AAX SDK at '${torvale_aax_sdk}' (expected Interfaces/ACF/ and "
        "Libs/AAXLibrary/source/): set TORVALE_AAX_SDK_DIR to the SDK 2.9.0 folder, e.g. "
        "<JUCE 8.0.12>/modules/juce_audio_plugin_client/AAX/SDK")
endif()
file(STRINGS "${torvale_aax_sdk}/Interfaces/AAX_Version.h" torvale_aax_version_line
    REGEX "^#define AAX_SDK_VERSION \\( 0x[0-9a-fA-F]+ \\)")
if(NOT torvale_aax_version_line MATCHES "0x0209")
    message(FATAL_ERROR
        "The AAX SDK at '${torvale_aax_sdk}' is not version 2.9 (${torvale_aax_version_line}); "
        "the patches in Builds/aax/ are made for SDK 2.9.0: set TORVALE_AAX_SDK_DIR to it")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/PatchedCopy.cmake")
set(torvale_aax_work "${CMAKE_BINARY_DIR}/aax")
set(TORVALE_AAX_SDK_COPY "${torvale_aax_work}/SDK")
set(TORVALE_AAX_CLIENT_COPY "${torvale_aax_work}/juce_audio_plugin_client")
torvale_patched_copy("${torvale_aax_sdk}" "${TORVALE_AAX_SDK_COPY}" "${CMAKE_CURRENT_LIST_DIR}/aax/sdk-patches")
torvale_patched_copy("${JUCE_MODULES_DIR}/juce_audio_plugin_client" "${TORVALE_AAX_CLIENT_COPY}"
    "${CMAKE_CURRENT_LIST_DIR}/aax/juce-patches")

# The SDK's library, from its 36 sources. Third-party code: its warnings are not ours to fix.
file(GLOB torvale_aax_library_sources "${TORVALE_AAX_SDK_COPY}/Libs/AAXLibrary/source/*.cpp")
add_library(torvale_aax_library STATIC ${torvale_aax_library_sources})
target_include_directories(torvale_aax_library SYSTEM PUBLIC
    "${TORVALE_AAX_SDK_COPY}/Interfaces"
    "${TORVALE_AAX_SDK_COPY}/Interfaces/ACF")
target_compile_options(torvale_aax_library PRIVATE -w)
target_compile_features(torvale_aax_library PUBLIC cxx_std_17)

juce_set_aax_sdk_path("${TORVALE_AAX_SDK_COPY}")
set_property(TARGET juce_aax_sdk APPEND PROPERTY INTERFACE_LINK_LIBRARIES torvale_aax_library)
# The framework's packaging marks the bundle with the Windows command attrib, which does not exist
# where this is built: torvale_aax_module() adds the icon and desktop.ini instead.
set_property(TARGET juce_aax_sdk PROPERTY INTERFACE_JUCE_AAX_DEFAULT_ICON "")

# The wrapper and the plug-in client's utilities compile from the patched copy of their module.
foreach(client juce_audio_plugin_client_AAX juce_audio_plugin_client_utils)
    get_target_property(sources ${client} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${JUCE_MODULES_DIR}/juce_audio_plugin_client/" "${TORVALE_AAX_CLIENT_COPY}/")
    set_property(TARGET ${client} PROPERTY INTERFACE_SOURCES ${sources})
endforeach()
# The framework's wrapper, written for MSVC and an older SDK: four-character codes, switches over
# the SDK's newer stem formats, MSVC's link pragma.
set_source_files_properties("${TORVALE_AAX_CLIENT_COPY}/juce_audio_plugin_client_AAX.cpp" PROPERTIES
    COMPILE_OPTIONS "-Wno-multichar;-Wno-switch-enum;-Wno-sign-conversion;-Wno-unknown-pragmas;-Wno-stringop-truncation")

list(APPEND TORVALE_FORMATS AAX)
message(STATUS "AAX module: with the AAX SDK at ${torvale_aax_sdk}")
