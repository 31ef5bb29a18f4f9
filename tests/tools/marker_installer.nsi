; A third-party installer for the tests, made by NSIS (not by this project).
; It installs nothing: it writes marker.txt beside itself saying whether it
; ran silently (/S) and with which command line.
; makensis -DOUTFILE=PATH marker_installer.nsi
Unicode true
!include LogicLib.nsh

Name "Kelvo marker installer"
OutFile "${OUTFILE}"
RequestExecutionLevel user
ShowInstDetails nevershow
Page instfiles

Section
  FileOpen $0 "$EXEDIR\marker.txt" w
  ${If} ${Silent}
    FileWrite $0 "silent$\r$\n"
  ${Else}
    FileWrite $0 "interactive$\r$\n"
  ${EndIf}
  FileWrite $0 "$CMDLINE$\r$\n"
  FileClose $0
SectionEnd
