# Prints the product's identity (Builds/Identity.cmake) as shell assignments, so that the packaging
# scripts take the version and the maker from the one place the modules take them from:
#   eval "$(cmake -P tools/packaging/identity.cmake)"
include("${CMAKE_CURRENT_LIST_DIR}/../../Builds/Identity.cmake")
foreach(name PRODUCT_NAME COMPANY_NAME VERSION COMPANY_WEBSITE COMPANY_EMAIL)
    string(REPLACE "'" "'\\''" value "${TORVALE_${name}}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "TORVALE_${name}='${value}'")
endforeach()
