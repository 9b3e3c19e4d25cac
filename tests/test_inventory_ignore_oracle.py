"""The inventory build's choice of kept files against git and against the
directory walk: random trees with random ignore files are given as an
inventory (every file, with the contents of every .gitignore) and the kept
entries must be what `git ls-files --others --exclude-standard` lists, and,
with pruned directories mixed in, what the walk keeps."""

import json
import pathlib
import subprocess
import tempfile

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from conftest import tool_path
from test_walk_oracle import build_tree, git_checkout, git_kept, trees, walk_kept


def inventory_kept(root: pathlib.Path, max_depth=None) -> set:
    files = sorted(p for p in root.rglob("*") if p.is_file() and ".git" not in p.relative_to(root).parts)
    rel = [p.relative_to(root).as_posix() for p in files]
    request = {
        "files": [[r, p.stat().st_size, False] for r, p in zip(rel, files)],
        "contents": {r: p.read_text() for r, p in zip(rel, files) if p.name == ".gitignore"},
        "max_depth": max_depth,
    }
    out = subprocess.run(
        [str(tool_path("inventory_tool"))], input=json.dumps(request).encode(), check=True, capture_output=True
    ).stdout
    result = json.loads(out)
    assert "error" not in result and result["requests"] == []
    return {p.encode() for p in result["entries"]}


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(trees())
def test_inventory_keeps_what_git_lists(tree):
    files, ignores, _ = tree
    with git_checkout(files, ignores, []) as (root, home):
        assert inventory_kept(root) == git_kept(root, home)


# Directories the walk never enters, or enters only without a marker inside.
PRUNED = [("node_modules",), ("pkg", "node_modules", "x"), (".venv",), ("a", "__pycache__"), ("build",),
          ("env",), ("dist",), ("a", ".git")]
MARKERS = ["pyvenv.cfg", "bin/activate", "PKG-INFO"]


@settings(max_examples=40, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(trees(), st.lists(st.tuples(st.sampled_from(PRUNED), st.sampled_from(MARKERS + ["f.py"])), max_size=4),
       st.sampled_from([None, 0, 1, 2]))
def test_inventory_keeps_what_the_walk_keeps(tree, pruned, max_depth):
    files, ignores, _ = tree
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        build_tree(root, files, ignores, [])
        for d, name in pruned:
            p = root.joinpath(*d, name)
            if any(q.exists() and not q.is_dir() for q in list(p.parents)[:len(d) + 1]):
                continue  # a file already stands where a directory should
            p.parent.mkdir(parents=True, exist_ok=True)
            if not p.exists():
                p.write_bytes(b"x")
        args = () if max_depth is None else ("--max-depth", str(max_depth))
        assert inventory_kept(root, max_depth) == walk_kept(root, *args)
