"""The scan driver through scan(): application_dir, the walk budget,
completeness, workspaces and upload-root resolution."""


import pytest

import _zorvan
from repo_files import write

FASTAPI_PYPROJECT = "[project]\nname = 'svc'\ndependencies = ['fastapi']\n"
APP = "from fastapi import FastAPI\n\napp = FastAPI()\n"


def codes(result):
    return [(d.code, d.path) for d in result.diagnostics]


def test_directory_without_manifests_gives_zr100(tmp_path):
    write(tmp_path, {"README.md": "hi", "docs/x.txt": ""})
    result = _zorvan.scan(str(tmp_path))
    assert [(d.code, d.severity, d.path) for d in result.diagnostics] == [("ZR100", "info", None)]
    assert result.applications == [] and result.completeness == "complete"


def test_project_without_framework_gives_zr102(tmp_path):
    write(tmp_path, {"pyproject.toml": "[project]\nname = 'lib'\n"})
    result = _zorvan.scan(str(tmp_path))
    assert codes(result) == [("ZR102", None)]


@pytest.mark.parametrize(
    "option, expected",
    [
        ("./api/", None),
        ("api", None),
        ("api\\", None),
        (".", "ZR502"),
        ("", "ZR502"),
        ("api/../..", "ZR501"),
        ("/x", "ZR501"),
        ("C:/x", "ZR501"),
        ("docs", "ZR502"),
        ("empty", "ZR500"),
        ("nothing/here", "ZR500"),
    ],
)
def test_application_dir(tmp_path, option, expected):
    write(tmp_path, {"api/pyproject.toml": FASTAPI_PYPROJECT, "api/main.py": APP, "docs/a.md": "x"})
    (tmp_path / "empty").mkdir()
    result = _zorvan.scan(str(tmp_path), application_dir=option)
    found = [c for c, p in codes(result) if c.startswith("ZR5")]
    assert found == ([expected] if expected else [])
    if expected in ("ZR500", "ZR501", "ZR502"):
        [d] = [d for d in result.diagnostics if d.code == expected]
        assert d.path is None and f"`{option}`" in d.message


def test_budget_exceeded(tmp_path):
    write(tmp_path, {"a.txt": "", "b.txt": "", "c.txt": ""})
    result = _zorvan.scan(str(tmp_path), max_files=2)
    [zr802] = [d for d in result.diagnostics if d.code == "ZR802"]
    assert zr802.message == "scan budget exceeded (max_files=2); result is partial" and zr802.path is None
    assert result.completeness == "partial"
    assert _zorvan.scan(str(tmp_path), max_files=3).completeness == "complete"


def test_unreadable_pyproject_is_partial_with_zr801(tmp_path):
    write(tmp_path, {"pyproject.toml": ""})
    (tmp_path / "pyproject.toml").write_bytes(b"[project]\nname = '\xff'\n")
    result = _zorvan.scan(str(tmp_path))
    assert ("ZR801", "pyproject.toml") in codes(result)
    assert result.completeness == "partial"


def test_virtual_root_follows_the_root_application(tmp_path):
    write(tmp_path, {
        "pyproject.toml": "[tool.uv.workspace]\nmembers = ['svc']\n",
        "svc/pyproject.toml": FASTAPI_PYPROJECT,
        "svc/main.py": APP,
    })
    result = _zorvan.scan(str(tmp_path))
    assert result.workspace.kind == "uv" and result.workspace.members == [".", "svc"]
    assert result.workspace.virtual_root is True
    write(tmp_path, {"pyproject.toml": "[project]\nname='root'\ndependencies=['flask']\n[tool.uv.workspace]\nmembers=['svc']\n"})
    result = _zorvan.scan(str(tmp_path))
    assert result.workspace.virtual_root is False


def uv_workspace(tmp_path):
    return write(tmp_path, {
        "ws/pyproject.toml": "[tool.uv.workspace]\nmembers = ['./packages/*']\nexclude = ['packages/legacy']\n",
        "ws/packages/api/pyproject.toml": FASTAPI_PYPROJECT,
        "ws/packages/api/main.py": APP,
        "ws/packages/api/sub/x.py": "",
        "ws/packages/legacy/pyproject.toml": FASTAPI_PYPROJECT,
        "ws/other/pyproject.toml": FASTAPI_PYPROJECT,
    }) / "ws"


