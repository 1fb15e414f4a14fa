# Checks the built AAX module file: it lies in its bundle, exports exactly the seven ACF entry points,
# and needs no library of the project (in particular nothing of the VST3 module).

if(NOT MODULE MATCHES "/TORVALE\\.aaxplugin/Contents/x86_64-linux/TORVALE\\.so$")
    message(FATAL_ERROR "module is not at <bundle>/TORVALE.aaxplugin/Contents/x86_64-linux/TORVALE.so: ${MODULE}")
endif()
if(NOT EXISTS "${MODULE}")
    message(FATAL_ERROR "module not built: ${MODULE}")
endif()

execute_process(COMMAND "${NM}" -D --defined-only "${MODULE}"
    OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${MODULE}")
endif()

string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported)
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
    list(APPEND exported "${name}")
endforeach()
list(SORT exported)

set(expected ACFCanUnloadNow ACFGetClassFactory ACFGetSDKVersion ACFRegisterComponent ACFRegisterPlugin
    ACFShutdown ACFStartup)
if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "exported: ${exported}\nexpected: ${expected}")
endif()

execute_process(COMMAND "${READELF}" -d "${MODULE}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${MODULE}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
foreach(entry IN LISTS needed)
    if(entry MATCHES "TORVALE|\\.vst3")
        message(FATAL_ERROR "the module needs a library of the project: ${entry}")
    endif()
endforeach()

message(STATUS "exports: ${exported}")
message(STATUS "needs: ${needed}")
