#!/usr/bin/env bash
# Regenerates the end-to-end golden files from the current build. Review
# every change of a golden file (git diff tests/e2e/golden) before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
ZORVAN_REGEN_GOLDENS=1 .venv/bin/python -m pytest -q -p no:cacheprovider tests/test_end_to_end.py
git --no-pager diff --stat -- tests/e2e/golden
