# Reads the built Windows modules: each is a 64-bit DLL in its bundle, exports exactly its host's
# entry points, imports nothing but system DLLs (no MinGW runtime), and carries the version resource
# and the manifest.

function(read_module path layout expected_exports)
    if(NOT path MATCHES "${layout}$")
        message(FATAL_ERROR "module not at <bundle>/${layout}: ${path}")
    endif()
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "module not built: ${path}")
    endif()

    execute_process(COMMAND "${OBJDUMP}" -p "${path}" OUTPUT_VARIABLE dump RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "objdump failed on ${path}")
    endif()
    if(NOT dump MATCHES "file format pei-x86-64" OR NOT dump MATCHES "\n\tDLL\n")
        message(FATAL_ERROR "not a 64-bit Windows DLL: ${path}")
    endif()

    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)*)" table "${dump}")
    string(REGEX MATCHALL "\\] [A-Za-z0-9_@]+" names "${CMAKE_MATCH_1}")
    list(TRANSFORM names REPLACE "\\] " "")
    list(SORT names)
    set(wanted ${expected_exports})
    list(SORT wanted)
    if(NOT names STREQUAL wanted)
        message(FATAL_ERROR "${path} exports: ${names}\nexpected: ${wanted}")
    endif()

    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
    list(TRANSFORM imports REPLACE "DLL Name: " "")
    foreach(dll IN LISTS imports)
        string(TOLOWER "${dll}" lower)
        if(lower MATCHES "^(libstdc|libgcc|libwinpthread|zlib|libz)" OR lower MATCHES "torvale|\\.vst3|\\.aaxplugin")
            message(FATAL_ERROR "${path} needs ${dll}, which a Windows machine does not have")
        endif()
    endforeach()

    # The resources, decompiled.
    execute_process(COMMAND "${WINDRES}" -i "${path}" -O rc OUTPUT_VARIABLE rc RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "windres could not read the resources of ${path}")
    endif()
    string(REGEX MATCHALL "\n1 VERSIONINFO" version_blocks "${rc}")
    list(LENGTH version_blocks version_count)
    if(NOT version_count EQUAL 1)
        message(FATAL_ERROR "${path}: ${version_count} version resources, expected one\n${rc}")
    endif()
    string(REGEX MATCH "1 VERSIONINFO\n(.*)\nEND\n" version "${rc}")
    set(required
        " FILEVERSION 1, 4, 0, 0\n"
        "BLOCK \"040904E4\""
        "VALUE \"CompanyName\", \"OSKELD AUDIO\""
        "VALUE \"FileDescription\", \"TORVALE\""
        "VALUE \"FileVersion\", \"1.4.0\""
        "VALUE \"ProductName\", \"TORVALE\""
        "VALUE \"ProductVersion\", \"1.4.0\""
        "VALUE \"Translation\", 0x409, 1252")
    foreach(item IN LISTS required)
        string(FIND "${version}" "${item}" at)
        if(at LESS 0)
            message(FATAL_ERROR "${path}: the version resource lacks ${item}\n${version}")
        endif()
    endforeach()
    # windres writes PRODUCTVERSION only when it is not 0.0.0.0; no further string tables or entries.
    string(REGEX MATCHALL "VALUE \"[A-Za-z]+\"" values "${version}")
    list(LENGTH values value_count)
    string(REGEX MATCHALL "BLOCK \"[0-9A-Fa-f]+\"" tables "${version}")
    list(LENGTH tables table_count)
    if(version MATCHES "PRODUCTVERSION" OR NOT value_count EQUAL 6 OR NOT table_count EQUAL 1)
        message(FATAL_ERROR "${path}: unexpected entries in the version resource\n${version}")
    endif()

    string(REGEX MATCHALL "\n[0-9]+ 24 /\\* RT_MANIFEST \\*/" manifests "${rc}")
    list(LENGTH manifests manifest_count)
    if(NOT manifest_count EQUAL 1 OR NOT rc MATCHES "\n2 24 /\\* RT_MANIFEST \\*/")
        message(FATAL_ERROR "${path}: expected one manifest, id 2\n${rc}")
    endif()
    foreach(item "requestedExecutionLevel level=\"\"asInvoker\"\""
                 "name=\"\"Microsoft.Windows.Common-Controls\"\" version=\"\"6.0.0.0\"\"")
        string(FIND "${rc}" "${item}" at)
        if(at LESS 0)
            message(FATAL_ERROR "${path}: the manifest lacks ${item}")
        endif()
    endforeach()

    message(STATUS "${path}\n  exports: ${names}\n  imports: ${imports}")
endfunction()

read_module("${VST3}" "TORVALE.vst3/Contents/x86_64-win/TORVALE.vst3" "GetPluginFactory;InitDll;ExitDll")
if(CLAP)
    read_module("${CLAP}" "CLAP/TORVALE.clap" "clap_entry")
endif()
if(AAX)
    read_module("${AAX}" "TORVALE.aaxplugin/Contents/x64/TORVALE.aaxplugin"
        "ACFRegisterPlugin;ACFRegisterComponent;ACFGetClassFactory;ACFCanUnloadNow;ACFStartup;ACFShutdown;ACFGetSDKVersion")

    # The bundle folder's icon: an icon file and the desktop.ini that points Explorer at it.
    get_filename_component(bundle "${AAX}/../../.." ABSOLUTE)
    set(icon "${bundle}/Plugin.ico")
    if(NOT EXISTS "${icon}")
        message(FATAL_ERROR "the AAX bundle has no Plugin.ico: ${icon}")
    endif()
    file(READ "${icon}" header LIMIT 6 HEX)
    if(NOT header MATCHES "^00000100(0[1-9a-f]|[1-9a-f][0-9a-f])")
        message(FATAL_ERROR "${icon} is not an icon file (header ${header})")
    endif()
    set(desktop_ini "${bundle}/desktop.ini")
    if(NOT EXISTS "${desktop_ini}")
        message(FATAL_ERROR "the AAX bundle has no desktop.ini: ${desktop_ini}")
    endif()
    file(STRINGS "${desktop_ini}" ini)
    foreach(line "[.ShellClassInfo]" "IconResource=Plugin.ico,0")
        list(FIND ini "${line}" at)
        if(at LESS 0)
            message(FATAL_ERROR "${desktop_ini} lacks the line '${line}':\n${ini}")
        endif()
    endforeach()
endif()
