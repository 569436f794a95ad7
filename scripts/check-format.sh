#!/usr/bin/env bash
# Exits non-zero naming each tracked C or C++ file that clang-format would change; changes nothing.
exec bash "$(dirname "$0")/format.sh" --check "$@"
