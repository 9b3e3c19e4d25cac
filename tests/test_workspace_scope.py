"""Which directories of a repository are applications, seen through both
entry functions: workspace declarations and what they exclude, test data and
project templates, the spelling of the scan root, and the size of the
evidence a package reports."""

import json

import pytest

import _zorvan
from repo_files import write

ZR203 = "Node manifest or workspace metadata could not be parsed: "
NEXT_APP = {"name": "site", "dependencies": {"next": "14", "react": "18"}}


def inventory_of(root):
    return [{"path": p.relative_to(root).as_posix(), "size": p.stat().st_size}
            for p in sorted(root.rglob("*")) if p.is_file()]


def analyze_to_the_end(root, **kwargs):
    files = inventory_of(root)
    contents = {}
    for _ in range(50):
        result = _zorvan.analyze(files, contents, **kwargs)
        if result.status == "complete":
            return result
        for request in result.file_requests:
            contents[request.path] = (root / request.path).read_bytes()
    raise AssertionError("the protocol did not finish")


def comparable(result):
    data = json.loads(result.to_json())
    # completeness is left out: analyze counts ZR201 and ZR203 as partial, scan does not.
    return {key: data[key] for key in ("workspace", "applications", "diagnostics")}


def both(root, files, **kwargs):
    """Scans the tree and drives the analyze protocol over it; both answers
    must agree. Returns the scan result."""
    write(root, files)
    scanned = _zorvan.scan(str(root), **kwargs)
    analyzed = analyze_to_the_end(root, hints={"script_patterns": ["*.py"]}, **kwargs)
    assert comparable(analyzed) == comparable(scanned)
    return scanned


def dirs(result):
    return [a.application_dir for a in result.applications]


def diags(result, code=None):
    return [(d.code, d.message, d.path) for d in result.diagnostics if code is None or d.code == code]


def node_set(app):
    [s] = [s for s in app.dependencies if s.ecosystem == "node"]
    return s


# Settings-only pnpm-workspace.yaml


@pytest.mark.parametrize("settings", [
    "minimumReleaseAge: 1440\n",
    "onlyBuiltDependencies:\n  - esbuild\n  - sharp\n",
    "catalog:\n  react: ^18.3.0\n",
    "",
])
def test_pnpm_settings_file_declares_no_workspace_but_names_pnpm(tmp_path, settings):
    result = both(tmp_path, {
        "pnpm-workspace.yaml": settings,
        "package.json": NEXT_APP,
        "docs/pnpm-workspace.yaml": settings,
        "docs/package.json": {"dependencies": {"astro": "4"}},
    })
    assert result.workspace is None
    assert diags(result) == []
    assert dirs(result) == [".", "docs"]
    assert [node_set(a).package_manager for a in result.applications] == ["pnpm", "pnpm"]


@pytest.mark.parametrize("text, message", [
    ("packages: apps/*\n", "line 1: only a YAML list is supported after `packages:`"),
    ("packages:\n  web: apps/web\n", "line 2: expected a `- <workspace glob>` list item"),
])
def test_pnpm_packages_that_are_not_a_list_of_strings_still_warn(tmp_path, text, message):
    result = both(tmp_path, {"pnpm-workspace.yaml": text, "package.json": NEXT_APP})
    assert result.workspace.kind == "pnpm"
    assert diags(result, "ZR203") == [("ZR203", ZR203 + message, "pnpm-workspace.yaml")]


def test_settings_only_pnpm_file_does_not_lift_the_scan_root(tmp_path):
    write(tmp_path, {
        "pnpm-workspace.yaml": "onlyBuiltDependencies:\n  - esbuild\n",
        "package.json": {"name": "root"},
        "apps/web/package.json": NEXT_APP,
    })
    result = _zorvan.scan(str(tmp_path / "apps" / "web"))
    assert (result.upload_root, result.scan_origin, dirs(result)) == (".", ".", ["."])


# What the workspace excludes, test data and project templates

FLASK_REQ = "flask\n"
BROKEN_PY = "def broken(:\n"


