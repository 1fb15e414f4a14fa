# Links a test, benchmark or tool executable against the shared-code library, with the same
# module headers and settings the plug-in was compiled with.
function(torvale_link_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:TORVALE,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:TORVALE,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE TORVALE torvale_warnings)
endfunction()
