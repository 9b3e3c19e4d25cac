"""A component-library monorepo full of test data, scanned by one or more
builds of the module: how many applications and diagnostics it reports and
how large its JSON is.

The generated tree (under /tmp, reused between runs) is a pnpm workspace with
three real applications (a Next.js site, an Astro site, a FastAPI service),
ten library packages of TypeScript sources, 500 fixture packages under
packages/*/e2e/fixtures/ and packages/*/test/fixtures/ (Next.js, Vite and
Astro skeletons, every tenth with a package.json that does not parse, every
fifth a Python project whose module does not parse), and eight project
templates with lock files of their own.

    .venv/bin/python bench/fixture_monorepo_bench.py [--runs N] [MODULE.so ...]

Without a module path the development build is used. Each module is loaded
on its own in a child interpreter.
"""

import argparse
import json
import pathlib
import statistics
import subprocess
import sys
import time

TREE = pathlib.Path("/tmp/zorvan-bench-fixture-monorepo")
FIXTURES = 500
LIBRARIES = 10
LIBRARY_SOURCES = 60
SITE_SOURCES = 400


def write(path: pathlib.Path, content):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(content if isinstance(content, str) else json.dumps(content, indent=2))


def generate(root: pathlib.Path):
    stamp = root / ".complete"
    if stamp.exists():
        return
    write(root / "package.json", {"name": "mono", "private": True, "packageManager": "pnpm@9.15.0+sha512.0f1e2d"})
    write(root / "pnpm-workspace.yaml", "packages:\n  - 'apps/*'\n  - 'packages/**'\n  - '!**/test/**'\n")
    write(root / "pnpm-lock.yaml", "lockfileVersion: '9.0'\n")
    write(root / "tsconfig.json", "{}")
    write(root / "apps/site/package.json", {"name": "site", "dependencies": {"next": "14.2.0", "react": "18.3.1"},
                                            "devDependencies": {"typescript": "5.6.0"},
                                            "scripts": {"build": "next build"}})
    write(root / "apps/site/tsconfig.json", "{}")
    for i in range(SITE_SOURCES):
        write(root / f"apps/site/src/components/c{i:04}.tsx", f"export const C{i} = () => null;\n")
    write(root / "apps/docs/package.json", {"name": "docs", "dependencies": {"astro": "4.16.0"}})
    write(root / "apps/docs/src/pages/index.astro", "---\n---\n<h1>docs</h1>\n")
    write(root / "apps/api/pyproject.toml", "[project]\nname = 'api'\ndependencies = ['fastapi']\n")
    write(root / "apps/api/main.py", "from fastapi import FastAPI\n\napp = FastAPI()\n")
    for k in range(LIBRARIES):
        lib = root / f"packages/lib-{k}"
        write(lib / "package.json", {"name": f"lib-{k}", "peerDependencies": {"react": "18"},
                                     "devDependencies": {"typescript": "5.6.0", "react": "18.3.1"}})
        write(lib / "tsconfig.json", "{}")
        for i in range(LIBRARY_SOURCES):
            write(lib / f"src/m{i:03}.ts", f"export const v{i} = {i};\n")
    kinds = [
        {"dependencies": {"next": "14.2.0", "react": "18.3.1"}},
        {"devDependencies": {"vite": "5.4.0"}},
        {"dependencies": {"astro": "4.16.0"}},
    ]
    for n in range(FIXTURES):
        lib = n % LIBRARIES
        where = "e2e/fixtures" if n % 2 == 0 else "test/fixtures"
        fixture = root / f"packages/lib-{lib}/{where}/fixture-{n:03}"
        if n % 10 == 9:
            write(fixture / "package.json", '{"name": "broken", ')
        else:
            write(fixture / "package.json", {"name": f"fixture-{n}", **kinds[n % 3]})
        if n % 3 == 1:
            write(fixture / "index.html", "<html></html>\n")
            write(fixture / "vite.config.ts", "export default {};\n")
        for i in range(6):
            write(fixture / f"src/f{i}.ts", "export {};\n")
        if n % 5 == 0:
            py = root / f"packages/lib-{lib}/{where}/py-{n:03}"
            write(py / "requirements.txt", "fastapi\n")
            write(py / "main.py", "def broken(:\n")
    for t in ["next-app", "vite-react", "astro-site", "astro-monorepo/apps/web", "nuxt-app", "svelte-kit",
              "remix-app", "solid-start"]:
        template = root / "templates" / t
        dependency = {"next-app": "next", "vite-react": "vite", "nuxt-app": "nuxt", "svelte-kit": "@sveltejs/kit",
                      "remix-app": "@remix-run/dev", "solid-start": "@solidjs/start"}.get(t, "astro")
        write(template / "package.json", {"name": t.replace("/", "-"), "dependencies": {dependency: "1"}})
        write(template / "package-lock.json", "{}")
        write(template / "index.html", "<html></html>\n")
    stamp.write_text("")


CHILD = r"""
import importlib.machinery, importlib.util, json, statistics, sys, time
path, root, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
loader = importlib.machinery.ExtensionFileLoader("_zorvan", path)
spec = importlib.util.spec_from_file_location("_zorvan", path, loader=loader)
module = importlib.util.module_from_spec(spec)
loader.exec_module(module)
times, result = [], None
for _ in range(runs):
    start = time.perf_counter()
    result = module.scan(root)
    times.append(time.perf_counter() - start)
text = result.to_json()
codes = {}
for d in result.diagnostics:
    codes[d.code] = codes.get(d.code, 0) + 1
print(json.dumps({"applications": [a.application_dir for a in result.applications], "codes": codes,
                  "json_bytes": len(text.encode()), "median_s": statistics.median(times)}))
"""


def measure(module: pathlib.Path, runs: int) -> dict:
    out = subprocess.run([sys.executable, "-c", CHILD, str(module), str(TREE), str(runs)], check=True,
                         capture_output=True, text=True)
    return json.loads(out.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("modules", nargs="*", type=pathlib.Path)
    args = parser.parse_args()
    modules = args.modules or sorted((pathlib.Path(__file__).resolve().parent.parent / "build/dev").glob("_zorvan*.so"))
    generate(TREE)
    files = sum(1 for p in TREE.rglob("*") if p.is_file())
    print(f"tree: {TREE} ({files} files, {FIXTURES} fixture packages)")
    for module in modules:
        m = measure(module, args.runs)
        diagnostics = sum(m["codes"].values())
        print(f"{module}:")
        print(f"  applications {len(m['applications'])}: {', '.join(m['applications'][:6])}"
              f"{' ...' if len(m['applications']) > 6 else ''}")
        print(f"  diagnostics {diagnostics}: " + ", ".join(f"{c} x{n}" for c, n in sorted(m["codes"].items())))
        print(f"  JSON {m['json_bytes']:,} bytes; scan median {m['median_s'] * 1000:.1f} ms over {args.runs} runs")


if __name__ == "__main__":
    main()
