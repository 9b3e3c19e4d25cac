"""The scan and inventory targets, measured as interleaved medians:

  monorepo   `scan_tool` (the whole native scan) over the materialised
             babel monorepo (bench/babel_shape.py) against the floor walk
             (bench/floor_walk.cpp) and `rg --files -j1 --hidden`;
             targets scan/floor <= 0.8, scan/rg <= 0.5.
  generated  the same three over the generated 200,000-file tree of
             bench/walk_bench.py; targets scan/floor <= 0.9, scan/rg <= 0.75.
  split      the monorepo scan split into walk and analysis (scan_split);
             target: analysis at most 15% of the scan.
  rules      a 2,000-file tree with a root .gitignore of 20,000 plain-name
             rules against the same tree with 10 rules, through
             `_zorvan.scan` and through `_zorvan.analyze` with the ignore
             file supplied; target 20,000/10 <= 2 in both modes.
  analyze    `_zorvan.analyze` first call over the monorepo's inventory
             (27,674 entries as a list of dicts, in git's order); target
             <= 10 ms. Also shown: the same entries in no order.
  members    `_zorvan.scan` of a root package.json declaring 100,000
             workspace globs, half written with one-character classes,
             against 1,000 packages; target: all 1,000 members, complete,
             under 1 s.
  memory     one `analyze` call over 1,000,000 entries in a child process:
             peak resident growth from the baseline after building the
             list; target <= 120 MB.

Usage: .venv/bin/python bench/issue_targets_bench.py [--runs N] [--only monorepo,generated,...]
Wall and CPU medians are printed; the ratios use CPU time (user + system,
of the child or of this process with its threads), steadier than wall time
on a machine shared with other work.
"""

import argparse
import json
import os
import pathlib
import random
import resource
import statistics
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = pathlib.Path(os.environ.get("ZORVAN_BUILD_DIR", ROOT / "build" / "dev"))
sys.path.insert(0, str(BUILD))
sys.path.insert(0, str(ROOT / "bench"))

import babel_shape  # noqa: E402
import walk_bench  # noqa: E402


def run_interleaved(commands, runs):
    wall = {n: [] for n in commands}
    cpu = {n: [] for n in commands}
    for _ in range(runs):
        for name, cmd in commands.items():
            w, c = walk_bench.time_command(cmd)
            wall[name].append(w)
            cpu[name].append(c)
    return ({n: statistics.median(v) for n, v in wall.items()}, {n: statistics.median(v) for n, v in cpu.items()})


def compare_walks(label, root, runs, floor_target, rg_target):
    commands = {
        "scan": [str(BUILD / "tools" / "scan_tool"), "--quiet", str(root)],
        "floor": [str(BUILD / "bench" / "floor_walk"), str(root)],
        "rg": ["rg", "--files", "-j1", "--hidden", str(root)],
    }
    for cmd in commands.values():  # warm the page cache
        subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
    wall, cpu = run_interleaved(commands, runs)
    print(f"== {label}: {root} ({runs} interleaved runs)")
    for name in commands:
        print(f"   {name:6} wall {wall[name] * 1000:8.1f} ms   cpu {cpu[name] * 1000:8.1f} ms")
    for kind, med in (("wall", wall), ("cpu", cpu)):
        print(f"   {kind}: scan/floor {med['scan'] / med['floor']:.2f} (target <= {floor_target})"
              f"   scan/rg {med['scan'] / med['rg']:.2f} (target <= {rg_target})")


def split(root, runs):
    out = subprocess.run([str(BUILD / "bench" / "scan_split"), str(root), str(runs)], capture_output=True,
                         text=True, check=True).stdout
    print(f"== split of the monorepo scan (scan_split, {runs} runs)")
    print("   " + out.strip().replace("\n", "\n   "))


def timed_call(fn):
    """Wall and CPU time (user + system of the whole process, its threads
    included) of one call."""
    wall, cpu = time.perf_counter(), time.process_time()
    fn()
    return time.perf_counter() - wall, time.process_time() - cpu


def rules(runs):
    import _zorvan

    base = pathlib.Path("/tmp/zorvan-rules-bench")
    trees = {}
    for count in (10, 20_000):
        tree = base / f"rules-{count}"
        if not (tree / ".complete").exists():
            tree.mkdir(parents=True, exist_ok=True)
            for d in range(40):
                (tree / f"d{d}").mkdir(exist_ok=True)
                for f in range(50):
                    (tree / f"d{d}" / f"f{f}.txt").write_text("x")
            (tree / ".gitignore").write_text("".join(f"ignored-name-{i}\n" for i in range(count)))
            (tree / ".complete").write_text("")
        gitignore = (tree / ".gitignore").read_bytes()
        files = [{"path": ".gitignore", "size": len(gitignore)}]
        files += [{"path": f"d{d}/f{f}.txt", "size": 1} for d in range(40) for f in range(50)]
        trees[count] = (tree, files, {".gitignore": gitignore})
    times = {(mode, c): ([], [], []) for mode in ("scan", "analyze") for c in trees}
    for _ in range(runs):
        for count, (tree, files, contents) in trees.items():
            for mode, call in (("scan", lambda: _zorvan.scan(str(tree))),
                               ("analyze", lambda: _zorvan.analyze(files, contents))):
                faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
                wall, cpu = timed_call(call)
                times[mode, count][0].append(wall)
                times[mode, count][1].append(cpu)
                times[mode, count][2].append(resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults)
    print(f"== 2,000 files, root .gitignore of 20,000 vs 10 plain-name rules ({runs} interleaved runs)")
    for mode in ("scan", "analyze"):
        for kind, k in (("wall", 0), ("cpu", 1)):
            m = {c: statistics.median(times[mode, c][k]) for c in trees}
            print(f"   {mode:8} {kind:4} 10 rules {m[10] * 1000:7.2f} ms   20,000 rules {m[20_000] * 1000:7.2f} ms"
                  f"   ratio {m[20_000] / m[10]:.2f} (target <= 2)")
        faults = {c: statistics.median(times[mode, c][2]) for c in trees}
        print(f"   {mode:8} page faults a call (median): 10 rules {faults[10]:.0f}   20,000 rules {faults[20_000]:.0f}")


