#!/usr/bin/env bash
# Upgrades through the real setup.exe under Wine: 1.0 installed to a folder of the user's choice,
# then 2.0 and 3.0 with plain /S. Each goes to the same folder, leaves exactly its own files (what
# the earlier version shipped and it does not is gone, a file renamed in letter case has its new
# name, a file that became a folder is a folder) beside the user's files, one uninstall entry with
# its DisplayVersion, its own registry values and shortcuts. The same version repairs, an older one is refused (exit 6, nothing
# changed) unless /ALLOWDOWNGRADE, and the last uninstallation leaves only the user's files.
#   upgrades.sh <tarnwick-pack.exe> <setup.exe> <work folder>
set -euo pipefail
pack=$1 setup=$2 work=$3
source "$(dirname "$0")/fault_checks.sh"

rm -rf "$work" && mkdir -p "$work"
# make_version VERSION FILE=TEXT...: a product of those files (TEXT written into each)
make_version() {
  local v=$1 dir="$work/v$1"; shift
  mkdir -p "$dir/files"
  for spec in "$@"; do
    mkdir -p "$(dirname "$dir/files/${spec%%=*}")"
    printf '%s\n' "${spec#*=}" >"$dir/files/${spec%%=*}"
  done
  {
    printf '[product]\nname = "Upgraded Product"\npublisher = "Tarnwick Tests"\nversion = "%s"\n' "$v"
    printf "destination = '[PROGRAMFILES]\\\\Upgraded Product'\n\n[[files]]\nsource = \"files\"\nto = '[INSTALLDIR]'\n"
    printf "\n[[registry]]\nkey = 'HKLM\\\\SOFTWARE\\\\Upgraded Product'\nname = \"Version\"\ndata = \"%s\"\n" "$v"
    printf "\n[[registry]]\nkey = 'HKLM\\\\SOFTWARE\\\\Upgraded Product'\nname = \"Only%s\"\ndata = \"x\"\n" "${v%%.*}"
    printf "\n[[shortcuts]]\nname = \"Version %s\"\ntarget = '[INSTALLDIR]\\\\data\\\\version.txt'\n" "${v%%.*}"
  } >"$dir/tarnwick.toml"
  pack_product "$dir/tarnwick.toml" "$work/setup$v" "$pack" "$setup"
}
# 1.0's file notes becomes a folder of that name in 2.0.
make_version 1.0 app.exe=1.0 lib1.dll=one data/old.txt=old data/version.txt=1.0 Readme.TXT=read notes=plain
make_version 2.0 app.exe=2.0 lib2.dll=two data/new.txt=new data/version.txt=2.0 readme.txt=read notes/today.txt=two
make_version 3.0 app.exe=3.0 lib2.dll=two data/version.txt=3.0 readme.txt=read notes/today.txt=three

