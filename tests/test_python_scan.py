"""The Python application analysis seen through scan() and analyze() on small
repositories: candidate directories, package manager, frameworks and their
evidence, FastAPI confidence, entrypoint routing, requires-python and pins,
and the problems a bad pyproject.toml or dependency source gives."""

import json

import pytest

import _zorvan
from repo_files import write

FASTAPI = "[project]\ndependencies = ['fastapi']\n"
FLASK = "[project]\ndependencies = ['flask']\n"
APP = "from fastapi import FastAPI\n\napp = FastAPI()\n"
FACTORY = "from fastapi import FastAPI\n\n\ndef create() -> FastAPI:\n    return FastAPI()\n"
ROUTER = "from fastapi import APIRouter\n\nrouter = APIRouter()\n"
MANAGE = "import os\nos.environ.setdefault('DJANGO_SETTINGS_MODULE', 'site.settings')\n"


def scan(tmp_path, files, **kwargs):
    return _zorvan.scan(str(write(tmp_path, files)), **kwargs)


def app_at(result, directory):
    [app] = [a for a in result.applications if a.application_dir == directory]
    return app


def codes(result):
    return [(d.code, d.path) for d in result.diagnostics]


def fastapi_tech(app):
    [tech] = [t for t in app.technologies if t.name == "fastapi"]
    return tech


def python_set(app):
    [deps] = [s for s in app.dependencies if s.ecosystem == "python"]
    return deps


def analyze_all(files: dict, **kwargs):
    """Drives the inventory protocol to the end, supplying what is asked."""
    inventory = [{"path": p, "size": len(t.encode())} for p, t in files.items()]
    contents = {}
    for _ in range(20):
        result = _zorvan.analyze(inventory, contents, **kwargs)
        if result.status == "complete":
            return result
        for request in result.file_requests:
            contents[request.path] = files[request.path].encode()
    raise AssertionError("the protocol did not finish")


# --- candidate directories ------------------------------------------------


@pytest.mark.parametrize(
    "files, expected",
    [
        pytest.param(
            {"pyproject.toml": FLASK, "services/api/requirements.txt": "flask\n"},
            [".", "services/api"],
            id="root-pyproject-does-not-absorb-nested-requirements",
        ),
        pytest.param(
            {
                "backend/pyproject.toml": FLASK,
                "backend/tests/requirements.txt": "django\n",
                "backend/api/Pipfile": "[packages]\ndjango = '*'\n",
                "backend/tools/setup.py": "",
            },
            ["backend"],
            id="nested-pyproject-absorbs-its-subdirectories",
        ),
        pytest.param(
            {
                "a/pyproject.toml": FLASK,
                "a/b/c/requirements.txt": "flask\n",
                "a2/requirements.txt": "flask\n",
                "a.b/Pipfile": "[packages]\nflask = '*'\n",
            },
            ["a", "a.b", "a2"],
            id="absorption-follows-whole-components",
        ),
        pytest.param(
            {"web/requirements-dev.txt": "flask\n", "svc/requirements.txt": "flask\n"},
            ["svc"],
            id="only-the-exact-requirements-name-marks-a-candidate",
        ),
        pytest.param(
            {"a/Pipfile": "[packages]\nflask = '*'\n", "b/setup.py": "", "b/manage.py": MANAGE},
            ["a", "b"],
            id="pipfile-and-setup-py-mark-candidates",
        ),
        pytest.param(
            {"manage.py": MANAGE, "site/settings.py": ""},
            ["."],
            id="python-files-without-manifest-give-the-root",
        ),
    ],
)
def test_candidate_directories(tmp_path, files, expected):
    result = scan(tmp_path, files)
    assert [a.application_dir for a in result.applications] == expected


