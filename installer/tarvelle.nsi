; The Windows installer of Tarvelle, built by makensis (scripts/build-windows.sh does it):
;   makensis -DVERSION=1.0.5 -DPROGRAM=.../Tarvelle.exe -DUI=.../ui -DOUTFILE=.../TarvelleSetup-1.0.5.exe
;            [-DLOADER=.../WebView2Loader.dll -DLOADER_LICENSE=.../LICENSE.txt] installer/tarvelle.nsi
;
; Per user, into %LOCALAPPDATA%\Programs\Tarvelle unless told otherwise. Besides a normal
; interactive install it takes the switches the program's updater passes:
;   /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /RUN=1 /DIR="folder"
; (/SILENT shows progress only; /? lists the switches.) Exit codes, the same table as the Linux
; installer's: 0 installed; 1 usage shown; 2 cancelled; 3 the folder cannot be written; 4 Tarvelle
; kept running in that folder; 5 a file could not be written (the folder may hold a partial copy:
; run the installer again); 6 an unknown switch, which only the Linux installer refuses. After a
; failure with /RUN=1 the Tarvelle.exe already in the folder is started again, and
; update-failed.txt beside it ("version=<v>" and "exit=<code>" lines, UTF-16LE) tells the program
; to say so: no message box may show in that case. A successful install removes it.

!ifndef VERSION | PROGRAM | UI | OUTFILE
  !error "VERSION, PROGRAM, UI and OUTFILE must be defined"
!endif

; The 64-bit Unicode stub: the default 32-bit ANSI one writes no non-ASCII path and, under a
; 64-bit-only system, does nothing at all.
Target amd64-unicode
Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "Tarvelle"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define WAIT_MS 10000
!define WAIT_STEP_MS 250

!define EXIT_USAGE 1
!define EXIT_FOLDER 3
!define EXIT_RUNNING 4
!define EXIT_WRITE 5
!define FAILED_MARKER "update-failed.txt"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An installed copy is offered again rather than a second one beside it (/DIR= still wins).
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow
AllowSkipFiles off
SetOverwrite on

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PRODUCT}"
; The updater downloads the installer under this name; no compatibility shim is wanted for it.
!pragma warning disable 9000

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

Var RunAfter     ; "1" when the new program starts after a silent install
Var Quiet        ; no message boxes at all
Var FailCode     ; the exit code of the failure being handled

!define MUI_FINISHPAGE_RUN "$INSTDIR\Tarvelle.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "English"

LangString UsageText ${LANG_ENGLISH} "TarvelleSetup [/SILENT | /VERYSILENT] [/SUPPRESSMSGBOXES] [/RUN=1] [/DIR=$\"folder$\"]$\n$\n/NORESTART and /CLOSEAPPLICATIONS are accepted; Tarvelle never needs a restart and quits itself before an update.$\n$\nExit codes (the same for the Linux installer): 0 installed, 1 this text was shown, 2 cancelled, 3 the folder cannot be written, 4 Tarvelle kept running, 5 a file could not be written, 6 an unknown switch (the Linux installer only; this one ignores them)."
LangString UsageText ${LANG_SPANISH} "TarvelleSetup [/SILENT | /VERYSILENT] [/SUPPRESSMSGBOXES] [/RUN=1] [/DIR=$\"carpeta$\"]$\n$\n/NORESTART y /CLOSEAPPLICATIONS se aceptan; Tarvelle nunca necesita reiniciar y se cierra sola antes de actualizarse.$\n$\nCódigos de salida (los mismos para el instalador de Linux): 0 instalado, 1 se mostró este texto, 2 cancelado, 3 no se puede escribir en la carpeta, 4 Tarvelle siguió abierta, 5 no se pudo escribir un archivo, 6 una opción desconocida (solo el instalador de Linux; este las ignora)."
LangString FolderText ${LANG_ENGLISH} "Tarvelle cannot be installed in this folder:$\n$INSTDIR"
LangString FolderText ${LANG_SPANISH} "Tarvelle no se puede instalar en esta carpeta:$\n$INSTDIR"
LangString RunningText ${LANG_ENGLISH} "Tarvelle is still open. Quit it from its icon in the notification area, then try again."
LangString RunningText ${LANG_SPANISH} "Tarvelle sigue abierta. Ciérrala desde su icono en el área de notificación y vuelve a intentarlo."
LangString WriteText ${LANG_ENGLISH} "A file of Tarvelle could not be written in $INSTDIR. Run the installer again."
LangString WriteText ${LANG_SPANISH} "No se pudo escribir un archivo de Tarvelle en $INSTDIR. Vuelve a ejecutar el instalador."

; Ends the installer with `code`, saying why unless told to be quiet.
!macro Fail code text
  ${IfNot} $Quiet == "1"
    MessageBox MB_ICONSTOP|MB_OK "${text}" /SD IDOK
  ${EndIf}