custom='C:\Apps\Upgraded'
custom_unix=$(unix "$custom")
entry='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Upgraded Product'
setup_run() {  # setup_run VERSION LOG [switches...]: exit code (/D= comes last when given)
  local v=$1 log=$2 code=0; shift 2
  (cd "$work/setup$v" && run setup.exe /S "/LOG=$(win "$log")" "$@") >/dev/null 2>&1 || code=$?
  echo "$code"
}
files_now() { (cd "$custom_unix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '); }
entry_value() { wine reg query "$entry" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { print $3 }'; }
entries() { wine reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall' 2>/dev/null | grep -a -c 'Upgraded Product' || true; }
value_exists() { wine reg query 'HKLM\SOFTWARE\Upgraded Product' /v "$1" >/dev/null 2>&1; }
programs=
link_exists() { [ -e "$programs/$1.lnk" ]; }

code=$(setup_run 1.0 "$work/1.0.log" "/D=$custom")
check "1.0 to $custom (exit $code)" test "$code" = 0
programs=$(unix "$(grep -a -o 'Programs menu folder: .*' "$work/1.0.log" | head -n 1 | sed 's/^Programs menu folder: //; s/\r$//')\\Upgraded Product")
printf 'mine\n' >"$custom_unix/settings.ini"
printf 'mine\n' >"$custom_unix/data/user.txt"

code=$(setup_run 2.0 "$work/2.0.log")
check "2.0 with plain /S (exit $code)" test "$code" = 0
check "2.0 went to 1.0's folder" test -f "$custom_unix/lib2.dll"
check "2.0: exactly its files and the user's" test "$(files_now)" = \
  "_setup.pkg app.exe data/new.txt data/user.txt data/version.txt lib2.dll notes/today.txt readme.txt settings.ini uninst.exe "
check "2.0: the file notes became a folder" test "$(cat "$custom_unix/notes/today.txt")" = two
check "2.0: readme.txt has its new letter case" bash -c "ls '$custom_unix' | grep -qx readme.txt"
check "2.0: one uninstall entry" test "$(entries)" = 1
check "2.0: DisplayVersion 2.0" test "$(entry_value DisplayVersion)" = 2.0
check "2.0: 1.0's own value is gone" bash -c "! wine reg query 'HKLM\\SOFTWARE\\Upgraded Product' /v Only1 >/dev/null 2>&1"
check "2.0: its own value is there" value_exists Only2
check "2.0: 1.0's shortcut is gone, its own is there" bash -c "[ ! -e '$programs/Version 1.lnk' ] && [ -e '$programs/Version 2.lnk' ]"
check "2.0: the log names the upgrade" grep -a -q "Upgrade from 1.0 to 2.0" "$work/2.0.log"
check "2.0: the log names what went" grep -a -q "Removed with the earlier version: .*lib1.dll" "$work/2.0.log"

code=$(setup_run 3.0 "$work/3.0.log")
check "3.0 (exit $code)" test "$code" = 0
check "3.0: exactly its files and the user's" test "$(files_now)" = \
  "_setup.pkg app.exe data/user.txt data/version.txt lib2.dll notes/today.txt readme.txt settings.ini uninst.exe "
check "3.0: DisplayVersion 3.0" test "$(entry_value DisplayVersion)" = 3.0

rm "$custom_unix/lib2.dll"
code=$(setup_run 3.0 "$work/repair.log")
check "3.0 again repairs (exit $code)" test "$code" = 0 -a -f "$custom_unix/lib2.dll"
check "the repair says so" grep -a -q "Repair: the same version 3.0" "$work/repair.log"

before=$(cd "$custom_unix" && find . -type f -exec sha256sum {} + | sort)
code=$(setup_run 2.0 "$work/downgrade.log")
check "2.0 over 3.0 is refused (exit $code)" test "$code" = 6
check "the refusal names both versions" grep -a -q -F "A newer version of Upgraded Product (3.0) is installed in $custom. This setup offers version 2.0" "$work/downgrade.log"
check "the refusal changed nothing" test "$(cd "$custom_unix" && find . -type f -exec sha256sum {} + | sort)" = "$before"
code=$(setup_run 2.0 "$work/allowed.log" /ALLOWDOWNGRADE)
check "2.0 over 3.0 with /ALLOWDOWNGRADE (exit $code)" test "$code" = 0 -a "$(entry_value DisplayVersion)" = 2.0

code=0
run "$custom_unix/uninst.exe" /S "/LOG=$(win "$work/uninstall.log")" >/dev/null 2>&1 || code=$?
for _ in $(seq 50); do [ -e "$custom_unix/uninst.exe" ] || break; sleep 0.2; done
check "the uninstallation (exit $code)" test "$code" = 0
check "only the user's files are left" test "$(files_now)" = "data/user.txt settings.ini "
check "no folder of the product is left" test ! -e "$custom_unix/notes"
check "no uninstall entry is left" test "$(entries)" = 0
check "none of the product's values is left" bash -c "! wine reg query 'HKLM\\SOFTWARE\\Upgraded Product' /s 2>/dev/null | grep -a -q Only"
finish
