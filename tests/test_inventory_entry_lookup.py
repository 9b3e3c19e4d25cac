"""How inventory entries are read: exact dicts and other mappings must give
the same entries, including a mapping whose missing "is_symlink" is served
by __missing__ (subscription, not a plain dict lookup)."""

import _zorvan
import pytest


class Missing(dict):
    def __missing__(self, key):
        if key == "is_symlink":
            return True
        raise KeyError(key)


def requested(entry) -> list:
    return [r.path for r in _zorvan.analyze([entry]).file_requests]


@pytest.mark.parametrize(
    "entry, expected",
    [
        ({"path": "package.json", "size": 2}, ["package.json"]),
        ({"path": "package.json", "size": None, "is_symlink": False}, ["package.json"]),
        ({"path": "package.json", "size": 2, "is_symlink": True}, []),
        (Missing(path="package.json", size=2), []),
        (Missing(path="package.json", size=2, is_symlink=False), ["package.json"]),
        (type("Sub", (dict,), {})(path="package.json", size=2), ["package.json"]),
    ],
)
def test_entry_forms(entry, expected):
    assert requested(entry) == expected
