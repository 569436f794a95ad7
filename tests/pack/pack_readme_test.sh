#!/usr/bin/env bash
# The README's "Package your product" steps, run as written: its tarnwick-pack commands are taken
# from the section's sh blocks (all but the first, which builds and installs the packager) and run
# in a folder laid out as the README says, once over the manifest `init` writes there and once
# over the README's own manifest, one-file setup and winget manifest included. Stand-in programs
# (stand_in_programs.sh) take the place of setup.exe and the launcher: no Windows build is needed.
#   pack_readme_test.sh <tarnwick-pack>
set -u
if [ ! -x "$1" ]; then echo "SKIP: no native packager at $1 (build the native preset first)"; exit 77; fi
pack=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
readme=$root/README.md
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
W=$(mktemp -d /tmp/tarnwick-pack-readme.XXXXXX)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$W"' EXIT

# The section's commands, one a line: continuation lines joined, comments after the command removed.
awk '/^## Package your product$/ { section = 1; next }
     section && /^## / { section = 0 }
     section && /^```sh$/ { blocks++; inside = 1; next }
     inside && /^```$/ { inside = 0; next }
     inside && blocks > 1' "$readme" |
  sed -e ':a' -e '/\\$/{N;s/\\\n/ /;ba' -e '}' | sed -E -e 's/[[:space:]]+#.*$//' -e 's/[[:space:]]+/ /g' -e 's/^ //' | grep . >"$W/steps.txt"
grep -q '^tarnwick-pack init' "$W/steps.txt" || fail "no init step found in the README"
grep -q '^tarnwick-pack build .*--single-file' "$W/steps.txt" || fail "no one-file setup step found in the README"
grep -q '^tarnwick-pack winget ' "$W/steps.txt" || fail "no winget step found in the README"

source "$(dirname "$0")/stand_in_programs.sh"
mkdir -p "$W/stubs/x64"
make_pe 8664 "$W/stubs/x64/setup.exe"
cp "$W/stubs/x64/setup.exe" "$W/stubs/x64/tarnwick-launcher.exe"
export TARNWICK_STUB_DIR=$W/stubs

# The README's layout: the product's build output in build/release/, beside sources and the rest.
lay_out() {
  mkdir -p "$1/build/release/tests" "$1/art" "$1/src"
  cp "$W/stubs/x64/setup.exe" "$1/build/release/notepad.exe"
  printf 'pdb' >"$1/build/release/notepad.pdb"
  printf 'test' >"$1/build/release/tests/t.txt"
  printf 'int main() {}\n' >"$1/src/main.cpp"
  printf 'license' >"$1/LICENSE"
  printf 'read me' >"$1/README.txt"
  printf '\xFF\xD8\xFF\xE0 picture' >"$1/art/intro.jpg"
  cp "$root/examples/notepad/art/notepad.ico" "$1/art/app.ico"
}

# Runs the steps in folder $1, init's or all but init's ($2 = init | manifest); the output of each
# in $1.log. A `wine` step is not run: the file it starts must be there.
run_steps() {
  local dir=$1 which=$2 step
  tarnwick-pack() { "$pack" "$@"; }
  while read -r step; do
    case "$step" in
      "tarnwick-pack init"*) [ "$which" = init ] || continue ;;
      tarnwick-pack*) ;;
      wine*) [ -f "$dir/${step#wine }" ] || fail "$which: '$step' has nothing to start"; continue ;;
      *) fail "$which: a step the test does not know: $step"; continue ;;
    esac
    echo "\$ $step" >>"$dir.log"
    (cd "$dir" && eval "$step") >>"$dir.log" 2>&1 || fail "$which: '$step' failed: $(tail -3 "$dir.log")"
  done <"$W/steps.txt"
  unset -f tarnwick-pack
  # Counts in the right number, and printed text that is UTF-8 throughout.
  grep -E '(^|[^0-9.])1 (item|byte|file record|registry record|shortcut|error|warning)s\b' "$dir.log" &&
    fail "$which: a count of 1 with a plural"
  iconv -f UTF-8 -t UTF-8 "$dir.log" >/dev/null 2>&1 || fail "$which: the packager printed text that is not UTF-8"
}

# --- init over the README's layout: build/release/ installed straight into [INSTALLDIR]. The
# folder's name, and so the product's, has a letter beyond ASCII (Windows-1252 in the package).
A="$W/Café Notizen"
lay_out "$A"
run_steps "$A" init
grep -q "^source  = 'build/release'$" "$A/tarnwick.toml" || fail "init: not build/release: $(grep -A2 '^\[\[files' "$A/tarnwick.toml")"
grep -q "^main        = '\[INSTALLDIR\]\\\\notepad.exe'$" "$A/tarnwick.toml" || fail "init: main is $(grep main "$A/tarnwick.toml")"
grep -q 'built .*: "Café Notizen", ' "$A.log" || fail "init: the product's name is not printed as UTF-8: $(grep -a '^built' "$A.log")"
"$pack" inspect "$A/out/setup" >"$W/inspect-a.txt" 2>&1
grep -q 'build\\release' "$W/inspect-a.txt" && fail "init: the package still installs under build\\release: $(grep -F 'build\' "$W/inspect-a.txt")"
grep -q "^to     = '\[INSTALLDIR\]\\\\tests'$" "$W/inspect-a.txt" || fail "init: build/release/tests/ is not [INSTALLDIR]\\tests"
[ "$(ls "$A/out/one")" = "Café-Notizen-1.0-setup.exe" ] || fail "init: the one-file setup is $(ls "$A/out/one")"
# init again, now with the setup folder and the one-file setup under out/: still build/release.
"$pack" init --force "$A" >/dev/null || fail "init --force"
grep -q "^source  = 'build/release'$" "$A/tarnwick.toml" || fail "init took an earlier build's programs for the product's"

# --- the README's own manifest, beside the same layout
B="$W/notepad"
lay_out "$B"
sed -n '/^```toml$/,/^```$/p' "$readme" | sed '1d;$d' >"$B/tarnwick.toml"
run_steps "$B" manifest
[ "$(ls -A "$B/out/setup" | sort | tr '\n' ' ')" = "_setup.dat _setup.pkg intro.jpg readme.txt setup.exe " ] ||
  fail "the setup folder holds: $(ls -A "$B/out/setup")"
grep -q '^ok: "Tarnwick Notepad", setup.exe for x64, ' "$B.log" || fail "verify: $(grep -a '^ok' "$B.log")"
# The name the README gives is the name written, and the winget step took that file.
one=$(ls "$B/out/one")
[ "$one" = "Tarnwick-Notepad-2.4.1-setup.exe" ] || fail "the one-file setup is named '$one'"
grep -q "out/one/$one" "$readme" || fail "the README does not name out/one/$one"
grep -q " 2.4.1: $one for x64, " "$B.log" || fail "winget did not take $one: $(grep -a -i winget "$B.log")"
[ "$(ls "$B/winget" | wc -l)" -eq 3 ] || fail "winget wrote: $(ls "$B/winget")"

[ $failures -eq 0 ] && echo "all passed"
exit $((failures > 0))