!ifndef __UNINSTALL__
  StrCpy $FailCode ${code}
  Call RestartAfterFailure
!endif
  SetErrorLevel ${code}
  Quit
!macroend

; $0 becomes 1 when a process runs the program file at $1 (compared ignoring case), else 0.
!macro ProgramRunning
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  StrCpy $0 0
  System::Alloc 16384
  Pop $2
  System::Call "psapi::EnumProcesses(p r2, i 16384, *i .r3) i .r4"
  ${If} $4 <> 0
    IntOp $3 $3 / 4
    StrCpy $5 0
    ${DoWhile} $5 < $3
      IntOp $6 $5 * 4
      IntPtrOp $6 $2 + $6
      System::Call "*$6(i .r7)"
      ; PROCESS_QUERY_LIMITED_INFORMATION
      System::Call "kernel32::OpenProcess(i 0x1000, i 0, i r7) p .r6"
      ${If} $6 P<> 0
        System::Call "kernel32::QueryFullProcessImageNameW(p r6, i 0, w .r7, *i ${NSIS_MAX_STRLEN}) i .r4"
        System::Call "kernel32::CloseHandle(p r6)"
        ${If} $4 <> 0
        ${AndIf} $7 == $1
          StrCpy $0 1
          ${Break}
        ${EndIf}
      ${EndIf}
      IntOp $5 $5 + 1
    ${Loop}
  ${EndIf}
  System::Free $2
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
!macroend

; The program quits itself after starting an update: wait until it has ended and its file is
; gone, up to WAIT_MS. A process that has just left the list may hold its file a moment longer,
; and a delete may only complete once it lets go.
!macro WaitForProgram failure_code
  StrCpy $1 "$INSTDIR\Tarvelle.exe"
  StrCpy $8 0
  ${Do}
    !insertmacro ProgramRunning
    ${If} $0 = 0
      Delete "$INSTDIR\Tarvelle.exe"
      ${IfNot} ${FileExists} "$INSTDIR\Tarvelle.exe"
        ${Break}
      ${EndIf}
    ${EndIf}
    ${If} $8 >= ${WAIT_MS}
      !insertmacro Fail ${failure_code} "$(RunningText)"
    ${EndIf}
    Sleep ${WAIT_STEP_MS}
    IntOp $8 $8 + ${WAIT_STEP_MS}
  ${Loop}
!macroend

; The program quit for this update: after a failure it is started again, so that it stays, and
; finds the marker that makes it tell the user (errors here change nothing of the exit code).
Function RestartAfterFailure
  ${If} ${Silent}
  ${AndIf} $RunAfter == "1"
  ${AndIf} ${FileExists} "$INSTDIR\Tarvelle.exe"
    ClearErrors
    FileOpen $0 "$INSTDIR\${FAILED_MARKER}" w
    ${IfNot} ${Errors}
      FileWriteUTF16LE /BOM $0 "version=${VERSION}$\r$\nexit=$FailCode$\r$\n"
      FileClose $0
    ${EndIf}
    StrCpy $1 "$INSTDIR\Tarvelle.exe"
    !insertmacro ProgramRunning
    ${If} $0 = 0
      SetOutPath "$INSTDIR"
      Exec '"$INSTDIR\Tarvelle.exe"'
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onInit
  StrCpy $RunAfter ""
  StrCpy $Quiet ""
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/?" $R1
  ${IfNot} ${Errors}
    MessageBox MB_ICONINFORMATION|MB_OK "$(UsageText)"
    SetErrorLevel ${EXIT_USAGE}
    Quit
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/VERYSILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SUPPRESSMSGBOXES" $R1
  ${IfNot} ${Errors}
    StrCpy $Quiet "1"
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/RUN=" $R1
  ${IfNot} ${Errors}
    StrCpy $RunAfter $R1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/DIR=" $R1
  ${IfNot} ${Errors}
  ${AndIf} $R1 != ""
    StrCpy $INSTDIR $R1
  ${EndIf}
FunctionEnd

; A file the installer could not write ends it with an error of NSIS's own: say which.
Function .onInstFailed
  StrCpy $FailCode ${EXIT_WRITE}
  Call RestartAfterFailure
  SetErrorLevel ${EXIT_WRITE}
FunctionEnd

