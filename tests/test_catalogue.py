"""The technology catalogue seen through scan() and analyze(): which
technologies a small repository yields, with which kind and role, and which
directories become applications. Every case runs through both entry points,
which must agree."""

import json
import pathlib
import subprocess
import sys

import pytest

import _zorvan
from repo_files import write, supply_every_request

ROOT = pathlib.Path(__file__).resolve().parent.parent


def texts(files: dict) -> dict:
    return {p: c if isinstance(c, str) else json.dumps(c) for p, c in files.items()}


def summary(result):
    """application_dir -> the technologies other than languages, as (name, kind, role)."""
    return {
        app.application_dir: sorted((t.name, t.kind, t.role) for t in app.technologies if t.kind != "language")
        for app in result.applications
    }


def both(tmp_path, files):
    files = texts(files)
    scanned = _zorvan.scan(str(write(tmp_path, files)))
    analyzed = supply_every_request(files)
    assert summary(scanned) == summary(analyzed)
    assert json.loads(scanned.to_json())["applications"] == json.loads(analyzed.to_json())["applications"]
    return scanned


def evidence(result, directory, name):
    [app] = [a for a in result.applications if a.application_dir == directory]
    [tech] = [t for t in app.technologies if t.name == name]
    return sorted((e.kind, e.path, e.detail) for e in tech.evidence)


P, S = "primary", "supporting"
FW, SRV, UI = "framework", "server-framework", "ui-framework"

# A framework declared only for development is primary only with one of its
# own signs: a configuration file, a route directory, a script running it.
DEV_ONLY = [
    pytest.param(
        {"packages/ui/package.json": {"name": "ui", "devDependencies": {"next": "14", "react": "18"}},
         "packages/ui/src/button.tsx": ""},
        {},
        id="component-library-building-against-next",
    ),
    pytest.param(
        {"package.json": {"devDependencies": {"next": "14"}}, "next.config.mjs": ""},
        {".": [("nextjs", FW, P)]},
        id="next-config",
    ),
    pytest.param(
        {"package.json": {"devDependencies": {"next": "14"}}, "app/page.tsx": ""},
        {".": [("nextjs", FW, P)]},
        id="next-app-directory",
    ),
    pytest.param(
        {"package.json": {"devDependencies": {"@sveltejs/kit": "2", "svelte": "4"}}, "src/routes/+page.svelte": ""},
        {".": [("svelte", UI, S), ("sveltekit", FW, P)]},
        id="sveltekit-routes",
    ),
    pytest.param(
        {"package.json": {"devDependencies": {"astro": "4"}}, "astro.config.mjs": ""},
        {".": [("astro", FW, P)]},
        id="astro-config",
    ),
    pytest.param(
        {"package.json": {"devDependencies": {"nuxt": "3"}}, "pages/index.vue": ""},
        {".": [("nuxt", FW, P)]},
        id="nuxt-pages",
    ),
    pytest.param(
        {"package.json": {"devDependencies": {"next": "14"}, "scripts": {"dev": "NODE_ENV=development npx next dev"}}},
        {".": [("nextjs", FW, P)]},
        id="script-running-next",
    ),
    pytest.param(
        # Running another program's "next" argument is no use of Next.js.
        {"package.json": {"devDependencies": {"next": "14"}, "scripts": {"x": "echo next"}}},
        {},
        id="script-mentioning-next",
    ),
    pytest.param(
        {"package.json": {"dependencies": {"next": "14"}}},
        {".": [("nextjs", FW, P)]},
        id="runtime-declaration-needs-no-sign",
    ),
    pytest.param(
        # The route directory of a nested package is that package's.
        {"package.json": {"devDependencies": {"next": "14"}}, "site/package.json": {}, "site/app/page.tsx": ""},
        {},
        id="nested-package-route-directory-does-not-count",
    ),
]

