"""Start targets of Python web frameworks besides FastAPI: the object a
server loads (Flask, Quart, Starlette, Litestar, Sanic, Falcon, Django) and
the interface it speaks. Each tree goes through scan() and through the
analyze() protocol without hints; both must give the same entrypoint, and
CPython's own parser must find the attribute bound at module level of the
module the entrypoint names."""

import ast
import pathlib

import pytest

import _zorvan
from repo_files import write
from test_entrypoint_discovery import protocol

FLASK_APP = "from flask import Flask\n\napp = Flask(__name__)\n"
FLASK_FACTORY = ("from flask import Flask\n\n\ndef create_app():\n    app = Flask(__name__)\n"
                 "    app.config.from_object('settings')\n    return app\n")
ASGI_APPLICATION = "from django.core.asgi import get_asgi_application\n\napplication = get_asgi_application()\n"
WSGI_APPLICATION = "from django.core.wsgi import get_wsgi_application\n\napplication = get_wsgi_application()\n"


def manage_py(settings):
    return ("import os\nimport sys\n\nif __name__ == '__main__':\n"
            f"    os.environ.setdefault('DJANGO_SETTINGS_MODULE', '{settings}')\n"
            "    from django.core.management import execute_from_command_line\n"
            "    execute_from_command_line(sys.argv)\n")


DJANGO_SPLIT_SETTINGS = {
    "requirements.txt": "django\n",
    "manage.py": manage_py("config.settings.production"),
    "config/__init__.py": "",
    "config/settings/__init__.py": "",
    "config/settings/base.py": "DEBUG = False\nWSGI_APPLICATION = 'config.wsgi.application'\n"
                               "ASGI_APPLICATION = \"config.asgi.application\"\n",
    "config/settings/production.py": "from .base import *  # noqa\n\nDEBUG = False\n",
    "config/wsgi.py": WSGI_APPLICATION,
    "config/asgi.py": ASGI_APPLICATION,
}

