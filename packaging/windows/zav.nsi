; The Windows installer. Per user by default, into %LOCALAPPDATA%\Programs\ZAV, where
; Log.txt and Value.ini stay writable beside zav.exe; for all users (an administrator's
; choice) into Program Files. script/windows-build makes it:
;   makensis -DZAV_VERSION=<x.y.z> -DZAV_STAGE=<folder> -DZAV_UNINSTALL_LIST=<file.nsh>
;            -DZAV_ICON=<zav.ico> -DZAV_LICENSE=<LICENSE> -DZAV_OUTFILE=<setup.exe> zav.nsi
; ZAV_STAGE holds the stripped program folder; ZAV_UNINSTALL_LIST the Delete and RMDir
; lines of exactly its files, so an uninstall removes what was installed and nothing else.
;
; Command line: /S silent; /CurrentUser (default) or /AllUsers; /SERVICE (all users only)
; registers zavd.exe as the fleet service; /D=<folder> last, the folder. The uninstaller: /S; /PURGE also removes the settings, the history, the event
; log and the export, which are otherwise kept for a later install.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define ZAV_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZAV"
; The value the program's "start with Windows" option writes: zav.exe's name.
!define ZAV_RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define ZAV_RUN_VALUE "zav"
; Set in the uninstall entry while zavd.exe is registered as a service.
!define ZAV_SERVICE_VALUE "FleetService"

