# Installs the built bundle the two ways a user can, into scratch folders, and checks that each
# copy is the bundle the build made: cmake --install into <prefix>/lib/vst3, and the user target's
# script into ~/.vst3 with HOME pointing at a scratch home, over a stale older copy.

get_filename_component(BUNDLE "${BUNDLE}" REALPATH)
set(module "Contents/x86_64-linux/TORVALE.so")
file(SHA256 "${BUNDLE}/${module}" built)

function(expect_copy folder what)
    if(NOT EXISTS "${folder}/TORVALE.vst3/${module}")
        message(FATAL_ERROR "${what}: no ${folder}/TORVALE.vst3/${module}")
    endif()
    file(SHA256 "${folder}/TORVALE.vst3/${module}" copied)
    if(NOT copied STREQUAL built)
        message(FATAL_ERROR "${what}: the installed module differs from the built one")
    endif()
    file(GLOB_RECURSE built_files RELATIVE "${BUNDLE}" "${BUNDLE}/*")
    file(GLOB_RECURSE copied_files RELATIVE "${folder}/TORVALE.vst3" "${folder}/TORVALE.vst3/*")
    list(SORT built_files)
    list(SORT copied_files)
    if(NOT built_files STREQUAL copied_files)
        message(FATAL_ERROR "${what}: bundle holds [${copied_files}] instead of [${built_files}]")
    endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")

# System-wide install.
execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component vst3 --prefix "${WORK_DIR}/prefix"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
expect_copy("${WORK_DIR}/prefix/${INSTALL_DIR}" "cmake --install")

# The user's folder, replacing an older copy that held a file the build no longer makes.
set(home "${WORK_DIR}/home")
file(MAKE_DIRECTORY "${home}/.vst3/TORVALE.vst3/Contents")
file(WRITE "${home}/.vst3/TORVALE.vst3/Contents/stale.txt" "left from an older build")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "HOME=${home}" "${CMAKE_COMMAND}" "-DBUNDLE=${BUNDLE}" -P "${COPY_SCRIPT}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the user install failed: ${result}")
endif()
expect_copy("${home}/.vst3" "user install")

file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "both installs hold the built bundle")