def test_candidate_reads_every_requirements_file_of_its_directory(tmp_path):
    result = scan(tmp_path, {
        "requirements.txt": "flask\n",
        "requirements-dev.txt": "pytest\n",
        "requirements/docs.txt": "sphinx\n",
        "requirements/deep/x.txt": "ignored\n",
    })
    deps = python_set(app_at(result, "."))
    assert [(d.name, d.group) for d in deps.declared] == [
        ("flask", "project"),
        ("pytest", "group:requirements-dev.txt"),
        ("sphinx", "group:requirements/docs.txt"),
    ]
    assert [m.path for m in deps.manifests] == ["requirements-dev.txt", "requirements.txt", "requirements/docs.txt"]


def test_python_files_without_manifest(tmp_path):
    result = scan(tmp_path, {"app/main.py": APP})
    app = app_at(result, ".")
    deps = python_set(app)
    assert (deps.package_manager, deps.manifests, deps.declared) == (None, [], [])
    # A directory scan still runs discovery; FastAPI is not declared.
    assert fastapi_tech(app).confidence == "low"
    assert app.entrypoint.as_string == "main:app" and app.entrypoint.import_root == "app"
    assert result.diagnostics == []


# --- package manager ------------------------------------------------------


@pytest.mark.parametrize(
    "files, manager",
    [
        ({"pyproject.toml": FLASK + "[tool.poetry]\n"}, "poetry"),
        ({"pyproject.toml": FLASK + "[build-system]\nbuild-backend = 'poetry.core.masonry.api'\n"}, "poetry"),
        ({"pyproject.toml": FLASK + "[build-system]\nbuild-backend = 'poetry'\n"}, "poetry"),
        ({"pyproject.toml": FLASK + "[tool]\npdm = 'anything'\n"}, "pdm"),
        ({"pyproject.toml": FLASK + "[build-system]\nbuild-backend = 'pdm.backend'\n"}, "pdm"),
        ({"pyproject.toml": FLASK, "Pipfile": "[packages]\nrequests = '*'\n"}, "pipenv"),
        ({"pyproject.toml": FLASK + "[build-system]\nbuild-backend = 'hatchling.build'\n"}, "uv"),
        # Rules on the record need a record: an invalid file still means uv.
        ({"pyproject.toml": "[tool.poetry]\n[project\n", "requirements.txt": "flask\n"}, "uv"),
        ({"tool.py": "# /// script\n# dependencies = ['flask']\n# ///\n"}, "uv"),
        ({"requirements.txt": "flask\n", "requirements-dev.txt": "pytest\n"}, "pip"),
        ({"manage.py": MANAGE}, None),
    ],
)
def test_package_manager(tmp_path, files, manager):
    result = scan(tmp_path, files)
    app = app_at(result, ".")
    assert python_set(app).package_manager == manager
    zr306 = [d for d in result.diagnostics if d.code == "ZR306"]
    if manager in ("poetry", "pdm", "pipenv"):
        assert [(d.severity, d.path, d.message) for d in zr306] == [
            ("info", ".", f"non-uv package manager detected ({manager})")
        ]
    else:
        assert zr306 == []


# --- frameworks and evidence ----------------------------------------------


def test_two_frameworks_give_zr101(tmp_path):
    result = scan(tmp_path, {"requirements.txt": "Flask>=3\nfastapi\n"})
    app = app_at(result, ".")
    assert [t.name for t in app.technologies if t.role == "primary"] == ["fastapi", "flask"]
    [zr101] = [d for d in result.diagnostics if d.code == "ZR101"]
    assert (zr101.severity, zr101.path) == ("warning", ".")
    assert zr101.message == "multiple primary technologies detected in one application: fastapi, flask"
    assert [(e.kind, e.path, e.detail) for e in app.evidence] == [
        ("dependency-declared", "requirements.txt", "fastapi in `project`"),
        ("dependency-declared", "requirements.txt", "Flask>=3 in `project`"),
    ]


def test_fastapi_slim_counts_as_fastapi(tmp_path):
    result = scan(tmp_path, {"requirements.txt": "fastapi-slim\n", "main.py": APP})
    app = app_at(result, ".")
    assert [t.name for t in app.technologies] == ["fastapi", "python"]
    assert fastapi_tech(app).confidence == "high"


