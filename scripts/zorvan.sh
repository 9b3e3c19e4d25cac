#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh) and runs the `zorvan` command line of
# the development build:
#   scripts/zorvan.sh scan DIR [--json] [--fail-on warning] ...
#   scripts/zorvan.sh analyze --git REPO [--rev REV] [--verbose]
# (`scripts/zorvan.sh --help` lists everything).
set -euo pipefail
HERE="$(cd "$(dirname "$0")/.." && pwd)"
"$HERE/scripts/setup.sh"
exec "$HERE/.venv/bin/python" -m zorvan "$@"
