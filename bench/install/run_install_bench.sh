#!/usr/bin/env bash
# The installation benchmark: installs a generated product (FILES files, about SIZE_MB MB) with
# tarnwick-install-bench under Wine and times each phase of the run, then times the raw
# operations on the same data in the same run: `openssl enc -d -bf-ecb` of a container the size
# of _setup.dat, `unzip -qq -o` of the data archive and `cp -r` of the extracted items.
#
#   bench/install/run_install_bench.sh [BUILD_DIR]      (default: build/win64)
#   REPS=3 FILES=2000 SIZE_MB=200 SPLIT=1 bench/install/run_install_bench.sh
#
# KEEP_WORK=1 leaves the generated product, data.zip and manifest.txt in the work folder (named
# at the start) for runs by hand.
# SPLIT=1 (the default) also takes the extract phase apart after the repetitions, REPS runs of
# each variant of `tarnwick-install-bench --extract-split` (see install_bench.cpp): the directory
# searches alone, ExtractFiles per item as the run calls it, one ExtractFiles("*.*"), the same
# without the drive check or the progress handler, decoding without writing, and the per-file
# Win32 calls by themselves.
#
# Each figure is the median of REPS repetitions. A repetition installs on a file system made fresh
# for it (a loop-mounted ext4 image, mapped to a Wine drive), runs the raw operations on another
# fresh one and the same file work by plain Win32 calls (tarnwick-raw-files) under Wine on a third;
# then it does the installation and the raw operations again on the shared disk, as it is today.
# Goal, on the fresh file systems: the whole installation within 1.2 x (openssl + unzip + cp).
# FRESH_FS=0 measures the shared disk only (also what happens where loop mounts are refused).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/win64}" && pwd)
EXE=$BUILD/bench/install/tarnwick-install-bench.exe
RAW_EXE=$BUILD/bench/install/tarnwick-raw-files.exe
REPS=${REPS:-3}
FILES=${FILES:-2000}
SIZE_MB=${SIZE_MB:-200}
SPLIT=${SPLIT:-1}

if [ ! -f "$EXE" ] || [ ! -f "$RAW_EXE" ]; then
  echo "no $EXE or $RAW_EXE: cmake --preset win64 && cmake --build build/win64 --target tarnwick-install-bench tarnwick-raw-files" >&2
  exit 1
fi
for tool in zip unzip openssl python3 wine; do
  command -v "$tool" >/dev/null || { echo "$tool not found" >&2; exit 1; }
done
# Everything below needs a Wine prefix and an X server; the harness gives a fresh pair.
if [ -z "${WINEPREFIX:-}" ]; then
  exec bash "$ROOT/scripts/with-wine.sh" bash "$0" "$BUILD"
fi

# Saving a shortcut makes Wine's shell start its desktop-menu helper (winemenubuilder.exe) as a
# new process, even with the helper disabled as a DLL override; that costs 0.05 to 0.3 s a run and
# has no counterpart on Windows. WINE_MENUS=0 (the default) takes the helper out of the prefix, so
# the icons phase times the shortcuts themselves; WINE_MENUS=1 leaves it in.
if [ "${WINE_MENUS:-0}" = 0 ]; then
  rm -f "$WINEPREFIX/drive_c/windows/system32/winemenubuilder.exe" "$WINEPREFIX/drive_c/windows/syswow64/winemenubuilder.exe"
  echo "[bench] Wine's desktop-menu helper taken out of the prefix (WINE_MENUS=1 keeps it)"
fi

