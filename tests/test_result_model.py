"""The result model seen from both sides: the interpreter classes, the
canonical JSON and the description the api_description tool prints from the
native field tables and diagnostic catalogue must agree."""

import json
import os
import subprocess

import pytest

import _zorvan
from conftest import tool_path

# The attribute order of every result class (the schema's field order).
FIELD_ORDER = {
    "FileRequest": ["path", "reason", "priority"],
    "ScanResult": [
        "schema_version", "root", "upload_root", "scan_origin", "status", "completeness", "file_requests",
        "workspace", "applications", "diagnostics",
    ],
    "Workspace": ["kind", "path", "virtual_root", "members"],
    "Application": [
        "application_dir", "name", "technologies", "entrypoint", "dependencies", "build_scripts", "env_vars",
        "python", "node", "evidence", "diagnostics",
    ],
    "Technology": ["name", "kind", "role", "confidence", "evidence"],
    "BuildScript": ["name", "command", "package_manager", "package_manager_version", "argv", "source"],
    "Entrypoint": ["kind", "module", "attribute", "is_factory", "import_root", "source", "as_string"],
    "EnvVar": [
        "names", "required", "case_sensitive", "value_kind", "has_default", "default_is_computed", "source",
        "origin_path", "origin_span", "origin_symbol", "confidence",
    ],
    "DependencySet": ["ecosystem", "package_manager", "package_manager_version", "manifests", "declared"],
    "DeclaredDep": ["name", "raw", "specifier", "extras", "markers", "group", "source"],
    "ManifestRef": ["path", "kind"],
    "SourceRef": ["path", "span"],
    "PythonInfo": ["requires_python", "version_pins"],
    "NodeInfo": ["requires_node", "version_pins"],
    "VersionPin": ["source", "value"],
    "Diagnostic": ["code", "severity", "message", "path", "span"],
    "Evidence": ["kind", "path", "span", "detail"],
    "Span": ["start_line", "start_col", "end_line", "end_col"],
}


def attributes(cls):
    return [k for k, v in vars(cls).items() if type(v).__name__ == "getset_descriptor"]


@pytest.fixture(scope="module")
def model():
    out = subprocess.run([str(tool_path("api_description"))], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


@pytest.mark.parametrize("name", list(FIELD_ORDER))
def test_every_class_has_the_schema_field_order(name, model):
    described = {r["name"]: [f["name"] for f in r["fields"]] for r in model["classes"]}
    assert attributes(getattr(_zorvan, name)) == FIELD_ORDER[name]
    assert described[name] == FIELD_ORDER[name]


def test_description_lists_every_class_in_module_order(model):
    assert [r["name"] for r in model["classes"]] == list(FIELD_ORDER)


def test_json_keys_follow_the_field_tables(tmp_path, model):
    # One result holding most record kinds; every JSON object's keys must be
    # its record's fields in table order.
    (tmp_path / "pyproject.toml").write_text(
        '[project]\nname = "svc"\nrequires-python = ">=3.11"\ndependencies = ["fastapi>=0.1"]\n'
    )
    (tmp_path / ".python-version").write_text("3.12\n")
    (tmp_path / "main.py").write_text("from fastapi import FastAPI\napp = FastAPI()\n")
    (tmp_path / "package.json").write_text('{"name": "web", "scripts": {"build": "vite build"}}')
    result = _zorvan.scan(str(tmp_path))
    fields = {r["name"]: [f["name"] for f in r["fields"]] for r in model["classes"]}
    seen = set()

    def walk(obj, value):
        assert list(value) == fields[type(obj).__name__]
        seen.add(type(obj).__name__)
        for key in value:
            child = getattr(obj, key)
            items = child if isinstance(child, list) else [child]
            data = value[key] if isinstance(child, list) else [value[key]]
            for c, d in zip(items, data):
                if type(c).__name__ in fields:
                    walk(c, d)

    walk(result, json.loads(result.to_json()))
    assert {"ScanResult", "Application", "Technology", "Evidence", "DependencySet", "DeclaredDep",
            "SourceRef", "PythonInfo", "VersionPin"} <= seen


def test_emitted_diagnostics_come_from_the_catalogue(tmp_path, model):
    codes = model["values"]["Code"]["values"]
    assert codes == sorted(set(codes))
    assert model["values"]["Severity"]["values"] == ["info", "warning", "error"]
    (tmp_path / "pyproject.toml").write_text("[project\n")
    (tmp_path / "package.json").write_text("{")
    result = _zorvan.scan(str(tmp_path), application_dir="..")
    assert {"ZR201", "ZR203", "ZR501"} <= {d.code for d in result.diagnostics}
    for d in result.diagnostics:
        assert d.code in codes and d.severity in model["values"]["Severity"]["values"]


def test_only_an_unavailable_scan_root_is_zr800(tmp_path):
    # A problem inside the tree is ZR801 whatever its message says, even when
    # the path it names contains the words "scan root".
    inner = tmp_path / "scan root"
    inner.mkdir()
    os.symlink("..", inner / "loop")
    (tmp_path / "main.py").write_text("x = 1\n")
    result = _zorvan.scan(str(tmp_path), follow_symlinks=True)
    problems = [d for d in result.diagnostics if d.code in ("ZR800", "ZR801")]
    assert problems and all(d.code == "ZR801" for d in problems)
    assert any("scan root" in d.message for d in problems)
    missing = _zorvan.scan(str(tmp_path / "absent"))
    assert [d.code for d in missing.diagnostics if d.code in ("ZR800", "ZR801")] == ["ZR800"]
