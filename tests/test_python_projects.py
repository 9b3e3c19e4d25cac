"""Python projects as their own tools install them, seen through scan() and
analyze() alike: Poetry projects, frameworks declared only for development,
pyproject.toml files that only configure tools, requirements files exported
from a lock, and one completeness rule for both entry functions."""

import json

import pytest
from packaging.specifiers import SpecifierSet
from packaging.version import Version

import _zorvan
from repo_files import write, supply_every_request

APP = "from fastapi import FastAPI\n\napp = FastAPI()\n"
FLASK_APP = "from flask import Flask\n\napp = Flask(__name__)\n"
MANAGE = "import os\nos.environ.setdefault('DJANGO_SETTINGS_MODULE', 'site.settings')\n"

POETRY_SERVICE = """\
[tool.poetry]
name = "orders"
version = "0.1.0"
description = ""

[tool.poetry.dependencies]
python = "{python}"
fastapi = "^0.110"
uvicorn = "^0.29"

[tool.poetry.group.dev.dependencies]
pytest = "^8.0"

[build-system]
requires = ["poetry-core"]
build-backend = "poetry.core.masonry.api"
"""


def analyze_all(files: dict, **kwargs):
    """Drives the inventory protocol to the end, supplying every content asked."""
    inventory = [{"path": p, "size": len(t.encode())} for p, t in files.items()]
    contents = {}
    for _ in range(20):
        result = _zorvan.analyze(inventory, contents, hints={"script_patterns": ["*.py"]}, **kwargs)
        if result.status == "complete":
            return result
        for request in result.file_requests:
            contents[request.path] = files[request.path].encode()
    raise AssertionError("the protocol did not finish")


@pytest.fixture(params=["scan", "analyze"])
def run(request, tmp_path):
    """The same repository through either entry function."""

    def go(files):
        if request.param == "scan":
            return _zorvan.scan(str(write(tmp_path, files)))
        return analyze_all(files)

    return go


def codes(result):
    return sorted({d.code for d in result.diagnostics})


def only_app(result):
    [app] = result.applications
    return app


def tech(app, name):
    [t] = [t for t in app.technologies if t.name == name]
    return t


def primaries(app):
    return sorted(t.name for t in app.technologies if t.role == "primary")


# --- Poetry ---------------------------------------------------------------


def test_poetry_service_installs_its_main_dependencies(run):
    result = run(
        {
            "pyproject.toml": POETRY_SERVICE.format(python="^3.10"),
            "poetry.lock": "# lock\n",
            "main.py": APP,
        }
    )
    app = only_app(result)
    assert app.name == "orders"
    assert app.dependencies[0].package_manager == "poetry"
    assert app.python.requires_python == ">=3.10,<4.0"
    assert tech(app, "fastapi").confidence == "high"
    assert app.entrypoint.as_string == "main:app"
    assert codes(result) == ["ZR306"]


@pytest.mark.parametrize(
    "backend_table",
    [
        pytest.param('[build-system]\nbuild-backend = "poetry.core.masonry.api"\n', id="poetry-core"),
        pytest.param('[build-system]\nbuild-backend = "hatchling.build"\n', id="poetry-table"),
    ],
)
def test_poetry_main_is_on_the_install_path(run, backend_table):
    # With a [tool.poetry] table the package manager is poetry whatever the
    # backend, so poetry:main is installed either way; without FastAPI
    # installable, ZR301 would show.
    pyproject = '[tool.poetry]\nname = "svc"\n\n[tool.poetry.dependencies]\nfastapi = "*"\n\n' + backend_table
    result = run({"pyproject.toml": pyproject, "main.py": APP})
    assert "ZR301" not in codes(result) and "ZR307" not in codes(result)
    assert tech(only_app(result), "fastapi").confidence == "high"
    assert codes(result) == ["ZR306"]