def test_member_scan_is_lifted_to_the_workspace_root(tmp_path):
    ws = uv_workspace(tmp_path)
    result = _zorvan.scan(str(ws / "packages" / "api"))
    assert (result.upload_root, result.scan_origin) == ("../..", "packages/api")
    assert result.root == str(ws / "packages" / "api")
    # packages/legacy is excluded by the workspace and has no lock file of its own.
    assert [a.application_dir for a in result.applications] == ["other", "packages/api"]
    assert result.workspace.kind == "uv"
    # A directory inside a member is lifted too; the member holds the manifest.
    result = _zorvan.scan(str(ws / "packages" / "api" / "sub"))
    assert (result.upload_root, result.scan_origin) == ("../../..", "packages/api/sub")


def test_entrypoint_and_application_dir_are_relative_to_the_scan_origin(tmp_path):
    ws = uv_workspace(tmp_path)
    result = _zorvan.scan(str(ws / "packages" / "api"), application_dir=".", entrypoint="main:app")
    [api] = [a for a in result.applications if a.application_dir == "packages/api"]
    assert api.entrypoint.source == "hint" and api.entrypoint.as_string == "main:app"
    assert not [d for d in result.diagnostics if d.code.startswith("ZR5")]


@pytest.mark.parametrize("member", ["packages/legacy", "other"])
def test_excluded_or_unlisted_directory_is_not_lifted(tmp_path, member):
    ws = uv_workspace(tmp_path)
    result = _zorvan.scan(str(ws / member))
    assert (result.upload_root, result.scan_origin) == (".", ".")


def test_workspace_root_itself_never_ascends(tmp_path, monkeypatch):
    ws = uv_workspace(tmp_path)
    write(ws, {"packages/api/pyproject.toml": FASTAPI_PYPROJECT + "[tool.uv.workspace]\n"})
    assert _zorvan.scan(str(ws / "packages" / "api")).upload_root == "."
    monkeypatch.chdir(ws / "packages" / "api")
    assert _zorvan.scan(".").upload_root == "."


@pytest.mark.parametrize("cwd, spelling", [
    ("packages/api", "."),
    ("packages/api", "./"),
    ("packages", "api"),
    ("packages/api/sub", ".."),
    ("packages/api", "sub/.."),
    ("packages", "legacy/../api"),
    ("", "packages/api"),
    (None, "ws/packages/api"),
])
def test_one_directory_one_answer_however_the_root_is_spelled(tmp_path, monkeypatch, cwd, spelling):
    ws = uv_workspace(tmp_path)
    monkeypatch.chdir(tmp_path if cwd is None else ws / cwd)
    result = _zorvan.scan(spelling)
    assert result.root == spelling
    assert (result.upload_root, result.scan_origin) == ("../..", "packages/api")
    assert [a.application_dir for a in result.applications] == ["other", "packages/api"]


def test_invalid_ancestor_manifest_declares_nothing(tmp_path):
    write(tmp_path, {"ws/pyproject.toml": "[tool.uv.workspace\n", "ws/packages/api/pyproject.toml": FASTAPI_PYPROJECT})
    assert _zorvan.scan(str(tmp_path / "ws" / "packages" / "api")).upload_root == "."


def test_node_workspace_member_is_lifted(tmp_path):
    write(tmp_path, {
        "mono/package.json": '{"name": "mono", "workspaces": ["apps/*", "!apps/skip"]}',
        "mono/apps/web/package.json": '{"name": "web", "dependencies": {"next": "14"}}',
        "mono/apps/skip/package.json": '{"name": "skip"}',
        "mono/yarn.lock": "",
    })
    result = _zorvan.scan(str(tmp_path / "mono" / "apps" / "web"))
    assert (result.upload_root, result.scan_origin) == ("../..", "apps/web")
    assert result.workspace.kind == "yarn" and result.workspace.members == [".", "apps/web"]
    assert _zorvan.scan(str(tmp_path / "mono" / "apps" / "skip")).upload_root == "."
    assert _zorvan.scan(str(tmp_path / "mono" / "apps" / "web"), ecosystems=["python"]).upload_root == "."


@pytest.mark.parametrize("name", ["/IGNORE", "../IGNORE", "sub/../../IGNORE", ".."])
def test_extra_ignore_names_never_leave_their_directory(tmp_path, name):
    outside = tmp_path / "IGNORE"
    outside.write_text("*\n")
    repo = write(tmp_path / "repo", {"sub/keep.txt": "x", "keep.txt": "x", "pyproject.toml": "[project]\n"})
    if name == "/IGNORE":
        name = str(outside)
    result = _zorvan.scan(str(repo), extra_ignore_files=[name])
    assert ("ZR102", None) in codes(result)  # pyproject.toml was not ignored
