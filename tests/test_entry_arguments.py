"""Binding, conversion and validation of the entry functions' arguments."""

import pathlib

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import _zorvan
from conftest import SANITIZED


class FsPath:
    def __init__(self, value):
        self.value = value

    def __fspath__(self):
        return self.value


class Index:
    def __index__(self):
        return 7


def test_module_surface_and_docstrings():
    names = [n for n in vars(_zorvan) if not n.startswith("__")]
    assert names == [
        "scan", "analyze", "FileRequest", "ScanResult", "Workspace", "Application", "Technology",
        "BuildScript", "Entrypoint", "EnvVar", "DependencySet", "DeclaredDep", "ManifestRef", "SourceRef",
        "PythonInfo", "NodeInfo", "VersionPin", "Diagnostic", "Evidence", "Span",
    ]
    assert _zorvan.__doc__ == ""
    assert _zorvan.scan.__text_signature__ == (
        "(root, *, ecosystems=None, application_dir=None, entrypoint=None, max_files=None, "
        "follow_symlinks=False, extra_ignore_files=None, max_depth=None)"
    )
    assert _zorvan.scan.__doc__ == (
        "Statically analyze a directory: find applications, technologies,\n"
        "entrypoints, build facts, and problems without executing user code."
    )
    assert _zorvan.analyze.__text_signature__ == (
        "(files, contents=None, *, ecosystems=None, inventory_complete=True, hints=None, max_files=None, "
        "max_file_bytes=2097152, max_depth=None)"
    )
    assert _zorvan.analyze.__doc__ == (
        "Analyze a caller-provided repository inventory without filesystem or\n"
        "network access. Missing contents are returned as ordered file requests."
    )


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: _zorvan.scan(), "scan() missing 1 required positional argument: 'root'"),
        (lambda: _zorvan.scan(".", None), "scan() takes 1 positional arguments but 2 were given"),
        (lambda: _zorvan.scan(".", bogus=1), "scan() got an unexpected keyword argument 'bogus'"),
        (lambda: _zorvan.scan(".", root="."), "scan() got multiple values for argument 'root'"),
        (lambda: _zorvan.analyze(), "analyze() missing 1 required positional argument: 'files'"),
        (lambda: _zorvan.analyze([], None, None), "analyze() takes 2 positional arguments but 3 were given"),
        (lambda: _zorvan.analyze([], contents={}, files=[]), "analyze() got multiple values for argument 'files'"),
        (lambda: _zorvan.analyze(contents={}), "analyze() missing 1 required positional argument: 'files'"),
    ],
)
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_keywords_bind_by_name(tmp_path):
    assert _zorvan.scan(root=str(tmp_path)).root == str(tmp_path)
    assert _zorvan.analyze(files=[], contents=None).root == "."


@pytest.mark.parametrize(
    "kwargs, exc, name",
    [
        ({"root": 5}, TypeError, "root"),
        ({"root": b"/tmp"}, TypeError, "root"),
        ({"root": FsPath(b"/tmp")}, TypeError, "root"),
        ({"root": "\udcff"}, UnicodeEncodeError, "root"),
        ({"application_dir": 1}, TypeError, "application_dir"),
        ({"entrypoint": b"a:b"}, TypeError, "entrypoint"),
        ({"max_files": -1}, OverflowError, "max_files"),
        ({"max_files": 2**64}, OverflowError, "max_files"),
        ({"max_files": "3"}, TypeError, "max_files"),
        ({"follow_symlinks": None}, TypeError, "follow_symlinks"),
        ({"follow_symlinks": 1}, TypeError, "follow_symlinks"),
        ({"extra_ignore_files": ".dockerignore"}, TypeError, "extra_ignore_files"),
        ({"extra_ignore_files": [1]}, TypeError, "extra_ignore_files"),
        ({"extra_ignore_files": {".a"}}, TypeError, "extra_ignore_files"),
    ],
)
def test_scan_conversion_errors_carry_a_note(tmp_path, kwargs, exc, name):
    kwargs.setdefault("root", str(tmp_path))
    with pytest.raises(exc) as info:
        _zorvan.scan(**kwargs)
    assert info.value.__notes__ == [f"while processing '{name}'"]


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"ecosystems": "python"}, TypeError, "ecosystems must be an iterable of ecosystem names, not a string"),
        ({"ecosystems": 3}, TypeError, "ecosystems must be an iterable of ecosystem names"),
        ({"ecosystems": [1]}, TypeError, "ecosystems must contain only strings"),
        ({"ecosystems": []}, ValueError, "ecosystems must contain at least one of: 'python', 'node'"),
        ({"ecosystems": ["Python"]}, ValueError, "unknown ecosystem 'Python'; expected 'python' or 'node'"),
        ({"ecosystems": ["node", "x", 1]}, ValueError, "unknown ecosystem 'x'; expected 'python' or 'node'"),
        # A name with no UTF-8 form is an unknown name like any other.
        ({"ecosystems": ["\udcff"]}, ValueError, "unknown ecosystem '\udcff'; expected 'python' or 'node'"),
        ({"max_depth": True}, ValueError, "max_depth must be a non-negative integer or None"),
        ({"max_depth": -1}, ValueError, "max_depth must be a non-negative integer or None"),
        ({"max_depth": 2**64}, ValueError, "max_depth must be a non-negative integer or None"),
        ({"max_depth": "1"}, ValueError, "max_depth must be a non-negative integer or None"),
        ({"entrypoint": "a:b", "ecosystems": ["node"]}, ValueError, "entrypoint requires the 'python' ecosystem"),
    ],
)
def test_scan_validation_errors(tmp_path, kwargs, exc, message):
    with pytest.raises(exc) as info:
        _zorvan.scan(str(tmp_path), **kwargs)
    assert str(info.value) == message
    assert not hasattr(info.value, "__notes__")


