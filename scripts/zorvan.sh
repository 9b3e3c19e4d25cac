#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh) and runs the command-line front end:
#   scripts/zorvan.sh scan DIR [--ecosystem python] [--max-files N] ...
# which prints the canonical JSON of scan(DIR).
set -euo pipefail
HERE="$(cd "$(dirname "$0")/.." && pwd)"
"$HERE/scripts/setup.sh"
exec "$HERE/.venv/bin/python" -m zorvan "$@"