# Tools declared once at a workspace root, used by a member.
HOISTED = [
    pytest.param(
        {"package.json": {"workspaces": ["apps/*"], "devDependencies": {"vite": "5"}},
         "apps/web/package.json": {"name": "web"}, "apps/web/vite.config.mts": "", "apps/web/index.html": ""},
        {"apps/web": [("vite", "build-tool", P)]},
        id="vite-config-and-index-html",
    ),
    pytest.param(
        {"package.json": {"workspaces": ["apps/*"], "devDependencies": {"next": "14"}},
         "apps/site/package.json": {"name": "site"}, "apps/site/next.config.js": ""},
        {"apps/site": [("nextjs", FW, P)]},
        id="next-config-in-member",
    ),
    pytest.param(
        {"package.json": {"workspaces": ["playground"], "devDependencies": {"vite": "5"}},
         "playground/package.json": {"scripts": {"build": "npm run build:wasm && vite build"}},
         "playground/index.html": ""},
        {"playground": [("vite", "build-tool", P)]},
        id="vite-run-by-a-member-script",
    ),
    pytest.param(
        # A member that does not use the tool does not get it.
        {"package.json": {"workspaces": ["apps/*"], "devDependencies": {"next": "14"}},
         "apps/lib/package.json": {"name": "lib"}, "apps/lib/app/page.tsx": ""},
        {},
        id="route-directory-alone-is-no-use",
    ),
    pytest.param(
        # Not a member: the root's declaration is not the package's.
        {"package.json": {"workspaces": ["apps/*"], "devDependencies": {"vite": "5"}},
         "tools/x/package.json": {}, "tools/x/vite.config.ts": "", "tools/x/index.html": ""},
        {},
        id="non-member-gets-nothing",
    ),
    pytest.param(
        {"pnpm-workspace.yaml": "packages:\n  - 'packages/*'\n", "package.json": {"devDependencies": {"astro": "4"}},
         "packages/docs/package.json": {"name": "docs"}, "packages/docs/astro.config.mjs": ""},
        {"packages/docs": [("astro", FW, P)]},
        id="pnpm-workspace",
    ),
]


# The catalogue's newer rows, one small package each.
NODE_ROWS = [
    pytest.param({"package.json": {"dependencies": {"@angular/core": "17"}}, "angular.json": "{}"},
                 {".": [("angular", FW, P)]}, id="angular-json"),
    pytest.param({"package.json": {"dependencies": {"@angular/core": "17"},
                                   "devDependencies": {"@angular-devkit/build-angular": "17"}}},
                 {".": [("angular", FW, P)]}, id="angular-builder"),
    pytest.param({"package.json": {"dependencies": {"@angular/core": "17"}}}, {}, id="angular-library"),
    pytest.param({"package.json": {"dependencies": {"react-router": "7", "react": "19"},
                                   "devDependencies": {"@react-router/dev": "7"}},
                  "react-router.config.ts": ""},
                 {".": [("react", UI, S), ("react-router", FW, P)]}, id="react-router-framework"),
    pytest.param({"package.json": {"dependencies": {"gatsby": "5"}}}, {".": [("gatsby", FW, P)]}, id="gatsby"),
    pytest.param({"package.json": {"dependencies": {"@docusaurus/core": "3"}}},
                 {".": [("docusaurus", FW, P)]}, id="docusaurus"),
    pytest.param({"package.json": {"devDependencies": {"vitepress": "1"}, "scripts": {"docs:build": "vitepress build docs"}}},
                 {".": [("vitepress", FW, P)]}, id="vitepress"),
    pytest.param({"package.json": {"devDependencies": {"@11ty/eleventy": "3"}}, "eleventy.config.js": ""},
                 {".": [("eleventy", FW, P)]}, id="eleventy"),
    pytest.param({"package.json": {"devDependencies": {"@builder.io/qwik-city": "1", "@builder.io/qwik": "1"}},
                  "src/routes/index.tsx": ""},
                 {".": [("qwik", UI, S), ("qwik-city", FW, P)]}, id="qwik-city"),
    pytest.param({"package.json": {"dependencies": {"react-scripts": "5", "react": "18"}}},
                 {".": [("create-react-app", FW, P), ("react", UI, S)]}, id="create-react-app"),
    pytest.param({"package.json": {"dependencies": {"vue": "3"}, "devDependencies": {"@vue/cli-service": "5"}},
                  "vue.config.js": ""},
                 {".": [("vue", UI, S), ("vue-cli", FW, P)]}, id="vue-cli"),
    pytest.param({"package.json": {"dependencies": {"expo": "51", "react-native-web": "0.19"}}},
                 {".": [("expo", FW, P)]}, id="expo-web"),
    pytest.param({"package.json": {"dependencies": {"expo": "51"}}}, {}, id="expo-without-web-target"),
    pytest.param({"package.json": {"dependencies": {"express": "4"}}},
                 {".": [("express", SRV, P)]}, id="express-api"),
    pytest.param({"package.json": {"dependencies": {"@nestjs/core": "10"}}},
                 {".": [("nestjs", SRV, P)]}, id="nestjs-api"),
    pytest.param({"package.json": {"dependencies": {"hono": "4", "fastify": "4", "koa": "2", "elysia": "1"}}},
                 {".": [("elysia", SRV, P), ("fastify", SRV, P), ("hono", SRV, P), ("koa", SRV, P)]},
                 id="servers"),
    pytest.param({"package.json": {"dependencies": {"vue": "3"}, "devDependencies": {"express": "4"}}}, {},
                 id="express-as-development-mock"),
    pytest.param({"package.json": {"dependencies": {"next": "14", "express": "4"}}},
                 {".": [("express", SRV, S), ("nextjs", FW, P)]}, id="next-with-custom-express-server"),
    pytest.param({"package.json": {"dependencies": {"preact": "10", "lit": "3"}, "devDependencies": {"vite": "5"}},
                  "index.html": ""},
                 {".": [("lit", UI, S), ("preact", UI, S), ("vite", "build-tool", P)]}, id="ui-libraries"),
]

