"""The Node side seen through scan(): package.json reading, workspaces,
technology detection, package managers and pins, and how Node packages and
Python projects are assembled into applications."""

import json

import pytest

import _zorvan
from repo_files import write

FASTAPI_PYPROJECT = "[project]\nname = 'svc'\ndependencies = ['fastapi']\n"
APP = "from fastapi import FastAPI\n\napp = FastAPI()\n"
ZR203 = "Node manifest or workspace metadata could not be parsed: "


def scan(root, files, **kwargs):
    return _zorvan.scan(str(write(root, files)), **kwargs)


def app_at(result, directory):
    found = [a for a in result.applications if a.application_dir == directory]
    assert len(found) == 1, [a.application_dir for a in result.applications]
    return found[0]


def techs(app):
    return [(t.name, t.kind, t.role) for t in app.technologies]


def tech(app, name):
    [t] = [t for t in app.technologies if t.name == name]
    return t


def evidence(holder):
    return [(e.kind, e.path, e.detail) for e in holder.evidence]


def diags(result, code=None):
    return [(d.code, d.message, d.path) for d in result.diagnostics if code is None or d.code == code]


def node_set(app):
    [s] = [s for s in app.dependencies if s.ecosystem == "node"]
    return s


# Assembly


def test_fastapi_and_nextjs_in_one_directory_merge(tmp_path):
    result = scan(tmp_path, {
        "pyproject.toml": FASTAPI_PYPROJECT,
        "main.py": APP,
        "package.json": {"name": "web", "dependencies": {"next": "14", "react": "18"}},
    })
    [app] = result.applications
    assert techs(app) == [
        ("fastapi", "framework", "primary"),
        ("nextjs", "framework", "primary"),
        ("python", "language", "supporting"),
        ("react", "ui-framework", "supporting"),
    ]
    assert app.name == "svc"
    assert app.python is not None and app.node is not None
    assert [s.ecosystem for s in app.dependencies] == ["node", "python"]
    zr101 = ("ZR101", "multiple primary technologies detected in one application: fastapi, nextjs", ".")
    assert diags(result, "ZR101") == [zr101]
    assert [(d.code, d.message, d.path) for d in app.diagnostics] == [zr101]
    # The application's evidence is the sorted union of its technologies'.
    assert evidence(app) == sorted(set(evidence(app)), key=lambda e: (e[1], e[0], e[2]))
    assert set(evidence(app)) == {e for t in app.technologies for e in evidence(t)}


def test_ui_library_alone_is_no_application(tmp_path):
    result = scan(tmp_path, {"package.json": {"dependencies": {"react": "18"}}, "src/a.jsx": ""})
    assert result.applications == []
    assert diags(result) == [("ZR102", "project manifests found, but no supported application was detected", None)]


def test_vite_standalone_is_primary_unless_a_framework_backs_it(tmp_path):
    spa = {"package.json": {"name": "spa", "devDependencies": {"vite": "5"}}, "index.html": ""}
    [app] = scan(tmp_path / "a", spa).applications
    assert techs(app) == [("vite", "build-tool", "primary")]
    assert app.name == "spa" and app.python is None
    assert evidence(tech(app, "vite")) == [
        ("dependency-declared", "package.json", "devDependencies:vite@5"),
        ("marker-file", "index.html", "marker:index.html"),
        ("marker-file", "package.json", "qualification:standalone"),
    ]
    [app] = scan(tmp_path / "b", {**spa, "pyproject.toml": FASTAPI_PYPROJECT, "main.py": APP}).applications
    assert ("vite", "build-tool", "supporting") in techs(app)
    assert app.name == "svc"
    assert diags(scan(tmp_path / "b", {}), "ZR101") == []
    # An index.html below the package directory does not qualify Vite.
    result = scan(tmp_path / "c", {"package.json": spa["package.json"], "public/index.html": ""})
    assert result.applications == []


