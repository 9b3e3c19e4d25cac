"""Materialises the recorded shape of a real JavaScript monorepo
(../shared/bench/babel-1da3cfa-shape.json.gz: every path with its git mode
and size, and the text of its ignore files and manifests) as a tree on disk:
regular files as sparse files of the recorded sizes, the recorded texts
written out, symbolic links as dangling links, submodules as empty
directories, and an empty `.git` directory so that ripgrep honours the
ignore files as in the checkout.

The tree is made once, under a cache folder keyed by the data's checksum
(ZORVAN_BENCH_CACHE, default /tmp/zorvan-bench-cache), and reused.

Usage as a script: .venv/bin/python bench/babel_shape.py  (prints the tree's path)
"""

import gzip
import hashlib
import json
import os
import pathlib
import shutil

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = pathlib.Path(os.environ.get("ZORVAN_BABEL_SHAPE",
                                   ROOT.parent.parent / "shared" / "bench" / "babel-1da3cfa-shape.json.gz"))
if not DATA.exists():
    DATA = pathlib.Path("/work/shared/bench/babel-1da3cfa-shape.json.gz")
CACHE = pathlib.Path(os.environ.get("ZORVAN_BENCH_CACHE", "/tmp/zorvan-bench-cache"))


def load(data: pathlib.Path = DATA):
    raw = data.read_bytes()
    return hashlib.sha256(raw).hexdigest(), json.loads(gzip.decompress(raw))


def materialise(data: pathlib.Path = DATA) -> pathlib.Path:
    """The tree's root, made on first use."""
    digest, shape = load(data)
    base = CACHE / f"babel-{digest[:16]}"
    tree = base / "tree"
    if (base / "complete").exists():
        return tree
    if base.exists():
        shutil.rmtree(base)
    tree.mkdir(parents=True)
    (tree / ".git").mkdir()
    contents = shape["contents"]
    for path, mode, size in shape["files"]:
        target = tree / path
        target.parent.mkdir(parents=True, exist_ok=True)
        if mode == "160000":
            target.mkdir(exist_ok=True)
        elif mode == "120000":
            os.symlink("l" * max(int(size), 1), target)
        elif path in contents:
            target.write_text(contents[path], encoding="utf-8")
        else:
            with open(target, "wb") as f:
                f.truncate(int(size))
            if mode == "100755":
                target.chmod(0o755)
    (base / "complete").write_text(digest)
    return tree


def inventory(data: pathlib.Path = DATA):
    """The monorepo as an `analyze` inventory: a list of dicts, and the
    recorded texts as contents."""
    _, shape = load(data)
    files = [{"path": p, "size": int(s), "is_symlink": m == "120000"} for p, m, s in shape["files"] if m != "160000"]
    contents = {p: t.encode("utf-8") for p, t in shape["contents"].items()}
    return files, contents


if __name__ == "__main__":
    print(materialise())
