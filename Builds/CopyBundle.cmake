# Replaces a plug-in bundle in a folder with a fresh copy, so files dropped from the build do not
# linger in the installed bundle. Run as: cmake -DBUNDLE=<path> [-DDESTINATION=<folder>] -P CopyBundle.cmake
# Without DESTINATION the bundle goes to the user's VST3 folder, ~/.vst3, read when the command runs.

if(BUNDLE)
    get_filename_component(BUNDLE "${BUNDLE}" REALPATH)
endif()
if(NOT BUNDLE OR NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "No plug-in bundle at '${BUNDLE}': build the plug-in first")
endif()

if(NOT DESTINATION)
    if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
        message(FATAL_ERROR "HOME is not set, so there is no user VST3 folder to install into")
    endif()
    set(DESTINATION "$ENV{HOME}/.vst3")
endif()

get_filename_component(bundle_name "${BUNDLE}" NAME)
set(target "${DESTINATION}/${bundle_name}")

file(MAKE_DIRECTORY "${DESTINATION}")
file(REMOVE_RECURSE "${target}")
file(COPY "${BUNDLE}" DESTINATION "${DESTINATION}" USE_SOURCE_PERMISSIONS)
message(STATUS "Installed ${bundle_name} into ${DESTINATION}")
