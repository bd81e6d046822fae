; The configuration manager's installer. It puts config_manager.exe, vynconfig.exe and vyn.ico into
; the program folder "config_manager" inside the parent folder the agent's installation uses
; (%ProgramFiles%\Vynmark, which holds the agent's ca-bundle.crt and one folder per program: the
; layout the programs' path getters assume), adds a Start-menu shortcut for all users and registers
; an uninstaller with Windows. Silent with /S. Built by scripts/package-windows:
;   makensis -DVERSION=1.0.0 -DSTAGE=<folder with the three files> -DOUTFILE=<setup.exe> installer.nsi
Unicode true
; A 64-bit installer: it sees the 64-bit Program Files and registry without redirection.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"
!include "WordFunc.nsh"

!define PRODUCT "VYN Agent Configuration Manager"
!define PUBLISHER "Vynmark"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VYNConfigManager"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; The window's title and its single-instance mutex, as the program sets them.
!define WINDOW_TITLE "VYN Agent Configuration Manger"
!define INSTANCE_MUTEX "vyn_config_manager"
; The exit status when the program runs and nothing was changed (ERROR_SHARING_VIOLATION).
!define EXIT_PROGRAM_RUNNING 32
; The exit status when the files could not be put in place (and the old ones were put back).
!define EXIT_NOT_COPIED 2
; The exit status when a newer version is installed and /ALLOWDOWNGRADE was not given
; (ERROR_PRODUCT_VERSION, as Windows Installer says it).
!define EXIT_NEWER_INSTALLED 1638
; How long a window asked to close may take (it asks first when edits are unsaved).
!define CLOSE_WAIT_MS 30000
; The mutex the uninstaller's cleaner holds, how long it waits for the uninstaller to end (and
; setup for it), and how long the uninstaller waits for it to start.
!define CLEANUP_MUTEX "Global\vyn_config_manager_uninstall"
!define CLEANUP_WAIT_MS 60000
!define CLEANER_START_MS 10000
!define SYNCHRONIZE 0x00100000

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vynmark\config_manager"
; An update goes where the last installation went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) ${PUBLISHER}"

!define MUI_ICON "${STAGE}\vyn.ico"
!define MUI_UNICON "${STAGE}\vyn.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\config_manager.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The manifest asks for elevation; this catches a start that did not get it (UAC turned off).
!macro REQUIRE_ADMIN
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP|MB_OK "${PRODUCT} must be installed and removed by an administrator." /SD IDOK
    SetErrorLevel 740  ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
!macroend

; Writes a line to the standard output the installer was given, if any: what a silent run did
; reaches the deployment tool that started it.
!macro SAY text
  DetailPrint "${text}"
  Push "${text}$\r$\n"
  !ifdef __UNINSTALL__
    Call un.Say
  !else
    Call Say
  !endif
!macroend

; /CLOSE on the command line sets CloseRunning.
!macro READ_CLOSE_SWITCH
  StrCpy $CloseRunning 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/CLOSE" $1
  ${IfNot} ${Errors}
    StrCpy $CloseRunning 1
  ${EndIf}
!macroend

