; The Windows setup file: installs Trivora Bingo for every user of the
; computer, with a Start-menu entry, an entry in Windows' list of installed
; apps, and an inbound firewall rule for the program on private networks
; (phones reach the laptop through it). Made by scripts/windows-package.sh:
;
;   makensis -DVERSION=1.0.0 -DSTAGE=<staged program folder>
;            -DUNINSTALL_LIST=<the staged files as Delete lines> -DOUTFILE=<setup.exe>
;
; The uninstaller removes exactly the files the setup put there, the entry,
; the shortcut and the rule. The host's data (packs, cards, settings, the
; printed cards) lives on the desktop, never in the program's folder, and
; is left as it is; so does a second run of the setup, which replaces the
; program in place.

; A 64-bit setup: the program is 64-bit, and Wine's 64-bit runner (the
; tests') has no 32-bit side.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Trivora Bingo"
!define PUBLISHER "Orvane Games"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TrivoraBingo"
!define FIREWALL_RULE "Trivora Bingo"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "© ${PUBLISHER}"

!define MUI_ICON "${STAGE}\assets\logo.ico"
!define MUI_UNICON "${STAGE}\assets\logo.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\trivora.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; netsh answers 0 when it took the command. A refused rule is said, and the
; setup carries on: the program runs, and the PHONES frame names the firewall.
!macro FIREWALL_DELETE
  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}" program="$INSTDIR\trivora.exe"'
  Pop $0
!macroend

Section "${PRODUCT}"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  ; The Qt plugins of an earlier version go first: a stale one would be loaded.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\trivora.exe" "" "$INSTDIR\trivora.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\trivora.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; One rule, whatever an earlier setup left.
  !insertmacro FIREWALL_DELETE
  nsExec::ExecToLog 'netsh advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow program="$INSTDIR\trivora.exe" enable=yes profile=private'
  Pop $0
  ${If} $0 != 0
    DetailPrint "The firewall rule for phones was refused ($0)."
    MessageBox MB_ICONEXCLAMATION|MB_OK "Windows refused the firewall rule that lets phones reach ${PRODUCT}.$\r$\nThe program works; to let phones join, allow ${PRODUCT} through the Windows firewall on private networks." /SD IDOK
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  !insertmacro FIREWALL_DELETE
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only if nothing else is in it.
  RMDir "$INSTDIR"
SectionEnd
