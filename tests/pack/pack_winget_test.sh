#!/usr/bin/env bash
# tarnwick-pack winget: the three manifest files for one-file setups of both architectures, valid
# against winget's schemas (tests/data/winget-schema-1.10.0) and holding the values of the setup
# (names, version, SHA-256 as sha256sum gives it, the README's exit codes); then the refusals.
#   pack_winget_test.sh <tarnwick-pack>
set -u
if [ ! -x "$1" ]; then echo "SKIP: no native packager at $1 (build the native preset first)"; exit 77; fi
if ! python3 -c 'import jsonschema, yaml' 2>/dev/null; then
  echo "SKIP: python3-jsonschema and python3-yaml are needed (scripts/bootstrap.sh installs them)"; exit 77
fi
pack=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
W=$(mktemp -d /tmp/tarnwick-pack-winget.XXXXXX)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$W"' EXIT
check() { # MANIFEST_DIR KEY=VALUE...
  python3 "$(dirname "$0")/winget_check.py" "$root/tests/data/winget-schema-1.10.0" "$1" "$root/README.md" "${@:2}" ||
    fail "winget_check of $1"
}

# Stand-ins for the stubs: the winget manifest takes the architecture from their headers.
source "$(dirname "$0")/stand_in_programs.sh"
mkdir -p "$W/p" "$W/bare" "$W/stubs/x64" "$W/stubs/x86"
for program in setup.exe tarnwick-launcher.exe; do
  make_pe 8664 "$W/stubs/x64/$program"
  make_pe 014c "$W/stubs/x86/$program"
done
export TARNWICK_STUB_DIR=$W/stubs
printf 'hello\r\n' > "$W/p/hello.txt"
cp "$W/p/hello.txt" "$W/bare/hello.txt"
# Names with blanks, quotes, a colon and letters beyond ASCII: they go through
# Windows-1252 in the package and come out as UTF-8 YAML, and out of the default identifier.
cat > "$W/p/tarnwick.toml" <<'TOML'
[product]
name        = "Café Notes Plus"
publisher   = "Müller \"Q\" Tools: Inc."
version     = "2.4.1"
destination = '[PROGRAMFILES]\Café Notes'
[uninstall]
publisher_url = "https://example.com/notes"
help_url      = "example.com/help"
[[files]]
source = "hello.txt"
to     = '[INSTALLDIR]'
TOML
sed -e 's/^version .*//' -e 's/Café Notes Plus/No Version/' "$W/p/tarnwick.toml" > "$W/bare/tarnwick.toml"

"$pack" build "$W/p/tarnwick.toml" -o "$W/one64" --single-file >/dev/null || fail "build --single-file x64"
"$pack" build "$W/p/tarnwick.toml" -o "$W/one86" --single-file --arch x86 >/dev/null || fail "build --single-file x86"
"$pack" build "$W/p/tarnwick.toml" -o "$W/folder" >/dev/null || fail "build of a setup folder"
"$pack" build "$W/bare/tarnwick.toml" -o "$W/bare-one" --single-file >/dev/null || fail "build without a version"
one64=$(ls "$W"/one64/*.exe) one86=$(ls "$W"/one86/*.exe)
sha() { sha256sum "$1" | cut -c1-64 | tr a-f A-F; }

# --- the folder build --single-file wrote, everything from the package
description=$'Notes \'quoted\' "twice",\ta tab, a back\\slash # and a line\xe2\x80\xa8separator'
"$pack" winget "$W/one64" --url https://example.com/dl/notes-2.4.1.exe -o "$W/m64" --description "$description" \
  >"$W/out" 2>"$W/err" || fail "winget x64: $(cat "$W/err")"
grep -q "License is a placeholder" "$W/err" || fail "no warning about the License placeholder: $(cat "$W/err")"
grep -q "ShortDescription" "$W/err" && fail "a warning about the ShortDescription that was given: $(cat "$W/err")"
check "$W/m64" "PackageIdentifier=MüllerQToolsInc.CaféNotesPlus" PackageVersion=2.4.1 \
  "PackageName=Café Notes Plus" 'Publisher=Müller "Q" Tools: Inc.' "ShortDescription=$description" \
  "License=EDIT ME: the licence (or use --license)" PublisherUrl=https://example.com/notes '!PublisherSupportUrl' \
  InstallerType=exe Scope=machine ElevationRequirement=elevatesSelf UpgradeBehavior=install \
  "ProductCode=Café Notes Plus" "ARP.ProductCode=Café Notes Plus" "ARP.DisplayName=Café Notes Plus" \
  'ARP.Publisher=Müller "Q" Tools: Inc.' ARP.DisplayVersion=2.4.1 \
  Installer.Architecture=x64 Installer.InstallerUrl=https://example.com/dl/notes-2.4.1.exe \
  "Installer.InstallerSha256=$(sha "$one64")" ReturnCodes=readme \
  "InstallerSwitches={'Silent': '/S', 'SilentWithProgress': '/S', 'InstallLocation': '/D=<INSTALLPATH>', 'Log': '/LOG=\"<LOGPATH>\"'}"

# --- the file itself, with the identifier and licence given
"$pack" winget "$one86" --url https://example.com/notes-x86.exe --id Example.Notes32 --license MIT -o "$W/m86" \
  >/dev/null 2>"$W/err" || fail "winget x86: $(cat "$W/err")"
check "$W/m86" PackageIdentifier=Example.Notes32 License=MIT Installer.Architecture=x86 \
  "Installer.InstallerSha256=$(sha "$one86")"

# --- refusals: exit code, a piece of the message, and nothing written
mkdir "$W/two" && cp "$one64" "$W/two/notes-x64.exe" && cp "$one86" "$W/two/notes-x86.exe"
url="--url https://example.com/a.exe"
refusals=(
  "1|no such file or folder|$W/missing $url"
  "1|--single-file|$W/folder $url"
  "1|not a one-file setup|$W/folder/setup.exe $url"
  "1|no version|$W/bare-one $url"
  "1|more than one one-file setup|$W/two $url"
  "2|--id 'Example'|$W/one64 $url --id Example"
  "2|--id 'Example.Notes:2'|$W/one64 $url --id Example.Notes:2"
  "2|--url 'ftp://example.com/a.exe'|$W/one64 --url ftp://example.com/a.exe"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r code words arguments <<<"$refusal"
  rm -rf "$W/refused"
  # shellcheck disable=SC2086 # the arguments split at blanks, as written
  "$pack" winget $arguments -o "$W/refused" >/dev/null 2>"$W/err"
  got=$?
  [ "$got" = "$code" ] || fail "winget $arguments: exit $got, expected $code: $(cat "$W/err")"
  grep -qF -- "$words" "$W/err" || fail "winget $arguments: the message does not say '$words': $(cat "$W/err")"
  [ -e "$W/refused" ] && fail "winget $arguments: wrote $(ls "$W/refused")"
done

[ "$failures" -eq 0 ] && echo "pack winget: all checks passed"
exit $((failures > 0))
