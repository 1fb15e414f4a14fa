# Completes the Turtle files the framework's helper has just written into the bundle, so that LV2's
# own schemas (lv2_validate) accept them and hosts learn what the framework has no setting for.
# Every edit is made to the helper's own text; an edit whose text is missing stops the build, so a
# framework that writes something else is noticed here instead of shipping an unchecked bundle.
# Run after the helper as:
#   cmake -DBUNDLE=<bundle folder> -DURI=<plug-in URI> -DEMAIL=<address> -DCLASS=<class>
#         -DLICENSE=<licence IRI> -DUNITS=<id>=<unit>;... -P LV2Describe.cmake

foreach(name IN ITEMS manifest dsp ui)
    if(NOT EXISTS "${BUNDLE}/${name}.ttl")
        message(FATAL_ERROR "No ${BUNDLE}/${name}.ttl: the framework's helper did not describe the module")
    endif()
    file(READ "${BUNDLE}/${name}.ttl" ${name})
endforeach()

# Replaces `from` by `to` in the variable `turtle_var`. A file already completed (the script run
# twice on one helper output) holds `to` and is left as it is.
function(torvale_edit turtle_var from to file)
    string(FIND "${${turtle_var}}" "${from}" at)
    if(at EQUAL -1)
        string(FIND "${${turtle_var}}" "${to}" done)
        if(done EQUAL -1)
            message(FATAL_ERROR "${file} no longer holds the framework's text\n${from}\nexpected here")
        endif()
        return()
    endif()
    string(REPLACE "${from}" "${to}" edited "${${turtle_var}}")
    set(${turtle_var} "${edited}" PARENT_SCOPE)
endfunction()

# Appends statements once, after one blank line.
function(torvale_append turtle_var statements)
    string(FIND "${${turtle_var}}" "${statements}" at)
    if(at EQUAL -1)
        string(REGEX REPLACE "\n+$" "" trimmed "${${turtle_var}}")
        set(${turtle_var} "${trimmed}\n\n${statements}" PARENT_SCOPE)
    endif()
endfunction()

# dsp.ttl.
# foaf:mbox takes an IRI: the helper's bare address would read relative to the bundle.
torvale_edit(dsp "foaf:mbox <${EMAIL}>" "foaf:mbox <mailto:${EMAIL}>" dsp.ttl)
# doap:maintainer and doap:release have the domain doap:Project, so the plug-in is one as well as its
# LV2 class; hosts pick the plug-in's class among lv2:Plugin's subclasses only. doap:license carries
# the project's licence. The parameters' units are named with the file's own plug: prefix, whatever
# separator the framework puts between URI and parameter.
set(statements "<${URI}> a ${CLASS} , doap:Project ;\n\tdoap:license <${LICENSE}> .\n")
foreach(entry IN LISTS UNITS)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 id)
    list(GET pair 1 unit)
    string(APPEND statements "plug:${id} units:unit ${unit} .\n")
endforeach()
torvale_append(dsp "${statements}")

# ui.ttl. lv2:extensionData has the range lv2:ExtensionData and lv2:optionalFeature the range
# lv2:Feature, and the helper lists one of each under the other. ui:noUserResize is a feature (the
# window has a fixed size), kept among the optional features; opts:interface is extension data the
# UI offers, kept in its extension data. The module's extension_data() is unchanged.
torvale_edit(ui "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n"
                "\t\topts:interface ,\n\t\tui:resize ;\n" ui.ttl)
torvale_edit(ui "\t\topts:interface ,\n\t\topts:options ;\n" "\t\topts:options ;\n" ui.ttl)

# manifest.ttl. Each preset's state holds the framework's program property, which the module reads
# back under that IRI. Every property a description uses must be defined and labelled, so it is
# declared next to the presets that use it.
string(REGEX MATCHALL "state:state \\[ <[^>]+>" uses "${manifest}")
list(REMOVE_DUPLICATES uses)
if(NOT uses)
    message(FATAL_ERROR "manifest.ttl holds no preset state: the framework's presets changed")
endif()
set(statements "")
foreach(use IN LISTS uses)
    string(REGEX REPLACE "^state:state \\[ <([^>]+)>$" "\\1" property "${use}")
    string(APPEND statements
        "<${property}>\n"
        "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
        "\trdfs:label \"program\" ;\n"
        "\trdfs:comment \"The index of the plug-in's program that a preset selects.\" ;\n"
        "\trdfs:range xsd:int .\n")
endforeach()
torvale_append(manifest "${statements}")

foreach(name IN ITEMS manifest dsp ui)
    file(WRITE "${BUNDLE}/${name}.ttl" "${${name}}")
endforeach()