def test_scan_check_order(tmp_path):
    # max_depth before ecosystems, ecosystems before the entrypoint check,
    # conversions before both.
    with pytest.raises(ValueError, match="max_depth"):
        _zorvan.scan(str(tmp_path), max_depth=-1, ecosystems="x")
    with pytest.raises(TypeError, match="not a string"):
        _zorvan.scan(str(tmp_path), ecosystems="node", entrypoint="a:b")
    with pytest.raises(OverflowError):
        _zorvan.scan(str(tmp_path), max_files=-1, max_depth=-1)
    with pytest.raises(ValueError, match="entrypoint requires"):
        _zorvan.scan(str(tmp_path), entrypoint="a:b", ecosystems=["node"], max_depth=0)


def test_ecosystem_iteration_errors_propagate(tmp_path):
    def gen():
        yield "python"
        raise KeyError("boom")

    with pytest.raises(KeyError):
        _zorvan.scan(str(tmp_path), ecosystems=gen())


@pytest.mark.parametrize(
    "kwargs",
    [
        {"ecosystems": ["python", "python"]},
        {"ecosystems": ("node",)},
        {"max_depth": 0},
        {"max_files": Index()},
        {"max_files": True},
        {"follow_symlinks": True},
        {"extra_ignore_files": (".dockerignore",)},
        {"application_dir": None, "entrypoint": None},
    ],
)
def test_scan_accepts(tmp_path, kwargs):
    assert _zorvan.scan(str(tmp_path), **kwargs).schema_version == 3


def test_root_accepts_path_like_and_keeps_callers_text(tmp_path):
    assert _zorvan.scan(pathlib.Path(tmp_path)).root == str(tmp_path)
    assert _zorvan.scan(FsPath(str(tmp_path) + "/")).root == str(tmp_path) + "/"


def test_missing_root_is_a_result_not_an_error(tmp_path):
    missing = str(tmp_path / "nope")
    result = _zorvan.scan(missing)
    codes = [(d.code, d.path) for d in result.diagnostics]
    assert ("ZR800", missing) in codes
    assert result.completeness == "partial"


def test_root_with_nul_names_no_directory(tmp_path):
    result = _zorvan.scan(str(tmp_path) + "\0/etc")
    assert [d.code for d in result.diagnostics if d.code == "ZR800"] == ["ZR800"]


@pytest.mark.parametrize(
    "kwargs, exc, message, note",
    [
        ({"max_file_bytes": 0}, ValueError, "max_file_bytes must be a positive integer", None),
        ({"max_file_bytes": None}, TypeError, None, "max_file_bytes"),
        ({"max_file_bytes": -1}, OverflowError, None, "max_file_bytes"),
        ({"inventory_complete": 1}, TypeError, None, "inventory_complete"),
        ({"inventory_complete": None}, TypeError, None, "inventory_complete"),
        ({"hints": []}, TypeError, None, "hints"),
        ({"hints": {"script_patterns": "x.py"}}, TypeError, None, "hints"),
        ({"hints": {1: []}}, TypeError, None, "hints"),
        ({"hints": {"script_patterns": [1]}}, TypeError, None, "hints"),
        ({"hints": {"zeta": [], "alpha": []}}, ValueError, "unknown analysis hint: alpha", None),
        ({"hints": {"a\0b": []}}, ValueError, "unknown analysis hint: a\0b", None),
        ({"max_depth": False}, ValueError, "max_depth must be a non-negative integer or None", None),
    ],
)
def test_analyze_option_errors(kwargs, exc, message, note):
    with pytest.raises(exc) as info:
        _zorvan.analyze([{"path": "a.py", "size": 1}], **kwargs)
    if message is not None:
        assert str(info.value) == message
    assert getattr(info.value, "__notes__", None) == ([f"while processing '{note}'"] if note else None)


