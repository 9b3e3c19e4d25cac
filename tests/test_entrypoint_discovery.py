"""Where FastAPI services keep their app object, and the start commands that
name it: each repository is analysed through scan() and through the analyze()
protocol without hints, and both must find the same entrypoint."""

import json
import pathlib
import shutil

import pytest

import _zorvan
from repo_files import write

FASTAPI = "[project]\nname = 'svc'\ndependencies = ['fastapi']\n"
APP = "from fastapi import FastAPI\n\napp = FastAPI()\n"
OTHER = "from fastapi import FastAPI\n\nother = FastAPI()\n"
ROUTER = "from fastapi import APIRouter\n\nrouter = APIRouter()\n"


def protocol(files: dict, **kwargs):
    """Drives analyze() to the end; returns the result, the calls made, the
    calls that asked for source files, and the source files asked for."""
    inventory = [{"path": p, "size": len(t.encode())} for p, t in files.items()]
    contents, calls, source_calls, requested = {}, 0, 0, []
    for _ in range(60):
        result = _zorvan.analyze(inventory, contents, **kwargs)
        calls += 1
        if result.status == "complete":
            return result, calls, source_calls, requested
        if any(r.priority == 40 for r in result.file_requests):
            source_calls += 1
        for request in result.file_requests:
            if request.priority == 40:
                requested.append(request.path)
            contents[request.path] = files[request.path].encode()
    raise AssertionError("the protocol did not finish")


def entrypoints(result):
    return {a.application_dir: a.entrypoint and (a.entrypoint.as_string, a.entrypoint.import_root,
                                                 a.entrypoint.source, a.entrypoint.is_factory)
            for a in result.applications}


def codes(result):
    return sorted({d.code for d in result.diagnostics})


def fastapi_evidence(result, directory="."):
    [app] = [a for a in result.applications if a.application_dir == directory]
    [tech] = [t for t in app.technologies if t.name == "fastapi"]
    return [(e.kind, e.path, e.detail) for e in tech.evidence]


def both(tmp_path, files, **kwargs):
    """scan() and analyze() of the same tree; asserts they agree (the
    entrypoint option belongs to scan() only)."""
    scanned = _zorvan.scan(str(write(tmp_path, files)), **kwargs)
    if "entrypoint" in kwargs:
        return scanned
    analysed, *_ = protocol(files)
    assert entrypoints(analysed) == entrypoints(scanned)
    assert codes(analysed) == codes(scanned)
    assert analysed.completeness == "complete"
    return scanned


IMPORTED_FACTORY = {
    "pyproject.toml": FASTAPI,
    "src/app/__init__.py": "",
    "src/app/core/__init__.py": "",
    "src/app/core/factory.py": "from fastapi import FastAPI\n\n\ndef create_application(router, settings) -> FastAPI:\n"
                             "    application = FastAPI()\n    application.include_router(router)\n"
                             "    return application\n",
    "src/app/main.py": "from .core.factory import create_application\nfrom .api import router\n"
                       "from .config import settings\n\napp = create_application(router=router, settings=settings)\n",
    "src/app/api.py": ROUTER,
    "src/app/config.py": "settings = object()\n",
}

CASES = {
    # A module directly in src.
    "src-module": ({"pyproject.toml": FASTAPI, "src/main.py": APP, "src/util.py": "x = 1\n"},
                   ("main:app", "src", "inferred", False), ["ZR111"]),
    # An app built by a factory of the same module that binds a local name.
    "local-name-factory": ({"pyproject.toml": FASTAPI,
                            "main.py": "from fastapi import FastAPI\n\n\ndef create_app():\n"
                                       "    application = FastAPI()\n    return application\n\n\napp = create_app()\n"},
                           ("main:app", ".", "inferred", False), []),
    # An app built by a factory imported from another module.
    "imported-factory": (IMPORTED_FACTORY, ("app.main:app", "src", "inferred", False), ["ZR111"]),
    # The conventional file imports the app from a package of its own.
    "from-imported-app": ({"pyproject.toml": FASTAPI, "main.py": "from backend.server.app import app\n",
                           "backend/__init__.py": "", "backend/server/__init__.py": "",
                           "backend/server/app.py": APP},
                          ("main:app", ".", "inferred", False), []),
    # Beside the conventional places: the wider search, nearest first.
    "wider-search": ({"pyproject.toml": FASTAPI, "service/__init__.py": "", "service/web/__init__.py": "",
                      "service/web/server.py": APP, "service/deep/__init__.py": "",
                      "service/deep/er/__init__.py": "", "service/deep/er/server.py": OTHER,
                      "tests/__init__.py": "", "tests/conftest.py": APP, ".hidden/x.py": APP},
                     ("service.web.server:app", ".", "inferred", False), ["ZR111"]),
    # Test data and migrations are not searched.
    "wider-search-skips-test-data": ({"pyproject.toml": FASTAPI, "tests/__init__.py": "", "tests/app_test.py": APP,
                                      "db/__init__.py": "", "db/migrations/__init__.py": "",
                                      "db/migrations/env.py": APP},
                                     None, ["ZR103"]),
    # pytest's own modules build apps to test them: no app object of the project.
    "test-modules": ({"pyproject.toml": FASTAPI, "conftest.py": APP, "test_api.py": APP, "api_test.py": APP},
                     None, ["ZR103"]),
    # A directory no import can name holds no package to search, conventional or not.
    "unimportable-packages": ({"pyproject.toml": FASTAPI, ".hidden/__init__.py": "", ".hidden/main.py": APP,
                               "my-pkg/__init__.py": "", "my-pkg/main.py": APP, "my-pkg/server.py": APP},
                              None, ["ZR103"]),
}


