# Installs the built bundle the two ways a user can, into scratch folders, and checks that each copy
# is the bundle the build made: cmake --install --component lv2 into <prefix>/lib/lv2, and the
# quick-start's copy (Builds/CopyBundle.cmake) into a scratch ~/.lv2, over a stale older copy.

get_filename_component(BUNDLE "${BUNDLE}" REALPATH)
file(GLOB_RECURSE built_files RELATIVE "${BUNDLE}" "${BUNDLE}/*")
list(SORT built_files)
if(NOT built_files STREQUAL "dsp.ttl;libTORVALE.so;manifest.ttl;presets.ttl;ui.ttl")
    message(FATAL_ERROR "the built bundle holds [${built_files}]")
endif()

function(expect_copy copy what)
    file(GLOB_RECURSE copied_files RELATIVE "${copy}" "${copy}/*")
    list(SORT copied_files)
    if(NOT copied_files STREQUAL built_files)
        message(FATAL_ERROR "${what}: ${copy} holds [${copied_files}] instead of [${built_files}]")
    endif()
    foreach(name IN LISTS built_files)
        file(SHA256 "${BUNDLE}/${name}" built)
        file(SHA256 "${copy}/${name}" copied)
        if(NOT copied STREQUAL built)
            message(FATAL_ERROR "${what}: the installed ${name} differs from the built one")
        endif()
    endforeach()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")

execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component lv2 --prefix "${WORK_DIR}/prefix"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
expect_copy("${WORK_DIR}/prefix/${INSTALL_DIR}/TORVALE.lv2" "cmake --install")

set(user_folder "${WORK_DIR}/home/.lv2")
file(MAKE_DIRECTORY "${user_folder}/TORVALE.lv2")
file(WRITE "${user_folder}/TORVALE.lv2/stale.ttl" "left from an older build")
execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=${BUNDLE}" "-DDESTINATION=${user_folder}" -P "${COPY_SCRIPT}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the user install failed: ${result}")
endif()
expect_copy("${user_folder}/TORVALE.lv2" "user install")

file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "both installs hold the built bundle")
