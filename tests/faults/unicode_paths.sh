#!/usr/bin/env bash
# Names beyond the ANSI code page, through the real setup.exe under Wine: a setup folder named in
# Greek, destinations in Greek and in Japanese with an emoji (no ANSI code page holds those), each
# installed, repaired and uninstalled, the uninstaller run with TEMP named in Greek, and a product
# whose Windows-1252 texts ("Café Notizen" by "Müller GmbH") are installed on a system whose code
# page is 1251 (Wine takes it from LANG). Names are read back exactly from the disk and from
# Wine's registry.
#   unicode_paths.sh <tarnwick-pack.exe> <setup.exe> <with_environment.exe> <work folder>
set -euo pipefail
pack=$1 setup=$2 with_environment=$3 work=$4
source "$(dirname "$0")/fault_checks.sh"

rm -rf "$work" && mkdir -p "$work/product/docs"
printf 'read me\r\n' >"$work/product/docs/readme.txt"
printf 'main\r\n' >"$work/product/notes.exe"
cat >"$work/product/tarnwick.toml" <<'TOML'
[product]
name        = "Café Notizen"
publisher   = "Müller GmbH"
version     = "1.0"
destination = '[PROGRAMFILES]\Café Notizen'
main        = '[INSTALLDIR]\notes.exe'

[[files]]
source = "notes.exe"
to     = '[INSTALLDIR]'

[[files]]
source = "docs"
to     = '[INSTALLDIR]\Lies mich – Übersicht'

[[registry]]
key  = 'HKLM\SOFTWARE\Müller GmbH\Café Notizen'
name = "Ordner"
data = '[INSTALLDIR]'

[[shortcuts]]
name   = "Lies mich – Übersicht"
target = '[INSTALLDIR]\Lies mich – Übersicht\readme.txt'
TOML
# The setup folder itself is named in Greek (packed under a plain name, then moved: this is about
# setup, not the packager's own paths).
setup_folder="$work/Ωμέγα"
pack_product "$work/product/tarnwick.toml" "$work/packed" "$pack" "$setup"
mv "$work/packed" "$setup_folder"
entry='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Café Notizen'

setup_run() {  # setup_run LOG DEST [LANG]: exit code of an unattended install (/D= takes the rest)
  local code=0
  (cd "$setup_folder" && LANG=${3:-$LANG} run setup.exe /S "/LOG=$(win "$1")" "/D=$2") >/dev/null 2>&1 || code=$?
  echo "$code"
}
setup_run_plain() {  # setup_run_plain LOG: exit code of an unattended install without /D=
  local code=0
  (cd "$setup_folder" && run setup.exe /S "/LOG=$(win "$1")") >/dev/null 2>&1 || code=$?
  echo "$code"
}
uninstall_run() {  # uninstall_run DEST LOG [LANG]
  local code=0
  LANG=${3:-$LANG} run "$(unix "$1")/uninst.exe" -uninstall /S "/LOG=$(win "$2")" >/dev/null 2>&1 || code=$?
  echo "$code"
}
value_of() {  # value_of KEY NAME: a string value, through `reg export` (UTF-16; `reg query`
  # prints in a code page and loses what it lacks)
  rm -f "$work/value.reg"
  wine reg export "$1" "$(win "$work/value.reg")" /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16LE -t UTF-8 "$work/value.reg" | tr -d '\r' | grep -F "\"$2\"=\"" | head -n 1 |
    sed 's/^"[^"]*"="//; s/"$//; s/\\\\/\\/g'
}

