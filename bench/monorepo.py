"""Deterministic generated repositories for the scan and inventory benchmarks.

A repository is made of Node packages (package.json with next, vite or react
dependencies, Vite and Next configuration, tsconfig.json, index.html, lock
files, a few files in node_modules), Python projects (pyproject.toml with
FastAPI or Django dependencies, requirements files, .python-version, a
module binding `app = FastAPI()` or a manage.py) and plenty of ordinary
source files, documentation and assets, until the requested number of files
(node_modules and __pycache__ included) is reached.

    generate(path, profile)   writes the tree once (a ".complete" stamp marks
                              a finished tree, which later runs reuse)
    cache_dir(base)           base + "-" + the checksum of this generator: a
                              changed generator never reuses an older tree
    PROFILES                  name -> (node packages, python projects, files)
"""

import hashlib
import json
import pathlib
import random
import shutil

# name: (node packages, python projects, total files on disk)
PROFILES = {
    "small": (0, 1, 40),
    "medium": (4, 4, 2_000),
    "large": (40, 30, 30_000),
    "huge": (60, 50, 90_000),
}

ROOT_GITIGNORE = """node_modules/
.venv/
__pycache__/
*.pyc
*.log
dist/
coverage/
.next/
"""

PY_MODULE = '''"""{doc}"""
from __future__ import annotations

import dataclasses
import logging
from typing import Any, Iterable

logger = logging.getLogger(__name__)

CONSTANT_{n} = {n}


@dataclasses.dataclass
class Record{n}:
    key: str
    value: int = 0
    tags: list[str] = dataclasses.field(default_factory=list)

    def describe(self) -> str:
        return f"{{self.key}}={{self.value}} ({{', '.join(self.tags)}})"


def process_{n}(items: Iterable[Record{n}], limit: int = 10) -> list[dict[str, Any]]:
    out = []
    for i, item in enumerate(items):
        if i >= limit:
            break
        if item.value < 0:
            logger.warning("negative value for %s", item.key)
            continue
        out.append({{"key": item.key, "value": item.value * 2, "tags": sorted(item.tags)}})
    return out


async def fetch_{n}(client, url: str) -> bytes:
    response = await client.get(url, timeout=5.0)
    response.raise_for_status()
    return response.content
'''

PY_ROUTER = '''from fastapi import APIRouter, HTTPException

from .models import Record{n}

router = APIRouter(prefix="/items{n}")


@router.get("/{{item_id}}")
async def read_item(item_id: int) -> dict:
    if item_id < 0:
        raise HTTPException(status_code=404, detail="not found")
    return {{"id": item_id, "name": Record{n}(key="x").describe()}}
'''

FASTAPI_MAIN = '''from fastapi import FastAPI
from fastapi.middleware.cors import CORSMiddleware

from .routes import router

app = FastAPI(title="{name}")
app.add_middleware(CORSMiddleware, allow_origins=["*"])
app.include_router(router)


@app.get("/health")
async def health() -> dict:
    return {{"status": "ok"}}
'''

DJANGO_MANAGE = '''#!/usr/bin/env python
import os
import sys


def main():
    os.environ.setdefault("DJANGO_SETTINGS_MODULE", "{name}.settings")
    from django.core.management import execute_from_command_line
    execute_from_command_line(sys.argv)


if __name__ == "__main__":
    main()
'''

TS_MODULE = '''import {{ useEffect, useState }} from "react";

export interface Item{n} {{
  id: number;
  name: string;
  tags: string[];
}}

export function useItems{n}(url: string): Item{n}[] {{
  const [items, setItems] = useState<Item{n}[]>([]);
  useEffect(() => {{
    let cancelled = false;
    fetch(url)
      .then((r) => r.json())
      .then((data: Item{n}[]) => {{
        if (!cancelled) setItems(data.filter((x) => x.id > {n}));
      }});
    return () => {{
      cancelled = true;
    }};
  }}, [url]);
  return items;
}}

export const LIMIT_{n} = {n};
'''

MARKDOWN = "# Notes {n}\n\nSome documentation text for section {n}.\n\n- item one\n- item two\n"


class Writer:
    def __init__(self, root: pathlib.Path, total: int):
        self.root = root
        self.total = total
        self.count = 0

    def write(self, rel: str, text: str):
        path = self.root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        self.count += 1