def test_vite_standalone_names_a_python_project_without_framework(tmp_path):
    # The Python project has no primary technology of its own: Vite becomes
    # primary and the package's name replaces the project's.
    [app] = scan(tmp_path, {
        "pyproject.toml": "[project]\nname = 'lib'\n",
        "package.json": {"name": "spa", "devDependencies": {"vite": "5"}},
        "index.html": "",
    }).applications
    assert app.name == "spa"
    assert ("vite", "build-tool", "primary") in techs(app)
    assert [s.ecosystem for s in app.dependencies] == ["node", "python"]


def test_python_workspace_root_and_vite_package_give_a_node_only_application(tmp_path):
    [app] = scan(tmp_path, {
        "pyproject.toml": "[tool.uv.workspace]\nmembers = []\n",
        "package.json": {"name": "spa", "devDependencies": {"vite": "5"}},
        "index.html": "",
    }).applications
    assert app.python is None
    assert [s.ecosystem for s in app.dependencies] == ["node"]


def test_solid_js_becomes_solid(tmp_path):
    [app] = scan(tmp_path, {"package.json": {"dependencies": {"@solidjs/start": "1", "solid-js": "1"}}}).applications
    assert techs(app) == [("solidstart", "framework", "primary"), ("solid", "ui-framework", "supporting")]
    assert evidence(tech(app, "solid")) == [("dependency-declared", "package.json", "dependencies:solid-js@1")]


INERTIA_PACKAGE = {"dependencies": {"@inertiajs/react": "1", "next": "14"}}


@pytest.mark.parametrize(
    "python_deps, package, expected",
    [
        (["fastapi", "cross-inertia>=0.3"], INERTIA_PACKAGE, True),
        (["fastapi"], INERTIA_PACKAGE, False),
        (["fastapi", "cross-inertia>=0.3"], {"dependencies": {"next": "14"}}, False),
    ],
    ids=["both-sides", "python-side-missing", "node-side-missing"],
)
def test_cross_inertia_needs_both_sides(tmp_path, python_deps, package, expected):
    [app] = scan(tmp_path, {
        "pyproject.toml": f"[project]\nname = 'svc'\ndependencies = {python_deps!r}\n",
        "main.py": APP,
        "package.json": package,
    }).applications
    assert "inertia" not in [t.name for t in app.technologies]
    names = [t.name for t in app.technologies]
    assert ("cross-inertia" in names) == expected
    if expected:
        cross = tech(app, "cross-inertia")
        assert (cross.kind, cross.role, cross.confidence) == ("integration", "supporting", "high")
        assert evidence(cross) == [
            ("dependency-declared", "package.json", "dependencies:@inertiajs/react@1"),
            ("dependency-declared", "pyproject.toml", "cross-inertia>=0.3 in `project`"),
        ]


def test_node_dependency_set_and_build_script(tmp_path):
    [app] = scan(tmp_path, {
        "package.json": {
            "packageManager": "pnpm@9.1.0",
            "optionalDependencies": {"fsevents": "2"},
            "devDependencies": {"vite": "^5", "Alpha": "1"},
            "dependencies": {"next": "14", "react": "18"},
            "scripts": {"build": "next build", "lint": "eslint ."},
        },
    }).applications
    [deps] = app.dependencies
    assert (deps.ecosystem, deps.package_manager, deps.package_manager_version) == ("node", "pnpm", "9.1.0")
    assert [(m.path, m.kind) for m in deps.manifests] == [("package.json", "package-json")]
    assert [(d.group, d.name, d.raw, d.specifier, d.extras, d.markers) for d in deps.declared] == [
        ("dependencies", "next", "next@14", "14", [], None),
        ("dependencies", "react", "react@18", "18", [], None),
        ("devDependencies", "Alpha", "Alpha@1", "1", [], None),
        ("devDependencies", "vite", "vite@^5", "^5", [], None),
        ("optionalDependencies", "fsevents", "fsevents@2", "2", [], None),
    ]
    assert all((d.source.path, d.source.span) == ("package.json", None) for d in deps.declared)
    [build] = app.build_scripts
    assert (build.name, build.command, build.package_manager, build.package_manager_version, build.argv) == (
        "build", "next build", "pnpm", "9.1.0", ["next", "build"])
    assert (build.source.path, build.source.span) == ("package.json", None)


