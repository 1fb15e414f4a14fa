# The Windows modules' version resource is written by the framework from the identity settings:
# CompanyName from COMPANY_NAME, FileDescription and ProductName from PRODUCT_NAME, FileVersion
# and ProductVersion from VERSION, the fixed file version from VERSION padded to four numbers and
# the fixed product version left at 0.0.0.0, in one US English table (040904E4). A LegalCopyright
# entry appears only when COMPANY_COPYRIGHT is given, so it is not. The manifest's dependency on
# the common controls 6.0.0.0 comes from juce_gui_basics; the execution level is set here.

if(NOT TORVALE_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "TORVALE_VERSION must be major.minor.patch, got '${TORVALE_VERSION}'")
endif()

get_target_property(torvale_copyright TORVALE JUCE_COMPANY_COPYRIGHT)
if(torvale_copyright)
    message(FATAL_ERROR "The version resource carries no copyright entry; COMPANY_COPYRIGHT must stay unset")
endif()

if(MSVC)
    target_link_options(TORVALE_VST3 PRIVATE "/MANIFEST" "/MANIFESTUAC:level='asInvoker' uiAccess='false'")
endif()
