"""FastAPI entrypoint discovery: what the wider search costs a directory scan,
and how many calls and requests the analyze() protocol needs.

Usage: .venv/bin/python bench/entrypoint_bench.py [--runs N] [--modules N]

1. `scan` of a generated Python service of N modules (default 5,000) in
   packages under src/, once with the app in main.py (discovery ends at the
   conventional file), once with the app in src/svc/server.py (no
   conventional place: the wider search finds it, nearest first) and once
   with no app anywhere (discovery goes through the whole queue and the
   wider search up to its budget). The ratios of the medians to the first
   are what the wider search adds (target: at most 1.20).
   The same with a Starlette app found by the wider search (its own search
   after FastAPI's, which a directory scan runs for every application).
2. The protocol on a generated 1,500-file service with the app in a
   conventional place, named by a start command, and deep in a package; and
   on the end-to-end repositories: calls, calls of the source tier, files
   requested, against the number of files.
"""

import argparse
import hashlib
import pathlib
import statistics
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(ROOT / "build" / "dev"))

import _zorvan  # noqa: E402

APP = "from fastapi import FastAPI\n\napp = FastAPI()\n"
STARLETTE_APP = "from starlette.applications import Starlette\n\napp = Starlette(routes=[])\n"
MODULE = "import os\n\nfrom .helpers import helper\n\n\ndef handler(event):\n    return helper(os.environ, event)\n" * 4


def service(modules: int, app_path: str | None, extra: dict | None = None, framework: str = "fastapi") -> dict:
    files = {"pyproject.toml": f"[project]\nname = 'svc'\ndependencies = ['{framework}']\n", "README.md": "svc\n"}
    per_package = 50
    files["src/svc/__init__.py"] = ""
    for i in range(modules):
        package = f"src/svc/p{i // per_package:03}"
        files[f"{package}/__init__.py"] = ""
        files[f"{package}/m{i % per_package:02}.py"] = MODULE
    if app_path:
        files[app_path] = STARLETTE_APP if framework == "starlette" else APP
    files.update(extra or {})
    return files


def write_tree(name: str, files: dict) -> pathlib.Path:
    digest = hashlib.sha256(repr(sorted(files.items())).encode()).hexdigest()[:12]
    root = pathlib.Path("/tmp") / f"zorvan-entry-bench-{name}-{digest}"
    if not root.exists():
        for rel, text in files.items():
            path = root / rel
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
    return root


def time_scan(root: pathlib.Path, runs: int):
    wall, cpu = [], []
    result = None
    for _ in range(runs):
        w, c = time.perf_counter(), time.process_time()
        result = _zorvan.scan(str(root))
        wall.append(time.perf_counter() - w)
        cpu.append(time.process_time() - c)
    return statistics.median(wall), statistics.median(cpu), result


def protocol(files: dict):
    inventory = [{"path": p, "size": len(t.encode())} for p, t in files.items()]
    contents, calls, source_calls, requested = {}, 0, 0, 0
    while True:
        result = _zorvan.analyze(inventory, contents)
        calls += 1
        if result.status == "complete":
            return result, calls, source_calls, requested
        source_calls += any(r.priority == 40 for r in result.file_requests)
        for r in result.file_requests:
            requested += 1
            contents[r.path] = files[r.path].encode()


def entry(result):
    return [(a.application_dir, a.entrypoint.as_string if a.entrypoint else None) for a in result.applications]


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--modules", type=int, default=5000)
    args = parser.parse_args()

    print(f"scan of a {args.modules}-module service (median of {args.runs} runs)")
    found = write_tree("found", service(args.modules, "main.py"))
    beside = write_tree("beside", service(args.modules, "src/svc/server.py"))
    missing = write_tree("missing", service(args.modules, None))
    fw, fc, fr = time_scan(found, args.runs)
    bw, bc, br = time_scan(beside, args.runs)
    mw, mc, mr = time_scan(missing, args.runs)
    starlette = write_tree("starlette", service(args.modules, "src/svc/server.py", framework="starlette"))
    sw, sc, sr = time_scan(starlette, args.runs)
    print(f"  app in main.py      wall {fw * 1000:8.1f} ms  cpu {fc * 1000:8.1f} ms  {entry(fr)}")
    print(f"  app found wider     wall {bw * 1000:8.1f} ms  cpu {bc * 1000:8.1f} ms  {entry(br)} {br.completeness}")
    print(f"  no app (wider)      wall {mw * 1000:8.1f} ms  cpu {mc * 1000:8.1f} ms  {entry(mr)} {mr.completeness}")
    print(f"  starlette wider     wall {sw * 1000:8.1f} ms  cpu {sc * 1000:8.1f} ms  {entry(sr)} {sr.completeness}")
    print(f"  ratio found wider   wall {bw / fw:8.2f}     cpu {bc / fc:8.2f}")
    print(f"  ratio no app        wall {mw / fw:8.2f}     cpu {mc / fc:8.2f}")

    print("protocol: calls / source-tier calls / files requested / files")
    cases = {
        "1500 files, app in main.py": service(1450, "main.py"),
        "1500 files, Procfile names it": service(1450, "src/svc/web/server.py",
                                                 {"Procfile": "web: uvicorn svc.web.server:app --app-dir src\n",
                                                  "src/svc/web/__init__.py": ""}),
        "1500 files, app deep in a package": service(1450, "src/svc/p020/web.py"),
        "1500 files, Starlette app deep": service(1450, "src/svc/p020/web.py", framework="starlette"),
    }
    e2e = ROOT / "tests" / "e2e" / "repos"
    for repo in sorted(e2e.iterdir()):
        files = {}
        for path in sorted(repo.rglob("*")):
            if path.is_file():
                try:
                    files[path.relative_to(repo).as_posix()] = path.read_text()
                except UnicodeDecodeError:
                    continue
        cases[f"e2e {repo.name}"] = files
    for name, files in cases.items():
        result, calls, source_calls, requested = protocol(files)
        print(f"  {name:36} {calls:3} {source_calls:3} {requested:5} {len(files):6}  {entry(result)}")


if __name__ == "__main__":
    main()
