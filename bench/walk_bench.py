"""Times the directory walk and the whole native scan against `rg --files -j1 --hidden` and a bare floor
walk (bench/floor_walk.cpp), interleaved in one run, on

  * a generated tree of 200,000 files with nested .gitignore files and
    pruned directories (made under /tmp, reused between runs), and
  * the lib directory of the Python installation running this script, and
  * a plain tree of 200,000 files with no ignore file and no pruned
    directory, where all three walks keep the same files (our overhead
    over the floor, measured like for like).

Usage: .venv/bin/python bench/walk_bench.py [--runs N] [--tree DIR]
Reports the median wall time of each command and the ratios of ours to
rg and to the floor.
"""

import argparse
import os
import pathlib
import random
import shutil
import statistics
import subprocess
import sys
import sysconfig
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from monorepo import cache_dir  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = pathlib.Path(os.environ.get("ZORVAN_BUILD_DIR", ROOT / "build" / "dev"))
TOTAL_FILES = 200_000

EXTS = [".py", ".js", ".ts", ".json", ".md", ".txt", ".log", ".tmp", ".gen.ts", ".bin"]
ROOT_IGNORE = """# generated
*.log
*.tmp
!keep.log
node_modules/
.venv/
__pycache__/
/out/
coverage/
"""
NESTED_IGNORES = [
    "*.gen.ts\n/local/\n",
    "fixtures/*.bin\n!important.tmp\n",
    "**/snapshots/\n*.[oa]\n",
    "build-*/\n# notes\n\\#*\n",
    "/scratch\n*.bak\n!*.keep.bak\n",
]


def generate(root: pathlib.Path, plain: bool = False):
    """A deterministic tree of TOTAL_FILES files; `plain` leaves out the
    ignore files and the pruned directories."""
    rnd = random.Random(20240601)
    if root.exists():
        shutil.rmtree(root)
    root.mkdir(parents=True)
    if not plain:
        (root / ".git" / "info").mkdir(parents=True)  # so that rg honours .gitignore
        (root / ".git" / "info" / "exclude").write_text("*.swp\n")
        (root / ".gitignore").write_text(ROOT_IGNORE)
    count = 0

    def write(path: pathlib.Path):
        nonlocal count
        path.write_bytes(b"x" * rnd.randrange(0, 64))
        count += 1

    packages = 40
    per_package = TOTAL_FILES // packages
    for p in range(packages):
        pkg = root / f"pkg{p:02}"
        pkg.mkdir()
        budget = per_package
        # Pruned and ignored directories: ~15% of the files.
        for pruned in () if plain else ("node_modules/lib", ".venv/lib/site", "__pycache__"):
            d = pkg / pruned
            d.mkdir(parents=True)
            for i in range(per_package // 20):
                write(d / f"m{i}.py")
                budget -= 1
        # A source tree four levels deep, about 20 files per directory.
        dirs = [pkg / "src"]
        while budget > 0:
            d = dirs[rnd.randrange(len(dirs))]
            depth = len(d.relative_to(pkg).parts)
            if depth < 5 and rnd.random() < 0.3:
                child = d / rnd.choice(["core", "api", "util", "fixtures", "snapshots", "local", "views",
                                         "models"]) / f"n{rnd.randrange(1000)}"
                dirs.append(child)
                continue
            d.mkdir(parents=True, exist_ok=True)
            if not plain and rnd.random() < 0.2 and not (d / ".gitignore").exists():
                (d / ".gitignore").write_text(rnd.choice(NESTED_IGNORES))
            for _ in range(min(budget, 20)):
                write(d / f"f{rnd.randrange(10**6)}{rnd.choice(EXTS)}")
                budget -= 1
        if not plain:
            (pkg / ".gitignore").write_text(rnd.choice(NESTED_IGNORES))
    (root / ".complete").write_text(str(count))


def time_command(cmd):
    """Wall time and CPU time (user + system) of one run. CPU time is the
    steadier figure on a machine shared with other work."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise subprocess.CalledProcessError(proc.returncode, cmd)
    return wall, usage.ru_utime + usage.ru_stime


def bench(label: str, root: pathlib.Path, runs: int, targets: bool = True):
    commands = {
        "ours": [str(BUILD / "tools" / "walk_tool"), "--count", str(root)],
        "scan": [str(BUILD / "tools" / "scan_tool"), "--quiet", str(root)],
        "rg": ["rg", "--files", "-j1", "--hidden", str(root)],
        "floor": [str(BUILD / "bench" / "floor_walk"), str(root)],
    }
    counts = {}
    for name, cmd in commands.items():
        if name != "scan":
            counts[name] = subprocess.run(cmd, capture_output=True, check=True).stdout
    kept = int(counts["ours"])
    rg_count = counts["rg"].count(b"\n")
    floor_count = int(counts["floor"])
    wall = {name: [] for name in commands}
    cpu = {name: [] for name in commands}
    for _ in range(runs):
        for name, cmd in commands.items():
            w, c = time_command(cmd)
            wall[name].append(w)
            cpu[name].append(c)
    print(f"== {label}: {root}")
    print(f"   files kept: ours {kept}, rg {rg_count}, floor {floor_count} (the floor neither prunes nor ignores)")
    for name in commands:
        print(f"   {name:6} wall median {statistics.median(wall[name]) * 1000:7.1f} ms"
              f"   cpu median {statistics.median(cpu[name]) * 1000:7.1f} ms")
    for kind, data in (("wall", wall), ("cpu", cpu)):
        med = {name: statistics.median(ts) for name, ts in data.items()}
        rg_note = "(target <= 0.75)" if targets else "(rg reads no file metadata)"
        print(f"   {kind:4}: ours/rg {med['ours'] / med['rg']:.2f} {rg_note}"
              f"   ours/floor {med['ours'] / med['floor']:.2f} (target <= 1.30)")
        print(f"   {kind:4}: scan/rg {med['scan'] / med['rg']:.2f}   scan/floor {med['scan'] / med['floor']:.2f}"
              "   (the whole native scan: walk, analysers, result)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--tree", default=str(cache_dir("/tmp/zorvan-walk-bench", __file__)))
    args = parser.parse_args()
    for tool in (BUILD / "tools" / "walk_tool", BUILD / "tools" / "scan_tool", BUILD / "bench" / "floor_walk"):
        if not tool.exists():
            sys.exit(f"{tool} is not built; run scripts/setup.sh")
    tree = pathlib.Path(args.tree)
    plain = pathlib.Path(args.tree + "-plain")
    for path, is_plain in ((tree, False), (plain, True)):
        if not (path / ".complete").exists():
            print(f"generating {TOTAL_FILES} files under {path} ...", flush=True)
            generate(path, plain=is_plain)
    bench("generated tree", tree, args.runs)
    lib = pathlib.Path(sysconfig.get_paths()["stdlib"])
    bench("Python lib", lib.parent if lib.name.startswith("python") else lib, args.runs)
    bench("plain tree", plain, args.runs, targets=False)


if __name__ == "__main__":
    main()
