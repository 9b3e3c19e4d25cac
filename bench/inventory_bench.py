"""Times `_zorvan.analyze` on the inventory of a generated monorepo
(bench/monorepo.py, written under /tmp once and reused) and compares the
whole file-request protocol with `scan` of the same checkout.

Usage: .venv/bin/python bench/inventory_bench.py [--runs N] [--dir DIR] [--profile large]

  (a) the first call, `analyze(files)` with no contents, over every file of
      the tree (30,000 entries for "large"): median wall time and ns/entry,
      conversion of the Python objects included (target <= 40 ms for
      30,000 entries). The second call, with the ignore files supplied and
      the analysis run, is shown beside it.
  (b) a full protocol run: call, read the requested contents from disk,
      call again with them, until status "complete"; once plainly and once
      with hints={"script_patterns": ["*.py"]}. Only the `analyze` calls are
      timed, not the reads. Compared with the median of `scan` on the same
      tree (target: the protocol costs less than the scan).

Every figure is given in wall time and in the calling thread's CPU time
(user + system; the steadier one on a machine shared with other work).
"""

import argparse
import pathlib
import statistics
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import monorepo  # noqa: E402
import _zorvan  # noqa: E402


def timed(fn, runs: int):
    """Median wall and CPU seconds of fn over runs, after a warm-up call."""
    fn()
    wall, cpu = [], []
    result = None
    for _ in range(runs):
        start, start_cpu = time.perf_counter(), time.thread_time()
        result = fn()
        wall.append(time.perf_counter() - start)
        cpu.append(time.thread_time() - start_cpu)
    return statistics.median(wall), statistics.median(cpu), result


def protocol(root: pathlib.Path, files: list, hints=None):
    """One protocol run; returns (wall and CPU seconds inside analyze, calls,
    contents supplied, final result)."""
    contents = {}
    wall = cpu = 0.0
    calls = 0
    while True:
        start, start_cpu = time.perf_counter(), time.thread_time()
        result = _zorvan.analyze(files, contents, hints=hints)
        wall += time.perf_counter() - start
        cpu += time.thread_time() - start_cpu
        calls += 1
        if result.status == "complete":
            return wall, cpu, calls, len(contents), result
        for request in result.file_requests:
            contents[request.path] = (root / request.path).read_bytes()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--dir", default=str(monorepo.cache_dir("/tmp/zorvan-scan-bench")))
    parser.add_argument("--profile", default="large", choices=list(monorepo.PROFILES))
    parser.add_argument("--hint-runs", type=int, default=1, help="protocol runs with hints (each is long)")
    args = parser.parse_args()
    root = pathlib.Path(args.dir) / args.profile
    if not (root / ".complete").exists():
        print(f"generating {args.profile} under {root} ...", file=sys.stderr, flush=True)
    monorepo.generate(root, args.profile)
    files = monorepo.inventory(root)
    n = len(files)
    print(f"== {args.profile}: {root}, {n} inventory entries, {args.runs} runs (medians)")

    first_w, first_c, first = timed(lambda: _zorvan.analyze(files), args.runs)
    ignore = {r.path: (root / r.path).read_bytes() for r in first.file_requests}
    second_w, second_c, second = timed(lambda: _zorvan.analyze(files, ignore), args.runs)
    target = "  (target <= 40 ms for 30,000)" if n == 30_000 else ""
    print(f"(a) first call:  wall {first_w * 1000:7.2f} ms {first_w * 1e9 / n:6.0f} ns/entry   "
          f"cpu {first_c * 1000:7.2f} ms {first_c * 1e9 / n:6.0f} ns/entry   "
          f"status {first.status}, {len(first.file_requests)} requests{target}")
    print(f"    second call: wall {second_w * 1000:7.2f} ms {second_w * 1e9 / n:6.0f} ns/entry   "
          f"cpu {second_c * 1000:7.2f} ms {second_c * 1e9 / n:6.0f} ns/entry   "
          f"ignore files supplied, analysis run; status {second.status}, {len(second.file_requests)} requests")

    scan_w, scan_c, scanned = timed(lambda: _zorvan.scan(str(root)), args.runs)
    print(f"(b) scan:          wall {scan_w * 1000:8.2f} ms   cpu {scan_c * 1000:8.2f} ms   "
          f"{len(scanned.applications)} applications")
    for label, hints, repeat in (("protocol", None, max(3, args.runs // 2)),
                                 ("protocol+hints", {"script_patterns": ["*.py"]}, args.hint_runs)):
        runs = [protocol(root, files, hints) for _ in range(repeat)]
        wall = statistics.median(r[0] for r in runs)
        cpu = statistics.median(r[1] for r in runs)
        _, _, calls, supplied, result = runs[-1]
        same = result.to_json().replace('"root":"."', "") == scanned.to_json().replace(f'"root":"{root}"', "")
        print(f"    {label:14} wall {wall * 1000:8.2f} ms   cpu {cpu * 1000:8.2f} ms   {calls} calls, "
              f"{supplied} contents supplied, {len(result.applications)} applications, "
              f"completeness {result.completeness}; protocol/scan wall {wall / scan_w:.2f}, cpu {cpu / scan_c:.2f} "
              f"(target < 1); same result as scan: {same}", flush=True)

if __name__ == "__main__":
    main()
