"""Compares the module scan (parse + summary) with CPython's ast.parse over
the interpreter's standard library, in one run.

    .venv/bin/python bench/pyparse_bench.py [build/dev/bench/pyparse_bench]
"""
import ast
import json
import os
import subprocess
import sys
import sysconfig
import time
import warnings

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def stdlib_files():
    root = sysconfig.get_paths()["stdlib"]
    out = []
    for d, dirs, files in os.walk(root):
        dirs[:] = sorted(x for x in dirs if x not in ("site-packages", "__pycache__"))
        out += [os.path.join(d, f) for f in sorted(files) if f.endswith(".py")]
    return out


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "dev", "bench", "pyparse_bench")
    files, texts = [], []
    warnings.simplefilter("ignore")
    for path in stdlib_files():
        with open(path, "rb") as f:
            data = f.read()
        try:
            data.decode("utf-8")
            ast.parse(data)
        except (UnicodeDecodeError, SyntaxError, ValueError):
            continue
        files.append(path)
        texts.append(data)
    total = sum(map(len, texts))
    best = 1e30
    for _ in range(3):
        t0 = time.perf_counter()
        for data in texts:
            ast.parse(data)
        best = min(best, time.perf_counter() - t0)
    ast_mbs = total / best / 1e6
    out = subprocess.run([binary, "5"], input="\n".join(files).encode(), capture_output=True, check=True).stdout
    ours = json.loads(out)
    print(f"files: {len(files)}, {total / 1e6:.1f} MB")
    print(f"ast.parse:              {ast_mbs:8.1f} MB/s ({best:.3f} s)")
    print(f"scan_module (parse+summary): {ours['scan_mb_per_s']:8.1f} MB/s ({ours['scan_seconds']:.3f} s)")
    print(f"parse_module alone:     {ours['parse_mb_per_s']:8.1f} MB/s ({ours['parse_seconds']:.3f} s)")
    print(f"speed-up of the scan over ast.parse: {ours['scan_mb_per_s'] / ast_mbs:.1f}x")


if __name__ == "__main__":
    main()