def test_analyze_checks_max_file_bytes_before_files():
    with pytest.raises(ValueError, match="max_file_bytes"):
        _zorvan.analyze(object(), max_file_bytes=0)


def test_analyze_checks_ecosystems_after_the_inventory():
    with pytest.raises(ValueError, match="duplicate file inventory path"):
        _zorvan.analyze([{"path": "a", "size": 1}, {"path": "a", "size": 1}], ecosystems="python")
    with pytest.raises(TypeError, match="not a string"):
        _zorvan.analyze([{"path": "a", "size": 1}], ecosystems="python")


class RaisingMapping(dict):
    def __getitem__(self, key):
        if key == "is_symlink":
            raise RuntimeError("lookup failed")
        return super().__getitem__(key)


@pytest.mark.parametrize(
    "files, exc, message",
    [
        ([{"size": 1}], TypeError, "files[0].path must be a string"),
        ([{"path": "a", "size": 1}, {"path": 3, "size": 1}], TypeError, "files[1].path must be a string"),
        ([{"path": "\udcff", "size": 1}], TypeError, "files[0].path must be a string"),
        ([{"path": "a"}], TypeError, "files[0].size must be a non-negative integer or None"),
        ([{"path": "a", "size": True}], TypeError, "files[0].size must be a non-negative integer or None"),
        ([{"path": "a", "size": -1}], TypeError, "files[0].size must be a non-negative integer or None"),
        ([{"path": "a", "size": 2**64}], TypeError, "files[0].size must be a non-negative integer or None"),
        ([{"path": "a", "size": 1.0}], TypeError, "files[0].size must be a non-negative integer or None"),
        ([{"path": "a", "size": 1, "is_symlink": 1}], TypeError, "files[0].is_symlink must be a bool"),
        ([{"path": "a", "size": 1, "is_symlink": None}], TypeError, "files[0].is_symlink must be a bool"),
        ([RaisingMapping(path="a", size=1)], RuntimeError, "lookup failed"),
        ([1], TypeError, "files[0].path must be a string"),
        (5, TypeError, None),
    ],
)
def test_inventory_entry_errors(files, exc, message):
    with pytest.raises(exc) as info:
        _zorvan.analyze(files)
    if message:
        assert str(info.value) == message


def runtime_key(key):
    """An equal str that is not the literal key object."""
    return "".join(list(key))


class PlainEntry(dict):
    pass


# Ways of writing one entry: literal keys, equal keys built at run time, an
# extra key, a dict subclass. Each is read alike.
ENTRY_FORMS = {
    "literal": lambda fields: dict(fields),
    "runtime keys": lambda fields: {runtime_key(k): v for k, v in fields.items()},
    "extra key": lambda fields: {**fields, "mode": "100644"},
    "subclass": lambda fields: PlainEntry(fields),
}


@pytest.mark.parametrize("form", ENTRY_FORMS)
@pytest.mark.parametrize(
    "fields, message",
    [
        ({"path": "a/b.py", "size": 1}, None),
        ({"path": "a/b.py", "size": None, "is_symlink": True}, None),
        ({"path": "a", "size": 1, "is_symlink": False}, None),
        ({"size": 1}, "files[0].path must be a string"),
        ({"path": 3, "size": 1}, "files[0].path must be a string"),
        ({"path": "a"}, "files[0].size must be a non-negative integer or None"),
        ({"path": "a", "size": -1}, "files[0].size must be a non-negative integer or None"),
        ({"path": "a", "size": 1, "is_symlink": 0}, "files[0].is_symlink must be a bool"),
    ],
)
def test_inventory_entries_read_alike_however_written(form, fields, message):
    files = [ENTRY_FORMS[form](fields)]
    if message is None:
        assert _zorvan.analyze(files).to_json() == _zorvan.analyze([dict(fields)]).to_json()
    else:
        with pytest.raises(TypeError) as info:
            _zorvan.analyze(files)
        assert str(info.value) == message


def test_inventory_iteration_error_propagates():
    def gen():
        yield {"path": "a", "size": 1}
        raise LookupError("midway")

    with pytest.raises(LookupError, match="midway"):
        _zorvan.analyze(gen())


@pytest.mark.parametrize(
    "contents, exc",
    [
        ({"a": "text"}, TypeError),
        ({"a": 5}, TypeError),
        ({"a": [256]}, TypeError),
        ({"a": [-1]}, TypeError),
        ({1: b""}, TypeError),
        (5, AttributeError),
    ],
)
def test_inventory_content_errors(contents, exc):
    with pytest.raises(exc):
        _zorvan.analyze([{"path": "a", "size": 1}], contents)


class BadItems(dict):
    def items(self):
        return [("a", b"x", "extra")]