@pytest.mark.parametrize("files,expected,expected_codes", CASES.values(), ids=CASES.keys())
def test_discovery_where_projects_put_the_app(tmp_path, files, expected, expected_codes):
    result = both(tmp_path, files)
    assert entrypoints(result)["."] == expected
    assert codes(result) == expected_codes


def test_imported_factory_evidence_names_the_factory(tmp_path):
    result = both(tmp_path, IMPORTED_FACTORY)
    [(kind, path, detail)] = fastapi_evidence(result)
    assert (kind, path) == ("app-instance", "src/app/main.py")
    assert "create_application" in detail and "src/app/core/factory.py" in detail


DOCKERFILE = "FROM python:3.12 AS build\nWORKDIR /tmp\nCMD [\"uvicorn\", \"wrong:app\"]\n" \
             "FROM python:3.12-slim\nWORKDIR /code\nCOPY ./service /code\n" \
             "CMD [\"uvicorn\", \"api.main:app\", \"--host\", \"0.0.0.0\"]\n"

COMMANDS = {
    "procfile-gunicorn-worker": ({"Procfile": "release: alembic upgrade head\n"
                                              "web: gunicorn -w 4 -k uvicorn.workers.UvicornWorker pkg.main:app\n",
                                  "pkg/__init__.py": "", "pkg/main.py": APP},
                                 ("pkg.main:app", ".", "inferred", False), "Procfile"),
    "command-beats-the-conventional-file": ({"Procfile": "web: uvicorn pkg.main:other --port $PORT\n",
                                             "main.py": APP, "pkg/__init__.py": "", "pkg/main.py": OTHER},
                                            ("pkg.main:other", ".", "inferred", False), "Procfile"),
    "dockerfile-workdir-through-copy": ({"Dockerfile": DOCKERFILE, "service/api/__init__.py": "",
                                         "service/api/main.py": APP},
                                        ("api.main:app", "service", "inferred", False), "Dockerfile"),
    "pdm-script-run-from-src": ({"pyproject.toml": FASTAPI + "[tool.pdm.scripts]\nstart = \"uvicorn main:app --reload\"\n",
                                 "src/main.py": APP},
                                ("main:app", "src", "inferred", False), "pyproject.toml"),
    "uvicorn-run-literal": ({"main.py": "import uvicorn\n\nif __name__ == '__main__':\n"
                                        "    uvicorn.run(app=\"app.server:app\", reload=True)\n",
                             "app/server.py": "from fastapi import FastAPI\n\n\ndef create_app() -> FastAPI:\n"
                                              "    return FastAPI()\n\n\napp = create_app()\n"},
                            ("app.server:app", ".", "inferred", False), "main.py"),
    "uvicorn-factory-flag": ({"package.json": json.dumps({"scripts": {"dev": "uvicorn main:app --reload",
                                                                      "start": "uvicorn --factory svc.factory:create_app"}}),
                              "svc/__init__.py": "", "main.py": APP,
                              "svc/factory.py": "from fastapi import FastAPI\n\n\ndef create_app() -> FastAPI:\n"
                                                "    return FastAPI()\n"},
                             ("svc.factory:create_app", ".", "inferred", True), "package.json"),
    "gunicorn-bare-module": ({"Procfile": "web: cd src && gunicorn -k uvicorn.workers.UvicornWorker wsgi\n",
                              "src/wsgi.py": "from fastapi import FastAPI\n\napplication = FastAPI()\n"},
                             ("wsgi:application", "src", "inferred", False), "Procfile"),
    "compose-service-in-its-context": ({"docker-compose.yml": "services:\n  db:\n    image: postgres\n  api:\n"
                                                              "    build:\n      context: ./api\n"
                                                              "    command: [\"uvicorn\", \"server:app\"]\n",
                                        "api/server.py": APP},
                                       ("server:app", "api", "inferred", False), "docker-compose.yml"),
}


