# Completes the dsp.ttl the framework's helper has just written. The helper gives the maker's e-mail
# address as a bare IRI, which hosts read relative to the bundle, so it becomes a mailto: IRI. Then
# what the framework has no setting for: the plug-in's LV2 class and the units of its parameters
# (named with the file's own plug: prefix, whatever separator the framework puts between URI and
# parameter), each a statement of its own.
# Run after the helper as:
#   cmake -DDSP_TTL=<file> -DURI=<plug-in URI> -DEMAIL=<address> -DCLASS=<class>
#         -DUNITS=<id>=<unit>;... -P LV2Describe.cmake

if(NOT EXISTS "${DSP_TTL}")
    message(FATAL_ERROR "No ${DSP_TTL}: the framework's helper did not describe the module")
endif()

set(statements "<${URI}> a ${CLASS} .\n")
foreach(entry IN LISTS UNITS)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 id)
    list(GET pair 1 unit)
    string(APPEND statements "plug:${id} units:unit ${unit} .\n")
endforeach()

file(READ "${DSP_TTL}" turtle)
string(REPLACE "foaf:mbox <${EMAIL}>" "foaf:mbox <mailto:${EMAIL}>" turtle "${turtle}")
string(FIND "${turtle}" "${statements}" found)
if(found EQUAL -1)
    string(APPEND turtle "\n${statements}")
endif()
file(WRITE "${DSP_TTL}" "${turtle}")
