; The Windows installer of the plug-in, made by tools/packaging/windows.sh, which defines:
;   PRODUCT, COMPANY, VERSION, VERSION4 (four numbers), WEBSITE, LICENSE_FILE, NOTICES_FILE, OUTFILE,
;   PAYLOAD_NSH (the generated macros that install and remove each bundle's files), ARTWORK_DIR
;   (resources/installer: icon, wizard and header pictures) and, only when the AAX module was
;   built, HAVE_AAX; only when the CLAP module was built, HAVE_CLAP.
; The modules are 64-bit, so the installer is too: 32-bit Windows refuses to start a 64-bit program
; and says that it does not fit this version of Windows, before any line of this script runs.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall.exe"
!define VST3_FOLDER "$COMMONFILES64\VST3"
!define AAX_FOLDER "$COMMONFILES64\Avid\Audio\Plug-Ins"
; Where VST3 hosts look for the presets of all users: $APPDATA is C:\ProgramData in the all-users context.
!define PRESETS_PARENT "$APPDATA\VST3 Presets"
!define PRESETS_FOLDER "${PRESETS_PARENT}\${COMPANY}"
!define CLAP_FOLDER "$COMMONFILES64\CLAP"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; Only the uninstaller, the licence and the notices live here; the bundles go where hosts look for them.
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
BrandingText "${COMPANY}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COMPANY}, GPL-3.0-or-later"

!define MUI_ABORTWARNING
; The product's own look: its icon on both programs, its face on the welcome and finish pages.
!define MUI_ICON "${ARTWORK_DIR}/torvale.ico"
!define MUI_UNICON "${ARTWORK_DIR}/torvale.ico"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${ARTWORK_DIR}/wizard.bmp"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${ARTWORK_DIR}/header.bmp"
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_PAGE_CUSTOMFUNCTION_SHOW WelcomeShow
!insertmacro MUI_PAGE_WELCOME
; The GPL grants rights and asks no acceptance for running the program: a Next button, not "I Agree".
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "This licence gives you rights to ${PRODUCT}; you need not accept it to use the plug-in."
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE ComponentsLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!include "${PAYLOAD_NSH}"

; Makes a folder that is not there yet and notes that this installer made it, so the uninstaller
; removes it (when empty) and never a folder that was there before.
!macro MakeOwnFolder path flag
    ${IfNot} ${FileExists} "${path}\*.*"
        CreateDirectory "${path}"
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" "${flag}" 1
    ${EndIf}
!macroend

!macro RemoveOwnFolder path flag
    ClearErrors
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "${flag}"
    ${If} $0 = 1
        RMDir "${path}"
    ${EndIf}
!macroend

; Explorer shows a bundle's icon only once its desktop.ini and the folder carry the system attribute,
; which the build, made off Windows, cannot set.
!macro MarkIconFolder bundle
    ${If} ${FileExists} "${bundle}\desktop.ini"
        SetFileAttributes "${bundle}\desktop.ini" SYSTEM|HIDDEN
        SetFileAttributes "${bundle}" SYSTEM
    ${EndIf}
!macroend

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "-Uninstaller"
    !insertmacro MakeOwnFolder "$PROGRAMFILES64\${COMPANY}" "MadeCompanyFolder"
    CreateDirectory "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    SetOutPath "$INSTDIR"
    File "/oname=LICENSE.txt" "${LICENSE_FILE}"
    File "/oname=THIRD-PARTY.txt" "${NOTICES_FILE}"
    File "/oname=${PRODUCT}.ico" "${ARTWORK_DIR}/torvale.ico"
SectionEnd

Section "VST3 plug-in" SecVst3
    !insertmacro MakeOwnFolder "${VST3_FOLDER}" "MadeVst3Folder"
    ; A bundle holds only the plug-in's files: an older one goes whole, leaving nothing stale.
    RMDir /r "${VST3_FOLDER}\${PRODUCT}.vst3"
    !insertmacro InstallVst3Files "${VST3_FOLDER}"
    !insertmacro MarkIconFolder "${VST3_FOLDER}\${PRODUCT}.vst3"
SectionEnd

; The factory presets belong to the VST3 plug-in. The product's folder there is the installer's alone:
; an older version's presets go with it.
Section "-VST3 presets"
    ${If} ${SectionIsSelected} ${SecVst3}
        !insertmacro MakeOwnFolder "${PRESETS_PARENT}" "MadeVst3PresetsFolder"
        !insertmacro MakeOwnFolder "${PRESETS_FOLDER}" "MadeVst3PresetsCompanyFolder"
        RMDir /r "${PRESETS_FOLDER}\${PRODUCT}"
        !insertmacro InstallPresetsFiles "${PRESETS_FOLDER}"
    ${EndIf}
SectionEnd

!ifdef HAVE_AAX
Section "AAX plug-in" SecAax
    !insertmacro MakeOwnFolder "$COMMONFILES64\Avid" "MadeAvidFolder"
    !insertmacro MakeOwnFolder "$COMMONFILES64\Avid\Audio" "MadeAvidAudioFolder"
    !insertmacro MakeOwnFolder "${AAX_FOLDER}" "MadeAaxFolder"
    RMDir /r "${AAX_FOLDER}\${PRODUCT}.aaxplugin"
    !insertmacro InstallAaxFiles "${AAX_FOLDER}"
    !insertmacro MarkIconFolder "${AAX_FOLDER}\${PRODUCT}.aaxplugin"
SectionEnd
!endif

!ifdef HAVE_CLAP
Section "CLAP plug-in" SecClap
    !insertmacro MakeOwnFolder "${CLAP_FOLDER}" "MadeClapFolder"
    !insertmacro InstallClapFiles "${CLAP_FOLDER}"
SectionEnd
!endif

Section "-Registration"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; What is on disk now, including a bundle an earlier run installed and this one left alone.
    StrCpy $1 0
    ${ForEach} $2 0 2 + 1
        ${Select} $2
        ${Case} 0
            StrCpy $3 "$INSTDIR"
        ${Case} 1
            StrCpy $3 "${VST3_FOLDER}\${PRODUCT}.vst3"
        ${Case} 2
            StrCpy $3 "${AAX_FOLDER}\${PRODUCT}.aaxplugin"
        ${EndSelect}
        ${If} ${FileExists} "$3\*.*"
            ${GetSize} "$3" "/S=0K" $4 $5 $6
            IntOp $1 $1 + $4
        ${EndIf}
    ${Next}
    ${If} ${FileExists} "${CLAP_FOLDER}\${PRODUCT}.clap"
        ${GetSize} "${CLAP_FOLDER}" "/M=${PRODUCT}.clap /S=0K /G=0" $4 $5 $6
        IntOp $1 $1 + $4
    ${EndIf}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Function ComponentsLeave
    ${IfNot} ${SectionIsSelected} ${SecVst3}
!ifdef HAVE_AAX
    ${AndIfNot} ${SectionIsSelected} ${SecAax}
!endif
!ifdef HAVE_CLAP
    ${AndIfNot} ${SectionIsSelected} ${SecClap}
!endif
        MessageBox MB_OK|MB_ICONEXCLAMATION "Pick at least one plug-in format to install."
        Abort
    ${EndIf}
FunctionEnd

; From 150 % display scaling up, the welcome and finish pages load their picture from one drawn
; at twice the size rather than stretch the small one.
!macro SharpWizardPicture control bitmap
    Push $0
    Push $1
    System::Call "*(i, i, i, i) p .r1"
    System::Call "user32::GetClientRect(p ${control}, p r1)"
    System::Call "*$1(i, i, i .r0, i)"
    System::Free $1
    ${If} $0 >= 240
        ${IfNot} ${FileExists} "$PLUGINSDIR\wizard-2x.bmp"
            File "/oname=$PLUGINSDIR\wizard-2x.bmp" "${ARTWORK_DIR}/wizard-2x.bmp"
        ${EndIf}
        ${NSD_FreeImage} ${bitmap}
        ${NSD_SetStretchedImage} ${control} "$PLUGINSDIR\wizard-2x.bmp" ${bitmap}
    ${EndIf}
    Pop $1
    Pop $0
!macroend

Function WelcomeShow
    !insertmacro SharpWizardPicture $mui.WelcomePage.Image $mui.WelcomePage.Image.Bitmap
FunctionEnd

Function FinishShow
    !insertmacro SharpWizardPicture $mui.FinishPage.Image $mui.FinishPage.Image.Bitmap
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3} "${PRODUCT}.vst3 in ${VST3_FOLDER}, for VST3 hosts."
!ifdef HAVE_AAX
    !insertmacro MUI_DESCRIPTION_TEXT ${SecAax} "${PRODUCT}.aaxplugin in ${AAX_FOLDER}, for AAX hosts."
