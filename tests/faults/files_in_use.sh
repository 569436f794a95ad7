#!/usr/bin/env bash
# Files in use under Wine (which honours share modes between Windows processes): a destination
# file held open without sharing by another program, during an installation over it and during
# the uninstallation.
#   files_in_use.sh <tarnwick-pack.exe> <setup.exe> <hold_file.exe> <work folder>
set -euo pipefail
pack=$1 setup=$2 holder=$3 work=$4
source "$(dirname "$0")/fault_checks.sh"

rm -rf "$work" && mkdir -p "$work/product/data"
for n in 1 2 3; do printf 'part %s\n' "$n" >"$work/product/data/part$n.txt"; done
cat >"$work/product/tarnwick.toml" <<'TOML'
[product]
name        = "Busy Product"
publisher   = "Tarnwick Tests"
version     = "1.0"
destination = '[PROGRAMFILES]\Busy Product'

[[files]]
source = "data"
to     = '[INSTALLDIR]\data'

[[registry]]
key  = 'HKLM\SOFTWARE\Busy Product'
name = "Path"
data = '[INSTALLDIR]'
TOML
pack_product "$work/product/tarnwick.toml" "$work/setup" "$pack" "$setup"
dest='C:\Program Files\Busy Product'
dest_unix=$(unix "$dest")
entry='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Busy Product'
install() {  # install LOG: exit code of an unattended install (/D= takes the rest of the line)
  local code=0
  (cd "$work/setup" && run setup.exe /S "/LOG=$(win "$1")" "/D=$dest") >/dev/null 2>&1 || code=$?
  echo "$code"
}
hold() {  # hold FILE: holds it without sharing in the background until release
  rm -f "$work/ready" "$work/stop"
  run "$holder" "$(win "$1")" "$(win "$work/ready")" "$(win "$work/stop")" >/dev/null 2>&1 &
  holder_pid=$!
  for _ in $(seq 300); do [ -e "$work/ready" ] && return 0; sleep 0.1; done
  return 1
}
release() { touch "$work/stop"; wait "$holder_pid" 2>/dev/null || true; }

code=$(install "$work/first.log")
check "first installation: exit code 0 (was $code)" test "$code" = 0

# 1. An installation over a file another program holds: found before anything changes, exit 7
# (files in use), the file named; nothing changed.
before=$(cd "$dest_unix" && find . -type f -exec sha256sum {} + | sort)
check "part1.txt is held" hold "$dest_unix/data/part1.txt"
code=$(install "$work/held.log")
release
check "installing over a held file: exit code 7 (was $code)" test "$code" = 7
check "installing over a held file: the log names it" grep -a -q -F "$dest\\data\\part1.txt" "$work/held.log"
check "installing over a held file: nothing was changed" grep -a -q "nothing was changed" "$work/held.log"
check "installing over a held file: the files as they were" \
  test "$(cd "$dest_unix" && find . -type f -exec sha256sum {} + | sort)" = "$before"
check "installing over a held file: its temporary folder is gone" temp_folder_gone "$work/held.log"

# 1b. A folder where a file of the product goes cannot be moved aside: failure B after the first
# files are placed; everything the run did is undone, exit 5 (failed, nothing changed).
rm -f "$dest_unix/data/part3.txt" && mkdir "$dest_unix/data/part3.txt"
before=$(cd "$dest_unix" && find . -exec stat -c '%n %s' {} + | sort; find . -type f -exec sha256sum {} + | sort)
code=$(install "$work/folder.log")
check "a folder in a file's place: exit code 5 (was $code)" test "$code" = 5
check "a folder in a file's place: the message names it" \
  grep -a -q -F "The file '$dest\\data\\part3.txt' is unaccessible and can't be removed" "$work/folder.log"
check "a folder in a file's place: the message says nothing was changed" grep -a -q "nothing on this computer was changed" "$work/folder.log"
check "a folder in a file's place: everything as it was" \
  test "$(cd "$dest_unix" && find . -exec stat -c '%n %s' {} + | sort; find . -type f -exec sha256sum {} + | sort)" = "$before"
rmdir "$dest_unix/data/part3.txt"
code=$(install "$work/again.log")
check "installing again once the folder is gone (exit $code)" test "$code" = 0
registered() { wine reg query "$entry" >/dev/null 2>&1; }
check "installing over a held file: the product stays registered" registered
grep -a -E "Cannot replace|Message|Exit code" "$work/held.log" | sed 's/^/  | /'

# 2. Uninstalling while a program holds one of the product's files: found before anything is
# removed, exit 7 (files in use), the file named, the product left whole; once the program has
# let go, the uninstallation removes everything. (A file held only after that check stays and is
# left to Windows' next restart: the engine's own tests hold one in the middle of the run.)
before=$(cd "$dest_unix" && find . -type f -exec sha256sum {} + | sort)
check "part2.txt is held" hold "$dest_unix/data/part2.txt"
code=0
run "$dest_unix/uninst.exe" /S "/LOG=$(win "$work/uninstall-held.log")" >/dev/null 2>&1 || code=$?
release
check "uninstalling with a held file: exit code 7 (was $code)" test "$code" = 7
check "uninstalling with a held file: the log names it" grep -a -q -F "$dest\\data\\part2.txt" "$work/uninstall-held.log"
check "uninstalling with a held file: every file is still there" \
  test "$(cd "$dest_unix" && find . -type f -exec sha256sum {} + | sort)" = "$before"
check "uninstalling with a held file: the product stays registered" registered
grep -a -E "Files in use|Message|Exit code" "$work/uninstall-held.log" | sed 's/^/  | /'
code=0
run "$dest_unix/uninst.exe" /S "/LOG=$(win "$work/uninstall.log")" >/dev/null 2>&1 || code=$?
for _ in $(seq 50); do [ -e "$dest_unix/uninst.exe" ] || break; sleep 0.2; done
check "uninstalling once the file is free: exit code 0 (was $code)" test "$code" = 0
check "uninstalling once the file is free: the files are gone" \
  test ! -e "$dest_unix/data/part1.txt" -a ! -e "$dest_unix/data/part2.txt" -a ! -e "$dest_unix/uninst.exe"
check "uninstalling once the file is free: the uninstall entry is gone" bash -c "! wine reg query '$entry' >/dev/null 2>&1"
rm -rf "$dest_unix"

finish
