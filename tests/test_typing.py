"""The type stub of the native module: generated from the module's own tables
and up to date, true to the built module (stubtest), strict enough to catch
a caller's mistakes and loose enough for a caller using the whole API (mypy
--strict), and closed over every value the analysis produces."""

import ast
import json
import os
import pathlib
import re
import subprocess
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
STUB = ROOT / "python" / "_zorvan.pyi"
TYPING = HERE / "typing"
GOLDEN = HERE / "e2e" / "golden"


def run_mypy_tool(*args):
    env = {**os.environ, "MYPYPATH": str(ROOT / "python")}
    return subprocess.run([sys.executable, "-m", *args], capture_output=True, text=True, env=env, cwd=ROOT,
                          timeout=600)


def test_stub_is_generated_from_the_module_tables():
    done = subprocess.run([sys.executable, str(ROOT / "scripts" / "gen_stub.py"), "--check"],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr


def test_stubtest_finds_the_stub_true_to_the_built_module():
    done = run_mypy_tool("mypy.stubtest", "_zorvan")
    assert done.returncode == 0, done.stdout + done.stderr


def test_mypy_strict_accepts_the_api_client_and_rejects_each_misuse():
    done = run_mypy_tool("mypy", "--strict", "--cache-dir", str(ROOT / "build" / "mypy-cache"),
                         "--hide-error-context", "--no-error-summary",
                         str(TYPING / "client.py"), str(TYPING / "misuse.py"), str(ROOT / "python" / "zorvan"))
    errors = [line for line in done.stdout.splitlines() if ": error: " in line]
    misuse = TYPING / "misuse.py"
    expected = {
        (number, marker.split("# error: ", 1)[1])
        for number, marker in enumerate(misuse.read_text().splitlines(), 1) if "# error: " in marker
    }
    found = {}
    for line in errors:
        path, number, _, message = line.split(":", 3)
        assert pathlib.Path(path).name == "misuse.py", line  # the client and the package are clean
        found.setdefault(int(number), []).append(message)
    for number, words in expected:
        assert any(words in m for m in found.get(number, [])), f"misuse.py:{number}: no error with {words!r}"
    assert set(found) == {n for n, _ in expected}


def client_attributes():
    tree = ast.parse((TYPING / "client.py").read_text())
    return {node.attr for node in ast.walk(tree) if isinstance(node, ast.Attribute)}


def stub_classes():
    """Each class of the stub with its attribute names and their types."""
    tree = ast.parse(STUB.read_text())
    return {
        node.name: {item.name: ast.unparse(item.returns) for item in node.body if isinstance(item, ast.FunctionDef)}
        for node in tree.body if isinstance(node, ast.ClassDef)
    }


def stub_literals():
    tree = ast.parse(STUB.read_text())
    out = {}
    for node in tree.body:
        if isinstance(node, ast.AnnAssign) and ast.unparse(node.value).startswith("Literal["):
            values = ast.literal_eval(node.value.slice)
            out[node.target.id] = {values} if isinstance(values, str) else set(values)
    return out


def test_client_reads_every_attribute_of_every_class():
    used = client_attributes()
    missing = [f"{cls}.{name}" for cls, attrs in stub_classes().items() for name in attrs if name not in used]
    assert not missing, f"tests/typing/client.py does not use {missing}"


def walk_values(data, cls, classes, literals, seen):
    """Checks every text value of a result document against the Literal set
    its attribute is typed with."""
    for name, annotation in classes[cls].items():
        if name not in data:
            continue
        value = data[name]
        base = annotation.removesuffix(" | None")
        if value is None:
            assert annotation.endswith("| None"), f"{cls}.{name} is null"
            continue
        inner = base[5:-1] if base.startswith("list[") else base
        items = value if base.startswith("list[") else [value]
        for item in items:
            if inner in literals:
                assert item in literals[inner], f"{cls}.{name} = {item!r} is outside {inner}"
                seen.add((inner, item))
            elif inner in classes:
                walk_values(item, inner, classes, literals, seen)


def test_every_value_in_the_results_is_in_its_closed_set():
    classes, literals, seen = stub_classes(), stub_literals(), set()
    for golden in sorted(GOLDEN.glob("*.json")):
        walk_values(json.loads(golden.read_text()), "ScanResult", classes, literals, seen)
    assert ("_Severity", "info") in seen and ("_TechnologyName", "nextjs") in seen