def test_poetry_dev_groups_stay_development(run):
    pyproject = (
        '[tool.poetry]\nname = "svc"\n\n[tool.poetry.dependencies]\nflask = "*"\n\n'
        '[tool.poetry.group.web.dependencies]\nfastapi = "*"\n\n'
        '[tool.poetry.dev-dependencies]\nfastapi = "*"\n'
    )
    result = run({"pyproject.toml": pyproject, "main.py": APP})
    app = only_app(result)
    # The app object shows FastAPI, but the deploy installs neither group.
    assert primaries(app) == ["fastapi", "flask"]
    assert [d.message for d in result.diagnostics if d.code == "ZR301"] == [
        "fastapi is declared only in `poetry:dev`, which is not on the evident install path",
        "fastapi is declared only in `poetry:group:web`, which is not on the evident install path",
    ]
    assert tech(app, "fastapi").confidence == "medium"


@pytest.mark.parametrize(
    "constraint, expected",
    [
        ("^3.10", ">=3.10,<4.0"),
        ("^0.5", ">=0.5,<0.6"),
        ("^0.0.3", ">=0.0.3,<0.0.4"),
        ("^3", ">=3,<4"),
        ("~3.10", ">=3.10,<3.11"),
        ("~3.9.2", ">=3.9.2,<3.10.0"),
        ("~=3.10", "~=3.10"),
        ("3.10.*", "==3.10.*"),
        ("3.11", "==3.11"),
        (">=3.8,<3.13", ">=3.8,<3.13"),
        (">= 3.8, < 3.13", ">=3.8,<3.13"),
        (">=3.8 <3.13", ">=3.8,<3.13"),
        ("*", None),
        ("^3.8 || ^4.0", None),
        ("3.8|3.9", None),
        ("^3.x", None),
    ],
)
def test_poetry_python_constraint_becomes_a_specifier_set(tmp_path, constraint, expected):
    files = {"pyproject.toml": POETRY_SERVICE.format(python=constraint), "main.py": APP}
    scanned = only_app(_zorvan.scan(str(write(tmp_path, files))))
    assert scanned.python.requires_python == expected
    assert only_app(analyze_all(files)).python.requires_python == expected
    if expected is not None:
        SpecifierSet(expected)  # a PEP 440 specifier set, as the oracle reads it


@pytest.mark.parametrize(
    "constraint, inside, outside",
    [
        ("^3.10", ["3.10", "3.13.1"], ["3.9.18", "4.0"]),
        ("^0.5", ["0.5.0", "0.5.9"], ["0.4", "0.6"]),
        ("~3.10", ["3.10.0", "3.10.14"], ["3.11", "3.9"]),
        ("3.10.*", ["3.10.2"], ["3.11.0"]),
    ],
)
def test_converted_constraints_keep_poetrys_meaning(tmp_path, constraint, inside, outside):
    files = {"pyproject.toml": POETRY_SERVICE.format(python=constraint), "main.py": APP}
    spec = SpecifierSet(only_app(_zorvan.scan(str(write(tmp_path, files)))).python.requires_python)
    assert all(Version(v) in spec for v in inside)
    assert not any(Version(v) in spec for v in outside)


def test_pins_are_checked_against_the_converted_constraint(run):
    result = run(
        {
            "pyproject.toml": POETRY_SERVICE.format(python="^3.10"),
            ".python-version": "3.9\n",
            "main.py": APP,
        }
    )
    [zr700] = [d for d in result.diagnostics if d.code == "ZR700"]
    assert zr700.message == (
        "contradictory Python version pins: .python-version pins 3.9 but requires-python is >=3.10,<4.0"
    )


def test_project_table_constraint_wins_over_poetry(run):
    pyproject = (
        '[project]\nname = "svc"\nrequires-python = ">=3.12"\ndependencies = ["fastapi"]\n\n'
        '[tool.poetry.dependencies]\npython = "^3.10"\n'
    )
    assert only_app(run({"pyproject.toml": pyproject, "main.py": APP})).python.requires_python == ">=3.12"


# --- frameworks declared for development only ------------------------------

DEV_ONLY = {
    "dependency-groups": '[dependency-groups]\ntest = ["django", "fastapi", "flask", "pytest"]\n',
    "uv-dev": '[tool.uv]\ndev-dependencies = ["django", "fastapi", "flask"]\n',
    "poetry-group": '[tool.poetry.group.test.dependencies]\ndjango = "*"\nfastapi = "*"\nflask = "*"\n',
    "poetry-dev": '[tool.poetry.dev-dependencies]\ndjango = "*"\nfastapi = "*"\nflask = "*"\n',
    "pdm-dev": '[tool.pdm.dev-dependencies]\ntest = ["django", "fastapi", "flask"]\n',
    "extras": '[project.optional-dependencies]\ndjango = ["django"]\nweb = ["fastapi", "flask"]\n',
}


