#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh) and runs every test: the style check
# (clang-format), the C++ unit tests through CTest, then the Python API tests
# through pytest, one worker per core (pytest-xdist).
# Extra arguments are passed to pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
echo "== Style"
./scripts/check_style.sh
echo "== C++ tests"
# A passing run shows its summary; a failing one everything, the failing
# tests' own output included.
set +e
ctest --test-dir build/dev --no-tests=error --output-on-failure -j "$(nproc)" >build/ctest.log 2>&1
status=$?
set -e
if [ "$status" != 0 ]; then
  cat build/ctest.log
  echo "C++ tests failed" >&2
  exit "$status"
fi
tail -n 4 build/ctest.log
echo "== Python tests"
set +e
.venv/bin/python -m pytest -q -p no:cacheprovider -n "$(nproc)" "$@"
status=$?
set -e
if [ "$status" = 5 ]; then
  echo "pytest collected no tests: failing" >&2
  exit 1
fi
exit "$status"
