#!/usr/bin/env python3
"""Checks the three files of a winget manifest that tarnwick-pack winget wrote: each is valid
against winget's JSON schema, and the values equal what the test expects.
  winget_check.py SCHEMA_DIR MANIFEST_DIR README.md KEY=VALUE...
Keys name a field of any of the three files; Installers[0] and AppsAndFeaturesEntries[0] are
looked into as "Installer.<field>" and "ARP.<field>". "ReturnCodes=readme" checks the exit codes
against the README's table of exit codes."""
import json
import pathlib
import re
import sys

import jsonschema
import yaml

# The exit codes winget has a word for, and what the README's row for each must say.
RETURN_RESPONSES = {
    2: ("cancelledByUser", "cancelled by the user"),
    4: ("invalidParameter", "bad command line"),
    6: ("downgrade", "a newer version of the product is installed"),
    7: ("fileInUse", "held by other programs"),
}

schema_dir, manifest_dir, readme = map(pathlib.Path, sys.argv[1:4])
failures = []

files = sorted(manifest_dir.iterdir())
kinds = {"version": None, "installer": None, "defaultLocale": None}
for path in files:
    raw = path.read_bytes()
    try:
        raw.decode("utf-8")
    except UnicodeDecodeError as e:
        failures.append(f"{path.name}: not UTF-8 ({e})")
        continue
    doc = yaml.safe_load(raw)
    kind = doc.get("ManifestType")
    if kind not in kinds or kinds[kind] is not None:
        failures.append(f"{path.name}: unexpected ManifestType {kind!r}")
        continue
    kinds[kind] = doc
    schema = json.loads((schema_dir / f"manifest.{kind}.1.10.0.json").read_text(encoding="utf-8"))
    for error in jsonschema.Draft7Validator(schema).iter_errors(doc):
        failures.append(f"{path.name}: {'/'.join(map(str, error.path))}: {error.message}")
if any(doc is None for doc in kinds.values()):
    failures.append(f"missing files: {[k for k, d in kinds.items() if d is None]} among {[p.name for p in files]}")
else:
    ident = kinds["version"]["PackageIdentifier"]
    expected_names = {f"{ident}.yaml", f"{ident}.installer.yaml", f"{ident}.locale.en-US.yaml"}
    if {p.name for p in files} != expected_names:
        failures.append(f"file names {[p.name for p in files]}, expected {sorted(expected_names)}")

    values = {}
    for kind in ("version", "defaultLocale", "installer"):
        for key, value in kinds[kind].items():
            if key != "ManifestType" and key in values and values[key] != value:
                failures.append(f"{key} differs between the files: {values[key]!r} and {value!r}")
            values[key] = value
    installer = kinds["installer"]
    for key, value in (installer.get("Installers") or [{}])[0].items():
        values["Installer." + key] = value
    for key, value in (installer.get("AppsAndFeaturesEntries") or [{}])[0].items():
        values["ARP." + key] = value

    for expectation in sys.argv[4:]:
        key, _, want = expectation.partition("=")
        if key == "ReturnCodes":
            got = {c["InstallerReturnCode"]: c["ReturnResponse"] for c in installer.get("ExpectedReturnCodes", [])}
            if got != {code: word for code, (word, _) in RETURN_RESPONSES.items()}:
                failures.append(f"ExpectedReturnCodes {got}")
            rows = dict(re.findall(r"^\| (\d+) \| (.+) \|$", readme.read_text(encoding="utf-8"), re.M))
            for code, (_, meaning) in RETURN_RESPONSES.items():
                if meaning not in rows.get(str(code), ""):
                    failures.append(f"README's exit code {code} is {rows.get(str(code))!r}; mapped as {meaning!r}")
        elif key.startswith("!"):
            if key[1:] in values:
                failures.append(f"{key[1:]} is {values[key[1:]]!r}; expected none")
        elif str(values.get(key)) != want:
            failures.append(f"{key} is {values.get(key)!r}; expected {want!r}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