def node_package(w: Writer, rnd: random.Random, i: int) -> str:
    kind = ("next", "vite", "lib")[i % 3]
    base = f"apps/web{i:02}" if kind != "lib" else f"packages/lib{i:02}"
    deps = {"react": "^18.2.0", "react-dom": "^18.2.0"}
    dev = {"typescript": "^5.4.0", "eslint": "^8.57.0"}
    scripts = {"lint": "eslint ."}
    if kind == "next":
        deps["next"] = "14.2.3"
        scripts.update(dev="next dev", build="next build", start="next start")
        w.write(f"{base}/next.config.js", "module.exports = { reactStrictMode: true };\n")
    elif kind == "vite":
        dev.update({"vite": "^5.2.0", "@vitejs/plugin-react": "^4.2.1"})
        scripts.update(dev="vite", build="vite build", preview="vite preview")
        w.write(f"{base}/vite.config.ts",
                'import { defineConfig } from "vite";\nimport react from "@vitejs/plugin-react";\n\n'
                "export default defineConfig({ plugins: [react()] });\n")
        w.write(f"{base}/index.html", '<!doctype html>\n<div id="root"></div>\n'
                                      '<script type="module" src="/src/main.tsx"></script>\n')
    else:
        scripts["build"] = "tsc -p ."
    manifest = {"name": f"@mono/{base.split('/')[-1]}", "version": "1.0.0", "private": True,
                "scripts": scripts, "dependencies": deps, "devDependencies": dev}
    if i % 4 == 0:
        manifest["engines"] = {"node": ">=18"}
    w.write(f"{base}/package.json", json.dumps(manifest, indent=2) + "\n")
    w.write(f"{base}/tsconfig.json", '{ "compilerOptions": { "strict": true, "jsx": "react-jsx" } }\n')
    if i % 5 == 1:
        w.write(f"{base}/.nvmrc", "20\n")
    if i % 7 == 3:
        w.write(f"{base}/pnpm-lock.yaml", "lockfileVersion: '9.0'\n")
    for m in range(3):  # pruned: never walked
        w.write(f"{base}/node_modules/dep{m}/index.js", "module.exports = {};\n")
    w.write(f"{base}/src/main.tsx", TS_MODULE.format(n=i))
    return base


def python_project(w: Writer, rnd: random.Random, i: int, single: bool = False) -> str:
    django = i % 4 == 3
    name = f"svc{i:02}"
    base = "" if single else f"services/{name}/"
    deps = ['"django>=4.2"', '"psycopg[binary]>=3.1"'] if django else \
        ['"fastapi>=0.110"', '"uvicorn[standard]>=0.29"', '"pydantic>=2.6"', '"httpx"']
    w.write(f"{base}pyproject.toml",
            f'[project]\nname = "{name}"\nversion = "0.1.0"\nrequires-python = ">=3.11"\n'
            f"dependencies = [{', '.join(deps)}]\n\n[project.optional-dependencies]\n"
            'test = ["pytest>=8", "pytest-asyncio"]\n\n[build-system]\nrequires = ["hatchling"]\n'
            'build-backend = "hatchling.build"\n')
    if i % 2 == 0:
        w.write(f"{base}requirements.txt", "\n".join(d.strip('"') for d in deps) + "\n")
        w.write(f"{base}requirements-dev.txt", "-r requirements.txt\npytest>=8\nruff\n")
    if i % 3 == 0:
        w.write(f"{base}.python-version", "3.12\n")
    pkg = f"{base}{name}"
    w.write(f"{pkg}/__init__.py", "")
    w.write(f"{pkg}/models.py", PY_MODULE.format(doc="models", n=i))
    if django:
        w.write(f"{base}manage.py", DJANGO_MANAGE.format(name=name))
        w.write(f"{pkg}/settings.py", 'SECRET_KEY = "x"\nINSTALLED_APPS = ["django.contrib.admin"]\n')
        w.write(f"{pkg}/urls.py", "urlpatterns = []\n")
    elif i % 4 == 0:  # conventional entry file at the project root
        w.write(f"{base}main.py", FASTAPI_MAIN.format(name=name).replace("from .routes", f"from {name}.routes"))
        w.write(f"{pkg}/routes.py", PY_ROUTER.format(n=i))
    else:  # the app object inside the package: found by static search
        w.write(f"{pkg}/main.py", FASTAPI_MAIN.format(name=name))
        w.write(f"{pkg}/routes.py", PY_ROUTER.format(n=i))
    w.write(f"{base}tests/test_{name}.py", "def test_ok():\n    assert True\n")
    w.write(f"{pkg}/__pycache__/models.cpython-312.pyc", "x")  # pruned
    return pkg