@pytest.mark.parametrize(
    "files, evidence",
    [
        pytest.param(
            {"requirements.txt": "django>=4\n", "manage.py": MANAGE},
            [("dependency-declared", "requirements.txt", "django>=4 in `project`")],
            id="declared-django-hides-the-marker",
        ),
        pytest.param(
            {"svc/setup.py": "", "svc/manage.py": MANAGE},
            [("marker-file", "svc/manage.py", "manage.py sets DJANGO_SETTINGS_MODULE")],
            id="manage-py-marker",
        ),
        pytest.param(
            {"svc/setup.py": "", "svc/manage.py": "import os\n"},
            None,
            id="manage-py-without-settings",
        ),
    ],
)
def test_django_marker(tmp_path, files, evidence):
    result = scan(tmp_path, files)
    if evidence is None:
        assert result.applications == [] and codes(result) == [("ZR102", None)]
        return
    [app] = result.applications
    assert [t.name for t in app.technologies if t.role == "primary"] == ["django"]
    assert [(e.kind, e.path, e.detail) for e in app.evidence] == evidence


def test_setup_py_mentions_are_evidence_only(tmp_path):
    files = {
        "setup.py": "setup(install_requires=['fastapi>=0.100', \"Flask\"], name='x')\n",
        "requirements.txt": "django\n",
        "manage.py": MANAGE,
    }
    result = scan(tmp_path, files)
    app = app_at(result, ".")
    assert [t.name for t in app.technologies if t.role == "primary"] == ["django"]
    # Sorted by path, then kind.
    assert [(e.kind, e.path, e.detail) for e in app.evidence] == [
        ("dependency-declared", "requirements.txt", "django in `project`"),
        ("marker-file", "setup.py", "setup.py mentions fastapi (string scan; not executed)"),
        ("marker-file", "setup.py", "setup.py mentions flask (string scan; not executed)"),
    ]
    assert [m.kind for m in python_set(app).manifests] == ["requirements", "setup-py"]


def test_setup_py_mention_declares_nothing_and_the_module_app_is_found_alike(tmp_path):
    files = {"setup.py": "setup(install_requires=['fastapi'])\n", "main.py": APP}
    # A top-level module is asked for (it may hold inline script metadata);
    # with FastAPI undeclared the app object it binds has low confidence.
    for result in (scan(tmp_path, files), analyze_all(files)):
        [app] = result.applications
        assert app.entrypoint.as_string == "main:app"
        assert [(t.name, t.confidence) for t in app.technologies if t.kind == "framework"] == [("fastapi", "low")]
        assert app.dependencies[0].declared == [] and result.completeness == "complete"


# --- FastAPI finding and confidence ----------------------------------------


@pytest.mark.parametrize(
    "files, confidence, entrypoint, extra_codes",
    [
        pytest.param({"pyproject.toml": FASTAPI, "main.py": APP}, "high", "main:app", [], id="convention-instance"),
        pytest.param(
            {"pyproject.toml": FASTAPI, "shop/__init__.py": "", "shop/app.py": APP},
            "medium", "shop.app:app", ["ZR111"], id="static-search",
        ),
        pytest.param(
            {"pyproject.toml": FASTAPI, "shop/__init__.py": "", "shop/app.py": FACTORY},
            "low", "shop.app:create", ["ZR111", "ZR112"], id="static-search-factory",
        ),
        pytest.param(
            {"pyproject.toml": FASTAPI, "main.py": FACTORY}, "medium", "main:create", ["ZR112"], id="convention-factory",
        ),
        pytest.param(
            {"pyproject.toml": "[project.optional-dependencies]\nweb = ['fastapi']\n[project]\n", "main.py": APP},
            "medium", "main:app", ["ZR301", "ZR307"], id="not-installable",
        ),
        pytest.param({"pyproject.toml": FLASK, "main.py": APP}, "low", "main:app", [], id="not-declared"),
        pytest.param({"pyproject.toml": FASTAPI, "lib.py": "x = 1\n"}, "medium", None, ["ZR103"], id="no-app"),
    ],
)
def test_fastapi_confidence(tmp_path, files, confidence, entrypoint, extra_codes):
    result = scan(tmp_path, files)
    app = app_at(result, ".")
    assert fastapi_tech(app).confidence == confidence
    assert (app.entrypoint.as_string if app.entrypoint else None) == entrypoint
    found = sorted(c for c, _ in codes(result) if c not in ("ZR101",))
    assert found == sorted(extra_codes)


