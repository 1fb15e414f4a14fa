# Settings of the plug-in window.
#
# The logo opens the maker's catalogue page. Its address is fixed here, at build time, and goes to the
# system's browser launcher through a shell command line, so only a plain https origin is accepted.

if(NOT TORVALE_COMPANY_WEBSITE MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?$")
    message(FATAL_ERROR
        "TORVALE_COMPANY_WEBSITE must be a plain https origin such as https://www.example.com "
        "(no path, query, quotes or spaces), got: '${TORVALE_COMPANY_WEBSITE}'")
endif()

set(TORVALE_CATALOGUE_URL "${TORVALE_COMPANY_WEBSITE}/all-plugins")

target_compile_definitions(TORVALE PUBLIC "TORVALE_CATALOGUE_URL=\"${TORVALE_CATALOGUE_URL}\"")

include("${CMAKE_CURRENT_LIST_DIR}/Windowing.cmake")