@pytest.mark.parametrize("files,expected,declaring", COMMANDS.values(), ids=COMMANDS.keys())
def test_start_commands_name_the_app(tmp_path, files, expected, declaring):
    files = {"requirements.txt": "fastapi\n", **files}
    result = both(tmp_path, files)
    assert entrypoints(result)["."] == expected
    runner = [e for e in fastapi_evidence(result) if e[0] == "runner-command"]
    assert [(path, detail.endswith(" in " + declaring)) for _, path, detail in runner] == [(declaring, True)]
    assert "ZR111" not in codes(result) and "ZR112" not in codes(result) and "ZR113" not in codes(result)


def test_conventional_file_serving_the_named_object_keeps_its_resolution(tmp_path):
    files = {"requirements.txt": "fastapi\n", "Procfile": "web: uvicorn main:app\n", "main.py": APP}
    result = both(tmp_path, files)
    assert entrypoints(result)["."] == ("main:app", ".", "inferred", False)
    assert fastapi_evidence(result) == [("app-instance", "main.py", "`app` bound at module level"),
                                        ("runner-command", "Procfile", "`uvicorn main:app` in Procfile")]


@pytest.mark.parametrize("command,reason", [
    ("uvicorn gone.main:app", "module `gone.main` not found"),
    ("uvicorn main:application", "`application` is not bound at module level of main.py"),
])
def test_start_command_naming_nothing_is_zr113_and_discovery_goes_on(tmp_path, command, reason):
    files = {"requirements.txt": "fastapi\n", "Procfile": f"web: {command}\n", "main.py": APP}
    result = both(tmp_path, files)
    assert entrypoints(result)["."] == ("main:app", ".", "inferred", False)
    [zr113] = [d for d in result.diagnostics if d.code == "ZR113"]
    assert (zr113.severity, zr113.path) == ("warning", "Procfile")
    assert zr113.message == f"start command `{command}` in Procfile names no app object: {reason}"


UNDECLARED = {
    "app in a package": ({"requirements.txt": "uvicorn\n", "app/__init__.py": "", "app/main.py": APP},
                         ("app.main:app", ".", "inferred", False), []),
    "app directly in src": ({"requirements.txt": "uvicorn\n", "src/main.py": APP},
                            ("main:app", "src", "inferred", False), ["ZR111"]),
    "app named by a start command": ({"requirements.txt": "uvicorn\n", "Procfile": "web: uvicorn api.server:app\n",
                                      "api/__init__.py": "", "api/server.py": APP}, ("api.server:app", ".", "inferred", False), []),
}


@pytest.mark.parametrize("files,expected,expected_codes", UNDECLARED.values(), ids=UNDECLARED.keys())
def test_without_fastapi_declared_analyze_reads_what_scan_reads(tmp_path, files, expected, expected_codes):
    result = both(tmp_path, files)
    assert entrypoints(result).get(".") == expected
    assert [c for c in codes(result) if c in ("ZR111", "ZR113")] == expected_codes


def test_variable_targets_and_wsgi_servers_are_not_followed(tmp_path):
    files = {"requirements.txt": "fastapi\n", "Procfile": "web: uvicorn $APP_MODULE\nworker: gunicorn nowhere:app\n",
             "main.py": APP}
    result = both(tmp_path, files)
    assert entrypoints(result)["."] == ("main:app", ".", "inferred", False)
    assert "ZR113" not in codes(result)


def test_root_dockerfile_serves_the_application_it_copies(tmp_path):
    files = {"Dockerfile": "FROM python\nWORKDIR /srv\nCOPY backend/ .\nCMD uvicorn web:api\n",
             "backend/requirements.txt": "fastapi\n", "backend/web.py": "from fastapi import FastAPI\napi = FastAPI()\n",
             "backend/main.py": APP, "tools/requirements.txt": "fastapi\n", "tools/main.py": APP}
    result = both(tmp_path, files)
    assert entrypoints(result)["backend"] == ("web:api", "backend", "inferred", False)
    assert entrypoints(result)["tools"] == ("main:app", "tools", "inferred", False)


