#!/usr/bin/env bash
# Installs everything the project needs and builds it, idempotently:
# Debian packages, a Python 3.12 virtual environment with the test tools,
# and a development build (extension module + C++ tests) in build/.
# Quiet and quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

APT_PACKAGES=(g++ make cmake ninja-build pkg-config git ripgrep ccache
              libtomlplusplus-dev nlohmann-json3-dev libgtest-dev)
missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >&2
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
  "$(find_python)" -m venv "$VENV"
fi
PY=$VENV/bin/python
REQS=$ROOT/scripts/requirements-dev.txt
STAMP=$VENV/.requirements-dev.stamp
if [ ! -f "$STAMP" ] || ! cmp -s "$REQS" "$STAMP"; then
  "$PY" -m pip install -q --disable-pip-version-check -r "$REQS" >&2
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
  cmake -S "$ROOT" -B "$BUILD" "${GEN[@]}" "${LAUNCHER[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DZORVAN_BUILD_TESTS=ON -DPython_EXECUTABLE="$PY" >/dev/null
fi
if ! cmake --build "$BUILD" -j "$(nproc)" >"$BUILD/build.log" 2>&1; then
  cat "$BUILD/build.log" >&2
  echo "setup: build failed" >&2
  exit 1
fi
grep -E 'warning:' "$BUILD/build.log" >&2 || true

# The virtual environment imports the development build and the pure-Python
# front end directly from the work tree.
SITE=$("$PY" -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')
printf '%s\n%s\n' "$BUILD" "$ROOT/python" > "$SITE/zorvan-dev.pth"
