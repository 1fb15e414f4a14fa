# The CLAP module TORVALE_CLAP, the single file TORVALE.clap beside the VST3 and LV2 bundles
# (TORVALE_artefacts/<config>/CLAP/TORVALE.clap), made by free-audio's clap-juce-extensions (MIT),
# which carries the CLAP headers and clap-helpers it pins. Neither framework has a CLAP wrapper.
#
# The wrapper is not part of this project: TORVALE_CLAP_EXTENSIONS_DIR names its tree, as a CMake
# setting or in the environment (which wins, so a build follows the scripts' environment). It is
# used from a copy in the build tree with the patches in Builds/clap/patches applied
# (Builds/clap/PATCHES.md); the given tree is only read. Included by VST3.cmake once the shared
# code target exists.

set(TORVALE_CLAP_EXTENSIONS_DIR "" CACHE PATH
    "free-audio's clap-juce-extensions tree (with clap-libs/clap and clap-libs/clap-helpers); empty: no CLAP module")
if(DEFINED ENV{TORVALE_CLAP_EXTENSIONS_DIR})
    set(TORVALE_CLAP_EXTENSIONS_DIR "$ENV{TORVALE_CLAP_EXTENSIONS_DIR}" CACHE PATH
        "free-audio's clap-juce-extensions tree (with clap-libs/clap and clap-libs/clap-helpers); empty: no CLAP module" FORCE)
endif()

if(NOT TORVALE_CLAP_EXTENSIONS_DIR)
    message(STATUS "CLAP module: skipped, it needs free-audio's clap-juce-extensions (MIT, with the CLAP headers "
        "and clap-helpers it pins): set TORVALE_CLAP_EXTENSIONS_DIR to its tree")
    return()
endif()

# The sanitizer builds check the project's own code; the wrapper's is not ours to instrument.
if(TORVALE_SANITIZE OR TORVALE_FUZZ OR TORVALE_RTSAN)
    message(STATUS "CLAP module: not in the sanitizer builds")
    return()
endif()

get_filename_component(torvale_clap_source "${TORVALE_CLAP_EXTENSIONS_DIR}" ABSOLUTE)
if(NOT EXISTS "${torvale_clap_source}/cmake/ClapTargetHelpers.cmake"
   OR NOT EXISTS "${torvale_clap_source}/src/wrapper/clap-juce-wrapper.cpp"
   OR NOT EXISTS "${torvale_clap_source}/clap-libs/clap/include/clap/clap.h"
   OR NOT EXISTS "${torvale_clap_source}/clap-libs/clap-helpers/include/clap/helpers/plugin.hh")
    message(FATAL_ERROR
        "TORVALE_CLAP_EXTENSIONS_DIR gives no clap-juce-extensions tree at '${torvale_clap_source}' (expected "
        "src/wrapper/, cmake/ and the submodules clap-libs/clap and clap-libs/clap-helpers)")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/PatchedCopy.cmake")
set(TORVALE_CLAP_COPY "${CMAKE_BINARY_DIR}/clap/clap-juce-extensions")
torvale_patched_copy("${torvale_clap_source}" "${TORVALE_CLAP_COPY}" "${CMAKE_CURRENT_LIST_DIR}/clap/patches")

set(CLAP_JUCE_EXTENSIONS_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
add_subdirectory("${TORVALE_CLAP_COPY}" "${CMAKE_BINARY_DIR}/clap/build" EXCLUDE_FROM_ALL)

# The id hosts store in their sessions. Values are the parameters' own (dB, ms), not 0..1: hosts
# keep them in sessions and automation, and a plain value keeps its meaning whatever the mapping.
set(TORVALE_CLAP_ID "com.oskeldaudio.torvale")
clap_juce_extensions_plugin(TARGET TORVALE
    CLAP_ID "${TORVALE_CLAP_ID}"
    CLAP_FEATURES audio-effect gate mono stereo
    CLAP_MANUAL_URL "${TORVALE_COMPANY_WEBSITE}"
    CLAP_SUPPORT_URL "${TORVALE_COMPANY_WEBSITE}"
    CLAP_USE_JUCE_PARAMETER_RANGES ALL)

# How the plug-in answers the patched wrapper's question before a state is loaded.
target_sources(TORVALE_CLAP PRIVATE "${CMAKE_SOURCE_DIR}/audio-engine/ClapState.cpp")
# Third-party code: the wrapper's and the helpers' warnings are not ours to fix.
set_source_files_properties("${TORVALE_CLAP_COPY}/src/wrapper/clap-juce-wrapper.cpp" PROPERTIES
    COMPILE_OPTIONS "-w")
add_dependencies(TORVALE_All TORVALE_CLAP)

torvale_limit_module_exports(TORVALE_CLAP "${CMAKE_CURRENT_LIST_DIR}/CLAPExports.map")
if(COMMAND torvale_platform_module)
    torvale_platform_module(TORVALE_CLAP KIND CLAP)
endif()

# System-wide: cmake --install <build> --component clap puts TORVALE.clap into <prefix>/lib/clap, a
# folder Linux CLAP hosts scan (/usr/lib/clap, /usr/local/lib/clap).
set(TORVALE_CLAP_INSTALL_DIR "lib/clap" CACHE STRING
    "Folder under CMAKE_INSTALL_PREFIX that cmake --install puts TORVALE.clap into")
install(FILES "$<TARGET_FILE:TORVALE_CLAP>" DESTINATION "${TORVALE_CLAP_INSTALL_DIR}" COMPONENT clap
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
message(STATUS "CLAP module: with clap-juce-extensions at ${torvale_clap_source}")