PYTHON_ROWS = [
    pytest.param(requirement, {".": [(name, FW, P)]}, id=name)
    for requirement, name in [
        ("litestar", "litestar"), ("starlette", "starlette"), ("quart", "quart"), ("sanic", "sanic"),
        ("falcon", "falcon"), ("streamlit", "streamlit"), ("gradio", "gradio"), ("dash", "dash"),
        ("python-fasthtml", "fasthtml"), ("reflex", "reflex"),
    ]
] + [pytest.param("fastapi\nstarlette", {".": [("fastapi", FW, P)]}, id="starlette-beside-fastapi")]



def library(*requirements: str) -> str:
    """A Python library that declares requirements only for its development."""
    return ('[project]\nname = "helpers"\ndependencies = ["attrs"]\n\n[dependency-groups]\ndev = '
            + json.dumps(list(requirements)) + "\n")


# A Python framework declared only in a development group is a technology
# (and its directory an application) only with one of its row's signs.
PYTHON_DEV_ONLY = [
    pytest.param({"pyproject.toml": library("streamlit", "pytest")}, {}, id="streamlit-no-sign"),
    pytest.param({"pyproject.toml": library("streamlit"), ".streamlit/config.toml": "[server]\nport = 8501\n"},
                 {".": [("streamlit", FW, P)]}, id="streamlit-config"),
    pytest.param({"pyproject.toml": library("streamlit"), "dashboard.py": "import streamlit as st\n\nst.title('x')\n"},
                 {".": [("streamlit", FW, P)]}, id="streamlit-module"),
    pytest.param({"pyproject.toml": library("reflex"), "rxconfig.py": "import reflex as rx\n"},
                 {".": [("reflex", FW, P)]}, id="reflex-config"),
    pytest.param({"pyproject.toml": library("gradio"),
                  "demo.py": "import gradio as gr\n\ngr.Interface(fn=str, inputs='text', outputs='text').launch()\n"},
                 {".": [("gradio", FW, P)]}, id="gradio-interface"),
    pytest.param({"pyproject.toml": library("dash"), "app.py": "from dash import Dash\n\napp = Dash(__name__)\n"},
                 {".": [("dash", FW, P)]}, id="dash-app"),
    pytest.param({"pyproject.toml": library("litestar"),
                  "service/__init__.py": "from litestar import Litestar\n\napp = Litestar([])\n"},
                 {".": [("litestar", FW, P)]}, id="litestar-package"),
    pytest.param({"pyproject.toml": library("starlette"),
                  "app.py": "from starlette.applications import Starlette\n\napp = Starlette()\n"},
                 {".": [("starlette", FW, P)]}, id="starlette-app"),
    pytest.param({"pyproject.toml": library("falcon"), "app.py": "import falcon.asgi\n\napp = falcon.asgi.App()\n"},
                 {".": [("falcon", FW, P)]}, id="falcon-asgi-app"),
    pytest.param({"pyproject.toml": library("python-fasthtml"),
                  "main.py": "from fasthtml.common import *\n\napp, rt = fast_app()\n"},
                 {".": [("fasthtml", FW, P)]}, id="fasthtml-app"),
    pytest.param({"pyproject.toml": library("quart", "sanic"), "app.py": "from quart import Quart\n\napp = Quart(__name__)\n"},
                 {".": [("quart", FW, P)]}, id="quart-beside-unshown-sanic"),
    # A package's module is asked for in analyze() as scan() reads it.
    pytest.param({"pyproject.toml": library("flask"), "web/__init__.py": "from flask import Flask\n\napp = Flask(__name__)\n"},
                 {".": [("flask", FW, P)]}, id="flask-package"),
    # Not signs: a test module building the app, a module using the framework
    # without building an app.
    pytest.param({"pyproject.toml": library("litestar"),
                  "tests/test_app.py": "from litestar import Litestar\n\napp = Litestar([])\n"},
                 {}, id="litestar-in-tests"),
    pytest.param({"pyproject.toml": library("sanic"), "helpers.py": "from sanic import response\n"},
                 {}, id="sanic-used-not-built"),
    pytest.param({"pyproject.toml": library("flask", "pytest"),
                  "conftest.py": "import pytest\nfrom flask import Flask\n\n\n@pytest.fixture\ndef app():\n"
                                 "    return Flask(__name__)\n",
                  "test_views.py": "from flask import Flask\n\napp = Flask(__name__)\n",
                  "helpers/__init__.py": ""},
                 {}, id="flask-in-root-test-modules"),
]


