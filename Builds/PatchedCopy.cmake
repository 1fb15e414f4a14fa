# A copy of a third-party tree in the build tree with the patches of one folder applied, redone
# whenever the source tree or a patch changes (Builds/AAX.cmake, Builds/LV2.cmake, Builds/CLAP.cmake).
# The given trees stay as they are.
#   torvale_patched_copy(<source> <destination> <patch folder>)
function(torvale_patched_copy source destination patch_dir)
    find_program(TORVALE_PATCH patch)
    if(NOT TORVALE_PATCH)
        message(FATAL_ERROR "patch is missing: install it (tools/packages/core.txt, tools/packages/windows/aax.txt)")
    endif()
    file(GLOB patches "${patch_dir}/*.patch")
    list(SORT patches)
    set(key "${source}")
    foreach(patch IN LISTS patches)
        file(SHA256 "${patch}" hash)
        string(APPEND key "\n${patch} ${hash}")
    endforeach()
    # The folder too: a patch added or taken away changes its time stamp.
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches} "${patch_dir}")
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
    file(WRITE "${stamp}" "${key}")
endfunction()

# Compiles a framework module target's sources from a patched copy of its module folder, with the
# patches of <patch root>/juce-<version> for the module's framework version; a version with no folder
# there stops the configure step. <unity> names the source file that finds the module folder, <header>
# the module header that carries the version, <what> the code the patches change, for the message.
#   torvale_compile_from_patched_module(<target> <unity> <header> <patch root> <destination> <what>)
function(torvale_compile_from_patched_module target unity header patch_root destination what)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    set(found "${sources}")
    list(FILTER found INCLUDE REGEX "/${unity}$")
    list(GET found 0 found)
    get_filename_component(module "${found}" DIRECTORY)
    file(STRINGS "${module}/${header}" version REGEX "^ *version: +[0-9.]+$")
    string(REGEX REPLACE "^ *version: +" "" version "${version}")
    file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${patch_root}")
    if(NOT IS_DIRECTORY "${patch_root}/juce-${version}")
        message(FATAL_ERROR "${folder}/ has no patches for JUCE ${version}'s ${what} (${module}): check "
            "whether what ${folder}/PATCHES.md describes still applies and add a folder juce-${version}")
    endif()
    torvale_patched_copy("${module}" "${destination}" "${patch_root}/juce-${version}")
    list(TRANSFORM sources REPLACE "^${module}/" "${destination}/")
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${sources})
    # The copy keeps the framework's file times (GCC's #pragma once takes a copied header with the same
    # time and text for the one it copies, which the module's headers rely on), so a new copy, with a
    # patch more or less, would not count as a change: the objects depend on its stamp.
    set_source_files_properties(${sources} PROPERTIES OBJECT_DEPENDS "${destination}.stamp")
endfunction()