def test_fastapi_only_in_an_extra_without_app(tmp_path):
    # An optional FastAPI without an app object is no technology: nothing to
    # warn about, and no application.
    result = scan(tmp_path, {"pyproject.toml": "[project]\n[project.optional-dependencies]\nweb = ['fastapi']\n"})
    assert result.applications == []
    assert [(d.code, d.severity, d.path) for d in result.diagnostics] == [("ZR102", "info", None)]


@pytest.mark.parametrize(
    "files, zr103",
    [
        ({"pyproject.toml": "[project]\n", "api.py": ROUTER}, False),
        ({"pyproject.toml": FASTAPI, "api.py": ROUTER}, True),
    ],
)
def test_router_only(tmp_path, files, zr103):
    result = scan(tmp_path, files)
    # A project without a framework is no application and reports neither.
    assert (("ZR104", ".") in codes(result)) == zr103
    assert (("ZR103", ".") in codes(result)) == zr103
    for zr104 in [d for d in result.diagnostics if d.code == "ZR104"]:
        assert zr104.severity == "info" and zr104.message == "APIRouter usage found but no FastAPI app (router-only)"


def test_failed_hint_keeps_its_diagnostic_when_tool_fastapi_resolves(tmp_path):
    files = {"pyproject.toml": FASTAPI + "[tool.fastapi]\nentrypoint = 'main:app'\n", "main.py": APP, "app.py": APP}
    result = scan(tmp_path, files, entrypoint="nope:app")
    app = app_at(result, ".")
    assert (app.entrypoint.as_string, app.entrypoint.source) == ("main:app", "tool-fastapi")
    assert fastapi_tech(app).confidence == "high"
    assert [(d.code, d.message) for d in app.diagnostics] == [
        ("ZR503", "entrypoint module `nope:app` not found under any computed import root")
    ]


def test_tool_fastapi_is_used_in_an_inventory_without_declaration():
    files = {"pyproject.toml": FLASK + "[tool.fastapi]\nentrypoint = 'svc:app'\n", "svc.py": APP}
    result = analyze_all(files)
    app = app_at(result, ".")
    assert (app.entrypoint.as_string, app.entrypoint.source) == ("svc:app", "tool-fastapi")
    assert fastapi_tech(app).confidence == "low"


# --- entrypoint routing ---------------------------------------------------


TWO_APPS = {
    "pyproject.toml": FASTAPI,
    "main.py": APP,
    "app.py": "from fastapi import FastAPI\n\nserver = FastAPI()\n",
    "svc/requirements.txt": "fastapi\n",
    "svc/main.py": APP,
    "svc/app.py": "from fastapi import FastAPI\n\nserver = FastAPI()\n",
}


@pytest.mark.parametrize(
    "kwargs, hinted",
    [
        ({}, "."),
        ({"application_dir": "svc"}, "svc"),
        ({"application_dir": "."}, "."),
        ({"application_dir": "missing"}, "."),  # rejected (ZR500): routing falls back to the scan origin
    ],
)
def test_entrypoint_goes_to_one_directory(tmp_path, kwargs, hinted):
    result = scan(tmp_path, TWO_APPS, entrypoint="app:server", **kwargs)
    for app in result.applications:
        expected = ("app:server", "hint") if app.application_dir == hinted else ("main:app", "inferred")
        assert (app.entrypoint.as_string, app.entrypoint.source) == expected