@pytest.mark.parametrize(
    "command, argv",
    [
        ("vite build", ["vite", "build"]),
        ("npm run build && vite build", None),
        ("   ", None),
        ("", None),
        ("tsc\u00a0-b\u3000 x", ["tsc", "-b", "x"]),
        ("echo $HOME", None),
        ("a 'b'", None),
    ],
)
def test_build_script_words(tmp_path, command, argv):
    [app] = scan(tmp_path, {"package.json": {"dependencies": {"next": "14"}, "scripts": {"build": command}}}).applications
    [build] = app.build_scripts
    assert build.command == command and build.argv == argv


def test_only_the_script_named_build_is_reported(tmp_path):
    [app] = scan(tmp_path, {"package.json": {"dependencies": {"next": "14"}, "scripts": {"Build": "x", "build:prod": "y"}}}).applications
    assert app.build_scripts == []


@pytest.mark.parametrize("directory", [".", "apps/web"])
def test_ambiguous_lock_files_give_zr308_and_no_package_manager(tmp_path, directory):
    prefix = "" if directory == "." else directory + "/"
    result = scan(tmp_path, {
        prefix + "package.json": {"dependencies": {"next": "14"}, "scripts": {"build": "next build"}},
        prefix + "yarn.lock": "",
        prefix + "package-lock.json": "{}",
    })
    app = app_at(result, directory)
    zr308 = ("ZR308", "Node package manager is ambiguous: npm, yarn", directory)
    assert diags(result, "ZR308") == [zr308]
    assert [(d.code, d.message, d.path) for d in app.diagnostics] == [zr308]
    deps = node_set(app)
    assert (deps.package_manager, deps.package_manager_version) == (None, None)
    assert (app.build_scripts[0].package_manager, app.build_scripts[0].package_manager_version) == (None, None)


def test_applications_are_ordered_by_directory(tmp_path):
    next_pkg = {"dependencies": {"next": "14"}}
    result = scan(tmp_path, {
        "package.json": next_pkg,
        "b/package.json": next_pkg,
        "a-b/package.json": next_pkg,
        "a/package.json": next_pkg,
        "-x/package.json": next_pkg,
        "svc/pyproject.toml": FASTAPI_PYPROJECT,
        "svc/main.py": APP,
    })
    # Byte order of the written directory: "-" sorts before the root's ".".
    assert [a.application_dir for a in result.applications] == ["-x", ".", "a", "a-b", "b", "svc"]


# Node analysis: ownership, package manager, pins, unreadable manifests


def test_files_belong_to_the_nearest_package(tmp_path):
    result = scan(tmp_path, {
        "package.json": {"dependencies": {"next": "14"}},
        "lib/util.js": "",
        "apps/web/package.json": {"dependencies": {"next": "14"}},
        "apps/web/src/main.ts": "",
        "apps/web/src/deep/x.JSX": "",
    })
    root, web = app_at(result, "."), app_at(result, "apps/web")
    assert [t.name for t in root.technologies] == ["nextjs", "javascript"]
    assert evidence(tech(root, "javascript")) == [("marker-file", "lib/util.js", "lib/util.js")]
    assert evidence(tech(web, "typescript")) == [("marker-file", "apps/web/src/main.ts", "apps/web/src/main.ts")]
    assert evidence(tech(web, "javascript")) == [("marker-file", "apps/web/src/deep/x.JSX", "apps/web/src/deep/x.JSX")]


NEXT = {"dependencies": {"next": "14"}}