def library(tables: str) -> str:
    return '[project]\nname = "helpers"\ndependencies = ["attrs"]\n\n' + tables


@pytest.mark.parametrize("tables", DEV_ONLY.values(), ids=DEV_ONLY.keys())
def test_a_library_tested_with_frameworks_is_no_application(run, tables):
    result = run(
        {
            "pyproject.toml": library(tables),
            "src/helpers/__init__.py": "",
            "tests/test_views.py": "from fastapi import FastAPI\n\n\ndef test():\n    FastAPI()\n",
        }
    )
    assert result.applications == []
    assert not {"ZR101", "ZR103", "ZR301", "ZR307"} & set(codes(result))


@pytest.mark.parametrize(
    "shown, expected",
    [
        ({"manage.py": MANAGE}, ["django"]),
        ({"manage.py": "print('no settings here')\n"}, ["django"]),
        ({"main.py": APP}, ["fastapi"]),
        ({"app.py": FLASK_APP}, ["flask"]),
        ({"web/__init__.py": FLASK_APP}, ["flask"]),
        ({"tests/__init__.py": FLASK_APP}, []),
    ],
    ids=["manage-py", "manage-py-without-settings", "fastapi-app", "flask-app", "flask-package", "flask-in-tests"],
)
def test_a_development_framework_the_application_shows_is_a_technology(run, shown, expected):
    result = run({"pyproject.toml": library(DEV_ONLY["extras"]), **shown})
    assert [primaries(a) for a in result.applications] == ([expected] if expected else [])
    for app in result.applications:
        for t in app.technologies:
            if t.role == "primary":
                # Its evidence is its own: no other framework's declaration.
                others = {"django", "fastapi", "flask"} - {t.name}
                assert not any(e.detail.startswith(tuple(others)) for e in t.evidence), t.evidence


def test_a_shown_fastapi_outside_the_install_path_keeps_its_warning(run):
    result = run({"pyproject.toml": library(DEV_ONLY["extras"]), "main.py": APP})
    assert codes(result) == ["ZR301", "ZR307"]
    assert tech(only_app(result), "fastapi").confidence == "medium"


def test_each_framework_lists_only_its_own_declarations(run):
    result = run(
        {
            "pyproject.toml": '[project]\nname = "site"\ndependencies = ["django", "flask>=3"]\n',
            "requirements.txt": "fastapi\n",
            "manage.py": MANAGE,
            "main.py": APP,
        }
    )
    app = only_app(result)
    assert primaries(app) == ["django", "fastapi", "flask"]
    assert [e.detail for e in tech(app, "django").evidence] == ["django in `project`"]
    assert [e.detail for e in tech(app, "flask").evidence] == ["flask>=3 in `project`"]
    python = tech(app, "python")
    assert sorted(e.detail for e in python.evidence if e.kind == "dependency-declared") == [
        "django in `project`",
        "fastapi in `project`",
        "flask>=3 in `project`",
    ]


# --- files that are not projects -------------------------------------------


def test_tool_configuration_decides_nothing(run):
    result = run(
        {
            "pyproject.toml": '[tool.aerich]\ntortoise_orm = "app.db.TORTOISE_ORM"\nlocation = "./migrations"\n',
            "requirements.txt": "fastapi\nuvicorn\n",
            "Dockerfile": "FROM python:3.12\nRUN pip install -r requirements.txt\n",
            "main.py": APP,
        }
    )
    app = only_app(result)
    assert app.dependencies[0].package_manager == "pip"
    assert "ZR202" not in codes(result)
    assert tech(app, "fastapi").confidence == "high"


