#!/usr/bin/env bash
# Runs that stop half-way, through the real setup.exe under Wine. setup.exe and uninst.exe are
# ended as if killed (TARNWICK_KILL_AT_CHANGE: the process terminates itself right after the n-th
# change's journal entry, before the change) at ten points spread over a first installation, an
# upgrade from 1.0 to 2.0 and an uninstallation. After each, the next run finds the journal and
# undoes it first: run with its own first change failing (TARNWICK_FAIL_AT_CHANGE=1), it must
# leave the files, registry values and shortcuts exactly as they were before the killed run.
# Then 2.0 over 1.0 while a program holds one of 1.0's files (found first: nothing changes, exit 7)
# and with one of them read-only (replaced).
#   transactions.sh <tarnwick-pack.exe> <setup.exe> <hold_file.exe> <work folder>
set -euo pipefail
pack=$1 setup=$2 holder=$3 work=$4
source "$(dirname "$0")/fault_checks.sh"

rm -rf "$work" && mkdir -p "$work"
make_version() {  # make_version VERSION: a product folder under $work/vVERSION
  local v=$1 dir="$work/v$1"
  mkdir -p "$dir/files/data"
  printf 'app %s\n' "$v" >"$dir/files/app.exe"
  printf 'library one\n' >"$dir/files/lib1.dll"
  printf '%s\n' "$v" >"$dir/files/data/version.txt"
  printf 'old\n' >"$dir/files/data/old.txt"
  if [ "$v" = 2.0 ]; then printf 'library two\n' >"$dir/files/lib2.dll"; printf 'new\n' >"$dir/files/data/new.txt"; fi
  cat >"$dir/tarnwick.toml" <<TOML
[product]
name        = "Trans Product"
publisher   = "Tarnwick Tests"
version     = "$v"
destination = '[PROGRAMFILES]\\Trans Product'
main        = '[INSTALLDIR]\\app.exe'

[[files]]
source = "files"
to     = '[INSTALLDIR]'

[[registry]]
key  = 'HKLM\\SOFTWARE\\Trans Product'
name = "Version"
data = "$v"

[[registry]]
key  = 'HKCU\\Software\\Trans Product\\Settings'
name = "Path"
data = '[INSTALLDIR]'

[[shortcuts]]
name   = "Version"
target = '[INSTALLDIR]\\data\\version.txt'
TOML
  pack_product "$dir/tarnwick.toml" "$work/setup$v" "$pack" "$setup"
}
make_version 1.0
make_version 2.0

