#!/usr/bin/env bash
# An on-access scanner under Wine (scanner.exe: every new file under Program Files, ProgramData
# and the temporary folder opened without sharing for 200 ms, as antivirus programs do): three
# unattended installations and uninstallations must each succeed while it runs, the files
# arriving whole, the log naming the tries that waited for it.
#   scanner.sh <tarnwick-pack.exe> <setup.exe> <scanner.exe> <work folder>
set -euo pipefail
pack=$1 setup=$2 scanner=$3 work=$4
source "$(dirname "$0")/fault_checks.sh"

rm -rf "$work" && mkdir -p "$work/product/files/data"
for n in 1 2 3 4 5 6; do head -c $((n * 40000)) /dev/urandom >"$work/product/files/data/part$n.bin"; done
printf 'MZ scanned program' >"$work/product/files/app.exe"
cat >"$work/product/tarnwick.toml" <<'TOML'
[product]
name        = "Scanned Product"
publisher   = "Tarnwick Tests"
version     = "1.0"
destination = '[PROGRAMFILES]\Scanned Product'
main        = '[INSTALLDIR]\app.exe'

[[files]]
source = "files"
to     = '[INSTALLDIR]'

[[registry]]
key  = 'HKLM\SOFTWARE\Scanned Product'
name = "Path"
data = '[INSTALLDIR]'
TOML
pack_product "$work/product/tarnwick.toml" "$work/setup" "$pack" "$setup"
dest='C:\Program Files\Scanned Product'
dest_unix=$(unix "$dest")
temp=$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')

rm -f "$work/ready" "$work/stop" "$work/count"
run "$scanner" "$(win "$work/ready")" "$(win "$work/stop")" "$(win "$work/count")" \
  'C:\Program Files' 'C:\ProgramData' "$temp" >"$work/scanner.out" 2>&1 &
scanner_pid=$!
for _ in $(seq 300); do [ -e "$work/ready" ] && break; sleep 0.1; done
check "the scanner watches" test -e "$work/ready"

for round in 1 2 3; do
  log="$work/install$round.log"
  code=0
  (cd "$work/setup" && run setup.exe /S "/LOG=$(win "$log")") >/dev/null 2>&1 || code=$?
  check "round $round: installed beside the scanner (exit $code)" test "$code" = 0
  check "round $round: every file whole" diff -r "$work/product/files" "$dest_unix" -x uninst.exe -x _setup.pkg
  log="$work/uninstall$round.log"
  code=0
  run "$dest_unix/uninst.exe" /S "/LOG=$(win "$log")" >/dev/null 2>&1 || code=$?
  for _ in $(seq 100); do [ -e "$dest_unix" ] || break; sleep 0.2; done
  check "round $round: uninstalled beside the scanner (exit $code)" test "$code" = 0
  check "round $round: the product folder is gone" test ! -e "$dest_unix"
done
touch "$work/stop"
wait "$scanner_pid" 2>/dev/null || true
held=$(tr -d '\r' <"$work/count" 2>/dev/null || echo 0)
retries=$(cat "$work"/install*.log "$work"/uninstall*.log | grep -a -c "Retry " || true)
echo "the scanner held $held files; setup and the uninstaller waited for it $retries times"
check "the scanner held the new files" test "$held" -gt 20
finish