def test_component_library_keeps_only_the_real_site(tmp_path):
    files = {
        "pnpm-workspace.yaml": "packages:\n  - 'packages/**'\n  - 'apps/*'\n  - '!**/test/**'\n  - '!**/fixtures/**'\n",
        "package.json": {"name": "root", "private": True},
        "pnpm-lock.yaml": "lockfileVersion: '9.0'\n",
        "apps/site/package.json": NEXT_APP,
        # A component library building against Next.js: no config, no route
        # directory, no script running next.
        "packages/ui/package.json": {"name": "ui", "peerDependencies": {"next": "14", "react": "18"},
                                     "devDependencies": {"next": "14", "react": "18"},
                                     "scripts": {"build": "tsc -p ."}},
        "packages/ui/src/button.tsx": "export const Button = () => null;\n",
        # Excluded by the workspace, no lock file of their own.
        "packages/ui/fixtures/vite-app/package.json": {"dependencies": {"vite": "5"}},
        "packages/ui/fixtures/vite-app/index.html": "<html></html>",
        "packages/ui/test/next-app/package.json": {"dependencies": {"next": "14"}},
        # Templates the CLI copies, each with its own lock file.
        "templates/next-app/package.json": {"dependencies": {"next": "14"}},
        "templates/next-app/package-lock.json": "{}",
        "templates/astro-monorepo/apps/web/package.json": {"dependencies": {"astro": "4"}},
        "templates/astro-monorepo/apps/web/pnpm-lock.yaml": "",
        # Invalid on purpose.
        "packages/ui/fixtures/broken/package.json": "{",
        "packages/ui/fixtures/py/requirements.txt": FLASK_REQ,
        "packages/ui/fixtures/py/app.py": BROKEN_PY,
    }
    result = both(tmp_path, files)
    assert dirs(result) == ["apps/site"]
    assert diags(result) == []
    # Members are the workspace's own facts.
    assert result.workspace.members == [".", "apps/site", "packages/ui"]


@pytest.mark.parametrize("declaration", [
    {"pnpm-workspace.yaml": "packages:\n  - 'apps/*'\n  - '!apps/legacy'\n"},
    {"package.json": {"workspaces": ["apps/*", "!apps/legacy"]}},
    {"package.json": {"workspaces": {"packages": ["apps/*", "!apps/legacy"]}}},
])
@pytest.mark.parametrize("lock_file, application", [
    (None, False),
    ("package-lock.json", True),
    ("yarn.lock", True),
    ("bun.lockb", True),
])
def test_node_workspace_exclusion_keeps_standalone_apps_with_a_lock_file(tmp_path, declaration, lock_file,
                                                                        application):
    files = {"package.json": {"name": "root"}, **declaration,
             "apps/web/package.json": NEXT_APP,
             "apps/legacy/package.json": {"dependencies": {"next": "13"}},
             "apps/legacy/pages/index.js": ""}
    if lock_file:
        files[f"apps/legacy/{lock_file}"] = ""
    result = both(tmp_path, files)
    assert dirs(result) == (["apps/legacy", "apps/web"] if application else ["apps/web"])


@pytest.mark.parametrize("lock_file, application", [(None, False), ("uv.lock", True), ("poetry.lock", True)])
def test_uv_exclude_is_no_application_without_its_own_lock_file(tmp_path, lock_file, application):
    files = {
        "pyproject.toml": "[project]\nname = 'root'\n[tool.uv.workspace]\nmembers = ['services/*']\n"
                          "exclude = ['services/scratch']\n",
        "services/api/pyproject.toml": "[project]\nname = 'api'\ndependencies = ['flask']\n",
        "services/scratch/pyproject.toml": "[project]\nname = 'scratch'\ndependencies = ['flask']\n"
                                           "requires-python = '>=3.99'\n",
        "services/scratch/.python-version": "3.11\n",
    }
    if lock_file:
        files[f"services/scratch/{lock_file}"] = ""
    result = both(tmp_path, files)
    assert dirs(result) == (["services/api", "services/scratch"] if application else ["services/api"])
    assert result.workspace.members == [".", "services/api"]


TEST_DATA_DIRS = ["test", "tests", "__tests__", "fixtures", "__fixtures__", "testdata", "test-data", "e2e",
                  "benchmark", "benchmarks", "template", "templates"]


@pytest.mark.parametrize("name", TEST_DATA_DIRS)
def test_test_data_and_templates_make_no_application_and_no_diagnostic(tmp_path, name):
    result = both(tmp_path, {
        "package.json": {"workspaces": ["packages/**"]},
        "packages/cli/package.json": {"name": "cli", "dependencies": {"vite": "5"}},
        "packages/cli/index.html": "",
        f"packages/cli/{name}/project-bun/package.json": {"dependencies": {"next": "14"}},
        f"packages/cli/{name}/broken/package.json": "[1,",
        f"packages/cli/{name}/py/pyproject.toml": "[project\n",
        f"packages/cli/{name}/api/requirements.txt": "fastapi\n",
        f"packages/cli/{name}/api/main.py": BROKEN_PY,
    })
    assert dirs(result) == ["packages/cli"]
    assert diags(result) == []
    # The workspace still lists what its own patterns make members.
    assert f"packages/cli/{name}/project-bun" in result.workspace.members


