# What differs when the modules are built for 64-bit Windows with mingw-w64 on Debian
# (Builds/Toolchain-Windows-x64.cmake names this file). Read once, from Builds/JuceSource.cmake;
# the shared build calls the torvale_platform_* hooks below where a step differs.

# JUCE 8 refuses MinGW at compile time; the cross build uses Debian's JUCE 7.
if(TORVALE_JUCE_DIR)
    message(FATAL_ERROR
        "The mingw-w64 build uses Debian's JUCE 7 (JUCE 8 refuses MinGW); leave TORVALE_JUCE_DIR empty. "
        "JUCE 8 on Windows needs MSVC or clang-cl with the Windows SDK.")
endif()

# Debian's JUCE config lies in the build machine's multiarch folder, outside the Windows sysroot that
# find_package searches while cross-compiling; its juceaide is a build-machine tool, as wanted.
if(NOT JUCE_DIR)
    file(GLOB torvale_juce_configs "/usr/lib/*/cmake/JUCE-7*/JUCEConfig.cmake" "/usr/lib/cmake/JUCE-7*/JUCEConfig.cmake")
    if(NOT torvale_juce_configs)
        message(FATAL_ERROR
            "No JUCE 7 CMake config (JUCEConfig.cmake under /usr/lib/<triplet>/cmake/JUCE-7.*): "
            "install Debian's juce-modules-source (tools/packages/core.txt), or give -DJUCE_DIR=<folder>")
    endif()
    list(GET torvale_juce_configs 0 torvale_juce_config)
    get_filename_component(torvale_juce_config_dir "${torvale_juce_config}" DIRECTORY)
    set(JUCE_DIR "${torvale_juce_config_dir}" CACHE PATH "Folder of the JUCE CMake config" FORCE)
endif()

# Only system DLLs at run time: a DAW's folder holds no MinGW runtime.
add_link_options(-static-libgcc -static-libstdc++ -static)

# Windows builds the modules and the Wine tests; the Linux tools, benchmarks and test areas need the
# Linux machine they describe.
set(TORVALE_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks")
set(TORVALE_BUILD_TOOLS OFF CACHE BOOL "Build the command-line tools")
set(TORVALE_TEST_AREAS "windows;aax-msvc" CACHE STRING "Semicolon-separated test folders to build (empty: all)")

# The LV2 format has no meaning in a Windows VST3 folder and its helper runs the built module. AAX
# hosts exist here: the AAX module joins when the AAX SDK is given (Builds/AAX.cmake).
set(TORVALE_FORMATS VST3)
set(TORVALE_AAX_PLATFORM ON)

# GoogleTest from Debian's sources, cross-built; find_package(GTest) then finds these targets.
if((NOT DEFINED TORVALE_BUILD_TESTS OR TORVALE_BUILD_TESTS) AND NOT TARGET GTest::gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    file(WRITE "${CMAKE_BINARY_DIR}/gtest-config/GTestConfig.cmake"
        "# GoogleTest built in this tree from /usr/src/googletest (Builds/Windows.cmake).\n")
    set(GTest_DIR "${CMAKE_BINARY_DIR}/gtest-config" CACHE PATH "" FORCE)
endif()

# Debian has no libpng or libjpeg for mingw-w64: the framework's image loaders call them through
# glue/stb-codecs. zlib comes from libz-mingw-w64-dev, linked statically.
add_subdirectory("${CMAKE_SOURCE_DIR}/glue/stb-codecs" "${CMAKE_BINARY_DIR}/glue/stb-codecs")
find_library(TORVALE_MINGW_ZLIB NAMES libz.a)
if(NOT TORVALE_MINGW_ZLIB)
    message(FATAL_ERROR "No static zlib for mingw-w64 (libz.a): install libz-mingw-w64-dev (tools/packages/windows/)")
endif()

function(torvale_platform_codecs target)
    target_compile_definitions(${target} PUBLIC
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        # The plug-in reads no audio files; Debian has no FLAC or Vorbis for mingw-w64.
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0)
    target_link_libraries(${target} PUBLIC torvale_stb_codecs "${TORVALE_MINGW_ZLIB}")

    # juce_graphics announces with a #warning that MinGW draws text through GDI (no DirectWrite); known.
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp" PROPERTIES
        COMPILE_OPTIONS "-Wno-cpp;-Wno-pedantic")
endfunction()

# A module DLL: the version resource the framework writes from the identity settings and the
# manifest, both through windres; for the AAX module also its export list.
#   torvale_platform_module(<target> KIND VST3|AAX)
set(TORVALE_WINDOWS_MANIFEST "${CMAKE_CURRENT_LIST_DIR}/WindowsModule.manifest")
function(torvale_platform_module target)
    cmake_parse_arguments(ARG "" "KIND" "" ${ARGN})

    set(resources "${CMAKE_BINARY_DIR}/windows-resources/${target}")
    set(juce_rc "${resources}/version.rc")
    add_custom_command(OUTPUT "${juce_rc}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${resources}"
        COMMAND juce::juceaide rcfile "$<TARGET_PROPERTY:TORVALE,JUCE_INFO_FILE>" "${juce_rc}"
        DEPENDS "$<TARGET_PROPERTY:TORVALE,JUCE_INFO_FILE>"
        VERBATIM)
    # One script: the version information, and the manifest under the id a DLL's loader reads (2).
    file(WRITE "${resources}/module.rc"
        "#include \"version.rc\"\n2 24 \"${TORVALE_WINDOWS_MANIFEST}\"\n")
    set_source_files_properties("${resources}/module.rc" PROPERTIES
        OBJECT_DEPENDS "${juce_rc};${TORVALE_WINDOWS_MANIFEST}")
    target_sources(${target} PRIVATE "${resources}/module.rc")

    if(ARG_KIND STREQUAL "AAX")
        # The SDK marks its entry points for export only under MSVC: a list names the seven.
        target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/Builds/WindowsAaxExports.def")
    endif()
endfunction()