for dest in 'C:\Programme\Ωμέγα Demo' 'C:\Programme\日本語 😀 Notizen'; do
  dest_unix=$(unix "$dest")
  log="$work/install-$(echo "$dest" | md5sum | cut -c1-8).log"
  code=$(setup_run "$log" "$dest")
  check "$dest: exit code 0 (was $code)" test "$code" = 0
  check "$dest: the main program is in place" test -f "$dest_unix/notes.exe"
  check "$dest: a folder named in Windows-1252 keeps its name" test -f "$dest_unix/Lies mich – Übersicht/readme.txt"
  check "$dest: uninst.exe is in place" test -f "$dest_unix/uninst.exe"
  check "$dest: the registry value holds the folder exactly" \
    test "$(value_of 'HKLM\SOFTWARE\Müller GmbH\Café Notizen' Ordner)" = "$dest"
  check "$dest: DisplayName" test "$(value_of "$entry" DisplayName)" = "Café Notizen"
  check "$dest: the log names the folder in UTF-8" grep -a -q -F "$dest" "$log"
  # The same version again with plain /S: found by its entry and repaired in its own folder, which
  # means reading InstallLocation and the installed package copy from a folder with these names.
  code=$(setup_run_plain "$log.again")
  check "$dest: setup again with plain /S (exit $code)" test "$code" = 0
  check "$dest: ... repairs the installed version" grep -a -q "Repair: the same version 1.0" "$log.again"
  check "$dest: ... in its own folder, not the package's default" \
    test -f "$dest_unix/notes.exe" -a ! -e "$(unix 'C:\Program Files\Café Notizen')"
  code=$(uninstall_run "$dest" "$log.un")
  check "$dest: uninstallation exit code 0 (was $code)" test "$code" = 0
  check "$dest: the folder is gone" test ! -e "$dest_unix"
  check "$dest: the uninstall entry is gone" sh -c "! wine reg query '$entry' >/dev/null 2>&1"
done

# TEMP named in Greek, for the uninstaller alone (the prefix's own TEMP is shared with the tests
# running beside this one): it copies itself there and runs from its copy.
greek_temp='C:\Temp\Ωμέγα Temp'
mkdir -p "$(unix "$greek_temp")"
dest='C:\Programme\Ωμέγα Demo'
dest_unix=$(unix "$dest")
code=$(setup_run "$work/greek-temp.log" "$dest")
check "TEMP in Greek: installed (exit $code)" test "$code" = 0
code=0
run "$with_environment" "TEMP=$greek_temp" "TMP=$greek_temp" -- "$dest\uninst.exe" /S "/LOG=$(win "$work/greek-temp.un.log")" \
  >/dev/null 2>&1 || code=$?
for _ in $(seq 50); do [ -e "$dest_unix/uninst.exe" ] || break; sleep 0.2; done
check "TEMP in Greek: uninstalled (exit $code)" test "$code" = 0
check "TEMP in Greek: the uninstaller ran from its copy there" \
  grep -a -q -F "copy of the uninstaller: $greek_temp\\" "$work/greek-temp.un.log"
check "TEMP in Greek: the product's folder is gone" test ! -e "$dest_unix"

# A Russian system: code page 1251 would read the package's 0xE9 as "й" and 0xFC as "ь". Without
# the Unix locale Wine would quietly stay in code page 1252 and this would prove nothing.
check "the ru_RU.UTF-8 locale exists (scripts/bootstrap.sh makes it)" sh -c "locale -a | grep -qix ru_RU.utf8"
log="$work/russian.log"
code=$(setup_run "$log" 'C:\Program Files\Café Notizen' ru_RU.UTF-8)
check "code page 1251: exit code 0 (was $code)" test "$code" = 0
dest_unix=$(unix 'C:\Program Files\Café Notizen')
check "code page 1251: the folder is 'Café Notizen'" test -d "$dest_unix"
check "code page 1251: the folder 'Lies mich – Übersicht'" test -f "$dest_unix/Lies mich – Übersicht/readme.txt"
check "code page 1251: DisplayName 'Café Notizen'" test "$(value_of "$entry" DisplayName)" = "Café Notizen"
check "code page 1251: Publisher 'Müller GmbH'" test "$(value_of "$entry" Publisher)" = "Müller GmbH"
menu=$(wine reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v 'Common Programs' |
  tr -d '\r' | sed -n 's/^ *Common Programs *REG_SZ *//p')
check "code page 1251: the shortcut 'Lies mich – Übersicht.lnk'" \
  test -f "$(unix "$menu")/Café Notizen/Lies mich – Übersicht.lnk"
code=$(uninstall_run 'C:\Program Files\Café Notizen' "$log.un" ru_RU.UTF-8)
check "code page 1251: uninstallation exit code 0 (was $code)" test "$code" = 0
check "code page 1251: the folder is gone" test ! -e "$dest_unix"
finish