OSSL_PROVIDERS=()
if openssl version | grep -q '^OpenSSL 3'; then OSSL_PROVIDERS=(-provider legacy -provider default); fi
OSSL_KEY=234B45595F4845524523000000000000
ossl() { openssl enc "${OSSL_PROVIDERS[@]}" -bf-ecb -nosalt -K "$OSSL_KEY" "$@"; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-install-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
# Wine sees the Unix root as Z:.
WORK_WIN="Z:${WORK//\//\\}"

echo "[bench] generating $FILES files, about $SIZE_MB MB, in $WORK"
python3 "$ROOT/bench/generate_product.py" "$FILES" "$SIZE_MB"
(cd items && zip -q -r ../data.zip .)
rm -rf items
# The raw decipher works on a container of the same size as _setup.dat.
ossl -in data.zip -out data.bf
unpacked=$(du -sb product | cut -f1)
echo "[bench] product $((unpacked / 1000000)) MB in $FILES files; data.zip $(($(stat -c %s data.zip) / 1000000)) MB"

seconds_of() {  # seconds_of COMMAND...: wall time of one run
  local t0 t1
  t0=$EPOCHREALTIME
  "$@"
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }'
}

# A file system made fresh for each run, so that a run does not pay for what earlier ones left on
# the shared disk (ext4 makes new files slowly for a minute or more after thousands were deleted,
# and a disk mounted with discard slows down while it trims). Needs root for the loop mount; with
# FRESH_FS=0, or where mounting is refused, only the shared disk is measured.
FRESH_FS=${FRESH_FS:-1}
FS_SIZE=${FS_SIZE:-3G}
if [ "$FRESH_FS" = 1 ]; then
  mkdir -p probe.mnt && truncate -s 16M probe.img && mkfs.ext4 -q -F probe.img >/dev/null 2>&1 &&
    mount -o loop probe.img probe.mnt 2>/dev/null && umount probe.mnt ||
    { echo "[bench] cannot loop-mount a file system here: measuring the shared disk only" >&2; FRESH_FS=0; }
  rm -rf probe.img probe.mnt
fi
MOUNTS=()
cleanup_mounts() { for m in "${MOUNTS[@]}"; do umount "$m" 2>/dev/null || true; done; }
# FS_IMAGES=DIR keeps the images there (/dev/shm: in memory): the runs then no longer share the
# disk's write-back of the images with what else the machine writes.
if [ -n "${FS_IMAGES:-}" ]; then FS_IMAGES=$(mktemp -d "$FS_IMAGES/tarnwick-bench-images.XXXXXX"); else FS_IMAGES=$WORK; fi
remove_work() {
  cleanup_mounts
  [ "$FS_IMAGES" = "$WORK" ] || rm -rf "$FS_IMAGES"
  if [ "${KEEP_WORK:-0}" = 1 ]; then rm -rf "$WORK/run" "$WORK/kept" "$WORK/split" "$WORK"/fs.*; else rm -rf "$WORK"; fi
}
trap remove_work EXIT
fresh_fs() {  # fresh_fs NAME DRIVE: a new ext4 file system mounted at $WORK/NAME, Wine's DRIVE: too
  local img="$FS_IMAGES/$1.img" mnt="$WORK/$1"
  truncate -s "$FS_SIZE" "$img"
  mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$img" >/dev/null
  mkdir -p "$mnt"
  mount -o loop "$img" "$mnt"
  MOUNTS+=("$mnt")
  ln -sfn "$mnt" "$WINEPREFIX/dosdevices/$2:"
}
drop_fs() {  # drop_fs NAME DRIVE
  umount "$WORK/$1"
  rm -rf "${WORK:?}/$1" "${FS_IMAGES:?}/$1.img" "$WINEPREFIX/dosdevices/$2:"
}