def test_entrypoint_reaches_the_member_holding_the_scan_origin(tmp_path):
    write(tmp_path, {
        "pyproject.toml": "[tool.uv.workspace]\nmembers = ['packages/*']\n",
        "packages/api/pyproject.toml": FASTAPI,
        "packages/api/main.py": APP,
        "packages/api/app.py": "from fastapi import FastAPI\n\nserver = FastAPI()\n",
        "packages/api/sub/x.txt": "",
        "packages/web/pyproject.toml": FASTAPI,
        "packages/web/main.py": APP,
        "packages/web/app.py": "from fastapi import FastAPI\n\nserver = FastAPI()\n",
    })
    result = _zorvan.scan(str(tmp_path / "packages" / "api" / "sub"), entrypoint="app:server")
    assert result.scan_origin == "packages/api/sub"
    assert [(a.application_dir, a.entrypoint.source) for a in result.applications] == [
        ("packages/api", "hint"), ("packages/web", "inferred")
    ]


# --- name, requires-python, pins ------------------------------------------


@pytest.mark.parametrize(
    "pyproject, name",
    [
        ("[project]\nname = 'svc'\ndependencies = ['flask']\n[tool.poetry]\nname = 'other'\n", "svc"),
        ("[tool.poetry]\nname = 'poetic'\n[tool.poetry.dependencies]\npython = '^3.12'\nflask = '*'\n", "poetic"),
        ("[tool.poetry]\nname = 7\n[tool.poetry.dependencies]\nflask = '*'\n", None),
    ],
)
def test_application_name(tmp_path, pyproject, name):
    result = scan(tmp_path, {"pyproject.toml": pyproject})
    app = app_at(result, ".")
    assert app.name == name
    assert [(d.name, d.group) for d in python_set(app).declared] == [
        ("flask", "project" if "[project]" in pyproject else "poetry:main")
    ]


INLINE = "# /// script\n# requires-python = '>=3.13'\n# dependencies = ['flask']\n# ///\n"


@pytest.mark.parametrize(
    "files, requires_python",
    [
        ({"pyproject.toml": FLASK + "requires-python = '>=3.11'\n", "a.py": INLINE}, ">=3.11"),
        ({"pyproject.toml": FLASK, "a.py": INLINE}, ">=3.13"),
        ({"pyproject.toml": "[project\n", "a.py": INLINE}, ">=3.13"),
        ({"a.py": INLINE, "b.py": INLINE.replace("3.13", "3.14")}, ">=3.13"),
        ({"a.py": INLINE.replace("# dependencies", "\n# dependencies")}, None),
    ],
)
def test_requires_python_source(tmp_path, files, requires_python):
    result = scan(tmp_path, files)
    if requires_python is None:
        assert result.applications == []
        return
    assert app_at(result, ".").python.requires_python == requires_python


@pytest.mark.parametrize(
    "files, pins, messages",
    [
        pytest.param(
            {".python-version": "3.12\n# comment\n3.11\n"},
            [(".python-version", "3.11"), (".python-version", "3.12")], [], id="sorted-tokens",
        ),
        pytest.param(
            {"svc/.python-version": "3.12\n", ".python-version": "3.9\n"},
            [("svc/.python-version", "3.12")], [], id="nearest-python-version-wins",
        ),
        pytest.param(
            {"svc/.tool-versions": "nodejs 20.1.0\n", ".tool-versions": "python 3.12.1 3.11.7 # two\nPython 3.9\n"},
            [(".tool-versions", "3.11.7"), (".tool-versions", "3.12.1")], [], id="tool-versions-falls-through",
        ),
        pytest.param(
            {".python-version": "3.12\n", ".tool-versions": "python 3.12\n"},
            [(".python-version", "3.12"), (".tool-versions", "3.12")], [], id="same-value-two-sources",
        ),
        pytest.param(
            {"svc/.python-version": "v3.9 system pypy3.10\n"},
            [("svc/.python-version", "pypy3.10"), ("svc/.python-version", "system"), ("svc/.python-version", "v3.9")],
            ["contradictory Python version pins: svc/.python-version pins v3.9 but requires-python is >=3.10"],
            id="v-prefix-reported-as-written",
        ),
    ],
)
def test_version_pins(tmp_path, files, pins, messages):
    files = {"svc/pyproject.toml": FLASK + "requires-python = '>=3.10'\n", **files}
    result = scan(tmp_path, files)
    app = app_at(result, "svc")
    assert [(p.source, p.value) for p in app.python.version_pins] == pins
    zr700 = [d for d in result.diagnostics if d.code == "ZR700"]
    assert [d.message for d in zr700] == messages
    assert all((d.severity, d.path) == ("warning", "svc") for d in zr700)


