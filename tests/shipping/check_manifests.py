#!/usr/bin/env python3
"""The manifest each program carries (resource 24/1), read with wrestool (icoutils), a reader that
is not ours, and checked for what Windows acts on: one elevation prompt, the Windows versions we
were tested for, themed controls and per-monitor DPI awareness.

    check_manifests.py <program.exe>...
"""
import subprocess
import sys
import xml.etree.ElementTree as ET

ASM1 = "urn:schemas-microsoft-com:asm.v1"
ASM3 = "urn:schemas-microsoft-com:asm.v3"
COMPAT = "urn:schemas-microsoft-com:compatibility.v1"
WS2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
WS2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"

SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}


def texts(root, path):
    return [(e.text or "").strip() for e in root.iterfind(path)]


# (what, how to read it from the parsed manifest, what it must be)
CHECKS = [
    ("execution level",
     lambda m: [e.get("level") for e in m.iterfind(f".//{{{ASM3}}}requestedExecutionLevel")],
     ["requireAdministrator"]),
    ("supportedOS",
     lambda m: sorted(e.get("Id") for e in m.iterfind(f".//{{{COMPAT}}}supportedOS")),
     sorted(SUPPORTED_OS)),
    ("common controls",
     lambda m: [(e.get("name"), e.get("version"), e.get("publicKeyToken"), e.get("processorArchitecture"))
                for e in m.iterfind(f"{{{ASM1}}}dependency/{{{ASM1}}}dependentAssembly/{{{ASM1}}}assemblyIdentity")],
     [("Microsoft.Windows.Common-Controls", "6.0.0.0", "6595b64144ccf1df", "*")]),
    ("dpiAwareness",
     lambda m: [[v.strip() for v in t.split(",")] for t in texts(m, f".//{{{ASM3}}}windowsSettings/{{{WS2016}}}dpiAwareness")],
     [["PerMonitorV2", "PerMonitor"]]),
    ("dpiAware (before Windows 10 1607)",
     lambda m: texts(m, f".//{{{ASM3}}}windowsSettings/{{{WS2005}}}dpiAware"),
     ["true/pm"]),
]


def main(programs):
    failures = 0
    for program in programs:
        extracted = subprocess.run(["wrestool", "-x", "--raw", "--type=24", "--name=1", program], capture_output=True)
        if extracted.returncode != 0 or not extracted.stdout:
            print(f"FAIL {program}: no manifest resource (wrestool: {extracted.stderr.decode().strip()})")
            failures += 1
            continue
        manifest = ET.fromstring(extracted.stdout)
        for what, read, expected in CHECKS:
            got = read(manifest)
            ok = got == expected
            failures += not ok
            print(f"{'ok  ' if ok else 'FAIL'} {program}: {what}" + ("" if ok else f": got {got}, expected {expected}"))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
