"""Times analyze() on large and hostile inventories:

  * 1,000,000 plain entries, with and without their contents;
  * 1,000,000 entries under 1,000 directories that each hold a .gitignore;
  * 20,000 sibling directories that each hold a .gitignore (the ignore
    decision must not grow with the number of ignore files);
  * a chain 1,000 directories deep with a .gitignore at every level and
    10,000 files at the bottom;
  * 5,000 distinct backtracking-prone script patterns ("*a*a*a*a*a*b<i>")
    against 2,000 long file names, and 20,000 patterns against 20,000
    files, with FastAPI declared so that script discovery runs;
  * a root .gitignore of 100,000 rules of one shape (plain names, endings,
    wildcard rules sharing a literal start, end or directory) over 2,000
    files that the shared literals meet.

Usage: .venv/bin/python bench/inventory_hostile_bench.py
Prints the wall time of each call.
"""

import os
import pathlib
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(pathlib.Path(os.environ.get("ZORVAN_BUILD_DIR", ROOT / "build" / "dev"))))

import _zorvan  # noqa: E402

FASTAPI = {"pyproject.toml": b"[project]\nname = 'x'\ndependencies = ['fastapi']\n"}


def timed(label, files, contents=None, **kwargs):
    start = time.perf_counter()
    result = _zorvan.analyze(files, contents, **kwargs)
    print(f"{label:<55} {time.perf_counter() - start:8.2f} s  {result.status}")


def main():
    n = 1_000_000
    files = [{"path": f"d{i % 1000}/f{i}.txt", "size": 1} for i in range(n)]
    timed("1M entries, no contents", files)
    timed("1M entries, every content", files, {f["path"]: b"x" for f in files})
    files = [{"path": f"d{i}/.gitignore" if i < 1000 else f"d{i % 1000}/f{i}.txt", "size": 6} for i in range(n)]
    timed("1M entries, 1,000 .gitignore", files, {f"d{i}/.gitignore": b"*.log\n" for i in range(1000)})

    files, contents = [], {}
    for i in range(20_000):
        contents[f"d{i}/.gitignore"] = b"*.log\n"
        files += [{"path": f"d{i}/.gitignore", "size": 6}, {"path": f"d{i}/x.txt", "size": 1}]
    timed("20,000 sibling .gitignore", files, contents)

    files, contents = [], {}
    for depth in range(1001):
        path = "a/" * depth + ".gitignore"
        files.append({"path": path, "size": 20})
        contents[path] = b"*.log\n!keep.log\nb*/\n"
    files += [{"path": "a/" * 1000 + f"f{i}.txt", "size": 1} for i in range(10_000)]
    timed("chain of 1,000 .gitignore, 10,000 files at the bottom", files, contents)

    long_name = "a" * 200
    files = [{"path": "pyproject.toml", "size": 10}]
    files += [{"path": f"d/{long_name}{i}.py", "size": 10} for i in range(2000)]
    patterns = [f"*a*a*a*a*a*b{i}" for i in range(5000)]
    timed("5,000 patterns *a*a*a*a*a*b<i> x 2,000 files", files, FASTAPI, hints={"script_patterns": patterns})
    files = [{"path": "pyproject.toml", "size": 10}] + [{"path": f"q{i}/m.py", "size": 10} for i in range(20_000)]
    patterns = [f"p{i}/*.py" for i in range(20_000)]
    timed("20,000 patterns x 20,000 files", files, FASTAPI, hints={"script_patterns": patterns})

    # 100,000 rules of one shape in a root .gitignore over 2,000 files that
    # the rules' shared literals meet (under src/, ending in .py, ...).
    shapes = {
        "names": (lambda i: f"name-{i}", lambda d, f: f"d{d}/name-{f}"),
        "suffixes *.ext<i>": (lambda i: f"*.ext{i}", lambda d, f: f"d{d}/f{f}.ext{f}"),
        "within *x<i>y*": (lambda i: f"*x{i}y*", lambda d, f: f"d{d}/ax{f}yb"),
        "starts pre<i>*": (lambda i: f"pre{i}*", lambda d, f: f"d{d}/pre{f}.txt"),
        "anchored src/**/gen<i>_*.py": (lambda i: f"src/**/gen{i}_*.py", lambda d, f: f"src/m{d}/gen{f}x_y.py"),
        "shared start test_*<i>": (lambda i: f"test_*{i}", lambda d, f: f"d{d}/test_{f}.txt"),
        "classes [a-z]<i>[0-9]": (lambda i: f"[a-z]{i}[0-9]", lambda d, f: f"d{d}/a{f}7"),
    }
    for label, (rule, path) in shapes.items():
        text = "".join(rule(i) + "\n" for i in range(100_000)).encode()
        files = [{"path": ".gitignore", "size": len(text)}]
        files += [{"path": path(d, f), "size": 1} for d in range(40) for f in range(50)]
        timed(f"100,000 rules {label} x 2,000 files", files, {".gitignore": text})


if __name__ == "__main__":
    main()
