#!/usr/bin/env bash
# Installs everything the project needs and builds it, idempotently:
# Debian packages, a Python 3.12 virtual environment with the test tools,
# and a development build (extension module + C++ tests) in build/.
# One line per step that does work; the steps' own output goes to
# build/setup.log and is shown only when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
mkdir -p "$ROOT/build"
LOG=$ROOT/build/setup.log
: >"$LOG"

# step MESSAGE COMMAND...: announces the step, runs it with its output in the
# log, and on failure prints that output and stops.
step() {
  local message=$1 out
  shift
  echo "setup: $message" >&2
  out=$(mktemp)
  if ! "$@" >"$out" 2>&1; then
    cat "$out" >&2
    cat "$out" >>"$LOG"
    rm -f "$out"
    echo "setup: failed: $message (output above, also in build/setup.log)" >&2
    exit 1
  fi
  cat "$out" >>"$LOG"
  rm -f "$out"
}

APT_PACKAGES=(g++ make cmake ninja-build pkg-config git ripgrep ccache
              libtomlplusplus-dev nlohmann-json3-dev libgtest-dev)
missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO="sudo"
  apt_install() {
    $SUDO apt-get update -q && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "$@"
  }
  step "installing Debian packages: ${missing[*]}" apt_install "${missing[@]}"
fi

find_python() {
  local root cand
  if command -v pyenv >/dev/null 2>&1; then
    root=$(pyenv root)
    for cand in $(ls -d "$root"/versions/3.12.*/bin/python3.12 2>/dev/null | sort -V -r); do
      [ -x "$cand" ] && { echo "$cand"; return; }
    done
  fi
  if command -v python3.12 >/dev/null 2>&1 && python3.12 -c 'import sys' >/dev/null 2>&1; then
    command -v python3.12; return
  fi
  echo "setup: no Python 3.12 found (pyenv versions/3.12.* or python3.12 on PATH)" >&2
  exit 1
}

VENV=$ROOT/.venv
if [ ! -x "$VENV/bin/python" ] || ! "$VENV/bin/python" -c 'import sys; assert sys.version_info[:2] == (3, 12)' 2>/dev/null; then
  rm -rf "$VENV"
  PYTHON312=$(find_python)
  step "creating .venv with $PYTHON312" "$PYTHON312" -m venv "$VENV"
fi
PY=$VENV/bin/python
REQS=$ROOT/scripts/requirements-dev.txt
STAMP=$VENV/.requirements-dev.stamp
if [ ! -f "$STAMP" ] || ! cmp -s "$REQS" "$STAMP"; then
  step "installing Python tools (scripts/requirements-dev.txt)" \
    "$PY" -m pip install --disable-pip-version-check -r "$REQS"
  cp "$REQS" "$STAMP"
fi

BUILD=$ROOT/build/dev
GEN=()
command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)
# ccache lets clones and work trees of the same sources share compiled objects.
LAUNCHER=()
command -v ccache >/dev/null 2>&1 && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  step "configuring build/dev" cmake -S "$ROOT" -B "$BUILD" "${GEN[@]}" "${LAUNCHER[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DZORVAN_BUILD_TESTS=ON -DPython_EXECUTABLE="$PY"
fi
# The build runs every time (it is quick when nothing changed) and is
# announced only when it compiled something.
BUILD_LOG=$BUILD/build.log
if ! cmake --build "$BUILD" -j "$(nproc)" >"$BUILD_LOG" 2>&1; then
  cat "$BUILD_LOG" >&2
  cat "$BUILD_LOG" >>"$LOG"
  echo "setup: failed: building build/dev (output above, also in build/setup.log)" >&2
  exit 1
fi
cat "$BUILD_LOG" >>"$LOG"
if ! grep -q "no work to do" "$BUILD_LOG"; then
  echo "setup: built build/dev" >&2
  # Compiler warnings stay visible even when the build succeeds.
  grep -E 'warning:' "$BUILD_LOG" >&2 || true
fi

# The virtual environment imports the development build and the pure-Python
# front end directly from the work tree.
SITE=$("$PY" -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')
printf '%s\n%s\n' "$BUILD" "$ROOT/python" > "$SITE/zorvan-dev.pth"
