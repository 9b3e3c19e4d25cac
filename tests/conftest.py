import os
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = pathlib.Path(os.environ.get("ZORVAN_BUILD_DIR", ROOT / "build" / "dev"))


# True when the module under test is the AddressSanitizer build (its runtime
# is then loaded into this process).
SANITIZED = "libasan" in pathlib.Path("/proc/self/maps").read_text()


def tool_path(name: str) -> pathlib.Path:
    """Path of a C++ entry point built from tests/tools/NAME.cpp."""
    path = BUILD / "tools" / name
    if not path.exists():
        pytest.fail(f"tool {name} was not built (expected at {path})")
    return path