@pytest.mark.parametrize("requires_python, reported", [("==3.12.1", True), (">=3.12", False), ("latest", False)])
def test_requires_python_against_pin(tmp_path, requires_python, reported):
    result = scan(tmp_path, {
        "pyproject.toml": FLASK + f"requires-python = '{requires_python}'\n",
        ".python-version": "3.12\n",
    })
    assert (("ZR700", ".") in codes(result)) == reported


# --- pyproject.toml problems ----------------------------------------------


@pytest.mark.parametrize(
    "pyproject, expected",
    [
        # ZR202 is not reported for a project that is no application.
        ("", [("ZR102", None)]),
        ("[tool.uv.workspace]\n", [("ZR102", None)]),
        ("[project]\n", [("ZR102", None)]),
        ("[project]\nversion = '1'\nscripts = {a = 'b:c'}\n[tool.black]\nline-length = 3\n", [("ZR102", None)]),
        ("[project]\ndependencies = ['flask', 3]\n", [("ZR201", "pyproject.toml")]),
        ("[project]\ndependencies = ['flask']\n[tool]\npoetry = 'x'\n", [("ZR201", "pyproject.toml")]),
        ("[project]\ndependencies = ['flask']\n[tool]\npdm = 'x'\n", [("ZR306", ".")]),
    ],
)
def test_pyproject_outcomes(tmp_path, pyproject, expected):
    # requirements.txt keeps an application alive when pyproject.toml is lost.
    files = {"pyproject.toml": pyproject}
    if "ZR201" in str(expected):
        files["requirements.txt"] = "django\n"
    result = scan(tmp_path, files)
    assert codes(result) == expected
    if "ZR201" in str(expected):
        app = app_at(result, ".")
        assert [d.name for d in python_set(app).declared] == ["django"]
        [zr201] = app.diagnostics
        assert zr201.severity == "error" and zr201.message.startswith("pyproject.toml is not valid TOML: ")


def test_virtual_workspace_root_is_not_an_application(tmp_path):
    result = scan(tmp_path, {
        "pyproject.toml": "[tool.uv.workspace]\nmembers = ['api']\n[dependency-groups]\ndev = ['fastapi']\n",
        "api/pyproject.toml": FASTAPI,
        "api/main.py": APP,
        "main.py": APP,
    })
    assert [a.application_dir for a in result.applications] == ["api"]
    assert codes(result) == []
    assert result.workspace.virtual_root is True


def test_oversized_pyproject_quotes_the_cap(tmp_path):
    big = "[project]\nname = 'x'\n" + "#" * 3_000_000 + "\n"
    result = scan(tmp_path, {"pyproject.toml": big, "requirements.txt": "flask\n"})
    [zr801] = [d for d in result.diagnostics if d.code == "ZR801"]
    assert zr801.path == "pyproject.toml" and zr801.severity == "warning"
    assert zr801.message == (
        "filesystem entry was omitted: pyproject.toml is unreadable, non-UTF-8, or exceeds the 2097152-byte parse cap"
    )
    assert result.completeness == "partial"
    # The package manager still follows the file's presence.
    assert python_set(app_at(result, ".")).package_manager == "uv"


