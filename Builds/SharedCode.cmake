# Links a test, benchmark or tool executable against the shared-code library, with the same
# module headers and settings the plug-in was compiled with.
function(torvale_link_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:TORVALE,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:TORVALE,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE TORVALE torvale_warnings)
endfunction()

# Lets only the entry points listed in the version script leave a plug-in module: a host that
# carries its own JUCE (or its own C++ runtime templates) must never have its symbols interposed by
# ours, nor ours by its.
function(torvale_limit_module_exports target map_file)
    if(NOT (CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES ".*BSD"))
        return()
    endif()
    target_link_options(${target} PRIVATE "LINKER:--version-script=${map_file}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map_file}")

    if(TORVALE_SANITIZE OR TORVALE_FUZZ)
        # clang puts the sanitizer runtimes into executables only: the module leaves their
        # symbols to the host that loads it, so JUCE's --no-undefined is lifted for it.
        target_link_options(${target} PRIVATE "LINKER:-z,undefs")
    endif()
endfunction()
