# Puts the factory presets into TORVALE.lv2 beside the framework's own preset: presets.ttl, with
# each preset's whole state, and their entries in manifest.ttl, which is where hosts look for
# presets. The top-level CMakeLists.txt includes this after presets/, since a step after the module's
# link can only be added where the module is defined.
#
# The framework's helper rewrites manifest.ttl after every link of the module and
# Builds/LV2Describe.cmake completes it; this step runs after both. A change of the presets relinks
# the module, so the step runs again then.
if(NOT CMAKE_SCRIPT_MODE_FILE)
    add_dependencies(TORVALE_LV2 TORVALE_Presets)
    set_property(TARGET TORVALE_LV2 APPEND PROPERTY LINK_DEPENDS ${TORVALE_LV2_PRESETS})
    add_custom_command(TARGET TORVALE_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=$<TARGET_FILE_DIR:TORVALE_LV2>" "-DPRESETS=${TORVALE_PRESETS_DIR}/LV2"
                -P "${CMAKE_CURRENT_LIST_FILE}"
        VERBATIM)
    return()
endif()

# Run as: cmake -DBUNDLE=<bundle folder> -DPRESETS=<folder with presets.ttl and manifest.ttl> -P LV2Presets.cmake
file(READ "${PRESETS}/manifest.ttl" entries)
file(READ "${BUNDLE}/manifest.ttl" manifest)
# Turtle allows a prefix to be declared again, so the entries go in with their own declarations.
string(FIND "${manifest}" "${entries}" at)
if(at EQUAL -1)
    string(REGEX REPLACE "\n+$" "" manifest "${manifest}")
    file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}\n\n${entries}")
endif()
file(COPY_FILE "${PRESETS}/presets.ttl" "${BUNDLE}/presets.ttl" ONLY_IF_DIFFERENT)