!endif
!ifdef HAVE_CLAP
    !insertmacro MUI_DESCRIPTION_TEXT ${SecClap} "${PRODUCT}.clap in ${CLAP_FOLDER}, for CLAP hosts."
!endif
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Removes the files the installer put down, file by file, then the folders it made once they are
; empty: anything else that has come to share those folders stays.
Section "Uninstall"
    !insertmacro RemoveVst3Files "${VST3_FOLDER}"
    !ifdef HAVE_AAX
        !insertmacro RemoveAaxFiles "${AAX_FOLDER}"
    !endif
    !ifdef HAVE_CLAP
        !insertmacro RemoveClapFiles "${CLAP_FOLDER}"
    !endif
    !insertmacro RemoveOwnFolder "${CLAP_FOLDER}" "MadeClapFolder"
    !insertmacro RemoveOwnFolder "${VST3_FOLDER}" "MadeVst3Folder"
    !insertmacro RemoveOwnFolder "${AAX_FOLDER}" "MadeAaxFolder"
    !insertmacro RemoveOwnFolder "$COMMONFILES64\Avid\Audio" "MadeAvidAudioFolder"
    !insertmacro RemoveOwnFolder "$COMMONFILES64\Avid" "MadeAvidFolder"

    !insertmacro RemovePresetsFiles "${PRESETS_FOLDER}"
    !insertmacro RemoveOwnFolder "${PRESETS_FOLDER}" "MadeVst3PresetsCompanyFolder"
    !insertmacro RemoveOwnFolder "${PRESETS_PARENT}" "MadeVst3PresetsFolder"

    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY.txt"
    Delete "$INSTDIR\${PRODUCT}.ico"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    !insertmacro RemoveOwnFolder "$PROGRAMFILES64\${COMPANY}" "MadeCompanyFolder"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