@pytest.mark.parametrize(
    "files, directory, manager, version, ambiguous",
    [
        ({"package.json": {"packageManager": "pnpm@9.1.0"}, "apps/web/package.json": NEXT,
          "apps/web/package-lock.json": "{}"}, "apps/web", "pnpm", "9.1.0", False),
        ({"package.json": {**NEXT, "packageManager": " Yarn@4.1.0 "}}, ".", "yarn", "4.1.0", False),
        ({"package.json": {"packageManager": "npm@10"}, "a/package.json": {**NEXT, "packageManager": "deno@1"}},
         "a", "npm", "10", False),
        ({"package.json": {**NEXT, "packageManager": "bun@"}}, ".", "bun", None, False),
        ({"package.json": NEXT, "bun.lock": "", "bun.lockb": ""}, ".", "bun", None, False),
        ({"package.json": NEXT, "npm-shrinkwrap.json": "{}"}, ".", "npm", None, False),
        ({"package.json": NEXT, "yarn.lock": "", "package-lock.json": "{}"}, ".", None, None, True),
        ({"pnpm-workspace.yaml": "packages: []\n", "apps/api/package.json": NEXT}, "apps/api", "pnpm", None, False),
        ({"pnpm-workspace.yaml": "packages: []\n", "apps/web/yarn.lock": "", "apps/web/sub/package.json": NEXT},
         "apps/web/sub", "yarn", None, False),
        ({"package.json": NEXT, "Yarn.lock": ""}, ".", None, None, False),
    ],
    ids=["field-before-lock-files", "capitalised-name", "unknown-name-skipped", "empty-version", "bun-lock-files",
         "shrinkwrap", "conflicting-lock-files", "pnpm-workspace-file", "nearer-indicator", "names-are-exact"],
)
def test_package_manager(tmp_path, files, directory, manager, version, ambiguous):
    result = scan(tmp_path, files)
    deps = node_set(app_at(result, directory))
    assert (deps.package_manager, deps.package_manager_version) == (manager, version)
    assert bool(diags(result, "ZR308")) == ambiguous


def test_node_version_pins_and_requires_node(tmp_path):
    result = scan(tmp_path, {
        "package.json": {**NEXT, "engines": {"node": ">=20", "npm": 9}},
        ".nvmrc": "v20\n",
        ".node-version": "20.11.1\n",
        ".tool-versions": "nodejs 20.11.1\npython 3.12\n",
    })
    [app] = result.applications
    assert app.node.requires_node == ">=20"
    assert [(p.source, p.value) for p in app.node.version_pins] == [
        (".node-version", "20.11.1"), (".nvmrc", "v20"), (".tool-versions", "20.11.1")]
    assert diags(result, "ZR203") == [("ZR203", ZR203 + "`engines.npm` must be a string", "package.json")]


@pytest.mark.parametrize(
    "content",
    [b'{"name": "\xff"}', b'{"name": "' + b"x" * 2097152 + b'"}'],
    ids=["non-utf8", "over-the-size-limit"],
)
def test_unreadable_manifest_is_one_problem_and_still_a_package(tmp_path, content):
    result = scan(tmp_path, {"apps/api/package.json": content})
    assert diags(result) == [
        ("ZR102", "project manifests found, but no supported application was detected", None),
        ("ZR203", ZR203 + "package.json is unavailable, too large, non-UTF-8, or unreadable", "apps/api/package.json"),
    ]
    assert result.completeness == "partial"


# package.json reading


