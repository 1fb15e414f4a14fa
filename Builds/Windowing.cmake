# Linux windows: the framework's window code compiles from a copy of its module juce_gui_basics with
# the patches for that framework version applied (Builds/windowing/PATCHES.md says why and when they
# can go). Every target that compiles the module gets the copy; what it changes is opted into per
# target, so the framework's own behaviour stays the default.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/PatchedCopy.cmake")
get_target_property(torvale_gui_sources juce_gui_basics INTERFACE_SOURCES)
set(torvale_gui_unity "${torvale_gui_sources}")
list(FILTER torvale_gui_unity INCLUDE REGEX "/juce_gui_basics\\.cpp$")
list(GET torvale_gui_unity 0 torvale_gui_unity)
get_filename_component(torvale_gui_module "${torvale_gui_unity}" DIRECTORY)
file(STRINGS "${torvale_gui_module}/juce_gui_basics.h" torvale_gui_juce_version REGEX "^ *version: +[0-9.]+$")
string(REGEX REPLACE "^ *version: +" "" torvale_gui_juce_version "${torvale_gui_juce_version}")
set(torvale_gui_patches "${CMAKE_CURRENT_LIST_DIR}/windowing/juce-${torvale_gui_juce_version}")
if(NOT IS_DIRECTORY "${torvale_gui_patches}")
    message(FATAL_ERROR "Builds/windowing/ has no patches for JUCE ${torvale_gui_juce_version}'s window code "
        "(${torvale_gui_module}): check whether Builds/windowing/PATCHES.md still applies and add a folder "
        "juce-${torvale_gui_juce_version}")
endif()
set(torvale_gui_copy "${CMAKE_BINARY_DIR}/windowing/juce_gui_basics")
torvale_patched_copy("${torvale_gui_module}" "${torvale_gui_copy}" "${torvale_gui_patches}")
list(TRANSFORM torvale_gui_sources REPLACE "^${torvale_gui_module}/" "${torvale_gui_copy}/")
set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES ${torvale_gui_sources})
# As for the LV2 wrapper's copy (Builds/LV2.cmake): the copy keeps the framework's file times, so the
# objects depend on its stamp.
set_source_files_properties(${torvale_gui_sources} PROPERTIES OBJECT_DEPENDS "${torvale_gui_copy}.stamp")

# The plug-in's window animates at 30 frames a second. On a display that reports no refresh rate
# (virtual and remote ones: Xvfb, VNC) the framework would refresh it at 100 Hz, waking three threads
# each time for nothing new; 30 Hz refreshes carry every frame.
set(TORVALE_FALLBACK_REFRESH_RATE_HZ 30)
target_compile_definitions(TORVALE PRIVATE JUCE_LINUX_FALLBACK_REFRESH_RATE_HZ=${TORVALE_FALLBACK_REFRESH_RATE_HZ})
