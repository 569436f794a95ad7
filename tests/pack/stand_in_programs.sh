# Stand-ins for the Windows programs the packager builds on (setup.exe, the launcher), so that
# its tests run without the Windows build: the smallest valid program of the machine, with
# headers and one code section, which the packager can read and stamp with a version resource.
#   make_pe MACHINE FILE   (MACHINE in hex: 8664 for x64, 014c for x86)
make_pe() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
machine = int(sys.argv[1], 16); plus = machine == 0x8664
opt = 240 if plus else 224
b = bytearray(0x600); b[0:2] = b'MZ'; struct.pack_into('<I', b, 60, 0x80); b[0x80:0x84] = b'PE\0\0'
struct.pack_into('<HHIIIHH', b, 0x84, machine, 1, 0, 0, 0, opt, 0x22)
o = 0x98
struct.pack_into('<H', b, o, 0x20B if plus else 0x10B)
struct.pack_into('<IIIII', b, o + 32, 0x1000, 0x200, 0, 0, 0)
struct.pack_into('<II', b, o + 56, 0x2000, 0x400)
struct.pack_into('<H', b, o + 68, 2)
struct.pack_into('<I', b, o + (108 if plus else 92), 16)
struct.pack_into('<8sIIIIIIHHI', b, o + opt, b'.text', 16, 0x1000, 0x200, 0x400, 0, 0, 0, 0, 0x60000020)
b[0x400:0x410] = b'\xC3' * 16
open(sys.argv[2], 'wb').write(b)
PY
}