def test_inventory_pyproject_pending_or_over_the_callers_cap():
    files = [{"path": "pyproject.toml", "size": 40}, {"path": "requirements.txt", "size": 6}]
    pending = _zorvan.analyze(files, {"requirements.txt": b"flask\n"})
    assert pending.status == "needs_files"
    assert [r.path for r in pending.file_requests] == ["pyproject.toml"]
    assert [d.code for d in pending.diagnostics] == []
    capped = _zorvan.analyze(files, {"requirements.txt": b"flask\n"}, max_file_bytes=20)
    assert capped.status == "complete" and capped.completeness == "partial"
    assert [d.message for d in capped.diagnostics if d.code == "ZR801"] == [
        "filesystem entry was omitted: pyproject.toml is unreadable, non-UTF-8, or exceeds the 20-byte parse cap"
    ]


# --- dependency sources ---------------------------------------------------


def test_dependency_sources_end_to_end(tmp_path):
    result = scan(tmp_path, {
        "pyproject.toml": (
            "[project]\ndependencies = ['Flask[async]>=3 ; python_version >= \"3.9\"']\n"
            "[project.optional-dependencies]\nz = ['zz']\na = ['aa']\n"
            "[dependency-groups]\ndev = ['pytest', {include-group = 'lint'}]\nlint = ['ruff', {include-group = 'dev'}]\n"
            "[tool.uv]\ndev-dependencies = ['mypy']\n"
        ),
        "requirements.txt": "requests==2.31.0  # pinned\nurllib3==2# kept\n-r requirements/dev.txt\n",
        "requirements/dev.txt": "-r common.txt\n--requirement=ignored.txt\nblack \\\n  >=24\n-r ../requirements.txt\n",
        "requirements/common.txt": "-e git+https://example.invalid/x.git#egg=mypkg&subdirectory=y\n",
        "tool.py": "# /// script\n# dependencies = ['rich']\n# ///\n",
        "Pipfile": "[packages]\nzz = '*'\n[dev-packages]\naa = {version = '*'}\n",
    })
    app = app_at(result, ".")
    declared = [(d.name, d.specifier, d.group, d.source.path) for d in python_set(app).declared]
    assert declared == [
        ("aa", "", "dev", "Pipfile"),
        ("aa", "", "optional:a", "pyproject.toml"),
        ("black", ">=24", "group:requirements/dev.txt", "requirements/dev.txt"),
        ("flask", ">=3", "project", "pyproject.toml"),
        ("mypkg", "", "project", "requirements/common.txt"),
        ("mypy", "", "dev", "pyproject.toml"),
        ("pytest", "", "group:dev", "pyproject.toml"),
        ("pytest", "", "group:lint", "pyproject.toml"),
        ("requests", "==2.31.0", "project", "requirements.txt"),
        ("rich", "", "project", "tool.py"),
        ("ruff", "", "group:dev", "pyproject.toml"),
        ("ruff", "", "group:lint", "pyproject.toml"),
        ("urllib3", "==2# kept", "project", "requirements.txt"),
        ("zz", "", "project", "Pipfile"),
        ("zz", "", "optional:z", "pyproject.toml"),
    ]
    [flask] = [d for d in python_set(app).declared if d.name == "flask"]
    assert (flask.extras, flask.markers, flask.raw) == (["async"], 'python_version >= "3.9"',
                                                        'Flask[async]>=3 ; python_version >= "3.9"')
    assert [(m.path, m.kind) for m in python_set(app).manifests] == [
        ("Pipfile", "pipfile"),
        ("pyproject.toml", "pyproject"),
        ("requirements.txt", "requirements"),
        ("requirements/common.txt", "requirements"),
        ("requirements/dev.txt", "requirements"),
        ("tool.py", "inline-script"),
    ]
    assert ("ZR300", ".") in codes(result)


