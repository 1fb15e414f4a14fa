# torvale_patched_copy(<source> <destination> <patch folder>): the framework's and the AAX SDK's
# trees are never edited; Builds/AAX.cmake and Builds/LV2.cmake compile from copies in the build
# tree with the patches of their folder applied (patch -p1, in file-name order).

# A fresh copy with the patches applied, redone whenever the source tree or a patch changes.
function(torvale_patched_copy source destination patch_dir)
    find_program(TORVALE_PATCH patch)
    if(NOT TORVALE_PATCH)
        message(FATAL_ERROR "patch is missing: install it (tools/packages/lv2.txt)")
    endif()
    file(GLOB patches "${patch_dir}/*.patch")
    list(SORT patches)
    set(key "${source}")
    foreach(patch IN LISTS patches)
        file(SHA256 "${patch}" hash)
        string(APPEND key "\n${patch} ${hash}")
    endforeach()
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})
    set(stamp "${destination}.stamp")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" old_key)
        if(old_key STREQUAL key)
            return()
        endif()
    endif()
    file(REMOVE_RECURSE "${destination}" "${stamp}")
    get_filename_component(parent "${destination}" DIRECTORY)
    get_filename_component(name "${source}" NAME)
    file(MAKE_DIRECTORY "${parent}/copying")
    file(REMOVE_RECURSE "${parent}/copying/${name}")
    # The given trees may be read-only; the copy must take patches and later removal.
    file(COPY "${source}" DESTINATION "${parent}/copying" NO_SOURCE_PERMISSIONS)
    file(RENAME "${parent}/copying/${name}" "${destination}")
    file(REMOVE_RECURSE "${parent}/copying")
    foreach(patch IN LISTS patches)
        execute_process(COMMAND "${TORVALE_PATCH}" -p1 --forward --batch --no-backup-if-mismatch -i "${patch}"
            WORKING_DIRECTORY "${destination}" OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${patch} does not apply to ${source}:\n${out}")
        endif()
    endforeach()
    # The copy keeps the source tree's old times: without a new one, objects built from an earlier
    # copy would count as up to date.
    file(GLOB_RECURSE copied "${destination}/*")
    file(TOUCH_NOCREATE ${copied})
    file(WRITE "${stamp}" "${key}")
endfunction()
