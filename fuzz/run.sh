#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for the
# given number of seconds, one after another, at low priority. Each target
# starts from the seeds in fuzz/corpus and its own corpus in
# build/fuzz/corpus/TARGET, with its dictionary fuzz/dict/TARGET.dict; crash
# inputs go to build/fuzz/findings/TARGET/, logs to build/fuzz/logs/.
#
#   fuzz/run.sh [SECONDS] [TARGET...]     (default: 60 seconds, every target)
#
# Environment: CXX (default clang++-14), NICE (default 19). Exits non-zero
# if any target found a crash or broke an invariant.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_EACH=${1:-60}
shift || true
ALL=(python pyproject package_json gitignore glob pep440 inventory pipeline)
TARGETS=("$@")
((${#TARGETS[@]})) || TARGETS=("${ALL[@]}")
BUILD=$ROOT/build/fuzz

LAUNCHER=()
command -v ccache >/dev/null 2>&1 && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
# The project's configuration looks for Python 3.12: the one of .venv.
[ -x "$ROOT/.venv/bin/python" ] || "$ROOT/scripts/setup.sh"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  CXX=${CXX:-clang++-14} cmake -S "$ROOT" -B "$BUILD" -G Ninja "${LAUNCHER[@]}" -DZORVAN_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
    -DPython_EXECUTABLE="$ROOT/.venv/bin/python" >/dev/null
fi
nice -n "${NICE:-19}" cmake --build "$BUILD" --target "${TARGETS[@]/#/fuzz_}"

status=0
mkdir -p "$BUILD/logs"
printf '%-14s %10s %10s %8s %8s %s\n' target seconds execs cov ft result
for t in "${TARGETS[@]}"; do
  mkdir -p "$BUILD/corpus/$t" "$BUILD/findings/$t"
  log=$BUILD/logs/$t.log
  start=$(date +%s)
  set +e
  nice -n "${NICE:-19}" "$BUILD/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -dict="$ROOT/fuzz/dict/$t.dict" \
    -artifact_prefix="$BUILD/findings/$t/" "$BUILD/corpus/$t" "$ROOT/fuzz/corpus" >"$log" 2>&1
  rc=$?
  set -e
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{s += $2} END {print s + 0}')
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")
  result=ok
  if [ "$rc" != 0 ]; then
    result="FAILED (exit $rc; see $log and $BUILD/findings/$t)"
    status=1
  fi
  printf '%-14s %10s %10s %8s %8s %s\n' "$t" "$(($(date +%s) - start))" "$execs" "${cov:-?}" "${ft:-?}" "$result"
done
exit "$status"