Name "ZAV"
OutFile "${ZAV_OUTFILE}"
BrandingText "ZAV ${ZAV_VERSION}"
VIProductVersion "${ZAV_VERSION}.0"
VIAddVersionKey "ProductName" "ZAV"
VIAddVersionKey "CompanyName" "Molvar"
VIAddVersionKey "FileDescription" "ZAV ${ZAV_VERSION} setup"
VIAddVersionKey "FileVersion" "${ZAV_VERSION}"
VIAddVersionKey "ProductVersion" "${ZAV_VERSION}"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "ZAV"
; A later install finds the folder and the mode of the earlier one.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${ZAV_UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${ZAV_UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define MUI_ICON "${ZAV_ICON}"
!define MUI_UNICON "${ZAV_ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_LICENSE "${ZAV_LICENSE}"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!define MUI_PAGE_CUSTOMFUNCTION_PRE ComponentsPre
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; A running zav.exe holds the mutex of its single-instance test (Local\ZAV, this
; session's) and its files: they could be neither replaced nor removed.
!macro ZAV_REFUSE_WHILE_RUNNING
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\ZAV") p .r1'
    ${If} $1 P<> 0
        System::Call 'kernel32::CloseHandle(p r1)'
        MessageBox MB_OK|MB_ICONSTOP "ZAV is running. Quit it (its tray menu, Quit), then start this again." /SD IDOK
        Abort
    ${EndIf}
!macroend

; An earlier install's service runs zavd.exe, whose file could not be replaced: it goes
; first, and comes back if this install registers it again.
!macro ZAV_REMOVE_SERVICE
    ClearErrors
    ReadRegDWORD $0 SHCTX "${ZAV_UNINSTALL_KEY}" "${ZAV_SERVICE_VALUE}"
    ${If} $0 == 1
    ${AndIf} ${FileExists} "$INSTDIR\zavd.exe"
        DetailPrint "Removing the fleet service"
        ExecWait '"$INSTDIR\zavd.exe" --uninstall-service' $0
        DeleteRegValue SHCTX "${ZAV_UNINSTALL_KEY}" "${ZAV_SERVICE_VALUE}"
    ${EndIf}
!macroend

Section "ZAV" SecProgram
    SectionIn RO
    !insertmacro ZAV_REMOVE_SERVICE
    SetOutPath "$INSTDIR"
    File /r "${ZAV_STAGE}/*"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    ; $SMPROGRAMS and SHCTX follow the mode: the user's menu and HKCU, or all users' and HKLM.
    CreateShortcut "$SMPROGRAMS\ZAV.lnk" "$INSTDIR\zav.exe" "" "$INSTDIR\zav.exe" 0

    WriteRegStr SHCTX "${ZAV_UNINSTALL_KEY}" "DisplayName" "ZAV"
    WriteRegStr SHCTX "${ZAV_UNINSTALL_KEY}" "DisplayVersion" "${ZAV_VERSION}"
    WriteRegStr SHCTX "${ZAV_UNINSTALL_KEY}" "Publisher" "Molvar"
    WriteRegStr SHCTX "${ZAV_UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\zav.exe",0'
    WriteRegStr SHCTX "${ZAV_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${ZAV_UNINSTALL_KEY}" "UninstallString" \
        '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${ZAV_UNINSTALL_KEY}" "QuietUninstallString" \
        '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode /S'
    WriteRegDWORD SHCTX "${ZAV_UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${ZAV_UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD SHCTX "${ZAV_UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; The service runs as LocalSystem for the whole machine: an all-users install's choice.
Section /o "Fleet service (zavd)" SecService
    ${If} $MultiUser.InstallMode == "AllUsers"
        DetailPrint "Registering the fleet service"
        ExecWait '"$INSTDIR\zavd.exe" --install-service' $0
        ${If} $0 == 0
            WriteRegDWORD SHCTX "${ZAV_UNINSTALL_KEY}" "${ZAV_SERVICE_VALUE}" 1
        ${Else}
            MessageBox MB_OK|MB_ICONEXCLAMATION "The fleet service could not be registered. As an administrator, run zavd.exe --install-service in $INSTDIR." /SD IDOK
        ${EndIf}
    ${EndIf}
SectionEnd

Section "un.ZAV" SecUninstall
    SectionIn RO
    !insertmacro ZAV_REMOVE_SERVICE
    !include "${ZAV_UNINSTALL_LIST}"
    Delete "$INSTDIR\Uninstall.exe"
    Delete "$SMPROGRAMS\ZAV.lnk"
    ; The program writes its autostart entry for the user who switched it on.
    DeleteRegValue HKCU "${ZAV_RUN_KEY}" "${ZAV_RUN_VALUE}"
    DeleteRegKey SHCTX "${ZAV_UNINSTALL_KEY}"
    ; Only when empty: Log.txt and Value.ini beside the program stay unless purged.
    RMDir "$INSTDIR"
SectionEnd

Section /o "un.Settings, history, event log and export" SecData
    Delete "$INSTDIR\Log.txt"
    Delete "$INSTDIR\Value.ini"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "Software\ZAV\ZAV"
    DeleteRegKey /ifempty HKCU "Software\ZAV"
    ; CRED_TYPE_GENERIC: the MQTT password in the Credential Manager.
    System::Call 'advapi32::CredDeleteW(w "ZAV/mqtt-password", i 1, i 0) i .r0'
    ; The user's own data folder (history, and the log where the program folder is not
    ; writable), which $LOCALAPPDATA names only in the user's context.
    SetShellVarContext current
    RMDir /r "$LOCALAPPDATA\ZAV"
    ${If} $MultiUser.InstallMode == "AllUsers"
        SetShellVarContext all
    ${EndIf}
SectionEnd

; After the sections, whose numbers they need.
Function .onInit
    ; /D= has set the folder before this; the install mode would set its own default.
    StrCpy $0 $INSTDIR
    !insertmacro MULTIUSER_INIT
    ${If} $0 != ""
        StrCpy $INSTDIR $0
    ${EndIf}
    !insertmacro ZAV_REFUSE_WHILE_RUNNING
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/SERVICE" $R1
    ${IfNot} ${Errors}
        ${If} $MultiUser.InstallMode != "AllUsers"
            MessageBox MB_OK|MB_ICONSTOP "The fleet service is for all users: /SERVICE needs /AllUsers." /SD IDOK
            Abort
        ${EndIf}
        SectionSetFlags ${SecService} ${SF_SELECTED}
    ${EndIf}
FunctionEnd

; The page of the install mode comes first: for the user alone, no service.
Function ComponentsPre
    ${If} $MultiUser.InstallMode == "AllUsers"
        SectionGetFlags ${SecService} $0
        IntOp $0 $0 & ${SF_SELECTED}
        SectionSetFlags ${SecService} $0
    ${Else}
        SectionSetFlags ${SecService} ${SF_RO}
    ${EndIf}
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The programs, the menu entry and the uninstall entry."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecService} "zavd.exe as a Windows service, started with Windows, reading ZAV\zavd.conf in the ProgramData folder. For all users only."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
    !insertmacro MULTIUSER_UNINIT
    !insertmacro ZAV_REFUSE_WHILE_RUNNING
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/PURGE" $R1
    ${IfNot} ${Errors}
        SectionSetFlags ${SecData} ${SF_SELECTED}
    ${EndIf}
FunctionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecUninstall} "The program, its fleet service, its menu entry and its autostart entry."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecData} "Also the settings in the registry, the history, Log.txt and Value.ini. Left unticked, a later install finds them again."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