@pytest.mark.parametrize("scan_root, application_dir, expected", [
    # The scan root itself is never test data, nor what application_dir names.
    ("fixtures/app", None, ["."]),
    (".", "fixtures/app", ["fixtures/app"]),
    # Below a scan root that is itself under a test-data directory, only the
    # components below the root count.
    ("tests/repo", None, ["svc"]),
])
def test_test_data_named_by_the_caller_is_analysed(tmp_path, monkeypatch, scan_root, application_dir, expected):
    write(tmp_path, {
        "fixtures/app/package.json": NEXT_APP,
        "tests/repo/svc/package.json": NEXT_APP,
    })
    monkeypatch.chdir(tmp_path)
    result = _zorvan.scan(scan_root, application_dir=application_dir)
    assert dirs(result) == expected
    if application_dir is None:
        # The same tree handed to analyze as an inventory of the scan root.
        assert comparable(analyze_to_the_end(tmp_path / scan_root)) == comparable(result)


def test_project_that_is_no_application_reports_only_unreadable_manifests(tmp_path):
    result = both(tmp_path, {
        "Cargo.toml": "[package]\nname = 'tool'\n",
        # No framework: a Python project without an application.
        "scripts/requirements.txt": "requests==2.0\n",
        "scripts/.python-version": "2.7\n",
        "scripts/run.py": BROKEN_PY,
        "tools/pyproject.toml": "[tool.black]\nline-length = 100\n",
        "bad/pyproject.toml": "[project\n",
        "web/package.json": '{"name": 1}',
    })
    assert dirs(result) == []
    assert sorted({code for code, _, _ in diags(result)}) == ["ZR102", "ZR201", "ZR203"]


# The spelling of the scan root is in tests/test_scan_driver.py (analyze has
# no scan root of its own).


# Package manager version and the size of language evidence


@pytest.mark.parametrize("field, manager, version", [
    ("yarn@4.17.0+sha512.0123abcd", "yarn", "4.17.0"),
    ("pnpm@9.15.0+sha256.ff00", "pnpm", "9.15.0"),
    ("npm@10.9.0+sha224.beef", "npm", "10.9.0"),
    ("bun@1.1.38+sha1.00", "bun", "1.1.38"),
    ("pnpm@9.15.0", "pnpm", "9.15.0"),
])
def test_package_manager_version_has_no_integrity_suffix(tmp_path, field, manager, version):
    result = both(tmp_path, {"package.json": {**NEXT_APP, "packageManager": field, "scripts": {"build": "next build"}}})
    [app] = result.applications
    assert (node_set(app).package_manager, node_set(app).package_manager_version) == (manager, version)
    assert (app.build_scripts[0].package_manager_version) == version


def language_evidence(app, name):
    [t] = [t for t in app.technologies if t.name == name]
    return [(e.kind, e.path, e.detail) for e in t.evidence]


@pytest.mark.parametrize("count", [0, 4, 5, 6, 40])
def test_language_evidence_lists_five_source_files_then_counts(tmp_path, count):
    sources = {f"src/m{i:02}.ts": "" for i in range(count)}
    result = both(tmp_path, {
        "package.json": {**NEXT_APP, "devDependencies": {"typescript": "5"}},
        "tsconfig.json": "{}",
        # Source files of a nested package are its own.
        "packages/x/package.json": {"name": "x"},
        "packages/x/a.ts": "",
        **sources,
    })
    [app] = result.applications
    listed = [(k, p, d) for k, p, d in language_evidence(app, "typescript") if k == "marker-file"]
    assert [p for _, p, _ in listed] == ["src/m%02d.ts" % i for i in range(min(count, 5))] + ["tsconfig.json"]
    assert ("dependency-declared", "package.json", "dependency:typescript") in language_evidence(app, "typescript")
    more = [(p, d) for k, p, d in language_evidence(app, "typescript") if k == "source-files"]
    expected = [] if count <= 5 else [(".", "1 more file" if count == 6 else f"{count - 5} more files")]
    assert more == expected


def test_language_evidence_of_a_member_package_names_its_directory(tmp_path):
    result = both(tmp_path, {
        "package.json": {"workspaces": ["apps/*"]},
        "apps/web/package.json": NEXT_APP,
        **{f"apps/web/lib/f{i}.js": "" for i in range(7)},
    })
    [app] = result.applications
    assert [(k, p, d) for k, p, d in language_evidence(app, "javascript") if k == "source-files"] == [
        ("source-files", "apps/web", "2 more files")]


def test_source_file_extensions_are_read_in_any_case(tmp_path):
    result = both(tmp_path, {
        "package.json": NEXT_APP,
        "src/App.TSX": "",
        "src/util.Mts": "",
        "lib/a.JS": "",
        "lib/b.cjs": "",
        # Not source files: a longer extension, and none at all.
        "lib/c.jsonc": "",
        "lib/TS": "",
    })
    [app] = result.applications
    files = lambda name: [p for k, p, _ in language_evidence(app, name) if k == "marker-file"]
    assert files("typescript") == ["src/App.TSX", "src/util.Mts"]
    assert files("javascript") == ["lib/a.JS", "lib/b.cjs"]