def analyze_first_call(runs):
    import _zorvan

    files, _ = babel_shape.inventory()
    _zorvan.analyze(files)  # warm-up
    calls = [timed_call(lambda: _zorvan.analyze(files)) for _ in range(runs)]
    wall, cpu = (statistics.median(t[k] for t in calls) for k in (0, 1))
    print(f"== analyze first call over the monorepo inventory ({len(files)} entries, {runs} runs)")
    print(f"   median wall {wall * 1000:.2f} ms   cpu {cpu * 1000:.2f} ms (target <= 10 ms)")
    # The same entries in no order (fresh objects, as a caller building the
    # list in that order would hold them): the inventory is sorted first.
    shuffled = [dict(f, path=f["path"].encode().decode()) for f in random.Random(0).sample(files, len(files))]
    calls = [timed_call(lambda: _zorvan.analyze(shuffled)) for _ in range(runs)]
    wall, cpu = (statistics.median(t[k] for t in calls) for k in (0, 1))
    print(f"   in no order: median wall {wall * 1000:.2f} ms   cpu {cpu * 1000:.2f} ms")


def members(runs):
    """A root package.json declaring 100,000 workspace globs, half of them
    written with a one-character class ("[p]ackages/p00001"), against 1,000
    packages, matched by globs of both kinds."""
    import _zorvan

    tree = pathlib.Path("/tmp/zorvan-members-bench-v2")
    if not (tree / ".complete").exists():
        tree.mkdir(parents=True, exist_ok=True)
        globs = [f"{'[p]' if i % 2 else 'p'}ackages/p{i:05d}" for i in range(100_000)]
        manifest = {"name": "root", "private": True, "workspaces": globs}
        (tree / "package.json").write_text(json.dumps(manifest, separators=(",", ":")))
        for k in range(1_000):
            package = tree / "packages" / f"p{k * 100 + k % 2:05d}"
            package.mkdir(parents=True, exist_ok=True)
            (package / "package.json").write_text(json.dumps({"name": f"p{k}", "version": "1.0.0"}))
        (tree / ".complete").write_text("")
    result = _zorvan.scan(str(tree))  # warm-up, and the answer
    calls = [timed_call(lambda: _zorvan.scan(str(tree))) for _ in range(runs)]
    wall, cpu = (statistics.median(t[k] for t in calls) for k in (0, 1))
    found = len(result.workspace.members) - 1 if result.workspace else 0  # the root is listed too
    print(f"== scan of 100,000 workspace globs (half with one-character classes) x 1,000 packages ({runs} runs)")
    print(f"   members {found}, {result.completeness}   median wall {wall * 1000:.0f} ms   cpu {cpu * 1000:.0f} ms"
          f" (target: 1,000 members, complete, < 1 s)")


MEMORY_CHILD = r"""
import resource, sys
sys.path.insert(0, sys.argv[1])
import _zorvan
def rss_kb():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
files = [{"path": f"packages/p{i % 1000:04}/src/module_{i:07}.js", "size": 100} for i in range(1_000_000)]
base = rss_kb()
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")  # reset the peak (VmHWM) to the current resident size
_zorvan.analyze(files)
with open("/proc/self/status") as f:
    peak = next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))
print(base, peak)
"""


def memory():
    out = subprocess.run([sys.executable, "-c", MEMORY_CHILD, str(BUILD)], capture_output=True, text=True,
                         check=True).stdout.split()
    base, peak = int(out[0]), int(out[1])
    print("== analyze over 1,000,000 entries, in a child process")
    print(f"   resident after building the list {base / 1024:.0f} MB, peak during the call {peak / 1024:.0f} MB,"
          f" growth {(peak - base) / 1024:.0f} MB (target <= 120 MB)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--only", default="monorepo,generated,split,rules,analyze,members,memory")
    args = parser.parse_args()
    only = set(args.only.split(","))
    if "monorepo" in only or "split" in only:
        tree = babel_shape.materialise()
    if "monorepo" in only:
        compare_walks("monorepo", tree, args.runs, 0.8, 0.5)
    if "generated" in only:
        generated = pathlib.Path("/tmp/zorvan-walk-bench")
        if not (generated / ".complete").exists():
            walk_bench.generate(generated)
        compare_walks("generated 200,000-file tree", generated, args.runs, 0.9, 0.75)
    if "split" in only:
        split(tree, args.runs)
    if "rules" in only:
        rules(args.runs)
    if "analyze" in only:
        analyze_first_call(max(args.runs, 21))
    if "members" in only:
        members(min(args.runs, 5))
    if "memory" in only:
        memory()


if __name__ == "__main__":
    main()
