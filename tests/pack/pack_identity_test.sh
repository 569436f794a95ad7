#!/usr/bin/env bash
# The product's name and icon on setup.exe, read back by readers that are not the packager's:
# wrestool (icoutils) lists and extracts the resources, a few lines of Python walk the version
# resource. The example product (with its icon) built into a setup folder, a one-file setup and a
# signed setup folder: version strings as in the manifest, the icon's bytes, the same bytes from a
# second build, osslsigncode's verify after --sign. Its scope: "machine" written out changes no
# byte; "user" gives setup.exe and the one-file setup a manifest that asks for no elevation.
#   pack_identity_test.sh <tarnwick-pack> <setup.exe> <tarnwick-launcher.exe> <x64|x86>
set -u
pack=$1 stub=$2 launcher=$3 arch=$4
[ -x "$pack" ] || { echo "SKIP: no native packager at $pack"; exit 77; }
[ -f "$stub" ] || { echo "SKIP: no setup program at $stub"; exit 77; }
[ -f "$launcher" ] || { echo "SKIP: no launcher at $launcher"; exit 77; }
command -v wrestool >/dev/null || { echo "SKIP: wrestool (icoutils) is not installed"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
W=$(mktemp -d /tmp/tarnwick-pack-identity.XXXXXX)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$W"' EXIT

cp -r "$here/../../examples/notepad" "$W/notepad"
mkdir -p "$W/notepad/bin"
cp "$stub" "$W/notepad/bin/notepad.exe" # any program of the right machine will do
# Letters outside ASCII, as Windows-1252 holds them, go into the UTF-16 version strings.
sed -i 's/^publisher .*/publisher   = "Tarnwick Échantillons"/; s/^version .*/version     = "1.4.2 beta"/' "$W/notepad/tarnwick.toml"
icon=$W/notepad/art/notepad.ico
build() { "$pack" build "$W/notepad/tarnwick.toml" -o "$1" --arch "$arch" --stub "$stub" --launcher "$launcher" "${@:2}" >/dev/null 2>"$W/err" ||
  fail "build $*: $(cat "$W/err")"; }
build "$W/folder"
build "$W/again"
build "$W/one" --single-file
# Built again later, the one-file setup is the same bytes: the files it carries take the product's
# newest time, not the moment they were staged.
sleep 2
build "$W/one-again" --single-file
cmp -s "$W/one"/*-setup.exe "$W/one-again"/*-setup.exe || fail "two one-file builds of the same product differ"
# An elliptic-curve key: made at once, where an RSA key takes a varying while.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -keyout "$W/key.pem" -out "$W/cert.pem" -days 30 -nodes \
  -subj "/CN=Tarnwick Test Signer" >/dev/null 2>&1 || fail "openssl could not make a certificate"
SOURCE_DATE_EPOCH=1715947200 build "$W/signed" --sign-cert "$W/cert.pem" --sign-key "$W/key.pem"

# The version resource's strings, from wrestool's raw copy of resource 16/1.
version_strings() {
  wrestool -x --raw --type=16 --name=1 "$1" | python3 -c '
import struct, sys
b = sys.stdin.buffer.read()
def block(at):
    length, value_length, kind = struct.unpack_from("<HHH", b, at)
    end = b.index(b"\0\0", at + 6)
    while (end - at) % 2: end = b.index(b"\0\0", end + 1)
    key = b[at + 6:end].decode("utf-16-le")
    p = (end + 2 + 3) & ~3
    size = value_length * 2 if kind == 1 else value_length
    value = b[p:p + size]
    p = (p + size + 3) & ~3
    children = []
    while p < at + length:
        children.append(block(p))
        p = (p + struct.unpack_from("<H", b, p)[0] + 3) & ~3
    return key, kind, value, children
key, _, fixed, children = block(0)
assert key == "VS_VERSION_INFO", key
ms, ls = struct.unpack_from("<II", fixed, 8)
print("numbers=%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))
for name, _, _, tables in children:
    if name == "StringFileInfo":
        for table, _, _, strings in tables:
            for k, _, v, _ in strings:
                print("%s/%s=%s" % (table, k, v.decode("utf-16-le").rstrip("\0")))
'
}
expected='numbers=1.4.2.0
040904B0/CompanyName=Tarnwick Échantillons
040904B0/FileDescription=Tarnwick Notepad Setup
040904B0/FileVersion=1.4.2 beta
040904B0/ProductName=Tarnwick Notepad
040904B0/ProductVersion=1.4.2 beta'

# The icon: wrestool rebuilds an .ico from the group and its images (followed by as many bytes
# as the group resource has, a habit of wrestool's own); the part before is the publisher's file.
same_icon() {
  wrestool -x --type=14 "$1" >"$W/got.ico" 2>/dev/null &&
    cmp -s -n "$(stat -c %s "$icon")" "$W/got.ico" "$icon"
}

one=$(ls "$W/one"/*-setup.exe 2>/dev/null | head -1)
for program in "$W/folder/setup.exe" "$one" "$W/signed/setup.exe"; do
  [ -f "$program" ] || { fail "no $program"; continue; }
  got=$(version_strings "$program" 2>&1) || fail "the version resource of $program cannot be read: $got"
  [ "$got" = "$expected" ] || fail "the version resource of $program says:
$got"
  same_icon "$program" || fail "the icon of $program is not $icon: $(wrestool -l "$program")"
  [ "$(wrestool -l --type=14 "$program" | wc -l)" = 1 ] || fail "$program has other icon groups: $(wrestool -l "$program")"
done
# The setup program's own resources stay: its manifest (and, for setup.exe, its pictures).
wrestool -l --type=24 "$W/folder/setup.exe" | grep -q -- "--name=1" || fail "setup.exe lost its manifest"
[ "$(wrestool -l --type=10 "$W/folder/setup.exe" | wc -l)" = "$(wrestool -l --type=10 "$stub" | wc -l)" ] ||
  fail "setup.exe lost some of its pictures"

cmp -s "$W/folder/setup.exe" "$W/again/setup.exe" || fail "two builds of the same inputs gave two setup.exe"
osslsigncode verify -CAfile "$W/cert.pem" -in "$W/signed/setup.exe" >"$W/verify.log" 2>&1 &&
  grep -q "Signature verification: ok" "$W/verify.log" || fail "osslsigncode rejects the stamped, signed setup.exe: $(cat "$W/verify.log")"

# --- scope. "machine" written out is the package as it always was: every file byte for byte.
cp -a "$W/notepad" "$W/machine" # -a: the items' times go into _setup.dat
sed -i 's/^destination .*/scope       = "machine"\n&/' "$W/machine/tarnwick.toml"
"$pack" build "$W/machine/tarnwick.toml" -o "$W/machine-folder" --arch "$arch" --stub "$stub" >/dev/null 2>"$W/err" ||
  fail "build with scope = machine: $(cat "$W/err")"
diff -r "$W/folder" "$W/machine-folder" >/dev/null || fail "scope = \"machine\" changed the setup folder: $(cmp "$W/folder/_setup.pkg" "$W/machine-folder/_setup.pkg") $(cmp "$W/folder/setup.exe" "$W/machine-folder/setup.exe")"
# "user": setup.exe and the one-file setup ask for no elevation; the manifest is the stub's but for
# that one attribute. Read back by wrestool, not by the packager.
manifest_of() { wrestool -x --raw --type=24 --name=1 "$1" 2>/dev/null; }
cp -r "$W/notepad" "$W/user"
sed -i 's/^destination .*/scope       = "user"/; s/^key  = .HKLM\\SOFTWARE/key  = '"'"'HKCU\\Software/' "$W/user/tarnwick.toml"
build_user() { "$pack" build "$W/user/tarnwick.toml" -o "$1" --arch "$arch" --stub "$stub" --launcher "$launcher" "${@:2}" >/dev/null 2>"$W/err" ||
  fail "build the per-user product $*: $(cat "$W/err")"; }
build_user "$W/user-folder"
build_user "$W/user-one" --single-file
# Each program's manifest with the one attribute changed: the stub's for setup.exe, the launcher's
# for the one-file setup.
as_invoker() { manifest_of "$1" | sed 's/level="requireAdministrator"/level="asInvoker"/'; }
user_one=$(ls "$W/user-one"/*-setup.exe 2>/dev/null | head -1)
manifest_of "$stub" | grep -q 'level="requireAdministrator"' || fail "the stub's own manifest: $(manifest_of "$stub")"
manifest_of "$launcher" | grep -q 'level="requireAdministrator"' || fail "the launcher's own manifest: $(manifest_of "$launcher")"
manifest_of "$W/folder/setup.exe" | cmp -s - <(manifest_of "$stub") || fail "a product of the machine's setup.exe has another manifest than the stub"
for pair in "$W/user-folder/setup.exe:$stub" "$user_one:$launcher"; do
  program=${pair%%:*} origin=${pair#*:}
  [ -f "$program" ] || { fail "no per-user program $program"; continue; }
  manifest_of "$program" >"$W/got.manifest"
  grep -q 'level="asInvoker"' "$W/got.manifest" && ! grep -q requireAdministrator "$W/got.manifest" ||
    fail "the per-user $program asks for: $(grep -o 'level="[^"]*"' "$W/got.manifest")"
  cmp -s "$W/got.manifest" <(as_invoker "$origin") || fail "the manifest of $program differs from $origin's in more than its level"
  got=$(version_strings "$program" 2>&1)
  [ "$got" = "$expected" ] || fail "the per-user $program lost its version resource: $got"
done
# verify checks that setup.exe asks for what the package's scope needs.
"$pack" verify "$W/user-folder" >"$W/verify-user.log" 2>&1 || fail "verify of the per-user folder: $(cat "$W/verify-user.log")"
cp -a "$W/user-folder" "$W/user-elevating" && cp "$W/folder/setup.exe" "$W/user-elevating/setup.exe"
cp -a "$W/folder" "$W/machine-as-invoker" && cp "$W/user-folder/setup.exe" "$W/machine-as-invoker/setup.exe"
"$pack" verify "$W/user-elevating" >"$W/verify.log" 2>&1 && fail "verify took an elevating setup.exe for a per-user package"
grep -q "setup.exe: the package is for one user, but its manifest asks for 'requireAdministrator'" "$W/verify.log" ||
  fail "verify of a per-user package with an elevating setup.exe: $(cat "$W/verify.log")"
"$pack" verify "$W/machine-as-invoker" >"$W/verify.log" 2>&1 && fail "verify took an asInvoker setup.exe for a machine's package"
grep -q "setup.exe: the package is for the machine, but its manifest asks for no elevation" "$W/verify.log" ||
  fail "verify of a machine's package with an asInvoker setup.exe: $(cat "$W/verify.log")"
"$pack" inspect "$W/user-folder" >"$W/user-inspect.toml" 2>&1 || fail "inspect of the per-user folder: $(cat "$W/user-inspect.toml")"
grep -q "^scope *= 'user'" "$W/user-inspect.toml" && grep -q 'Uninstall entry: HKEY_CURRENT_USER' "$W/user-inspect.toml" ||
  fail "inspect does not say the scope: $(head -8 "$W/user-inspect.toml")"
# ... and the manifest inspect writes builds the same package again.
"$pack" inspect "$W/user-folder" --extract "$W/user-again" >/dev/null 2>"$W/err" || fail "inspect --extract of the per-user folder: $(cat "$W/err")"
"$pack" build "$W/user-again/tarnwick.toml" -o "$W/user-rebuilt" --arch "$arch" --stub "$stub" >/dev/null 2>"$W/err" ||
  fail "build of the per-user folder's inspected manifest: $(cat "$W/err")"
cmp -s "$W/user-folder/_setup.pkg" "$W/user-rebuilt/_setup.pkg" || fail "inspect -> build changed the per-user package"

# winget's manifest of the per-user one-file setup: Scope user, no elevation, the entry's values;
# valid against the schemas (when python3-jsonschema and python3-yaml are there).
if python3 -c 'import jsonschema, yaml' 2>/dev/null; then
  root=$(cd "$here/../.." && pwd)
  "$pack" winget "$W/user-one" --url https://example.com/notepad-user.exe --license MIT -o "$W/winget-user" >/dev/null 2>"$W/err" ||
    fail "winget of the per-user one-file setup: $(cat "$W/err")"
  python3 "$here/winget_check.py" "$root/tests/data/winget-schema-1.10.0" "$W/winget-user" "$root/README.md" \
    Scope=user '!ElevationRequirement' "ARP.ProductCode=Tarnwick Notepad" "ARP.DisplayName=Tarnwick Notepad" \
    "ARP.Publisher=Tarnwick Échantillons" "ARP.DisplayVersion=1.4.2 beta" "Installer.Architecture=$arch" \
    "Installer.InstallerSha256=$(sha256sum "$user_one" | cut -c1-64 | tr a-f A-F)" || fail "winget_check of the per-user product"
  "$pack" winget "$W/one" --url https://example.com/notepad.exe --license MIT -o "$W/winget-machine" >/dev/null 2>"$W/err" ||
    fail "winget of the one-file setup: $(cat "$W/err")"
  python3 "$here/winget_check.py" "$root/tests/data/winget-schema-1.10.0" "$W/winget-machine" "$root/README.md" \
    Scope=machine ElevationRequirement=elevatesSelf || fail "winget_check of the machine's product"
fi

# A fault in the icon stops the build at the manifest's line, before anything is written.
printf 'not an icon' > "$icon"
"$pack" build "$W/notepad/tarnwick.toml" -o "$W/bad" --arch "$arch" --stub "$stub" >/dev/null 2>"$W/bad.log" && fail "a broken icon was taken"
grep -q "tarnwick.toml:12:15: error: icon 'art/notepad.ico' is not an .ico file" "$W/bad.log" || fail "the broken icon: $(cat "$W/bad.log")"
[ -e "$W/bad" ] && fail "a broken icon left an output"

[ $failures -eq 0 ] && echo "all passed"
exit $((failures > 0))
