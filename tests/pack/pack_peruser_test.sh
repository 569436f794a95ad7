#!/usr/bin/env bash
# A per-user product (scope = "user") through this build's setup.exe under Wine: the example
# product packed by the native packager as a setup folder and as a one-file setup, installed
# unattended and through the wizard, each time into %LOCALAPPDATA%\Programs\<name> with its
# uninstall entry and setup's own values under HKEY_CURRENT_USER and nothing under
# HKEY_LOCAL_MACHINE (read from Wine's registry with reg.exe), its shortcuts in the user's own Start
# menu and desktop (read with lnkinfo), found again by a second setup and upgraded by a newer one;
# uninst.exe /S leaves nothing.
# setup.exe, the one-file setup and the installed uninst.exe ask for no elevation (wrestool).
#   pack_peruser_test.sh <tarnwick-pack> <setup.exe> <tarnwick-launcher.exe> <setup_gui_driver.exe> <tarnwick-notepad.exe>
set -u
pack=$1 stub=$2 launcher=$3 driver=$4 notepad=$5
[ -x "$pack" ] || { echo "SKIP: no native packager at $pack"; exit 77; }
for tool in wrestool lnkinfo; do command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }; done
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../faults/fault_checks.sh"
arch=x64
[ "${TARNWICK_PE_KIND:-}" = PE32 ] && arch=x86
W=$(mktemp -d /tmp/tarnwick-peruser.XXXXXX)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$W"' EXIT

product="Tarnwick Notepad"
cp -r "$here/../../examples/notepad" "$W/notepad"
mkdir -p "$W/notepad/bin"
cp "$notepad" "$W/notepad/bin/notepad.exe"
# The example as a per-user product: no destination (the default one), its settings under HKCU.
sed -i 's/^destination .*/scope       = "user"/; s/^key  = .HKLM\\SOFTWARE/key  = '"'"'HKCU\\Software/' "$W/notepad/tarnwick.toml"
"$pack" build "$W/notepad/tarnwick.toml" -o "$W/setup" --arch "$arch" --stub "$stub" >/dev/null 2>"$W/err" ||
  { echo "FAILED: build the per-user example: $(cat "$W/err")"; exit 1; }
"$pack" build "$W/notepad/tarnwick.toml" -o "$W/one" --arch "$arch" --stub "$stub" --launcher "$launcher" --single-file \
  >/dev/null 2>"$W/err" || { echo "FAILED: build the per-user one-file setup: $(cat "$W/err")"; exit 1; }
