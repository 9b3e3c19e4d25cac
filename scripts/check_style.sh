#!/usr/bin/env bash
# The style and fault checks, both strict: every C++ file of src/, tests/cpp/, tests/tools/,
# fuzz/ and bench/ must equal its clang-format form (.clang-format), and with
# --tidy clang-tidy must find nothing in the library (.clang-tidy). The tools
# come pinned from scripts/requirements-dev.txt; clang-tidy reads the compile
# commands of build/dev, so run scripts/setup.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=.venv/bin
status=0

mapfile -t format_files < <(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/cpp/*.cpp' 'tests/cpp/*.hpp' 'tests/tools/*.cpp' 'fuzz/*.cpp' 'bench/*.cpp')
if ! "$BIN/clang-format" --dry-run --Werror "${format_files[@]}"; then
  echo "clang-format: the files above differ from their formatted form (fix: $BIN/clang-format -i FILE)" >&2
  status=1
fi

if [ "${1:-}" != "--tidy" ]; then
  exit "$status"
fi
mapfile -t tidy_files < <(git ls-files 'src/*.cpp')
if ! printf '%s\n' "${tidy_files[@]}" |
    xargs -P "$(nproc)" -n 4 "$BIN/clang-tidy" -p build/dev --quiet 2>/dev/null; then
  echo "clang-tidy: findings above" >&2
  status=1
fi
exit "$status"
