#!/usr/bin/env bash
# Builds the core, the C++ tests, the test tools and the module with
# AddressSanitizer and UndefinedBehaviorSanitizer (build/asan; any
# undefined behaviour aborts), then runs the C++ tests with leak checking
# and the pytest suite against the sanitized module, with the sanitizer
# runtime preloaded into the interpreter and leak checking off (the
# interpreter keeps much of its memory until exit). Tests that cannot run
# under the sanitizers skip themselves with the reason.
# The C++ tests run as one GoogleTest process (a process per test, as CTest
# runs them, costs the sanitizer's start-up each time), and the fuzz targets
# are replayed over the seeds with fewer mutations than in scripts/test.sh
# (ZORVAN_SANITIZED_MUTATIONS, default 200): the sanitizer makes each input
# many times slower.
# Extra arguments are passed to pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
./scripts/setup.sh
BUILD=$ROOT/build/asan
LAUNCHER=()
command -v ccache >/dev/null 2>&1 && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja "${LAUNCHER[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" -DZORVAN_SANITIZE=ON -DZORVAN_BUILD_TESTS=ON \
        -DPython_EXECUTABLE="$ROOT/.venv/bin/python" >/dev/null
fi
# Everything the tests run; the benchmarks are left out.
TARGETS=(_zorvan zorvan_tests fuzz_replay)
for tool in tests/tools/*.cpp; do TARGETS+=("$(basename "$tool" .cpp)"); done
if ! cmake --build "$BUILD" -j "$(nproc)" --target "${TARGETS[@]}" >"$BUILD/build.log" 2>&1; then
  tail -n 50 "$BUILD/build.log" >&2
  echo "sanitized build failed" >&2
  exit 1
fi

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== C++ tests (ASan, UBSan, LSan)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
# A passing run shows its summary; a failing one everything.
run_logged() {
  local log=$1 status
  shift
  set +e
  "$@" >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" != 0 ]; then
    cat "$log"
    echo "sanitized C++ tests failed: $*" >&2
    exit "$status"
  fi
  tail -n 2 "$log"
}
run_logged "$BUILD/gtest.log" "$BUILD/zorvan_tests" --gtest_brief=1
run_logged "$BUILD/fuzz_replay.log" "$BUILD/fuzz_replay" --mutations "${ZORVAN_SANITIZED_MUTATIONS:-200}" "$ROOT/fuzz/corpus"

echo "== Python tests against the sanitized module"
# The C++ runtime is preloaded too: the sanitizer looks up the real
# exception-throwing function when it starts, before the module is loaded.
asan=$(g++ -print-file-name=libasan.so)
cxx=$(g++ -print-file-name=libstdc++.so)
if [ ! -e "$asan" ] || [ ! -e "$cxx" ]; then
  echo "no AddressSanitizer or C++ runtime found (g++ -print-file-name)" >&2
  exit 1
fi
set +e
LD_PRELOAD="$asan $cxx" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 PYTHONPATH="$BUILD" ZORVAN_BUILD_DIR="$BUILD" \
  .venv/bin/python -m pytest -q -p no:cacheprovider -n "$(nproc)" "$@"
status=$?
set -e
if [ "$status" = 5 ]; then
  echo "pytest collected no tests: failing" >&2
  exit 1
fi
exit "$status"
