"""Times `_zorvan.scan` on generated repositories of different sizes, from a
single FastAPI service to a monorepo of 90,000 files (bench/monorepo.py,
written under /tmp once and reused), and splits each scan into the directory
walk and the analysis with bench/scan_split (build/dev/bench/scan_split).

Usage: .venv/bin/python bench/scan_bench.py [--runs N] [--dir DIR] [--profiles small,medium,...]

For each profile it prints the number of kept files, applications and
diagnostics, the median wall time of `scan` (interpreter objects included),
and the medians of the walk and the analysis with their ratio, each in wall
time and in the calling thread's CPU time (user + system, the steadier
figure on a machine shared with other work). The target is an analysis
under 20% of the walk on the large monorepo.
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
BUILD = pathlib.Path(os.environ.get("ZORVAN_BUILD_DIR", ROOT / "build" / "dev"))
sys.path.insert(0, str(HERE))

import monorepo  # noqa: E402


def time_scan(root: pathlib.Path, runs: int):
    import _zorvan

    result = _zorvan.scan(str(root))  # warm-up
    wall, cpu = [], []
    for _ in range(runs):
        start, start_cpu = time.perf_counter(), time.thread_time()
        result = _zorvan.scan(str(root))
        wall.append(time.perf_counter() - start)
        cpu.append(time.thread_time() - start_cpu)
    return statistics.median(wall), statistics.median(cpu), result


def split(root: pathlib.Path, runs: int) -> dict:
    out = subprocess.run([str(BUILD / "bench" / "scan_split"), str(root), str(runs)],
                         capture_output=True, text=True, check=True).stdout
    fields = out.split()  # "name value" pairs
    return dict(zip(fields[::2], map(float, fields[1::2])))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--dir", default=str(monorepo.cache_dir("/tmp/zorvan-scan-bench")))
    parser.add_argument("--profiles", default=",".join(monorepo.PROFILES))
    args = parser.parse_args()
    if not (BUILD / "bench" / "scan_split").exists():
        sys.exit("build/dev/bench/scan_split is not built; run scripts/setup.sh")
    print(f"{'':30} {'----------- wall ms -----------':>40} {'----------- cpu ms ------------':>40}")
    print(f"{'profile':8} {'files':>7} {'apps':>5} {'diags':>5}   "
          + f"{'scan':>8} {'walk':>8} {'analysis':>9} {'ratio':>6}   " * 2)
    for profile in args.profiles.split(","):
        root = pathlib.Path(args.dir) / profile
        if not (root / ".complete").exists():
            print(f"generating {profile} under {root} ...", file=sys.stderr, flush=True)
        monorepo.generate(root, profile)
        scan_wall, scan_cpu, result = time_scan(root, args.runs)
        s = split(root, args.runs)
        target = "(target ratio < 0.20)" if profile == "large" else ""
        print(f"{profile:8} {int(s['entries']):7} {len(result.applications):5} {len(result.diagnostics):5}   "
              f"{scan_wall * 1000:8.1f} {s['walk_ms']:8.1f} {s['analysis_ms']:9.1f} {s['analysis_over_walk']:6.3f}   "
              f"{scan_cpu * 1000:8.1f} {s['walk_cpu_ms']:8.1f} {s['analysis_cpu_ms']:9.1f} "
              f"{s['analysis_over_walk_cpu']:6.3f}   {target}", flush=True)

if __name__ == "__main__":
    main()