class RaisingItems(dict):
    def items(self):
        raise RuntimeError("items failed")


def test_inventory_contents_items_misbehaving():
    with pytest.raises(TypeError):
        _zorvan.analyze([{"path": "a", "size": 1}], BadItems())
    with pytest.raises(RuntimeError, match="items failed"):
        _zorvan.analyze([{"path": "a", "size": 1}], RaisingItems())


@pytest.mark.parametrize("value", [b"x", bytearray(b"x"), [120], (120,), memoryview(b"x"), None])
def test_inventory_content_values_accepted(value):
    result = _zorvan.analyze([{"path": "a", "size": 1}], {"a": value})
    assert result.schema_version == 3


@pytest.mark.parametrize(
    "path",
    ["", "/a", "a//b", "./a", "a/./b", "a/../b", "a/", "..", "src\\app.py"],
)
def test_inventory_path_rule(path):
    with pytest.raises(ValueError) as info:
        _zorvan.analyze([{"path": path, "size": 1}])
    assert str(info.value).startswith("file paths must be normalized repository-relative POSIX paths: ")


def follows_path_rule(path):
    return path != "" and "\\" not in path and all(c not in ("", ".", "..") for c in path.split("/"))


# Components of every kind, some long enough to cross sixteen-byte blocks.
COMPONENTS = st.sampled_from(["", ".", "..", ".a", "a.", "..a", "a", "bcd", "x" * 15, "y" * 16, "z" * 17, "a\\b", "é"])


@settings(max_examples=300, deadline=None)
@given(st.lists(COMPONENTS, min_size=1, max_size=12).map("/".join))
def test_inventory_path_rule_holds_for_any_path(path):
    try:
        _zorvan.analyze([{"path": path, "size": 1}])
    except ValueError as error:
        assert str(error).startswith("file paths must be normalized repository-relative POSIX paths: ")
        assert not follows_path_rule(path)
    else:
        assert follows_path_rule(path)


def test_inventory_messages_quote_paths_in_debug_form():
    with pytest.raises(ValueError) as info:
        _zorvan.analyze([{"path": "src\\app.py", "size": 1}])
    assert str(info.value) == 'file paths must be normalized repository-relative POSIX paths: "src\\\\app.py"'
    with pytest.raises(ValueError) as info:
        _zorvan.analyze([{"path": 'a"\t\x01/', "size": 1}])
    assert str(info.value).endswith(': "a\\"\\t\\u{1}/"')
    with pytest.raises(ValueError) as info:
        _zorvan.analyze([{"path": "a", "size": 1}], {"b": b""})
    assert str(info.value) == 'content path is not present in the inventory: "b"'


def test_inventory_accepts_drive_like_paths_and_symlink_contents():
    files = [{"path": "C:/a", "size": 1}, {"path": "link", "size": 1, "is_symlink": True}]
    assert _zorvan.analyze(files, {"link": b"x"}).schema_version == 3


@pytest.mark.parametrize(
    "pattern, message",
    [
        ("", 'invalid script pattern: ""'),
        ("/abs/*.py", 'invalid script pattern: "/abs/*.py"'),
        ("a\\b.py", 'invalid script pattern: "a\\\\b.py"'),
        ("a/./b.py", 'invalid script pattern: "a/./b.py"'),
        ("../b.py", 'invalid script pattern: "../b.py"'),
    ],
)
def test_script_pattern_rule(pattern, message):
    with pytest.raises(ValueError) as info:
        _zorvan.analyze([{"path": "a.py", "size": 1}], hints={"script_patterns": [pattern]})
    assert str(info.value) == message


class HugeLength:
    """An iterable that claims far more items than it yields."""

    def __len__(self):
        return 2**62

    def __iter__(self):
        return iter([{"path": "pyproject.toml", "size": 1}])


def test_files_length_is_only_a_hint():
    result = _zorvan.analyze(HugeLength())
    assert [r.path for r in result.file_requests] == ["pyproject.toml"]


OUT_OF_MEMORY = """
import resource
import _zorvan
# A bytearray is copied (bytes are viewed in place, with no copy to fail).
data = bytearray(b"x" * (64 << 20))
with open("/proc/self/statm") as f:
    used = int(f.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (used + (16 << 20), resource.RLIM_INFINITY))
try:
    _zorvan.analyze([{"path": "a", "size": 1}], {"a": data})
except MemoryError:
    print("MemoryError")
"""


@pytest.mark.skipif(
    SANITIZED, reason="AddressSanitizer's allocator reserves its own address space, beyond any RLIMIT_AS limit"
)
def test_memory_exhausted_while_converting_raises_memory_error():
    import subprocess
    import sys

    out = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY], capture_output=True, timeout=60)
    assert (out.returncode, out.stdout) == (0, b"MemoryError\n"), out.stderr
