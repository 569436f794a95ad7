#!/usr/bin/env bash
# Formats the tracked C and C++ files in place by the .clang-format at the root.
#   format.sh            formats them
#   format.sh --check    changes nothing: names each file that is not formatted, exits 1 if any
# Left alone: generated tables (their generators lay them out) and the .inc row lists.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
command -v "$CLANG_FORMAT" >/dev/null || { echo "format: $CLANG_FORMAT not found (scripts/bootstrap.sh installs it)" >&2; exit 2; }

GENERATED=(src/cipher/blowfish_tables.cpp)
files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(
  git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' "${GENERATED[@]/#/:!:}")

if [ "${1:-}" = --check ]; then
  unformatted=()
  for f in "${files[@]}"; do
    "$CLANG_FORMAT" --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
  done
  if [ ${#unformatted[@]} -gt 0 ]; then
    printf 'not formatted (bash scripts/format.sh fixes them):\n' >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files formatted"
  exit 0
fi

printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$CLANG_FORMAT" -i
