#!/usr/bin/env bash
# Tarnwick against NSIS: the same product packed by tarnwick-pack and by makensis, installed and
# uninstalled silently under Wine on a fresh file system per run (see README.md).
#   bench/nsis/run_nsis_bench.sh [NATIVE_BUILD]        (default: build/native)
#   REPS=7 PRODUCTS="install small" CONTENDERS="folder onefile nsis-zlib nsis-lzma" bench/nsis/run_nsis_bench.sh
#   QUICK=1 bench/nsis/run_nsis_bench.sh               (tiny products: a smoke run of a minute or two)
# tarnwick-pack ships setup.exe and the launcher of the win64 build (build/win64, found beside the
# native build) unless TARNWICK_STUB_DIR says otherwise. Needs root for the loop mounts.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/native}" && pwd)
PACK=$BUILD/tools/pack/tarnwick-pack
[ -x "$PACK" ] || { echo "no $PACK: cmake --preset native && cmake --build build/native --target tarnwick-pack" >&2; exit 1; }
for tool in makensis wine python3 mkfs.ext4 mount; do
  command -v "$tool" >/dev/null || { echo "$tool not found (makensis: apt-get install nsis)" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "needs root for the loop-mounted file systems" >&2; exit 1; }
# A private prefix and X server; the harness starts a persistent, warm Wine server.
if [ -z "${WINEPREFIX:-}" ]; then
  exec bash "$ROOT/scripts/with-wine.sh" bash "$0" "$BUILD"
fi
# Saving a shortcut makes Wine start its desktop-menu helper as a new process, which has no
# counterpart on Windows and would be waited for: take it out of the prefix (both sides make one).
rm -f "$WINEPREFIX/drive_c/windows/system32/winemenubuilder.exe" "$WINEPREFIX/drive_c/windows/syswow64/winemenubuilder.exe"
# Both kinds of installer use the temporary folder (our one-file setup extracts there, both
# uninstallers copy themselves there): it is on the fresh drive too, so every byte a run writes
# lands on the file system made for it.
unset TEMP TMP
wine reg add 'HKCU\Environment' /v TEMP /d 'T:\temp' /f >/dev/null 2>&1
wine reg add 'HKCU\Environment' /v TMP /d 'T:\temp' /f >/dev/null 2>&1
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-nsis-bench.XXXXXX")
trap 'for m in "$WORK"/*/fresh; do umount "$m" 2>/dev/null || true; done; rm -rf "$WORK"' EXIT
echo "[bench] $(makensis -VERSION) beside $("$PACK" --version); work folder $WORK"
python3 "$ROOT/bench/nsis/nsis_bench.py" "$ROOT" "$PACK" "$WORK"
