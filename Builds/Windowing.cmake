# Linux windows: the framework's window code compiles from a copy of its module juce_gui_basics with
# the patches for that framework version applied (Builds/windowing/PATCHES.md says why and when they
# can go). Every target that compiles the module gets the copy; what it changes is opted into per
# target, so the framework's own behaviour stays the default.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/PatchedCopy.cmake")
torvale_compile_from_patched_module(juce_gui_basics juce_gui_basics.cpp juce_gui_basics.h
    "${CMAKE_CURRENT_LIST_DIR}/windowing" "${CMAKE_BINARY_DIR}/windowing/juce_gui_basics" "window code")

# The plug-in's window animates at 30 frames a second. On a display that reports no refresh rate
# (virtual and remote ones: Xvfb, VNC) the framework would refresh it at 100 Hz, waking three threads
# each time for nothing new; 30 Hz refreshes carry every frame.
set(TORVALE_FALLBACK_REFRESH_RATE_HZ 30)
target_compile_definitions(TORVALE PRIVATE JUCE_LINUX_FALLBACK_REFRESH_RATE_HZ=${TORVALE_FALLBACK_REFRESH_RATE_HZ})
