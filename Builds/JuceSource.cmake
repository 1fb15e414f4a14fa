# Where JUCE comes from: Debian's juce-modules-source by default, or a JUCE source tree
# given with -DTORVALE_JUCE_DIR=<path>.

set(TORVALE_JUCE_DIR "" CACHE PATH "JUCE source tree to build against instead of the system's JUCE")

# A cross build's toolchain file names the one file that says what differs on its platform.
if(TORVALE_PLATFORM_FILE)
    include("${TORVALE_PLATFORM_FILE}")
endif()

if(TORVALE_JUCE_DIR)
    add_subdirectory("${TORVALE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
    set(TORVALE_SYSTEM_JUCE OFF)
else()
    find_package(JUCE CONFIG REQUIRED)
    set(TORVALE_SYSTEM_JUCE ON)
endif()

# Debian ships JUCE without its bundled codec and image libraries; use the system's instead.
function(torvale_use_system_codecs target)
    if(NOT TORVALE_SYSTEM_JUCE)
        return()
    endif()
    if(COMMAND torvale_platform_codecs)
        torvale_platform_codecs(${target})
        return()
    endif()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TORVALE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg zlib flac vorbis vorbisenc vorbisfile ogg)
    target_compile_definitions(${target} PUBLIC
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0)
    target_link_libraries(${target} PUBLIC PkgConfig::TORVALE_CODECS)
endfunction()