@pytest.mark.parametrize(
    "files, groups_reported",
    [
        ({"pyproject.toml": "[project]\n[tool.uv]\ndev-dependencies = ['fastapi']\n"}, []),
        ({"pyproject.toml": "[project]\n[dependency-groups]\ndev = ['fastapi']\n"}, []),
        ({"pyproject.toml": "[project]\n[dependency-groups]\ntest = ['fastapi']\n"}, ["group:test"]),
        ({"Pipfile": "[dev-packages]\nfastapi = '*'\n"}, ["dev"]),
        ({"pyproject.toml": "[tool.poetry.dependencies]\nfastapi = '*'\n"}, []),
        ({"requirements.txt": "flask\n", "requirements-dev.txt": "fastapi\n"}, ["group:requirements-dev.txt"]),
        (
            {"pyproject.toml": "[project]\noptional-dependencies = {a = ['fastapi'], b = ['fastapi-slim']}\n"},
            ["optional:a", "optional:b"],
        ),
    ],
)
def test_fastapi_install_path(tmp_path, files, groups_reported):
    result = scan(tmp_path, {**files, "main.py": APP})
    zr301 = [d.message for d in result.diagnostics if d.code == "ZR301"]
    assert zr301 == [
        f"fastapi is declared only in `{g}`, which is not on the evident install path" for g in groups_reported
    ]
    assert len([d for d in result.diagnostics if d.code == "ZR307"]) == (1 if groups_reported else 0)
    expected = "medium" if groups_reported else "high"
    assert fastapi_tech(app_at(result, ".")).confidence == expected


def test_result_renders_as_json(tmp_path):
    result = scan(tmp_path, {"pyproject.toml": FASTAPI, "main.py": APP})
    data = json.loads(result.to_json())
    assert data["applications"][0]["entrypoint"]["as_string"] == "main:app"


def test_one_file_included_from_many_directories_is_bounded(tmp_path):
    # Each directory includes the same 70000-line file; read once per
    # directory that would be 700000 dependencies. The whole analysis keeps
    # at most 524288 from requirements files (8 directories at 65536 each)
    # and says the result is partial; the later directories read nothing.
    files = {"shared.txt": "".join(f"p{i}\n" for i in range(70000))}
    files.update({f"d{i}/requirements.txt": "flask\n-r ../shared.txt\n" for i in range(10)})
    result = scan(tmp_path, files)
    assert [a.application_dir for a in result.applications] == [f"d{i}" for i in range(8)]
    assert len(python_set(result.applications[7]).declared) == 65536
    assert result.completeness == "partial"
    # Small repositories never come near the bound.
    small = scan(tmp_path / "small", {"a/requirements.txt": "flask\n-r ../s.txt\n", "s.txt": "x\n"})
    assert small.completeness == "complete"


def test_large_pin_file_shared_by_many_applications_is_bounded(tmp_path):
    # Every application below the root reads the root's .python-version; its
    # 140000 tokens exceed what one analysis keeps (131072 pins), so the
    # second application gets none and the result says it is partial.
    pins = " ".join(f"3.{i}" for i in range(140000))
    result = scan(tmp_path, {".python-version": pins, "a/requirements.txt": "flask\n", "b/requirements.txt": "flask\n"})
    assert [a.application_dir for a in result.applications] == ["a", "b"]
    assert app_at(result, "b").python.version_pins == []
    assert result.completeness == "partial"


def test_large_project_without_a_web_framework_is_complete(tmp_path):
    # No framework declared: the app search stops at the conventional
    # modules, so a project of many modules is neither read through nor
    # reported partial, in either mode.
    files = {"pyproject.toml": '[project]\nname = "lib"\nversion = "1"\ndependencies = ["requests"]\n',
             "pkg/__init__.py": ""}
    files.update({f"pkg/m{i:04}.py": f"x = {i}\n" for i in range(1100)})
    scanned = _zorvan.scan(str(write(tmp_path, files)))
    inventory = [{"path": p, "size": len(t)} for p, t in files.items()]
    analysed = _zorvan.analyze(inventory, {p: t.encode() for p, t in files.items()})
    assert scanned.completeness == analysed.completeness == "complete"
    assert [d.code for d in scanned.diagnostics] == [d.code for d in analysed.diagnostics] == ["ZR102"]