@pytest.mark.parametrize(
    "pyproject, candidate",
    [
        ('[tool.ruff]\nline-length = 100\n\n[tool.pytest.ini_options]\naddopts = "-q"\n', False),
        ('[tool.black]\nline-length = 100\n\n[tool.hatch.version]\npath = "x.py"\n', True),
        ('[tool.mypy]\nstrict = true\n\n[build-system]\nbuild-backend = "hatchling.build"\n', True),
        ('[tool.ruff]\nline-length = 100\n\n[project]\nname = "x"\n', True),
    ],
    ids=["linters-only", "hatch", "build-system", "project"],
)
def test_a_tool_only_pyproject_is_no_candidate(run, pyproject, candidate):
    result = run(
        {
            "requirements.txt": "flask\n",
            "app.py": FLASK_APP,
            "lint/pyproject.toml": pyproject,
            "lint/requirements.txt": "flask\n",
            "lint/app.py": FLASK_APP,
            "config/pyproject.toml": pyproject,
        }
    )
    dirs = [a.application_dir for a in result.applications]
    # A tool-only file in lint/ neither absorbs nor replaces its requirements.
    assert dirs == [".", "lint"]
    lint = [a for a in result.applications if a.application_dir == "lint"][0]
    assert lint.dependencies[0].package_manager == ("uv" if candidate else "pip")
    # Only a file that is neither a project nor tool configuration is warned about.
    assert ("ZR202" in codes(result)) == (candidate and "[project]" not in pyproject)


def test_a_pyproject_without_tables_keeps_its_warning(run):
    result = run({"pyproject.toml": 'name = "x"\n', "requirements.txt": "flask\n", "app.py": FLASK_APP})
    assert "ZR202" in codes(result)


def test_a_poetry_name_makes_a_project(run):
    result = run({"pyproject.toml": '[tool.poetry]\nname = "svc"\n', "requirements.txt": "flask\n"})
    assert "ZR202" not in codes(result)


EXPORT_HEADERS = {
    "uv-export": "# This file was autogenerated by uv via the following command:\n#    uv export --no-hashes\n",
    "uv-pip-compile": "# This file was autogenerated by uv via the following command:\n"
    "#    uv pip compile pyproject.toml -o requirements.txt\n",
    "pip-compile": "#\n# This file is autogenerated by pip-compile with Python 3.12\n# by the following command:\n"
    "#\n#    pip-compile --output-file=requirements.txt pyproject.toml\n#\n",
    "poetry-export": "# Generated by poetry export --without-hashes -f requirements.txt\n",
}


@pytest.mark.parametrize("header", EXPORT_HEADERS.values(), ids=EXPORT_HEADERS.keys())
def test_a_requirements_file_exported_from_the_lock_is_no_second_declaration(run, header):
    result = run(
        {
            "pyproject.toml": '[project]\nname = "svc"\ndependencies = ["fastapi"]\n',
            "requirements.txt": header + "anyio==4.3.0\nfastapi==0.110.0\n    # via svc\nstarlette==0.36.3\n",
            "main.py": APP,
        }
    )
    app = only_app(result)
    assert codes(result) == []
    [deps] = app.dependencies
    assert [d.path for d in deps.manifests] == ["pyproject.toml", "requirements.txt"]
    assert [(d.name, d.source.path) for d in deps.declared] == [("fastapi", "pyproject.toml")]


def test_a_requirements_file_without_an_export_header_repeats_the_declaration(run):
    result = run(
        {
            "pyproject.toml": '[project]\nname = "svc"\ndependencies = ["fastapi"]\n',
            "requirements.txt": "# pinned by hand\nfastapi==0.110.0\n",
            "main.py": APP,
        }
    )
    assert codes(result) == ["ZR300"]


def test_an_export_beside_a_pyproject_without_dependencies_is_the_declaration(run):
    result = run(
        {
            "pyproject.toml": "[tool.ruff]\nline-length = 100\n",
            "requirements.txt": EXPORT_HEADERS["pip-compile"] + "fastapi==0.110.0\n",
            "main.py": APP,
        }
    )
    assert [d.name for d in only_app(result).dependencies[0].declared] == ["fastapi"]


@pytest.mark.parametrize(
    "name, group",
    [
        ("requirements/development.txt", "group:requirements/development.txt"),
        ("requirements/testing.txt", "group:requirements/testing.txt"),
        ("requirements-development.txt", "group:requirements-development.txt"),
        ("requirements/production.txt", "project"),
    ],
)
def test_development_and_testing_requirement_files(run, name, group):
    result = run({"requirements.txt": "flask\n", name: "django\n", "app.py": FLASK_APP})
    app = only_app(result)
    [django] = [d for d in app.dependencies[0].declared if d.name == "django"]
    assert django.group == group
    assert primaries(app) == (["django", "flask"] if group == "project" else ["flask"])