; The functions that find a running copy of the program and close it, for the installer
; (prefix "") and the uninstaller (prefix "un.").
!macro RUNNING_CHECK prefix
  Function ${prefix}Say
    Exch $0
    Push $1
    Push $2
    System::Call 'kernel32::GetStdHandle(i -11) p.r1'
    ${If} $1 P<> 0
    ${AndIf} $1 P<> -1
      StrLen $2 $0
      System::Call 'kernel32::WriteFile(p r1, m r0, i r2, *i .r2, p 0)'
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd

  ; $R0: what runs, said in a sentence, or "" when nothing does; $R1: 1 when it is the window.
  Function ${prefix}FindRunning
    StrCpy $R0 ""
    StrCpy $R1 1
    ; The window holds its single-instance mutex while it runs (a mutex of another user's
    ; elevated copy may refuse to open: it exists all the same).
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${INSTANCE_MUTEX}") p.r1 ?e'
    Pop $2
    ${If} $1 P<> 0
      System::Call 'kernel32::CloseHandle(p r1)'
      StrCpy $R0 "the configuration manager's window is open"
      Return
    ${ElseIf} $2 = 5
      StrCpy $R0 "the configuration manager's window is open"
      Return
    ${EndIf}
    StrCpy $R1 0
    ; A program that runs from the folder (in another session, or vynconfig.exe in a script)
    ; keeps its file from being opened for writing.
    ${ForEach} $3 0 1 + 1
      ${If} $3 = 0
        StrCpy $4 "config_manager.exe"
      ${Else}
        StrCpy $4 "vynconfig.exe"
      ${EndIf}
      ${If} ${FileExists} "$INSTDIR\$4"
        System::Call 'kernel32::CreateFileW(w "$INSTDIR\$4", i 0x40000000, i 0, p 0, i 3, i 0x80, p 0) p.r1 ?e'
        Pop $2
        ${If} $1 P= -1
        ${AndIf} $2 = 32  ; ERROR_SHARING_VIOLATION
          StrCpy $R0 "$INSTDIR\$4 is in use (a copy of it runs)"
          Return
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r1)'
      ${EndIf}
    ${Next}
  FunctionEnd

  ; Asks the window to close, as its Exit button does (it asks first when edits are unsaved),
  ; and waits for the program to end. $R0 is "" when nothing runs any more.
  Function ${prefix}CloseWindow
    System::Call 'user32::FindWindowW(p 0, w "${WINDOW_TITLE}") p.r1'
    ${If} $1 P<> 0
      System::Call 'user32::PostMessageW(p r1, i ${WM_CLOSE}, p 0, p 0)'
    ${EndIf}
    StrCpy $5 0  ; FindRunning uses $1 to $4
    ${Do}
      Call ${prefix}FindRunning
      ${If} $R0 == ""
      ${OrIf} $5 >= ${CLOSE_WAIT_MS}
        ${Break}
      ${EndIf}
      Sleep 250
      IntOp $5 $5 + 250
    ${Loop}
  FunctionEnd

  ; Returns once no copy of the program runs; else quits with EXIT_PROGRAM_RUNNING before
  ; anything was changed. Interactive: asks to close it. Silent: closes the window only when
  ; /CLOSE was given.
  Function ${prefix}EnsureNotRunning
    ${Do}
      Call ${prefix}FindRunning
      ${If} $R0 == ""
        Return
      ${EndIf}
      ${If} ${Silent}
        ${If} $CloseRunning = 1
        ${AndIf} $R1 = 1
          !insertmacro SAY "Closing the configuration manager's window (/CLOSE)."
          StrCpy $CloseRunning 2  ; asked once
          Call ${prefix}CloseWindow
          ${Continue}
        ${EndIf}
        ${If} $CloseRunning = 2
          StrCpy $R0 "$R0 and did not close (it may be asking about unsaved changes)"
        ${ElseIf} $R1 = 1
          StrCpy $R0 "$R0; close it and run this again, or add /CLOSE to ask it to close"
        ${EndIf}
        !insertmacro SAY "Stopped: $R0. Nothing was changed."
        SetErrorLevel ${EXIT_PROGRAM_RUNNING}
        Quit
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running: $R0.$\n$\nRetry asks it to close (it asks first if there are unsaved changes) and goes on. Cancel stops here, with nothing changed." IDRETRY close
      SetErrorLevel ${EXIT_PROGRAM_RUNNING}
      Quit
      close:
      Call ${prefix}CloseWindow
    ${Loop}
  FunctionEnd
!macroend

Var CloseRunning  ; 1 when /CLOSE was given (a silent run may ask the window to close), 2 once asked

Function .onInit
  !insertmacro REQUIRE_ADMIN
  !insertmacro READ_CLOSE_SWITCH
  Call WaitForCleaner
  Call RefuseDowngrade
FunctionEnd

Function un.onInit
  !insertmacro REQUIRE_ADMIN
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/CLEANUP=" $1
  ${IfNot} ${Errors}
    IntOp $1 $1 + 0
    Call un.CleanUpAfter
    Quit
  ${EndIf}
  !insertmacro READ_CLOSE_SWITCH
FunctionEnd

!insertmacro RUNNING_CHECK ""
!insertmacro RUNNING_CHECK "un."

