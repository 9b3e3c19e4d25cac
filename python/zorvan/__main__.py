"""`python -m zorvan`: the command line (see zorvan.cli)."""

import sys

from zorvan.cli import main

if __name__ == "__main__":
    sys.exit(main())