: >times.txt  # lines: rep name seconds; names are <where>.<phase>, where = fresh or disk
run_ours() {  # run_ours WHERE UNIX_DIR WIN_DIR REP: one installation of data.zip in UNIX_DIR
  local out
  out=$(wine "$EXE" "$3" 2>ours.err | tr -d '\r') || { cat ours.err >&2; echo "installation run failed" >&2; exit 1; }
  awk -v r="$4" -v w="$1" '$1 == "phase" { print r, w "." $2, $3 } $1 == "total" { print r, w ".total", $2 }' \
    <<<"$out" >>times.txt
  calls=$(awk '$1 == "calls" { print $2, $3, $4 }' <<<"$out")
  if [ "$4" = 1 ]; then
    # The installed tree must be the product, byte for byte.
    diff -rq -x uninst.exe -x _setup.pkg product "$2/run/PF/Tarnwick Bench Product" >/dev/null ||
      { echo "the installed files differ from the product" >&2; exit 1; }
  fi
}
run_raw() {  # run_raw WHERE DIR REP: openssl, unzip and cp, natively, in DIR
  echo "$3 $1.openssl $(seconds_of ossl -d -in data.bf -out "$2/data.zip")" >>times.txt
  echo "$3 $1.unzip $(seconds_of unzip -qq -o "$2/data.zip" -d "$2/items")" >>times.txt
  echo "$3 $1.cp $(seconds_of cp -r "$2/items" "$2/copy")" >>times.txt
}

# Both sides start after a sync and then run their steps back to back, as the installation runs
# its phases. On the shared disk nothing is deleted between repetitions: deleting 200 MB that has
# reached a disk mounted with discard takes seconds and slows whatever runs beside it, so each
# repetition's output stays in kept/ until the end.
mkdir kept
for rep in $(seq "$REPS"); do
  if [ "$FRESH_FS" = 1 ]; then
    fresh_fs fs.ours t
    cp data.zip manifest.txt fs.ours/ && sync
    run_ours fresh "$WORK/fs.ours" 'T:\' "$rep"
    drop_fs fs.ours t
    fresh_fs fs.raw u
    sync
    run_raw fresh "$WORK/fs.raw" "$rep"
    drop_fs fs.raw u
    fresh_fs fs.win v
    sync
    raw=$(wine "$RAW_EXE" "$WORK_WIN" 'V:\' 2>raw.err | tr -d '\r') ||
      { cat raw.err >&2; echo "the raw Win32 run failed" >&2; exit 1; }
    awk -v r="$rep" '$1 == "phase" { print r, "win32." $2, $3 } $1 == "total" { print r, "win32.total", $2 }' \
      <<<"$raw" >>times.txt
    drop_fs fs.win v
    echo "[bench] repetition $rep of $REPS on fresh file systems done"
  fi
done
# The shared disk after all fresh runs: its write-back (400 MB a repetition) must not run beside
# the runs of the goal's figure. Measured with it in between, ours (which came first in each
# repetition) took up to twice as long to decipher.
for rep in $(seq "$REPS"); do
  sync
  run_ours disk "$WORK" "$WORK_WIN" "$rep"
  mv run "kept/run.$rep"
  mkdir "kept/raw.$rep" && sync
  run_raw disk "kept/raw.$rep" "$rep"
  echo "[bench] repetition $rep of $REPS on the shared disk done"
done
# The raw deletions come after all repetitions: for a minute or more after many files are
# deleted, ext4 passes over their freed inodes when it makes new files, which would slow down
# whatever creates files next.
for rep in $(seq "$REPS"); do
  sync
  echo "$rep disk.rm $(seconds_of rm -r "kept/raw.$rep/items")" >>times.txt
done

median() {  # median NAME: the median over the repetitions
  awk -v n="$1" '$2 == n { print $3 }' times.txt | sort -g |
    awk '{ t[NR] = $1 } END { if (NR == 0) print "nan"; else print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}
range() {  # range NAME: lowest-highest over the repetitions
  awk -v n="$1" '$2 == n { print $3 }' times.txt | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }'
}

table() {  # table WHERE: the phases on one kind of file system against the raw operations
  local where=$1
  printf '%-10s %9s   %-24s %9s %7s\n' phase ours "raw operation" raw ratio
  row() {  # row PHASE RAW_NAME RAW_LABEL
    local ours raw=""
    ours=$(median "$where.$1")
    if [ -n "$2" ]; then raw=$(median "$where.$2"); fi
    awk -v p="$1" -v o="$ours" -v l="$3" -v r="$raw" 'BEGIN {
      if (r == "" || r == "nan") printf "%-10s %9.3f   %-24s %9s %7s\n", p, o, "-", "", "";
      else printf "%-10s %9.3f   %-24s %9.3f %6.1fx\n", p, o, l, r, o / r }'
  }
  row open "" ""
  row copy unzip "unzip -qq -o"
  row clean-up "" ""
  row registry "" ""
  row icons "" ""
  row finish "" ""
  local total sum
  total=$(median "$where.total")
  sum=$(awk -v a="$(median "$where.openssl")" -v b="$(median "$where.unzip")" -v c="$(median "$where.cp")" \
    'BEGIN { printf "%.6f", a + b + c }')
  awk -v t="$total" -v s="$sum" -v r="$(range "$where.total")" 'BEGIN {
    printf "%-10s %9.3f   %-24s %9.3f %6.1fx   (ours %s s over the runs)\n", "total", t, "openssl + unzip + cp", s, t / s, r }'
  TOTAL=$total SUM=$sum
}