@pytest.mark.parametrize(
    "manifest, messages",
    [
        ('{"name": null, "dependencies": {"next": "14"}}', []),
        ('{"name": 1, "dependencies": {"next": "14"}}', ["`name` must be a string"]),
        ('{"packageManager": ["pnpm"], "dependencies": null}',
         ["`dependencies` must be an object", "`packageManager` must be a string"]),
        ('{"scripts": {"build": "next build", "lint": 1}, "dependencies": {"next": "14"}}',
         ["`scripts.lint` must be a string"]),
        ('{"dependencies": {"next": "14", "react": true}, "engines": []}',
         ["`dependencies.react` must be a string", "`engines` must be an object"]),
        ("[1, 2]", ["package.json root must be an object"]),
        ('{"workspaces": null}', ["`workspaces` must be an array or an object with `packages`"]),
        ('{"workspaces": {"packages": "a"}}', ["`workspaces.packages` must be an array"]),
        ('{"workspaces": {}}', ["`workspaces` object must contain a `packages` array"]),
        ('{"workspaces": ["  ", 3]}',
         ["`workspaces` pattern at index 0 is empty", "`workspaces` pattern at index 1 must be a string"]),
    ],
)
def test_manifest_problems(tmp_path, manifest, messages):
    result = scan(tmp_path, {"package.json": manifest})
    assert diags(result, "ZR203") == [("ZR203", ZR203 + m, "package.json") for m in messages]


def test_invalid_json_is_one_problem(tmp_path):
    [(code, message, path)] = diags(scan(tmp_path, {"package.json": '{"name": '}), "ZR203")
    assert message.startswith(ZR203 + "invalid JSON: ") and path == "package.json"


def test_malformed_fields_leave_the_others_readable(tmp_path):
    [app] = scan(tmp_path, {"package.json": '{"name": 7, "scripts": {"build": "next build", "lint": 1},'
                                            ' "dependencies": {"Next": "14"}, "devDependencies": {"next": "13"}}'}
                 ).applications
    assert app.name is None
    assert [b.command for b in app.build_scripts] == ["next build"]
    # Found ignoring ASCII case, in dependencies first, written as declared.
    assert evidence(tech(app, "nextjs")) == [("dependency-declared", "package.json", "dependencies:Next@14")]


# Workspaces


@pytest.mark.parametrize(
    "patterns",
    [["packages/*", "!packages/legacy"], ["!packages/legacy", "packages/*"]],
)
def test_excluding_pattern_wins_in_any_order(tmp_path, patterns):
    result = scan(tmp_path, {
        "package.json": {"workspaces": patterns},
        "packages/a/package.json": "{}",
        "packages/legacy/package.json": "{}",
        "packages/a/sub/package.json": "{}",
    })
    assert (result.workspace.kind, result.workspace.members) == ("node", [".", "packages/a"])


PNPM_CASES = [
    ("packages:\n  - apps/*\n  - 'packages/*'\n", ["apps/web", "packages/ui"], []),
    ('packages: [apps/*, "packages/*"]\n', ["apps/web", "packages/ui"], []),
    ('packages: [apps/*, "packages/*]\n', [], ["line 1: unterminated quoted scalar"]),
    ("packages: [apps/*, packages/*,]\n", [], ["line 1: workspace glob is empty"]),
    ('packages:\n  - "\\u0061pps/*"\n', ["apps/web"], []),
    ("packages: apps/*\n", [], ["line 1: only a YAML list is supported after `packages:`"]),
    ("packages:\n  - apps/* # web apps\n  - 'pack#ages/*'\n", ["apps/web"], []),
    ("packages:\n  - apps/*\npackages:\n  - packages/*\n", ["apps/web", "packages/ui"],
     ["duplicate `packages` key at line 3"]),
    ("packages:\n  apps/*\n", [], ["line 2: expected a `- <workspace glob>` list item"]),
]


@pytest.mark.parametrize("text, members, messages", PNPM_CASES)
def test_pnpm_workspace_file(tmp_path, text, members, messages):
    result = scan(tmp_path, {
        "pnpm-workspace.yaml": text,
        "apps/web/package.json": "{}",
        "packages/ui/package.json": "{}",
    })
    assert (result.workspace.kind, result.workspace.members) == ("pnpm", ["."] + members)
    assert [(m, p) for _, m, p in diags(result, "ZR203")] == [(ZR203 + m, "pnpm-workspace.yaml") for m in messages]