Section "Tarvelle" Main
  SectionIn RO
  SetShellVarContext current

  ; The folder must take files: a path that is a file, or that the user may not write, fails here
  ; before anything changes.
  ClearErrors
  CreateDirectory "$INSTDIR"
  FileOpen $0 "$INSTDIR\tarvelle-setup.tmp" w
  ${If} ${Errors}
    !insertmacro Fail ${EXIT_FOLDER} "$(FolderText)"
  ${EndIf}
  FileClose $0
  Delete "$INSTDIR\tarvelle-setup.tmp"

  ; The program file goes first: while it cannot be replaced, nothing else is touched.
  !insertmacro WaitForProgram ${EXIT_RUNNING}

  SetOutPath "$INSTDIR"
  ClearErrors
  File "/oname=Tarvelle.exe" "${PROGRAM}"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\Tarvelle.exe"
    !insertmacro Fail ${EXIT_WRITE} "$(WriteText)"
  ${EndIf}
  ; The interface as a whole: no file of an older version stays.
  RMDir /r "$INSTDIR\ui"
  SetOutPath "$INSTDIR\ui"
  ClearErrors
  File /r "${UI}/*"
  SetOutPath "$INSTDIR"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\ui\index.html"
    !insertmacro Fail ${EXIT_WRITE} "$(WriteText)"
  ${EndIf}
!ifdef LOADER
  ClearErrors
  File "/oname=WebView2Loader.dll" "${LOADER}"
!ifdef LOADER_LICENSE
  File "/oname=WebView2Loader-LICENSE.txt" "${LOADER_LICENSE}"
!endif
  ${If} ${Errors}
    !insertmacro Fail ${EXIT_WRITE} "$(WriteText)"
  ${EndIf}
!endif

  ClearErrors
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ; The marker of an installed copy: the program keeps its shortcuts' icons in its colours.
  FileOpen $0 "$INSTDIR\installed.txt" w
  FileWriteUTF16LE /BOM $0 "Tarvelle ${VERSION}$\r$\n"
  FileClose $0
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\installed.txt"
  ${OrIfNot} ${FileExists} "$INSTDIR\Uninstall.exe"
    !insertmacro Fail ${EXIT_WRITE} "$(WriteText)"
  ${EndIf}
  ; This version is in place: an earlier failure has nothing left to tell.
  Delete "$INSTDIR\${FAILED_MARKER}"

  CreateShortcut "$SMPROGRAMS\Tarvelle.lnk" "$INSTDIR\Tarvelle.exe" "" "$INSTDIR\Tarvelle.exe" 0
  CreateShortcut "$DESKTOP\Tarvelle.lnk" "$INSTDIR\Tarvelle.exe" "" "$INSTDIR\Tarvelle.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tarvelle.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ${If} ${Silent}
  ${AndIf} $RunAfter == "1"
    Exec '"$INSTDIR\Tarvelle.exe"'
  ${EndIf}
SectionEnd

Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SUPPRESSMSGBOXES" $R1
  ${IfNot} ${Errors}
    StrCpy $Quiet "1"
  ${EndIf}
FunctionEnd

; Deletes the shortcut at $0 when it starts this copy's program (read through IShellLinkW and
; IPersistFile; a shortcut that cannot be read is left alone).
Function un.DeleteOwnShortcut
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $4 ""
  ; CLSID_ShellLink, CLSCTX_INPROC_SERVER, IID_IShellLinkW
  System::Call "ole32::CoCreateInstance(g '{00021401-0000-0000-C000-000000000046}', p 0, i 1, g '{000214F9-0000-0000-C000-000000000046}', *p .r1) i .r3"
  ${If} $3 = 0
    ; QueryInterface(IID_IPersistFile), then Load(path, STGM_READ) and IShellLinkW::GetPath
    System::Call "$1->0(g '{0000010b-0000-0000-C000-000000000046}', *p .r2) i .r3"
    ${If} $3 = 0
      System::Call "$2->5(w r0, i 0) i .r3"
      ${If} $3 = 0
        System::Call "$1->3(w .r4, i ${NSIS_MAX_STRLEN}, p 0, i 0) i .r3"
        ${If} $3 <> 0
          StrCpy $4 ""
        ${EndIf}
      ${EndIf}
      System::Call "$2->2()"
    ${EndIf}
    System::Call "$1->2()"
  ${EndIf}
  ${If} $4 == "$INSTDIR\Tarvelle.exe"
    Delete $0
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  !insertmacro WaitForProgram ${EXIT_RUNNING}

  ; Only what the installer put there; the user's documents live elsewhere and stay.
  Delete "$INSTDIR\Tarvelle.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\WebView2Loader-LICENSE.txt"
  Delete "$INSTDIR\installed.txt"
  Delete "$INSTDIR\${FAILED_MARKER}"
  RMDir /r "$INSTDIR\ui"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  ; The entry, the shortcuts and the autostart value are shared by every copy: each goes only
  ; while it belongs to this one.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
  StrCpy $0 "$SMPROGRAMS\Tarvelle.lnk"
  Call un.DeleteOwnShortcut
  StrCpy $0 "$DESKTOP\Tarvelle.lnk"
  Call un.DeleteOwnShortcut
  ; The autostart entry, when it starts this copy.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $0 == '"$INSTDIR\Tarvelle.exe" --hidden'
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  ${EndIf}
SectionEnd
