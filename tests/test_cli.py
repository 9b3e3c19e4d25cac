"""The `zorvan` command line as its users meet it: the report for a person,
the JSON forms, exit statuses, the inventory protocol over a git tree and over
an inventory file, closed pipes and terminals."""

import contextlib
import io
import json
import os
import pathlib
import pty
import shutil
import subprocess
import sys
import tomllib
import types

import pytest

import _zorvan
from zorvan.cli import main
from zorvan.report import run_command

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
REPOS = HERE / "e2e" / "repos"
NAMES = sorted(p.name for p in REPOS.iterdir() if p.is_dir())
GIT_ENV = {
    "GIT_AUTHOR_NAME": "t", "GIT_AUTHOR_EMAIL": "t@example.invalid",
    "GIT_COMMITTER_NAME": "t", "GIT_COMMITTER_EMAIL": "t@example.invalid",
    "GIT_CONFIG_NOSYSTEM": "1", "GIT_CONFIG_GLOBAL": os.devnull,
}


def cli(*args):
    """Runs the command line in this process; what a subprocess would see."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            status = main([str(a) for a in args])
        except SystemExit as exit:  # argparse's usage errors, --version
            status = exit.code
    return types.SimpleNamespace(returncode=status, stdout=out.getvalue(), stderr=err.getvalue())


def without_root(text):
    data = json.loads(text)
    del data["root"]
    return data


def write_tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


def git(repo, *args):
    subprocess.run(["git", "-C", str(repo), *args], check=True, capture_output=True,
                   env={**os.environ, **GIT_ENV})


@pytest.fixture(scope="module")
def git_repos(tmp_path_factory):
    """Each e2e repository committed into a work tree and cloned bare."""
    base = tmp_path_factory.mktemp("git")
    out = {}
    for name in NAMES:
        work = base / name
        shutil.copytree(REPOS / name, work)
        git(work, "init", "-q")
        git(work, "add", "-A")
        git(work, "commit", "-q", "-m", "tree")
        bare = base / f"{name}.git"
        git(base, "clone", "-q", "--bare", str(work), str(bare))
        out[name] = (work, bare)
    return out


@pytest.mark.parametrize("name, expected", [
    ("monorepo", [
        "apps/api  acme-api", "  primary      fastapi (framework, medium confidence)",
        "  python       uv · 1 dependency · requires-python >=3.12",
        "  entrypoint   api.app:api (asgi instance, inferred) · import root apps/api/src",
        "  run          uvicorn --app-dir src api.app:api   (in apps/api)",
        "  node         pnpm 9.4.0 · 3 dependencies · pins .nvmrc = 22",
        "  build        pnpm run build  (next build)",
        "workspace  mixed at . · virtual root · members: ., apps/api, apps/web, packages/ui, services/worker",
        "warnings (1)", "  ZR402  .: workspace members glob `tools/*` matched nothing",
        "info (1)",
    ]),
    ("fastapi-vite", [
        "  entrypoint   server:create_app (asgi factory, tool-fastapi) · import root .",
        "  run          uvicorn --factory server:create_app",
        "  python       uv · 4 dependencies · requires-python >=3.12 · pins .python-version = 3.12, .tool-versions = 3.12.3",
    ]),
])
def test_report_names_what_it_takes_to_run_each_application(name, expected):
    done = cli("scan", REPOS / name)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    for line in expected:
        assert line in lines
    assert "\033[" not in done.stdout
    summary = lines[-1]
    assert summary.startswith(f"{len(_zorvan.scan(REPOS / name).applications)} application")
    assert summary.endswith(" ms")


def test_diagnostics_grouped_by_severity_with_code_path_and_position(tmp_path):
    write_tree(tmp_path, {
        "pyproject.toml": '[project]\nname = "x"\ndependencies = ["fastapi"]\n',
        "main.py": "def broken(:\n",
        "package.json": "{",
    })
    done = cli("scan", tmp_path, "--fail-on", "never")
    assert done.returncode == 0
    lines = done.stdout.splitlines()
    errors = lines.index("errors (3)")
    assert lines[errors + 1] == "  ZR103  .: fastapi dependency declared but no app object found"
    assert lines[errors + 2].startswith("  ZR200  main.py:1:11: Python syntax error: ")
    assert lines[errors + 3].startswith("  ZR200  main.py:1:12: Python syntax error: ")
    assert lines[errors + 4] == "warnings (1)"
    assert lines[errors + 5].startswith("  ZR203  package.json: Node manifest or workspace metadata could not be parsed")
    assert "4 diagnostics (3 errors, 1 warning)" in lines[-1]


@pytest.mark.parametrize("name", ["monorepo", "fastapi-vite"])
def test_json_forms_are_the_canonical_result(name):
    canonical = _zorvan.scan(str(REPOS / name)).to_json()
    assert cli("scan", REPOS / name, "--json").stdout == canonical + "\n"
    pretty = cli("scan", REPOS / name, "--json-pretty").stdout
    assert pretty.startswith('{\n  "schema_version": 3,\n')
    assert json.loads(pretty) == json.loads(canonical)


ERROR_TREE = {"pyproject.toml": "[project\n"}                                    # ZR201
WARNING_TREE = {"pyproject.toml": 'name = "x"\n', "requirements.txt": "flask\n", "app.py": "x = 1\n"}  # ZR202
CLEAN_TREE = {"requirements.txt": "flask\n", "app.py": "x = 1\n"}


@pytest.mark.parametrize("tree, fail_on, status", [
    (ERROR_TREE, None, 1), (ERROR_TREE, "warning", 1), (ERROR_TREE, "never", 0),
    (WARNING_TREE, None, 0), (WARNING_TREE, "error", 0), (WARNING_TREE, "warning", 1), (WARNING_TREE, "never", 0),
    (CLEAN_TREE, "warning", 0),
])
def test_exit_status_follows_fail_on(tmp_path, tree, fail_on, status):
    write_tree(tmp_path, tree)
    extra = ["--fail-on", fail_on] if fail_on else []
    done = cli("scan", tmp_path, *extra)
    assert done.returncode == status, done.stdout + done.stderr


@pytest.mark.parametrize("args, message", [
    (["scan", "{tmp}/missing"], "ZR800"),
    (["scan", "{tmp}/missing", "--json", "--fail-on", "never"], '"code":"ZR800"'),
    (["scan"], "the following arguments are required: root"),
    (["scan", "{tmp}", "--fail-on", "sometimes"], "invalid choice"),
    (["scan", "{tmp}", "--json", "--json-pretty"], "not allowed with argument"),
    (["scan", "{tmp}", "--ecosystem", "node", "--entrypoint", "m:app"], "entrypoint requires the 'python' ecosystem"),
    (["scan", "{tmp}", "--max-files", "-1"], "must be a non-negative integer"),
    (["analyze", "--git", "{tmp}"], "not a git repository"),
    (["analyze", "--git", "{tmp}/missing"], "is not a directory"),
    (["analyze", "--inventory", "{tmp}/missing.json", "--contents-dir", "{tmp}"], "cannot read inventory"),
    (["analyze", "--inventory", "{tmp}/bad.json", "--contents-dir", "{tmp}"], "not valid JSON"),
    (["analyze", "--inventory", "{tmp}/escape.json", "--contents-dir", "{tmp}"], "file paths must be normalized"),
    (["analyze", "--inventory", "{tmp}/bad.json"], "--inventory needs --contents-dir"),
    (["analyze"], "one of the arguments --git --inventory is required"),
])
def test_usage_errors_and_unusable_roots_exit_2_without_traceback(tmp_path, args, message):
    (tmp_path / "bad.json").write_text("[{")
    (tmp_path / "escape.json").write_text('[{"path": "../x", "size": 1}]')
    done = cli(*[a.format(tmp=tmp_path) for a in args])
    assert done.returncode == 2
    assert message in done.stdout + done.stderr
    assert "Traceback" not in done.stderr


def test_analyze_git_matches_scan_of_the_checkout(git_repos):
    for name, (work, bare) in git_repos.items():
        for repo in (bare, work):
            done = cli("analyze", "--git", repo, "--json")
            assert done.returncode in (0, 1), done.stderr
            assert without_root(done.stdout) == without_root(_zorvan.scan(str(work)).to_json()), name


def test_analyze_git_reads_the_named_revision_only(tmp_path):
    work = write_tree(tmp_path / "w", {"requirements.txt": "flask\n", "app.py": "x = 1\n"})
    git(work, "init", "-q")
    git(work, "add", "-A")
    git(work, "commit", "-q", "-m", "flask")
    (work / "requirements.txt").write_text("django\n")
    git(work, "commit", "-q", "-am", "django")
    (work / "package.json").write_text('{"dependencies": {"next": "14"}}')  # never committed

    def frameworks(*rev):
        data = json.loads(cli("analyze", "--git", work, *rev, "--json").stdout)
        return [t["name"] for a in data["applications"] for t in a["technologies"] if t["role"] == "primary"]

    assert frameworks() == ["django"]
    assert frameworks("--rev", "HEAD~1") == ["flask"]
    done = cli("analyze", "--git", work, "--rev", "nope")
    assert done.returncode == 2 and "no tree at revision nope" in done.stderr


def test_analyze_git_verbose_prints_each_rounds_requests(git_repos):
    _, bare = git_repos["monorepo"]
    done = cli("analyze", "--git", bare, "--verbose")
    assert done.returncode == 0
    rounds = [line for line in done.stderr.splitlines() if line.startswith("round ")]
    assert rounds[0] == "round 1: 7 requests"
    assert "  10 application manifest: apps/api/pyproject.toml" in done.stderr
    assert "  40 script discovery hint: apps/api/src/api/app.py" in done.stderr
    assert f"{len(rounds) + 1} rounds" in done.stdout.splitlines()[-1]


def test_analyze_inventory_file_with_contents_dir_matches_scan(tmp_path):
    for name in NAMES:
        files = [
            {"path": p.relative_to(REPOS / name).as_posix(), "size": p.stat().st_size, "is_symlink": False}
            for p in sorted((REPOS / name).rglob("*")) if p.is_file()
        ]
        inventory = tmp_path / f"{name}.json"
        inventory.write_text(json.dumps({"files": files} if name == "monorepo" else files))
        done = cli("analyze", "--inventory", inventory, "--contents-dir", REPOS / name, "--json")
        assert without_root(done.stdout) == without_root(_zorvan.scan(str(REPOS / name)).to_json()), name


def test_user_error_in_a_real_process_has_no_traceback(tmp_path):
    done = subprocess.run([sys.executable, "-m", "zorvan", "analyze", "--git", str(tmp_path)],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 2
    assert done.stderr.startswith("zorvan: ") and "Traceback" not in done.stderr


def test_closed_pipe_ends_quietly():
    proc = subprocess.Popen([sys.executable, "-m", "zorvan", "scan", str(REPOS / "monorepo"), "--json-pretty"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    proc.stdout.close()  # closed before the command writes anything
    assert proc.wait(timeout=60) == 0
    assert proc.stderr.read() == b""
    proc.stderr.close()


@pytest.mark.parametrize("no_color, coloured", [(None, True), ("1", False)])
def test_colour_only_on_a_terminal_and_never_with_no_color(no_color, coloured):
    env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
    if no_color:
        env["NO_COLOR"] = no_color
    leader, follower = pty.openpty()
    proc = subprocess.Popen([sys.executable, "-m", "zorvan", "scan", str(REPOS / "monorepo")],
                            stdout=follower, stderr=subprocess.PIPE, env=env)
    os.close(follower)
    chunks = []
    while True:
        try:
            chunk = os.read(leader, 65536)
        except OSError:  # the terminal's other side closed
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(leader)
    assert proc.wait(timeout=60) == 0
    assert (b"\033[" in b"".join(chunks)) == coloured


def test_version_is_the_package_version():
    with open(ROOT / "python" / "zorvan" / "__init__.py", "rb") as stream:
        declared = next(line for line in stream.read().decode().splitlines() if line.startswith("__version__"))
    done = cli("--version")
    assert done.returncode == 0
    assert done.stdout == f"zorvan {declared.split('=')[1].strip().strip(chr(34))}\n"
    assert tomllib.loads((ROOT / "pyproject.toml").read_text())["project"].get("version") is None


def entrypoint(module, attribute, import_root, kind="asgi", is_factory=False):
    return types.SimpleNamespace(kind=kind, module=module, attribute=attribute, import_root=import_root,
                                 is_factory=is_factory)


@pytest.mark.parametrize("ep, app_dir, command, directory", [
    (entrypoint("main", "app", "src"), ".", "uvicorn --app-dir src main:app", "."),
    (entrypoint("main", "app", "."), ".", "uvicorn main:app", "."),
    (entrypoint("main", "create", "api/src", is_factory=True), "api", "uvicorn --app-dir src --factory main:create", "api"),
    (entrypoint("app.main", "app", "api"), "api", "uvicorn app.main:app", "api"),
    (entrypoint("main", "app", "src", kind="wsgi"), ".", "gunicorn --chdir src main:app", "."),
    (entrypoint("main", "make", ".", kind="wsgi", is_factory=True), ".", "gunicorn 'main:make()'", "."),
    (entrypoint("main", "app", "lib"), "api", "uvicorn --app-dir lib main:app", "."),
])
def test_runnable_form_by_entrypoint_kind(ep, app_dir, command, directory):
    assert run_command(ep, app_dir) == (command, directory)