# id, files, expected (as_string, import_root, kind, is_factory) of the root application
CASES = [
    ("flask_instance", {"requirements.txt": "flask\n", "app.py": FLASK_APP},
     ("app:app", ".", "wsgi", False)),
    ("flask_factory_in_package",
     {"pyproject.toml": "[project]\nname = 'svc'\ndependencies = ['flask>=3']\n",
      "blog/__init__.py": FLASK_FACTORY, "blog/views.py": "VIEWS = []\n"},
     ("blog:create_app", ".", "wsgi", True)),
    ("flask_app_from_flaskenv",
     {"requirements.txt": "flask\n", ".flaskenv": "FLASK_APP=service.web:build()\nFLASK_DEBUG=1\n",
      "service/__init__.py": "", "service/web.py": "import flask\n\n\ndef build():\n    return flask.Flask(__name__)\n",
      "app.py": FLASK_APP},
     ("service.web:build", ".", "wsgi", True)),
    ("flask_start_command_beats_conventional_file",
     {"requirements.txt": "flask\ngunicorn\n", "Procfile": "web: gunicorn -w 4 -b 0.0.0.0:$PORT server:api\n",
      "server.py": "from flask import Flask as F\n\napi = F('svc')\n", "app.py": FLASK_APP},
     ("server:api", ".", "wsgi", False)),
    ("flask_called_factory_in_start_command",
     {"requirements.txt": "flask\n", "Procfile": "web: gunicorn 'factory:make()'\n",
      "factory.py": "from flask import Flask\n\n\ndef make() -> Flask:\n    return Flask(__name__)\n"},
     ("factory:make", ".", "wsgi", True)),
    ("flask_instance_built_by_an_imported_factory",
     {"requirements.txt": "flask\n", "wsgi.py": "from blog import create_app\n\napplication = create_app()\n",
      "blog/__init__.py": FLASK_FACTORY},
     ("wsgi:application", ".", "wsgi", False)),
    ("flask_served_by_uwsgi_from_a_file",
     {"requirements.txt": "flask\nuwsgi\n", "app.py": FLASK_APP,
      "Procfile": "web: uwsgi --http :$PORT --master --wsgi-file site/serve.py --callable web\n",
      "site/serve.py": "from flask import Flask\n\nweb = Flask(__name__)\n"},
     ("serve:web", "site", "wsgi", False)),
    ("quart_is_asgi",
     {"requirements.txt": "quart\n", "main.py": "import quart\n\napp = quart.Quart(__name__)\n"},
     ("main:app", ".", "asgi", False)),
    ("starlette_in_src",
     {"requirements.txt": "starlette\nuvicorn\n",
      "src/app.py": "from starlette.applications import Starlette\n\napp = Starlette(routes=[])\n"},
     ("app:app", "src", "asgi", False)),
    ("litestar_in_package",
     {"requirements.txt": "litestar\n", "app/__init__.py": "",
      "app/main.py": "from litestar import Litestar\n\napplication = Litestar(route_handlers=[])\n"},
     ("app.main:application", ".", "asgi", False)),
    ("sanic_server_module",
     {"requirements.txt": "sanic\n", "server.py": "from sanic import Sanic\n\napp = Sanic('svc')\n"},
     ("server:app", ".", "asgi", False)),
    ("falcon_wsgi", {"requirements.txt": "falcon\n", "app.py": "import falcon\n\napp = falcon.App()\n"},
     ("app:app", ".", "wsgi", False)),
    ("falcon_asgi", {"requirements.txt": "falcon\n", "asgi.py": "import falcon.asgi\n\napp = falcon.asgi.App()\n"},
     ("asgi:app", ".", "asgi", False)),
    ("django_settings_names_wsgi_application_through_a_star_import", DJANGO_SPLIT_SETTINGS,
     ("config.wsgi:application", ".", "wsgi", False)),
    ("django_asgi_server_in_the_start_command",
     {**DJANGO_SPLIT_SETTINGS, "Procfile": "web: daphne -b 0.0.0.0 -p $PORT config.asgi:application\n"},
     ("config.asgi:application", ".", "asgi", False)),
    ("django_gunicorn_bare_module",
     {**DJANGO_SPLIT_SETTINGS, "Dockerfile": "FROM python:3.12\nCOPY . /app\nWORKDIR /app\n"
                                             "CMD [\"gunicorn\", \"config.wsgi\"]\n"},
     ("config.wsgi:application", ".", "wsgi", False)),
    ("django_wsgi_beside_settings",
     {"requirements.txt": "Django==5.0\n", "manage.py": manage_py("mysite.settings"), "mysite/__init__.py": "",
      "mysite/settings.py": "DEBUG = True\n", "mysite/wsgi.py": WSGI_APPLICATION},
     ("mysite.wsgi:application", ".", "wsgi", False)),
    ("django_only_asgi_application",
     {"requirements.txt": "django\nchannels\n", "manage.py": manage_py("chat.settings"), "chat/__init__.py": "",
      "chat/settings.py": "ASGI_APPLICATION = 'chat.routing.application'\n",
      "chat/routing.py": "from channels.routing import ProtocolTypeRouter\n\napplication = ProtocolTypeRouter({})\n"},
     ("chat.routing:application", ".", "asgi", False)),
    ("flask_app_of_the_tests_is_not_the_target",
     {"requirements.txt": "flask\n", "tests/__init__.py": "", "tests/app.py": FLASK_APP,
      "web/__init__.py": FLASK_FACTORY},
     ("web:create_app", ".", "wsgi", True)),
    ("streamlit_script_has_no_target",
     {"requirements.txt": "streamlit\n", "app.py": "import streamlit as st\n\nst.title('hi')\n"}, None),
    ("flask_without_app_object_has_no_target",
     {"requirements.txt": "flask\n", "app.py": "print('no app here')\n"}, None),
]


def root_entrypoint(result):
    [app] = [a for a in result.applications if a.application_dir == "."]
    e = app.entrypoint
    return e and (e.as_string, e.import_root, e.kind, e.is_factory)