; An older version replaces a newer one only when asked to: a deployment that rolls back says so
; with /ALLOWDOWNGRADE, an interactive run asks. Quits with EXIT_NEWER_INSTALLED, nothing changed.
Function RefuseDowngrade
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 == ""
    Return
  ${EndIf}
  ${VersionCompare} "$0" "${VERSION}" $1
  ${If} $1 != 1  ; 1: the installed version is the newer one
    Return
  ${EndIf}
  ${GetParameters} $2
  ClearErrors
  ${GetOptions} $2 "/ALLOWDOWNGRADE" $3
  ${IfNot} ${Errors}
    !insertmacro SAY "Replacing version $0 with the older version ${VERSION} (/ALLOWDOWNGRADE)."
    Return
  ${EndIf}
  ${IfNot} ${Silent}
    MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "Version $0 of ${PRODUCT} is installed, newer than this setup's ${VERSION}.$\n$\nReplace it with the older version?" IDNO refuse
    Return
  ${EndIf}
  refuse:
  !insertmacro SAY "Stopped: version $0 is installed, newer than this setup's ${VERSION}; add /ALLOWDOWNGRADE to install the older version. Nothing was changed."
  SetErrorLevel ${EXIT_NEWER_INSTALLED}
  Quit
FunctionEnd

; The new files go in beside the old ones first and then take their places one by one; should
; any step fail, the old files are put back, so that the folder never holds two versions.
!macro STAGE_FILE name index
  Delete "$INSTDIR\${name}.new"
  ClearErrors
  File "/oname=$INSTDIR\${name}.new" "${STAGE}\${name}"
  ${If} ${Errors}
    StrCpy $R9 "${name} could not be written"
  ${EndIf}
!macroend

!macro COMMIT_FILE name index
  ${If} $R9 == ""
    StrCpy $0 ""  ; what failed (testing the error flag clears it)
    Delete "$INSTDIR\${name}.old"
    ${If} ${FileExists} "$INSTDIR\${name}"
      ClearErrors
      Rename "$INSTDIR\${name}" "$INSTDIR\${name}.old"
      ${If} ${Errors}
        StrCpy $0 "${name} could not be moved aside"
      ${EndIf}
    ${EndIf}
    ${If} $0 == ""
      ClearErrors
      Rename "$INSTDIR\${name}.new" "$INSTDIR\${name}"
      ${If} ${Errors}
        Rename "$INSTDIR\${name}.old" "$INSTDIR\${name}"
        StrCpy $0 "${name} could not be put in place"
      ${EndIf}
    ${EndIf}
    ${If} $0 == ""
      IntOp $R8 $R8 + 1
    ${Else}
      StrCpy $R9 $0
    ${EndIf}
  ${EndIf}
!macroend

!macro ROLL_BACK_FILE name index
  ${If} $R8 > ${index}
    Delete "$INSTDIR\${name}"
    Rename "$INSTDIR\${name}.old" "$INSTDIR\${name}"
  ${EndIf}
  Delete "$INSTDIR\${name}.new"
!macroend

!macro FINISH_FILE name index
  Delete /REBOOTOK "$INSTDIR\${name}.old"
!macroend

!macro REMOVE_FILE name index
  Delete "$INSTDIR\${name}"
  Delete "$INSTDIR\${name}.new"
  Delete /REBOOTOK "$INSTDIR\${name}.old"
!macroend

!macro EACH_FILE action
  !insertmacro ${action} "config_manager.exe" 0
  !insertmacro ${action} "vynconfig.exe" 1
  !insertmacro ${action} "vyn.ico" 2
!macroend

Section "Install"
  Call EnsureNotRunning
  SetOutPath "$INSTDIR"
  SetOverwrite try
  StrCpy $R9 ""  ; what went wrong
  StrCpy $R8 0   ; how many files are in place
  !insertmacro EACH_FILE STAGE_FILE
  !insertmacro EACH_FILE COMMIT_FILE
  ${If} $R9 != ""
    !insertmacro EACH_FILE ROLL_BACK_FILE
    !insertmacro SAY "Stopped: $R9. The installed files were left as they were."
    SetErrorLevel ${EXIT_NOT_COPIED}
    Quit
  ${EndIf}
  !insertmacro EACH_FILE FINISH_FILE
  SetOverwrite on
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\config_manager.exe" "" "$INSTDIR\vyn.ico" 0

  ; The entry of "Apps & features" (and "Programs and Features").
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vyn.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  ; Run in place (_?=, unquoted and last), the uninstaller does the work itself: whoever runs the
  ; quiet command waits for it and reads its exit status.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The folders go once they are empty: the parent keeps the agent's ca-bundle.crt and the other