one=$(ls "$W/one"/*-setup.exe | head -n 1)

asks_no_elevation() { wrestool -x --raw --type=24 --name=1 "$1" 2>/dev/null | grep -q 'level="asInvoker"'; }
check "setup.exe asks for no elevation" asks_no_elevation "$W/setup/setup.exe"
check "the one-file setup asks for no elevation" asks_no_elevation "$one"

reg_value() {  # reg_value KEY NAME: a string value as reg.exe prints it, or nothing
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p" | head -n 1
}
no_key() { ! wine reg query "$1" >/dev/null 2>&1; }
shell_folder() { reg_value "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders" "$2"; }
link_target() { lnkinfo "$1" 2>/dev/null | sed -n 's/^[[:space:]]*Local path[[:space:]]*: \(.*\)$/\1/p' | head -n 1; }

local_app_data=$(shell_folder HKCU 'Local AppData')
programs=$(shell_folder HKCU Programs)
desktop=$(shell_folder HKCU Desktop)
common_programs=$(shell_folder HKLM 'Common Programs')
common_desktop=$(shell_folder HKLM 'Common Desktop')
user_temp=$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
for folder in "$local_app_data" "$programs" "$desktop" "$common_programs" "$common_desktop" "$user_temp"; do
  [ -n "$folder" ] || { echo "FAILED: Wine's shell folders cannot be read"; exit 1; }
done
dest="$local_app_data\\Programs\\$product"
dest_unix=$(unix "$dest")
entry="HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"

installed() {  # installed LABEL LOG DESKTOP(yes|no)
  local label=$1 log=$2
  check "$label: the files are in %LOCALAPPDATA%\\Programs" test -f "$dest_unix/notepad.exe" -a -f "$dest_unix/uninst.exe"
  check "$label: nothing under Program Files" test ! -e "$(unix "C:\\Program Files\\$product")"
  check "$label: DisplayName under HKCU" test "$(reg_value "$entry" DisplayName)" = "$product"
  check "$label: InstallLocation under HKCU" test "$(reg_value "$entry" InstallLocation)" = "$dest"
  check "$label: QuietUninstallString under HKCU" test "$(reg_value "$entry" QuietUninstallString)" = "\"$dest\\uninst.exe\" /S"
  check "$label: no uninstall entry under HKLM" no_key "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
  check "$label: setup's values under HKCU" test "$(reg_value "HKCU\\SOFTWARE\\Tarnwick Samples\\$product" 'Program Folder')" = "$product"
  check "$label: no values of setup's under HKLM" no_key 'HKLM\SOFTWARE\Tarnwick Samples'
  check "$label: the package's value with [INSTALLDIR]" test "$(reg_value "HKCU\\Software\\$product" InstallPath)" = "$dest"
  check "$label: the main shortcut in the user's Start menu" \
    test "$(link_target "$(unix "$programs")/$product/$product.lnk")" = "$dest\\notepad.exe"
  check "$label: the user guide's shortcut too" \
    test "$(link_target "$(unix "$programs")/$product/User Guide.lnk")" = "$dest\\docs\\guide.txt"
  check "$label: no shortcuts in the common Start menu" test ! -e "$(unix "$common_programs")/$product"
  if [ "$3" = yes ]; then
    check "$label: the desktop shortcut on the user's desktop" \
      test "$(link_target "$(unix "$desktop")/$product.lnk")" = "$dest\\notepad.exe"
  fi
  check "$label: none on the common desktop" test ! -e "$(unix "$common_desktop")/$product.lnk"
  check "$label: the installed uninst.exe asks for no elevation" asks_no_elevation "$dest_unix/uninst.exe"
  if [ -n "$log" ]; then
    check "$label: the log says the scope" grep -a -q "Scope: this user" "$log"
    check "$label: the private folder is in the user's TEMP" grep -a -q -F "Temporary folder: $user_temp\\" "$log"
  fi
}

uninstalled() {  # uninstalled LABEL: uninst.exe /S, then nothing of the product is left
  local label=$1 code=0
  run "$dest_unix/uninst.exe" /S "/LOG=$(win "$W/$label.un.log")" >/dev/null 2>&1 || code=$?
  for _ in $(seq 50); do [ -e "$dest_unix" ] || break; sleep 0.2; done
  check "$label: uninst.exe /S ends with 0 (was $code)" test "$code" = 0
  check "$label: the product's folder is gone" test ! -e "$dest_unix"
  check "$label: the uninstall entry is gone" no_key "$entry"
  check "$label: setup's values are gone" no_key 'HKCU\SOFTWARE\Tarnwick Samples'
  check "$label: the package's values are gone" no_key "HKCU\\Software\\$product"
  check "$label: the program folder is gone" test ! -e "$(unix "$programs")/$product"
  check "$label: the desktop shortcut is gone" test ! -e "$(unix "$desktop")/$product.lnk"
}

check "nothing of the product is there before" no_key "$entry"

# 1. The one-file setup, unattended, with the desktop shortcut.
# `file` takes it for a ZIP archive, so wine-run.sh cannot check its kind; what it installs shows
# that it ran.
code=0
wine "$one" /S /DESKTOP "/LOG=$(win "$W/one.log")" >/dev/null 2>&1 || code=$?
check "one-file /S /DESKTOP ends with 0 (was $code)" test "$code" = 0
installed "one-file /S" "$W/one.log" yes
uninstalled one-file

# 2. The setup folder, unattended; then setup again finds the per-user install and repairs it.
code=0
(cd "$W/setup" && run setup.exe /S "/LOG=$(win "$W/folder.log")") >/dev/null 2>&1 || code=$?
check "setup.exe /S ends with 0 (was $code)" test "$code" = 0
installed "setup.exe /S" "$W/folder.log" no
code=0
(cd "$W/setup" && run setup.exe /S "/LOG=$(win "$W/again.log")") >/dev/null 2>&1 || code=$?
check "setup.exe /S again ends with 0 (was $code)" test "$code" = 0
check "setup.exe /S again finds the installed version under HKCU" grep -a -q "Repair: the same version 1.0.0" "$W/again.log"
installed "setup.exe /S again" "" no
# A newer version without the user guide's shortcut upgrades it: found under HKCU, its installed
# package read, and what only the old version made removed.
cp -a "$W/notepad" "$W/notepad2"
sed -i 's/^version .*/version     = "1.1.0"/' "$W/notepad2/tarnwick.toml"
python3 - "$W/notepad2/tarnwick.toml" <<'PY'
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
guide = text.index("[[shortcuts]]\nname   = \"User Guide\"")
open(path, "w", encoding="utf-8").write(text[:guide])
PY
"$pack" build "$W/notepad2/tarnwick.toml" -o "$W/setup2" --arch "$arch" --stub "$stub" >/dev/null 2>"$W/err" ||
  { echo "FAILED: build version 1.1.0: $(cat "$W/err")"; exit 1; }
code=0
(cd "$W/setup2" && run setup.exe /S "/LOG=$(win "$W/upgrade.log")") >/dev/null 2>&1 || code=$?
check "the upgrade to 1.1.0 ends with 0 (was $code)" test "$code" = 0
check "the upgrade finds 1.0.0 under HKCU" grep -a -q "Upgrade from 1.0.0 to 1.1.0" "$W/upgrade.log"
check "the upgrade writes DisplayVersion 1.1.0 under HKCU" test "$(reg_value "$entry" DisplayVersion)" = 1.1.0
check "the upgrade removes the shortcut only 1.0.0 made" test ! -e "$(unix "$programs")/$product/User Guide.lnk"
check "the upgrade keeps the main shortcut" test -e "$(unix "$programs")/$product/$product.lnk"
uninstalled folder

# 3. Through the wizard, its defaults as they are (the desktop option ticked).
code=0
bash "$here/../gui/run_gui_test.sh" "$driver" "$W/setup/setup.exe" demo-install "$W/shots" >"$W/gui.log" 2>&1 || code=$?
check "the wizard installs the per-user product ($(tail -n 3 "$W/gui.log" | tr '\n' ' '))" test "$code" = 0
installed "wizard" "" yes
uninstalled wizard

finish