def bound_at_module_level(root: pathlib.Path, entrypoint) -> bool:
    """CPython's parser: the module file the entrypoint names binds its
    attribute at module level."""
    module_path = root / entrypoint.import_root / entrypoint.module.replace(".", "/")
    for path in (module_path.with_suffix(".py"), module_path / "__init__.py"):
        if path.is_file():
            tree = ast.parse(path.read_text())
            names = {t.id for node in tree.body if isinstance(node, (ast.Assign, ast.AnnAssign))
                     for t in (node.targets if isinstance(node, ast.Assign) else [node.target])
                     if isinstance(t, ast.Name)}
            names |= {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
            return entrypoint.attribute in names
    return False


@pytest.mark.parametrize("files, expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_framework_start_target(tmp_path, files, expected):
    root = write(tmp_path, files)
    scanned = _zorvan.scan(str(root))
    analysed, *_ = protocol(files)
    assert root_entrypoint(scanned) == expected
    assert root_entrypoint(analysed) == expected
    assert analysed.completeness == scanned.completeness == "complete"
    if expected:
        [app] = [a for a in scanned.applications if a.application_dir == "."]
        assert app.entrypoint.source == "inferred"
        assert app.entrypoint.as_string == f"{app.entrypoint.module}:{app.entrypoint.attribute}"
        assert bound_at_module_level(root, app.entrypoint)


def test_fastapi_keeps_its_own_entrypoint_beside_flask(tmp_path):
    files = {"requirements.txt": "fastapi\nflask\n", "main.py": "from fastapi import FastAPI\n\napp = FastAPI()\n",
             "wsgi.py": FLASK_APP.replace("app =", "legacy =")}
    scanned = _zorvan.scan(str(write(tmp_path, files)))
    assert root_entrypoint(scanned) == ("main:app", ".", "asgi", False)
    assert root_entrypoint(protocol(files)[0]) == ("main:app", ".", "asgi", False)


QUART_APP = "import quart\n\napp = quart.Quart(__name__)\n"


@pytest.mark.parametrize("framework, app, command, reason, expected", [
    ("flask", FLASK_APP, "gunicorn gone:app", "module `gone` not found", "wsgi"),
    ("flask", FLASK_APP, "gunicorn -w 2 app:application", "`application` is not bound at module level of app.py",
     "wsgi"),
    ("flask", FLASK_APP, "waitress-serve --port=8080 app:missing", "`missing` is not bound at module level of app.py",
     "wsgi"),
    ("quart", QUART_APP, "hypercorn app:missing", "`missing` is not bound at module level of app.py", "asgi"),
])
def test_start_command_naming_nothing_is_zr113(tmp_path, framework, app, command, reason, expected):
    files = {"requirements.txt": f"{framework}\n", "Procfile": f"web: {command}\n", "app.py": app}
    scanned = _zorvan.scan(str(write(tmp_path, files)))
    analysed = protocol(files)[0]
    for result in (scanned, analysed):
        assert root_entrypoint(result) == ("app:app", ".", expected, False)
        [zr113] = [d for d in result.diagnostics if d.code == "ZR113"]
        assert (zr113.severity, zr113.path) == ("warning", "Procfile")
        assert zr113.message == f"start command `{command}` in Procfile names no app object: {reason}"


@pytest.mark.parametrize("files, option, expected", [
    ({"requirements.txt": "flask\n", "app.py": FLASK_APP}, "app:app", ("app:app", ".", "wsgi", False)),
    ({"requirements.txt": "flask\n", "src/blog/__init__.py": FLASK_FACTORY, "app.py": FLASK_APP},
     "blog:create_app", ("blog:create_app", "src", "wsgi", True)),
    ({"requirements.txt": "sanic\n", "srv.py": "from sanic import Sanic\n\nweb = Sanic('x')\n"}, "srv:web",
     ("srv:web", ".", "asgi", False)),
])
def test_entrypoint_option_naming_another_frameworks_app(tmp_path, files, option, expected):
    result = _zorvan.scan(str(write(tmp_path, files)), entrypoint=option)
    [app] = result.applications
    assert root_entrypoint(result) == expected
    assert app.entrypoint.source == "hint"
    assert "fastapi" not in [t.name for t in app.technologies]
    assert "ZR505" not in [d.code for d in result.diagnostics]


@pytest.mark.parametrize("declared, expected_source, expected_technologies", [
    ("flask", "tool-fastapi", ["flask", "python"]),
    # With FastAPI declared the table stays FastAPI's: its validation reports the Flask object.
    ("flask\nfastapi", "tool-fastapi", ["fastapi", "flask", "python"]),
])
def test_tool_fastapi_entrypoint_naming_another_frameworks_app(tmp_path, declared, expected_source,
                                                                expected_technologies):
    files = {"requirements.txt": declared + "\n", "pyproject.toml": '[tool.fastapi]\nentrypoint = "web:app"\n',
             "web.py": FLASK_APP}
    scanned = _zorvan.scan(str(write(tmp_path, files)))
    analysed = protocol(files)[0]
    for result in (scanned, analysed):
        [app] = result.applications
        assert app.entrypoint.source == expected_source
        assert sorted(t.name for t in app.technologies) == expected_technologies
    if "fastapi" not in declared:
        assert root_entrypoint(scanned) == ("web:app", ".", "wsgi", False)
        assert "ZR505" not in [d.code for d in scanned.diagnostics]


# framework: (a module building its app object as `app`, the interface)
WIDER_SEARCH_APPS = {
    "litestar": ("from litestar import Litestar\n\napp = Litestar(route_handlers=[])\n", "asgi"),
    "starlette": ("from starlette.applications import Starlette\n\napp = Starlette(routes=[])\n", "asgi"),
    "sanic": ("from sanic import Sanic\n\napp = Sanic('svc')\n", "asgi"),
    "falcon": ("import falcon.asgi\n\napp = falcon.asgi.App()\n", "asgi"),
}


def wider_search_tree(framework: str) -> dict:
    """The app object outside the conventional modules, in service/server.py;
    a deeper module and one of a hidden directory bind another."""
    source, _ = WIDER_SEARCH_APPS[framework]
    return {"requirements.txt": f"{framework}\n", "service/__init__.py": "", "service/models.py": "VALUE = 1\n",
            "service/server.py": source, "a/__init__.py": "", "a/b/__init__.py": "",
            "a/b/deep.py": source.replace("app =", "deep ="), ".hidden/__init__.py": "",
            ".hidden/x.py": source.replace("app =", "hidden =")}


def source_batches(files: dict) -> tuple:
    """Drives analyze() to the end; returns the result and each call's
    requests for source files."""
    inventory = [{"path": p, "size": len(t.encode())} for p, t in files.items()]
    contents, batches = {}, []
    for _ in range(60):
        result = _zorvan.analyze(inventory, contents)
        if result.status == "complete":
            return result, batches
        batches.append([r.path for r in result.file_requests if r.priority == 40])
        contents.update((r.path, files[r.path].encode()) for r in result.file_requests)
    raise AssertionError("the protocol did not finish")


@pytest.mark.parametrize("framework", WIDER_SEARCH_APPS)
def test_wider_search_finds_the_app_outside_the_conventional_modules(tmp_path, framework):
    files = wider_search_tree(framework)
    root = write(tmp_path, files)
    scanned = _zorvan.scan(str(root))
    analysed, batches = source_batches(files)
    expected = ("service.server:app", ".", WIDER_SEARCH_APPS[framework][1], False)
    assert root_entrypoint(scanned) == root_entrypoint(analysed) == expected
    assert analysed.completeness == scanned.completeness == "complete"
    assert bound_at_module_level(root, scanned.applications[0].entrypoint)
    # Once the conventional modules are decided, the wider search's modules
    # are asked for in one batch; hidden directories are never searched.
    assert sorted(batches[-1]) == ["a/b/__init__.py", "a/b/deep.py", "service/models.py", "service/server.py"]
    assert not any(p.startswith(".hidden/") for batch in batches for p in batch)


def crowded_tree(app_path: str) -> dict:
    """A Starlette service whose packages lib/pNN hold more modules than the
    wider search examines, with its app object at app_path."""
    files = {"requirements.txt": "starlette\n", "lib/__init__.py": ""}
    for p in range(11):
        files[f"lib/p{p:02}/__init__.py"] = ""
        files.update({f"lib/p{p:02}/m{m:03}.py": f"VALUE = {m}\n" for m in range(100)})
    files[str(pathlib.PurePosixPath(app_path).parent / "__init__.py")] = ""
    files[app_path] = WIDER_SEARCH_APPS["starlette"][0]
    return files


@pytest.mark.parametrize("app_path, expected, completeness", [
    # Nearest first: a module one level down is examined before the crowd,
    # and the search ends there (no FastAPI search reads the crowd: FastAPI
    # is not declared).
    ("web/server.py", ("web.server:app", ".", "asgi", False), "complete"),
    # Beyond the budget: no target, and the result says it is partial.
    ("lib/zz/server.py", None, "partial"),
])
def test_wider_search_budget(tmp_path, app_path, expected, completeness):
    files = crowded_tree(app_path)
    scanned = _zorvan.scan(str(write(tmp_path, files)))
    analysed, batches = source_batches(files)
    assert root_entrypoint(scanned) == root_entrypoint(analysed) == expected
    assert analysed.completeness == scanned.completeness == completeness
    assert max(len(b) for b in batches) <= 1000
