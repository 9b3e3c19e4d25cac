"""The interpreter classes of results: immutability, copies on read,
representations, canonical JSON, and exact reference counting."""

import gc
import json

import pytest

import _zorvan

CLASSES = [
    "FileRequest", "ScanResult", "Workspace", "Application", "Technology", "BuildScript", "Entrypoint",
    "EnvVar", "DependencySet", "DeclaredDep", "ManifestRef", "SourceRef", "PythonInfo", "NodeInfo",
    "VersionPin", "Diagnostic", "Evidence", "Span",
]


def missing_root_result(tmp_path):
    return _zorvan.scan(str(tmp_path / "missing"))


@pytest.mark.parametrize("name", CLASSES)
def test_classes_are_closed(name):
    cls = getattr(_zorvan, name)
    assert cls.__name__ == name
    assert cls.__doc__ is None
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        cls.__new__(cls)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    with pytest.raises(TypeError):
        cls.extra = 1


def test_attribute_order_follows_field_order():
    def fields(cls):
        return [k for k, v in vars(cls).items() if type(v).__name__ == "getset_descriptor"]

    assert fields(_zorvan.ScanResult) == [
        "schema_version", "root", "upload_root", "scan_origin", "status", "completeness", "file_requests",
        "workspace", "applications", "diagnostics",
    ]
    assert fields(_zorvan.Diagnostic) == ["code", "severity", "message", "path", "span"]
    assert fields(_zorvan.Application) == [
        "application_dir", "name", "technologies", "entrypoint", "dependencies", "build_scripts", "env_vars",
        "python", "node", "evidence", "diagnostics",
    ]
    assert fields(_zorvan.BuildScript) == [
        "name", "command", "package_manager", "package_manager_version", "argv", "source",
    ]


def test_instances_are_read_only_and_have_no_dict(tmp_path):
    result = missing_root_result(tmp_path)
    diag = result.diagnostics[0]
    with pytest.raises(AttributeError):
        diag.code = "ZR999"
    with pytest.raises(AttributeError):
        diag.other = 1
    with pytest.raises(AttributeError):
        diag.__dict__
    with pytest.raises(TypeError):
        import weakref

        weakref.ref(diag)
    assert diag == diag and diag != result.diagnostics[0]
    assert hash(diag) == hash(diag)


def test_reads_copy(tmp_path):
    result = missing_root_result(tmp_path)
    first = result.diagnostics
    first.append("junk")
    second = result.diagnostics
    assert len(second) == len(first) - 1
    assert second[0] is not result.diagnostics[0]
    assert second[0].message == result.diagnostics[0].message
    first_root, second_root = result.root, result.root
    assert first_root == second_root and first_root is not second_root


def test_representations(tmp_path):
    result = missing_root_result(tmp_path)
    assert repr(result) == "ScanResult(applications=0, diagnostics=2)"
    reprs = [repr(d) for d in result.diagnostics]
    assert reprs[0] == 'Diagnostic(ZR100 [info] "no recognizable application manifest found in scan root")'
    assert reprs[1] == (
        'Diagnostic(ZR800 [error] "scan root is unavailable: scan root does not exist or is not a directory"'
        f" at {tmp_path / 'missing'})"
    )


def test_diagnostic_repr_quotes_message(tmp_path):
    # The application_dir option text lands unchanged in the ZR500 message.
    (tmp_path / "f.txt").write_text("x")
    text = "a\"b'c\\d\te\x01f\u00e9\u200bg"
    result = _zorvan.scan(str(tmp_path), application_dir=text)
    [zr500] = [d for d in result.diagnostics if d.code == "ZR500"]
    assert zr500.message == f"application_dir `{text}` does not exist"
    assert repr(zr500) == (
        "Diagnostic(ZR500 [error] \"application_dir `a\\\"b'c\\\\d\\te\\u{1}f\u00e9\\u{200b}g` does not exist\")"
    )


def test_default_representation_for_other_classes(tmp_path):
    result = _zorvan.analyze([{"path": "pyproject.toml", "size": 3}])
    for request in result.file_requests:
        assert repr(request).startswith("<FileRequest object at 0x")


def test_to_json_is_canonical(tmp_path):
    result = missing_root_result(tmp_path)
    text = result.to_json()
    assert text == result.to_json()
    data = json.loads(text)
    assert text == json.dumps(data, separators=(",", ":"), ensure_ascii=False)
    assert list(data) == [
        "schema_version", "root", "upload_root", "scan_origin", "status", "completeness", "file_requests",
        "workspace", "applications", "diagnostics",
    ]
    assert data["workspace"] is None
    assert data["diagnostics"][0] == {
        "code": "ZR100",
        "severity": "info",
        "message": "no recognizable application manifest found in scan root",
        "path": None,
        "span": None,
    }
    assert _zorvan.ScanResult.to_json.__text_signature__ == "($self)"
    assert _zorvan.ScanResult.to_json.__doc__ == "Canonical JSON: UTF-8, struct-declaration key order, compact."
    assert not hasattr(_zorvan.Diagnostic, "to_json")


def test_json_escapes_and_raw_utf8(tmp_path):
    (tmp_path / "f.txt").write_text("x")
    text = "\t\f\x01/\x7f\u00e9\""
    out = _zorvan.scan(str(tmp_path), application_dir=text).to_json()
    assert '\\t\\f\\u0001/\x7f\u00e9\\"' in out


