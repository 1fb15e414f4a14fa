# Who the plug-in says it is. Both module formats read these; hosts store several of them
# (codes, IDs, version) in their sessions, so they change only with a new product.

set(TORVALE_PRODUCT_NAME        "TORVALE")
set(TORVALE_DESCRIPTION         "TORVALE")
set(TORVALE_COMPANY_NAME        "OSKELD AUDIO")
set(TORVALE_VERSION             "1.4.0")
set(TORVALE_MANUFACTURER_CODE   "Oskd")
set(TORVALE_PLUGIN_CODE         "Trvl")
set(TORVALE_BUNDLE_ID           "com.OSKELDAUDIO.TORVALE")
set(TORVALE_AAX_IDENTIFIER      "com.OSKELDAUDIO.TORVALE")
# The licence, as its SPDX identifier.
set(TORVALE_LICENSE             "GPL-3.0-or-later")

# VST3 class information: the sub-categories joined with '|' become "Fx|Dynamics"; class flags 0
# (neither distributable nor simple mode).
set(TORVALE_VST3_CATEGORIES     Fx Dynamics)
set(TORVALE_VST3_CLASS_FLAGS    0)

set(TORVALE_COMPANY_WEBSITE "https://www.oskeldaudio.com" CACHE STRING
    "Maker's web site, reported in the VST3 factory information and used for the catalogue link")
set(TORVALE_COMPANY_EMAIL "support@oskeldaudio.com" CACHE STRING
    "Maker's e-mail address, reported in the VST3 factory information")