@pytest.mark.parametrize("files, expected", PYTHON_DEV_ONLY)
def test_python_dev_only_rows(tmp_path, files, expected):
    assert summary(both(tmp_path, files)) == expected


@pytest.mark.parametrize("files, expected", NODE_ROWS)
def test_node_rows(tmp_path, files, expected):
    result = both(tmp_path, files)
    assert summary(result) == expected
    # Several primary technologies in one package, and only then, are worth a warning.
    primaries = [t for techs in expected.values() for t in techs if t[2] == P]
    assert len([d for d in result.diagnostics if d.code == "ZR101"]) == (len(primaries) > 1)


@pytest.mark.parametrize("requirements, expected", PYTHON_ROWS)
def test_python_rows(tmp_path, requirements, expected):
    assert summary(both(tmp_path, {"requirements.txt": requirements + "\n"})) == expected


@pytest.mark.parametrize("files, expected", DEV_ONLY + HOISTED)
def test_technologies(tmp_path, files, expected):
    assert summary(both(tmp_path, files)) == expected


def test_dev_only_framework_without_sign_stays_a_supporting_technology(tmp_path):
    result = both(tmp_path, {
        "pyproject.toml": "[project]\nname = 'svc'\ndependencies = ['flask']\n",
        "package.json": {"devDependencies": {"next": "14"}},
    })
    assert summary(result) == {".": [("flask", FW, P), ("nextjs", FW, S)]}
    assert [d.code for d in result.diagnostics if d.code == "ZR101"] == []


def test_signs_of_a_dev_only_framework_are_its_evidence(tmp_path):
    result = both(tmp_path, {"package.json": {"devDependencies": {"next": "14"}}, "next.config.mjs": "",
                             "app/page.tsx": ""})
    assert evidence(result, ".", "nextjs") == sorted([
        ("marker-file", "app", "marker:app"),
        ("marker-file", "next.config.mjs", "config:next.config.mjs"),
        ("dependency-declared", "package.json", "devDependencies:next@14"),
    ])


def test_hoisted_tool_names_its_declaring_manifest(tmp_path):
    result = both(tmp_path, {
        "package.json": {"workspaces": ["apps/*"], "devDependencies": {"vite": "5"}},
        "apps/web/package.json": {"name": "web", "devDependencies": {"react": "18"}},
        "apps/web/vite.config.mts": "",
        "apps/web/index.html": "",
    })
    assert evidence(result, "apps/web", "vite") == sorted([
        ("marker-file", "apps/web/index.html", "marker:apps/web/index.html"),
        ("marker-file", "apps/web/vite.config.mts", "config:apps/web/vite.config.mts"),
        ("dependency-declared", "package.json", "workspace:package.json declares devDependencies:vite@5"),
        ("marker-file", "apps/web/package.json", "qualification:standalone"),
    ])
    # The root's declaration does not enter the member's dependencies.
    [app] = result.applications
    [node] = [s for s in app.dependencies if s.ecosystem == "node"]
    assert [d.name for d in node.declared] == ["react"]


def test_readme_table_matches_the_catalogue():
    check = subprocess.run([sys.executable, str(ROOT / "scripts" / "catalogue_table.py"), "--check"],
                           capture_output=True, text=True)
    assert check.returncode == 0, check.stderr

