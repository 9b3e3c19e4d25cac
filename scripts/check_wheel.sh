#!/usr/bin/env bash
# Builds the sdist (python -m build), then the wheel from the unpacked sdist,
# installs the wheel into a fresh virtual environment and uses it from
# outside the work tree, with no build tree on the path: the command line's
# report, JSON and exit statuses, `analyze --git` over a bare clone against
# `scan` of its checkout, and the shipped type stub under mypy --strict.
# The sdist is unpacked inside the work tree (ccache's base directory), where
# the compiler, run two levels below the sources as in build/dev, sees the
# same relative paths as the development build: ccache then serves the
# wheel's objects from that build's instead of compiling them again.
# Output of the build goes to build/dist/build.log, shown on failure.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
./scripts/setup.sh
PY=$ROOT/.venv/bin/python
DIST=$ROOT/build/dist
rm -rf "$DIST"
mkdir -p "$DIST"

echo "== wheel: python -m build"
# The compiler goes through ccache, as in scripts/setup.sh.
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
fi
build_failed() {
  cat "$DIST/build.log" >&2
  echo "wheel: $1 failed" >&2
  exit 1
}
"$PY" -m build --no-isolation --sdist --outdir "$DIST" "$ROOT" >"$DIST/build.log" 2>&1 || build_failed "the sdist build"
SDIST=$(ls "$DIST"/zorvan-*.tar.gz)
mkdir "$DIST/unpacked"
tar -xzf "$SDIST" -C "$DIST/unpacked"
"$PY" -m build --no-isolation --wheel --outdir "$DIST" "$DIST"/unpacked/zorvan-* >>"$DIST/build.log" 2>&1 \
  || build_failed "the wheel build from the sdist"
WHEEL=$(ls "$DIST"/zorvan-*.whl)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
BASE_PY=$("$PY" -c 'import sys; print(sys._base_executable)')
"$BASE_PY" -m venv "$WORK/venv"
"$WORK/venv/bin/python" -m pip install -q --disable-pip-version-check --no-deps "$WHEEL" >"$WORK/pip.log" 2>&1 \
  || { cat "$WORK/pip.log" >&2; exit 1; }

# Everything below runs from a directory outside the work tree, with no
# path setting that could reach the development build.
cp -r "$ROOT/tests/e2e/repos/monorepo" "$WORK/checkout"
cp "$ROOT/tests/typing/client.py" "$WORK/client.py"
cd "$WORK"
unset PYTHONPATH MYPYPATH
export NO_COLOR=1
ZORVAN=$WORK/venv/bin/zorvan
VPY=$WORK/venv/bin/python

"$VPY" - "$WORK" <<'EOF'
import sys, _zorvan, zorvan
for module in (_zorvan, zorvan):
    assert module.__file__.startswith(sys.argv[1] + "/venv/"), module.__file__
EOF
"$ZORVAN" --version
"$ZORVAN" scan checkout >report.txt
grep -q '^  run          uvicorn --app-dir src api.app:api' report.txt
status=0; "$ZORVAN" scan checkout --fail-on warning >/dev/null || status=$?
[ "$status" = 1 ] || { echo "wheel: --fail-on warning gave $status, expected 1" >&2; exit 1; }
status=0; "$ZORVAN" scan missing >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || { echo "wheel: a missing root gave $status, expected 2" >&2; exit 1; }

git -C checkout init -q
git -C checkout add -A
git -C checkout -c user.name=wheel -c user.email=wheel@example.invalid commit -q -m tree
git clone -q --bare checkout bare.git
"$VPY" -m zorvan scan checkout --json >scan.json
"$ZORVAN" analyze --git bare.git --json >git.json
"$VPY" - <<'EOF'
import json
scan, git = (json.load(open(name)) for name in ("scan.json", "git.json"))
assert scan.pop("root") == "checkout" and git.pop("root") == "."
assert scan == git, "analyze --git differs from scan of the checkout"
EOF

# The stub ships with the wheel: mypy finds it through the installed package.
"$PY" -m mypy --strict --python-executable "$VPY" --no-error-summary --cache-dir "$WORK/mypy-cache" client.py
cat report.txt | tail -n 1
echo "wheel: $(basename "$WHEEL") installs and works"