def fill(w: Writer, rnd: random.Random, node_dirs: list, python_dirs: list):
    """Ordinary source files, documentation and assets spread over the
    projects (in subdirectories up to four levels deep) and shared folders,
    until the total is reached."""
    homes = [(d + "/src", "ts") for d in node_dirs] + [(d, "py") for d in python_dirs] + \
        [("libs/common", "py"), ("tools/scripts", "py"), ("docs", "md"), ("web-shared/src", "ts")]
    subdirs = ["core", "api", "utils", "models", "views", "handlers", "components", "hooks", "services"]
    n = 0
    while w.count < w.total:
        home, kind = homes[n % len(homes)]
        depth = rnd.randrange(0, 4)
        parts = [rnd.choice(subdirs) + str(rnd.randrange(4)) for _ in range(depth)]
        d = "/".join([home] + parts)
        roll = rnd.random()
        if kind == "py":
            if roll < 0.85:
                w.write(f"{d}/mod{n}.py", PY_MODULE.format(doc=f"module {n}", n=n))
                if not (w.root / d / "__init__.py").exists() and w.count < w.total:
                    w.write(f"{d}/__init__.py", "")
            else:
                w.write(f"{d}/data{n}.json", '{"n": %d}\n' % n)
        elif kind == "ts":
            if roll < 0.8:
                w.write(f"{d}/comp{n}.tsx", TS_MODULE.format(n=n))
            elif roll < 0.9:
                w.write(f"{d}/style{n}.css", ".c%d { color: red; }\n" % n)
            else:
                w.write(f"{d}/logo{n}.svg", "<svg/>\n")
        else:
            w.write(f"{d}/page{n}.md", MARKDOWN.format(n=n))
        n += 1


def cache_dir(base: str, generator: str = __file__) -> pathlib.Path:
    """Where generated trees are kept: `base` suffixed with the checksum of
    the generator's source, so that each version of it has its own trees."""
    digest = hashlib.sha256(pathlib.Path(generator).read_bytes()).hexdigest()[:16]
    return pathlib.Path(f"{base}-{digest}")


def generate(root: pathlib.Path, profile: str) -> pathlib.Path:
    """Writes the tree for `profile` under root (once) and returns root."""
    node_count, python_count, total = PROFILES[profile]
    if (root / ".complete").exists():
        return root
    if root.exists():
        shutil.rmtree(root)
    root.mkdir(parents=True)
    rnd = random.Random(20240611)
    w = Writer(root, total)
    single = node_count == 0 and python_count == 1
    if not single:
        w.write(".gitignore", ROOT_GITIGNORE)
        w.write("README.md", "# Monorepo\n")
        w.write("package.json", json.dumps({"name": "mono", "private": True,
                                            "workspaces": ["apps/*", "packages/*"],
                                            "devDependencies": {"turbo": "^1.13.0"}}, indent=2) + "\n")
        w.write("package-lock.json", '{ "lockfileVersion": 3 }\n')
        w.write(".node-version", "20.11.1\n")
    node_dirs = [node_package(w, rnd, i) for i in range(node_count)]
    python_dirs = [python_project(w, rnd, i, single) for i in range(python_count)]
    fill(w, rnd, node_dirs, python_dirs)
    (root / ".complete").write_text(str(w.count))
    return root


def inventory(root: pathlib.Path) -> list:
    """Every file of the tree as an inventory entry {"path", "size"}, in walk
    order; the stamp file is left out."""
    out = []
    for path in sorted(root.rglob("*")):
        if path.is_file() and path.name != ".complete":
            out.append({"path": path.relative_to(root).as_posix(), "size": path.stat().st_size})
    return out