def _rss_kib():
    with open("/proc/self/statm") as f:
        pages = int(f.read().split()[1])
    import resource

    return pages * resource.getpagesize() // 1024


def test_memory_stays_flat_over_many_calls(tmp_path):
    (tmp_path / "a.txt").write_text("x")
    root = str(tmp_path)
    files = [{"path": f"d{i}/f.py", "size": 10} for i in range(50)]

    def calls():
        r = _zorvan.scan(root, ecosystems=["python"], extra_ignore_files=[".x"])
        r.diagnostics, r.to_json(), repr(r)
        _zorvan.analyze(files, {"d1/f.py": b"x"}, hints={"script_patterns": ["*.py"]}).file_requests
        for bad in (
            lambda: _zorvan.scan(root, max_files=-1),
            lambda: _zorvan.scan(root, ecosystems=["x"]),
            lambda: _zorvan.scan(root, extra_ignore_files="x"),
            lambda: _zorvan.scan(),
            lambda: _zorvan.analyze([{"path": "a", "size": True}]),
            lambda: _zorvan.analyze(files, {"zz": b""}),
            lambda: _zorvan.analyze(files, {"a": "s"}),
            lambda: _zorvan.analyze(files, hints={"x": ["y"]}),
        ):
            try:
                bad()
            except (TypeError, ValueError, OverflowError):
                pass

    for _ in range(300):
        calls()
    gc.collect()
    before = _rss_kib()
    for _ in range(3000):
        calls()
    gc.collect()
    grown = _rss_kib() - before
    assert grown < 4096, f"resident memory grew by {grown} KiB"


def test_calls_from_several_threads_agree():
    import concurrent.futures
    import pathlib

    repos = pathlib.Path(__file__).resolve().parent / "e2e" / "repos"
    roots = sorted(str(p) for p in repos.iterdir()) * 4
    serial = [_zorvan.scan(r).to_json() for r in roots]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        threaded = list(pool.map(lambda r: _zorvan.scan(r).to_json(), roots))
    assert threaded == serial


def test_long_ignore_files_from_several_threads_agree(tmp_path):
    """The rule sets of long ignore files take their memory from a pool that
    every call shares; calls running at once give the answers they give one
    at a time."""
    import concurrent.futures

    (tmp_path / ".gitignore").write_text("".join(f"ignored-{i}\n" for i in range(20000)) + "*.log\n!keep.log\n")
    for name in ("main.py", "ignored-7", "x.log", "keep.log", "requirements.txt"):
        (tmp_path / name).write_text("fastapi\n" if name == "requirements.txt" else "x\n")
    files = [{"path": p.name, "size": p.stat().st_size} for p in sorted(tmp_path.iterdir())]
    contents = {p.name: p.read_bytes() for p in tmp_path.iterdir()}
    calls = [lambda: _zorvan.scan(str(tmp_path)).to_json(), lambda: _zorvan.analyze(files, contents).to_json()] * 20
    serial = [call() for call in calls]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        threaded = list(pool.map(lambda call: call(), calls))
    assert threaded == serial


def test_contents_dropped_by_the_caller_during_a_call_keep_their_answer():
    """analyze reads the bytes of contents in place while other threads run:
    a thread that empties the caller's dict while the call runs unlocked
    (dropping the last reference to each content) changes nothing."""
    import sys
    import threading

    files = [{"path": p, "size": 1} for p in (".gitignore", "ignored-7", "main.py", "requirements.txt")]

    def fresh_contents():
        # New objects each time, referenced by the dict alone.
        text = "".join(f"ignored-{i}\n" for i in range(20000)) + "*.log\n"
        return {".gitignore": text.encode(), "main.py": b"import fastapi\n", "requirements.txt": b"fastapi\n"}

    expected = _zorvan.analyze(files, fresh_contents()).to_json()
    dropped = 0
    for _ in range(20):
        contents = fresh_contents()
        done = threading.Event()
        emptied = []

        def empty_once_held(contents=contents, done=done, emptied=emptied):
            # One reference more than the dict's and the argument's: the call
            # holds the content while it runs unlocked.
            while not done.is_set():
                if sys.getrefcount(contents[".gitignore"]) > 2:
                    contents.clear()
                    emptied.append(True)
                    return

        thread = threading.Thread(target=empty_once_held)
        thread.start()
        answer = _zorvan.analyze(files, contents).to_json()
        done.set()
        thread.join()
        assert answer == expected
        dropped += len(emptied)
    assert dropped > 0


REPOS = __import__("pathlib").Path(__file__).resolve().parent / "e2e" / "repos"


def test_optional_fields_read_as_none_or_values():
    spa = _zorvan.scan(str(REPOS / "vite-spa"))
    assert spa.workspace is None
    [script] = spa.applications[0].build_scripts
    assert script.command == "tsc -b && vite build" and script.argv is None
    [script] = _zorvan.scan(str(REPOS / "nextjs-app")).applications[0].build_scripts
    assert script.argv == ["next", "build"]
    assert script.argv is not script.argv


def test_result_repr_counts_and_default_reprs():
    result = _zorvan.scan(str(REPOS / "monorepo"))
    assert len(result.applications) == 2
    assert repr(result) == f"ScanResult(applications=2, diagnostics={len(result.diagnostics)})"
    app = result.applications[0]
    for obj in (app, app.technologies[0], result.workspace, app.dependencies[0]):
        name = type(obj).__name__
        assert repr(obj).startswith(f"<{name} object at 0x") and repr(obj).endswith(">")