; programs' folders.
!macro REMOVE_FOLDERS
  RMDir "$INSTDIR"
  ${GetParent} "$INSTDIR" $0
  RMDir "$0"
!macroend

; Started without _?=, the uninstaller runs as a copy in %TEMP% and deletes uninstall.exe like any
; other file. Run in place (the registered quiet command), it is the running program, whose file
; Windows does not delete: a copy of it, the cleaner, waits for this run to end and then removes
; uninstall.exe and the folders. This run ends only once the cleaner holds CLEANUP_MUTEX, which
; setup waits for, so that an installation right after the uninstall loses nothing to it.
Function un.RemoveUninstaller
  Delete "$INSTDIR\uninstall.exe"
  ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
    Return
  ${EndIf}
  InitPluginsDir
  System::Call 'kernel32::CopyFileW(w "$EXEPATH", w "$PLUGINSDIR\cleanup.exe", i 0) i.r0'
  ${If} $0 <> 0
    System::Call 'kernel32::GetCurrentProcessId() i.r1'
    ClearErrors
    Exec '"$PLUGINSDIR\cleanup.exe" /S /CLEANUP=$1 _?=$INSTDIR'
    ${IfNot} ${Errors}
      StrCpy $2 0
      ${Do}
        System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${CLEANUP_MUTEX}") p.r3'
        ${If} $3 P<> 0
          System::Call 'kernel32::CloseHandle(p r3)'
          Return
        ${EndIf}
        ${If} $2 >= ${CLEANER_START_MS}
          ${Break}
        ${EndIf}
        Sleep 100
        IntOp $2 $2 + 100
      ${Loop}
    ${EndIf}
  ${EndIf}
  Delete /REBOOTOK "$INSTDIR\uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
  !insertmacro SAY "$INSTDIR\uninstall.exe and its folder are removed at the next restart."
FunctionEnd

; The cleaner (/CLEANUP=<process id of the run in place>, in $1): once that process has ended,
; removes uninstall.exe and the folders, and then itself at the next restart. The process is
; opened while it still waits for the mutex: the id cannot belong to another one yet.
Function un.CleanUpAfter
  System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r1) p.r2'
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${CLEANUP_MUTEX}") p.r3'
  ${If} $2 P<> 0
    System::Call 'kernel32::WaitForSingleObject(p r2, i ${CLEANUP_WAIT_MS}) i.r4'
    System::Call 'kernel32::CloseHandle(p r2)'
  ${EndIf}
  ; The system may take a moment to let go of the file of a program that has just ended.
  StrCpy $4 0
  ${Do}
    Delete "$INSTDIR\uninstall.exe"
    ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
    ${OrIf} $4 >= ${CLEANUP_WAIT_MS}
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $4 $4 + 100
  ${Loop}
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    Delete /REBOOTOK "$INSTDIR\uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"
  ${EndIf}
  !insertmacro REMOVE_FOLDERS
  Delete /REBOOTOK "$EXEPATH"
  ${GetParent} "$EXEPATH" $0
  RMDir /REBOOTOK "$0"
  System::Call 'kernel32::CloseHandle(p r3)'
FunctionEnd

; setup waits while a cleaner finishes an uninstall (the mutex goes when it ends).
Function WaitForCleaner
  StrCpy $1 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${CLEANUP_MUTEX}") p.r0'
    ${If} $0 P= 0
    ${OrIf} $1 >= ${CLEANUP_WAIT_MS}
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    Sleep 100
    IntOp $1 $1 + 100
  ${Loop}
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.EnsureNotRunning
  ; A folder that is the current one cannot be removed.
  SetOutPath "$TEMP"
  !insertmacro EACH_FILE REMOVE_FILE
  Call un.RemoveUninstaller
  !insertmacro REMOVE_FOLDERS
  Delete "${SHORTCUT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
