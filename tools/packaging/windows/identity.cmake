# Prints the identity settings the installer needs, one NAME=value a line, so the packaging script
# reads them from Builds/Identity.cmake instead of repeating them: cmake -P identity.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../../../Builds/Identity.cmake")
foreach(name TORVALE_PRODUCT_NAME TORVALE_COMPANY_NAME TORVALE_VERSION TORVALE_COMPANY_WEBSITE)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${name}=${${name}}")
endforeach()