def test_workspace_globs_normalise_expand_and_ignore_case(tmp_path):
    result = scan(tmp_path, {
        "package.json": {"workspaces": ["./Packages/{a,b}/", "tools/*/package.json", "libs/{c}", "../shared"]},
        "packages/a/package.json": "{}",
        "packages/b/package.json": "{}",
        "packages/b/sub/package.json": "{}",
        "tools/x/package.json": "{}",
        "libs/c/package.json": "{}",
    })
    assert result.workspace.members == [".", "packages/a", "packages/b", "tools/x"]
    assert diags(result, "ZR203") == [
        ("ZR203", ZR203 + "invalid workspace glob `../shared`: pattern escapes the workspace root", "package.json")]
    # "libs/{c}" is taken literally and matches nothing; "../shared" was
    # rejected before matching and is not listed as unmatched.
    assert diags(result, "ZR402") == [("ZR402", "workspace members glob `libs/{c}` matched nothing", ".")]


def test_glob_that_does_not_compile_matched_nothing(tmp_path):
    result = scan(tmp_path, {
        "package.json": {"workspaces": ["apps/x**", "!apps/[z-a]"]},
        "apps/web/package.json": "{}",
    })
    # The matcher's own text follows the fixed prefix.
    messages = [m for _, m, _ in diags(result, "ZR203")]
    assert len(messages) == 2
    assert messages[0].startswith(ZR203 + "invalid workspace glob `!apps/[z-a]`: ")
    assert messages[1].startswith(ZR203 + "invalid workspace glob `apps/x**`: ")
    # Only including patterns are reported as unmatched.
    assert diags(result, "ZR402") == [("ZR402", "workspace members glob `apps/x**` matched nothing", ".")]
    assert result.workspace.members == ["."]


def test_unreadable_pnpm_workspace_file_still_declares_a_workspace(tmp_path):
    result = scan(tmp_path, {"pnpm-workspace.yaml": b"packages:\n  - '\xff'\n", "apps/web/package.json": NEXT})
    assert (result.workspace.kind, result.workspace.members) == ("pnpm", ["."])
    assert diags(result, "ZR203") == [
        ("ZR203", ZR203 + "pnpm-workspace.yaml is unavailable, too large, non-UTF-8, or unreadable",
         "pnpm-workspace.yaml")]
    # The file's presence alone makes the package a pnpm package.
    assert node_set(app_at(result, "apps/web")).package_manager == "pnpm"


def test_manifests_pending_in_an_inventory_are_no_problem():
    files = [{"path": p, "size": 40} for p in ("apps/web/package.json", "pnpm-workspace.yaml")]
    first = _zorvan.analyze(files)
    assert first.status == "needs_files"
    assert [(r.path, r.reason) for r in first.file_requests] == [
        ("apps/web/package.json", "application manifest"), ("pnpm-workspace.yaml", "application manifest")]
    assert diags(first, "ZR203") == []
    contents = {"apps/web/package.json": json.dumps(NEXT).encode(), "pnpm-workspace.yaml": b"packages: [apps/*]\n"}
    final = _zorvan.analyze(files, contents)
    assert final.status == "complete" and final.completeness == "complete"
    assert [a.application_dir for a in final.applications] == ["apps/web"]
    assert final.workspace.members == [".", "apps/web"]


@pytest.mark.parametrize(
    "python_files, expected",
    [
        ({"requirements.txt": "flask\n", "app.py": "from flask import Flask\napp = Flask(__name__)\n"}, "web"),
        ({"pyproject.toml": FASTAPI_PYPROJECT, "main.py": APP}, "svc"),
    ],
    ids=["unnamed-python-project", "named-python-project"],
)
def test_name_of_a_merged_application(tmp_path, python_files, expected):
    [app] = scan(tmp_path, {**python_files, "package.json": {"name": "web", **NEXT}}).applications
    assert app.name == expected