dest='C:\Program Files\Trans Product'
dest_unix=$(unix "$dest")
journal_unix=$(unix 'C:\ProgramData\Tarnwick Installer\Journals\Trans Product.journal')
setup_run() {  # setup_run VERSION LOG [VAR=value... | /SWITCH...]: exit code of an unattended setup
  local v=$1 log=$2 code=0 vars=() switches=() arg; shift 2
  for arg in "$@"; do case $arg in /*) switches+=("$arg") ;; *) vars+=("$arg") ;; esac; done
  (cd "$work/setup$v" && env "${vars[@]}" bash "$root/cmake/wine-run.sh" setup.exe /S "${switches[@]}" "/LOG=$(win "$log")") >/dev/null 2>&1 || code=$?
  echo "$code"
}
uninstall_run() {  # uninstall_run LOG [VAR=value...]: exit code of uninst.exe /S
  local log=$1 code=0; shift
  env "$@" bash "$root/cmake/wine-run.sh" "$dest_unix/uninst.exe" /S "/LOG=$(win "$log")" >/dev/null 2>&1 || code=$?
  # The relocated copy deletes the original and the folder after the original has ended.
  [ "$code" = 0 ] && for _ in $(seq 50); do [ -e "$dest_unix/uninst.exe" ] || break; sleep 0.2; done
  echo "$code"
}
changes_of() { grep -a -o 'Transaction completed: [0-9]* changes' "$1" | grep -o '[0-9][0-9]*' | tail -n 1; }
programs_unix=
snapshot() {  # the product's files (name, size, mode, bytes), shortcuts and registry values
  (
    for folder in "$dest_unix" "$programs_unix"; do
      [ -d "$folder" ] && (cd "$folder" && find . -exec stat -c '%n %s %a' {} + | sort && find . -type f -exec sha256sum {} + | sort)
    done
    for key in 'HKLM\SOFTWARE\Trans Product' 'HKCU\Software\Trans Product' 'HKLM\SOFTWARE\Tarnwick Tests\Trans Product' \
      'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Trans Product'; do
      echo "== $key"; wine reg query "$key" /s 2>/dev/null | tr -d '\r' || true
    done
  ) >"$1"
}
same_snapshot() { snapshot "$work/now.snap" && diff "$1" "$work/now.snap" >"$work/diff.txt"; }
points() {  # points N: ten change numbers spread over 1..N
  local n=$1
  for i in 0 1 2 3 4 5 6 7 8 9; do echo $((1 + i * (n - 1) / 9)); done | uniq
}

# Counting the changes of each run, from the states the sweeps start from (an uninstallation
# leaves a parent key of the package's keys, which the next first installation need not make).
code=$(setup_run 1.0 "$work/warm-up.log")
check "1.0 installs (exit $code)" test "$code" = 0
programs_unix=$(unix "$(grep -a -o 'Programs menu folder: .*' "$work/warm-up.log" | head -n 1 | sed 's/^Programs menu folder: //; s/\r$//')\\Trans Product")
code=$(uninstall_run "$work/count3.log")
check "1.0 uninstalls (exit $code)" test "$code" = 0
removal=$(changes_of "$work/count3.log")
code=$(setup_run 1.0 "$work/count1.log")
check "1.0 installs again (exit $code)" test "$code" = 0
first=$(changes_of "$work/count1.log")
code=$(setup_run 2.0 "$work/count2.log")
check "2.0 over 1.0 (exit $code)" test "$code" = 0
upgrade=$(changes_of "$work/count2.log")
code=$(uninstall_run "$work/count-cleanup.log")
check "2.0 uninstalls (exit $code)" test "$code" = 0
echo "changes: first installation $first, upgrade $upgrade, uninstallation $removal"

# kill_and_recover NAME SNAPSHOT K COMMAND...: COMMAND killed at change K, then run again with its
# first change failing: the next run's undo alone must give SNAPSHOT back.
kill_and_recover() {
  local name=$1 snap=$2 k=$3; shift 3
  local code
  code=$("$@" "$work/$name-killed-$k.log" TARNWICK_KILL_AT_CHANGE="$k")
  check "$name killed at change $k: it did not finish (exit $code)" test "$code" != 0 -a "$code" != 5
  check "$name killed at change $k: its journal is left" test -f "$journal_unix"
  code=$("$@" "$work/$name-after-$k.log" TARNWICK_FAIL_AT_CHANGE=1)
  check "$name killed at change $k: the next run undoes it and changes nothing itself (exit $code)" test "$code" = 5
  check "$name killed at change $k: the next run's log says so" grep -a -q "An earlier run did not finish" "$work/$name-after-$k.log"
  check "$name killed at change $k: everything as before" same_snapshot "$snap"
  [ -s "$work/diff.txt" ] && head -n 20 "$work/diff.txt" | sed 's/^/  | /'
  check "$name killed at change $k: no journal left" test ! -e "$journal_unix"
}

snapshot "$work/nothing.snap"
for k in $(points "$first"); do kill_and_recover first "$work/nothing.snap" "$k" setup_run 1.0; done
code=$(setup_run 1.0 "$work/install1.log")
check "after the kills, 1.0 installs (exit $code)" test "$code" = 0
snapshot "$work/v1.snap"
for k in $(points "$upgrade"); do kill_and_recover upgrade "$work/v1.snap" "$k" setup_run 2.0; done
for k in $(points "$removal"); do kill_and_recover uninstall "$work/v1.snap" "$k" uninstall_run; done

# 2.0 over 1.0 while a program holds app.exe open without sharing: found before anything changes;
# unattended setup ends with exit 7 and changes nothing, with /CLOSEAPPLICATIONS too when the
# Restart Manager cannot close the program (Wine's names and closes nothing).
rm -f "$work/ready" "$work/stop"
run "$holder" "$(win "$dest_unix/app.exe")" "$(win "$work/ready")" "$(win "$work/stop")" >/dev/null 2>&1 &
holder_pid=$!
for _ in $(seq 300); do [ -e "$work/ready" ] && break; sleep 0.1; done
code=$(setup_run 2.0 "$work/held.log")
code2=$(setup_run 2.0 "$work/held-close.log" /CLOSEAPPLICATIONS)
touch "$work/stop"; wait "$holder_pid" 2>/dev/null || true
check "2.0 over a held app.exe: exit code 7, nothing changed (was $code)" test "$code" = 7
check "2.0 over a held app.exe: the log names it" grep -a -q "Files in use: .*app.exe" "$work/held.log"
check "2.0 over a held app.exe with /CLOSEAPPLICATIONS: asked, then exit 7 (was $code2)" \
  bash -c "[ '$code2' = 7 ] && grep -a -q 'CLOSEAPPLICATIONS' '$work/held-close.log'"
check "2.0 over a held app.exe: 1.0 as it was" same_snapshot "$work/v1.snap"

# A read-only file of 1.0 is replaced like any other.
wine cmd /c attrib +r "$(win "$dest_unix/lib1.dll")" >/dev/null 2>&1
code=$(setup_run 2.0 "$work/readonly.log")
check "2.0 over a read-only lib1.dll: exit code 0 (was $code)" test "$code" = 0
check "2.0 over a read-only lib1.dll: 2.0 is in place" grep -q 2.0 "$dest_unix/data/version.txt"
check "2.0 over a read-only lib1.dll: no moved-aside file left" bash -c "! find '$dest_unix' -name '*.~tw*' | grep -q ."

code=$(uninstall_run "$work/final-uninstall.log")
check "the final uninstallation (exit $code)" test "$code" = 0
check "the final uninstallation: the product folder is gone" test ! -e "$dest_unix"
finish
