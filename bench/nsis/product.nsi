; The benchmark's product as a publisher would install it with NSIS: the files, an uninstaller,
; the uninstall entry under HKLM, a shortcut in the Programs menu; the uninstaller removes them.
; The equivalent of what tarnwick-pack makes from the manifest in nsis_bench.py.
;   makensis -V1 -DPRODUCT=<folder> -DOUTFILE=<exe> -DCOMPRESSOR=zlib|lzma [-DSOLID] product.nsi
Unicode true
; The 64-bit stub, as our setup.exe is 64-bit (and 32-bit programs do not run on this machine).
Target amd64-unicode
!ifdef SOLID
  SetCompressor /SOLID /FINAL ${COMPRESSOR}
!else
  SetCompressor /FINAL ${COMPRESSOR}
!endif

!define NAME "Tarnwick Bench Product"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
RequestExecutionLevel admin

Section
  SetOutPath "$INSTDIR"
  File /r "${PRODUCT}/*"
  WriteUninstaller "$INSTDIR\uninst.exe"
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\${NAME}"
  CreateShortcut "$SMPROGRAMS\${NAME}\${NAME}.lnk" "$INSTDIR\bin\product.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "1.0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tarnwick Bench"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\product.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninst.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninst.exe" /S'
SectionEnd

Section Uninstall
  SetShellVarContext all
  Delete "$SMPROGRAMS\${NAME}\${NAME}.lnk"
  RMDir "$SMPROGRAMS\${NAME}"
  ; What a publisher writes: the whole folder. Ours removes the files it installed one by one.
  RMDir /r "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