# --- the entrypoint option and ZR111 suggestions --------------------------


def test_entrypoint_option_goes_to_the_single_fastapi_application(tmp_path):
    files = {"api/requirements.txt": "fastapi\n", "api/server.py": APP, "worker/requirements.txt": "celery\n"}
    result = both(tmp_path, files, entrypoint="server:app")
    assert entrypoints(result)["api"] == ("server:app", "api", "hint", False)


@pytest.mark.parametrize("files,reason", [
    ({"a/requirements.txt": "fastapi\n", "a/main.py": APP, "b/requirements.txt": "fastapi\n", "b/main.py": APP},
     "more than one FastAPI application could take it: a, b"),
    ({"a/requirements.txt": "flask\n", "a/main.py": "x = 1\n"}, "no FastAPI application"),
])
def test_entrypoint_option_not_applied_is_zr114(tmp_path, files, reason):
    result = both(tmp_path, files, entrypoint="main:app")
    [zr114] = [d for d in result.diagnostics if d.code == "ZR114"]
    assert (zr114.severity, zr114.path) == ("warning", None)
    assert zr114.message == f"entrypoint option `main:app` was not applied: {reason}"
    assert all(ep is None or ep[2] != "hint" for ep in entrypoints(result).values())


def suggestions(result):
    prefix = "[tool.fastapi] entrypoint = \""
    return [(d.path, d.message.split(prefix)[1].split("\"")[0]) for d in result.diagnostics if d.code == "ZR111"]


def test_zr111_suggestion_resolves_when_followed():
    files = {"pyproject.toml": FASTAPI, "backend/server.py": APP}
    result, *_ = protocol(files, hints={"script_patterns": ["backend/*.py"]})
    assert suggestions(result) == [("backend/server.py", "backend.server:app")]
    followed, *_ = protocol({**files, "pyproject.toml": FASTAPI + "[tool.fastapi]\nentrypoint = \"backend.server:app\"\n"})
    [app] = followed.applications
    assert (app.entrypoint.module, app.entrypoint.attribute, app.entrypoint.source) == ("backend.server", "app",
                                                                                       "tool-fastapi")


E2E = pathlib.Path(__file__).parent / "e2e" / "repos"


@pytest.mark.parametrize("repo", sorted(p.name for p in E2E.iterdir()))
def test_every_e2e_suggestion_resolves_to_the_same_object(tmp_path, repo):
    result = _zorvan.scan(str(E2E / repo))
    for module_file, suggested in suggestions(result):
        [app] = [a for a in result.applications
                 if a.entrypoint and module_file.startswith("" if a.application_dir == "." else a.application_dir + "/")]
        copy = tmp_path / repo
        shutil.copytree(E2E / repo, copy, dirs_exist_ok=True)
        pyproject = copy / ("" if app.application_dir == "." else app.application_dir) / "pyproject.toml"
        text = pyproject.read_text() if pyproject.exists() else "[project]\nname = 'x'\n"
        pyproject.write_text(text + f"\n[tool.fastapi]\nentrypoint = \"{suggested}\"\n")
        [again] = [a for a in _zorvan.scan(str(copy)).applications if a.application_dir == app.application_dir]
        assert again.entrypoint.source == "tool-fastapi"
        assert again.entrypoint.as_string == suggested


# --- the protocol's calls ---------------------------------------------------


def service(app_path: str, packages: int = 40, modules: int = 36) -> dict:
    """A generated service of about 1,500 files with its app at app_path."""
    files = {"pyproject.toml": FASTAPI, "README.md": "svc\n"}
    for p in range(packages):
        files[f"src/dispatch/pkg{p:02}/__init__.py"] = ""
        for m in range(modules):
            files[f"src/dispatch/pkg{p:02}/mod{m:02}.py"] = f"VALUE = {m}\n"
    files["src/dispatch/__init__.py"] = ""
    files[app_path] = APP
    return files


@pytest.mark.parametrize("app_path,max_source_calls", [
    ("src/dispatch/main.py", 2),
    ("src/dispatch/pkg07/web.py", 4),
])
def test_protocol_reaches_the_scan_answer_in_few_source_calls(tmp_path, app_path, max_source_calls):
    files = service(app_path)
    assert len(files) > 1400
    result, calls, source_calls, requested = protocol(files)
    scanned = _zorvan.scan(str(write(tmp_path, files)))
    assert entrypoints(result) == entrypoints(scanned)
    assert entrypoints(result)["."][0].startswith("dispatch.")
    assert source_calls <= max_source_calls
    assert len(requested) <= 1000