if [ "$FRESH_FS" = 1 ]; then
  echo
  echo "Installation of $FILES files, $((unpacked / 1000000)) MB, under Wine, each run on a fresh ext4; medians of $REPS runs (s)"
  table fresh
  awk -v t="$TOTAL" -v s="$SUM" 'BEGIN {
    printf "goal: total within 1.2 x %.3f = %.3f s: %s\n", s, 1.2 * s, (t <= 1.2 * s) ? "met" : "MISSED" }'
  # Each repetition's own ratio: the two sides of one repetition ran a few seconds apart.
  printf 'each repetition, ours against its own raw sum:'
  for rep in $(seq "$REPS"); do
    awk -v r="$rep" '$1 == r && $2 == "fresh.total" { t = $3 } $1 == r && ($2 == "fresh.openssl" || $2 == "fresh.unzip" || $2 == "fresh.cp") { s += $3 }
      END { printf " %.2fx", t / s }' times.txt
  done
  echo
  echo "The same file work by plain Win32 calls under Wine (tarnwick-raw-files), fresh ext4:"
  for phase in extract copy clean-up; do
    printf '  %-10s %9.3f\n' "$phase" "$(median "win32.$phase")"
  done
  printf '  %-10s %9.3f   (ours %9.3f)\n' total "$(median win32.total)" "$(median fresh.total)"
fi
echo
echo "The same on the shared disk, as it is today (not the goal's figure); medians of $REPS runs (s)"
table disk
awk -v t="$TOTAL" -v s="$SUM" 'BEGIN { printf "on the shared disk: total %.1f x the raw sum\n", t / s }'
echo "last run: $calls (ProcessMessages passes, progress positions, extraction progress events)"

if [ "$SPLIT" = 1 ]; then
  echo
  echo "[bench] taking the extract phase apart, $REPS runs of each variant"
  : >split.txt
  for rep in $(seq "$REPS"); do
    for variant in search per-item one-call one-call-no-flush one-call-no-events decode probes; do
      sync
      wine "$EXE" --extract-split "$WORK_WIN" "$variant" 2>split.err | tr -d '\r' >>split.txt ||
        { cat split.err >&2; echo "extract split $variant failed" >&2; exit 1; }
      mv split "kept/split.$rep.$variant"
    done
  done
  echo "The extract phase taken apart, on data.zip alone (medians, s):"
  for name in $(awk '{ print $1 ":" $2 }' split.txt | awk '!seen[$0]++'); do
    kind=${name%%:*} what=${name#*:}
    t=$(awk -v k="$kind" -v w="$what" '$1 == k && $2 == w { print $3 }' split.txt | sort -g |
      awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }')
    printf '  %-6s %-38s %8.3f\n' "$kind" "$what" "$t"
  done
  echo "  (variants: see install_bench.cpp; probes are $FILES calls each, ProcessMessages 3 x $FILES)"
fi