# --- one completeness rule -------------------------------------------------


BROKEN = {
    "broken-package-json": {"web/package.json": '{"name": "web", ', "app.py": FLASK_APP, "requirements.txt": "flask\n"},
    "broken-pyproject": {"pyproject.toml": "[project\nname = 1\n", "app.py": FLASK_APP},
    "tool-only-pyproject": {"pyproject.toml": "[tool.black]\n", "requirements.txt": "flask\n", "app.py": FLASK_APP},
}


@pytest.mark.parametrize("files", BROKEN.values(), ids=BROKEN.keys())
def test_a_file_read_whole_that_does_not_parse_is_only_a_diagnostic(tmp_path, files):
    scanned = _zorvan.scan(str(write(tmp_path, files)))
    analyzed = analyze_all(files)
    assert scanned.completeness == analyzed.completeness == "complete"
    assert json.loads(scanned.to_json())["diagnostics"] == json.loads(analyzed.to_json())["diagnostics"]


def test_member_matching_cut_by_its_budget_is_partial_in_both_modes(tmp_path):
    # Long wildcard globs against long member names use up the matching
    # budget before the last globs are tried: members may be missing.
    members = {f"packages/p{i:02d}{'x' * 230}/package.json": json.dumps({"name": f"p{i}"}) for i in range(64)}
    patterns = [f"packages/p*{'x' * k}*" for k in range(200, 230)]
    files = {"package.json": json.dumps({"name": "root", "private": True, "workspaces": patterns}), **members}
    scanned = _zorvan.scan(str(write(tmp_path, files)))
    analyzed = analyze_all(files)
    assert scanned.completeness == analyzed.completeness == "partial"
    cut = [d for d in scanned.diagnostics if "too many workspace globs" in d.message]
    assert len(cut) == 1 and cut[0].code == "ZR203"


# --- one answer from scan and analyze --------------------------------------

SYNTAX_ERROR = "\n\ndef broken(:\n    pass\n"
INLINE_FASTAPI = '# /// script\n# dependencies = ["fastapi"]\n# ///\n'
POETRY_WITHOUT_FASTAPI = '[tool.poetry]\nname = "svc"\nversion = "0.1.0"\n\n[tool.poetry.dependencies]\npython = "^3.12"\n'
SAME_ANSWER = {
    # FastAPI is not declared: the module's app object is found all the same.
    "invalid-pyproject": (
        {"service/pyproject.toml": "[project\n", "service/app.py": "import fastapi\napication = fastapi.FastAPI()\n"},
        {"service": "app:apication"},
    ),
    "module-with-syntax-error": (
        {
            "pyproject.toml": '[project]\nname = "root"\ndependencies = ["fastapi"]\n',
            "main.py": APP,
            "service/pyproject.toml": POETRY_WITHOUT_FASTAPI,
            "service/app.py": APP + SYNTAX_ERROR,
        },
        {".": "main:app", "service": "app:app"},
    ),
    # FastAPI is declared only in a top-level script's inline metadata.
    "inline-script-metadata": (
        {"service/requirements.txt": "uvicorn\n", "service/app.py": INLINE_FASTAPI + APP},
        {"service": "app:app"},
    ),
}


@pytest.mark.parametrize("files, entrypoints", SAME_ANSWER.values(), ids=SAME_ANSWER.keys())
def test_scan_and_analyze_find_the_same_applications(tmp_path, files, entrypoints):
    scanned = _zorvan.scan(str(write(tmp_path, files)))
    supplied = _zorvan.analyze(
        [{"path": p, "size": len(t.encode())} for p, t in files.items()], {p: t.encode() for p, t in files.items()}
    )
    asked = supply_every_request(files)
    found = {a.application_dir: a.entrypoint.as_string for a in scanned.applications if a.entrypoint}
    assert found == entrypoints
    for analyzed in (supplied, asked):
        assert analyzed.completeness == scanned.completeness == "complete"
        for key in ("applications", "diagnostics"):
            assert json.loads(analyzed.to_json())[key] == json.loads(scanned.to_json())[key]
