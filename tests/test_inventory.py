"""The inventory mode of analyze: ignore rules applied to the inventory,
pruning, depth, and the ordered file-request protocol."""

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import _zorvan


def entries(*paths, size=10):
    return [{"path": p, "size": size} for p in paths]


def requests(result):
    return [(r.path, r.reason, r.priority) for r in result.file_requests]


def test_first_call_asks_only_for_ignore_rules():
    result = _zorvan.analyze(entries(".gitignore", "pyproject.toml", "app/main.py"))
    assert result.status == "needs_files"
    assert result.completeness == "partial"
    assert requests(result) == [(".gitignore", "ignore rules", 0)]
    assert result.applications == [] and result.diagnostics == []
    assert (result.root, result.upload_root, result.scan_origin) == (".", ".", ".")
    assert result.schema_version == 3


def test_one_tier_per_call():
    files = entries("pyproject.toml", ".python-version", "README.md")
    first = _zorvan.analyze(files)
    assert requests(first) == [("pyproject.toml", "application manifest", 10)]
    second = _zorvan.analyze(files, {"pyproject.toml": b"[project]\nname='x'\n"})
    assert requests(second) == [(".python-version", "runtime metadata", 20)]


def test_missing_source_files_are_not_requested():
    result = _zorvan.analyze(entries("src/util.py"))
    assert result.file_requests == [] and result.status == "complete"


def test_batches_and_budget():
    manifests = [f"p{i:02d}/package.json" for i in range(70)]
    result = _zorvan.analyze(entries(*manifests))
    assert [r.path for r in result.file_requests] == manifests[:64]

    files = entries(*(f"p{i}/pyproject.toml" for i in range(20)))
    supplied = {f"p{i}/pyproject.toml": b"[project]\n" for i in range(7)}
    result = _zorvan.analyze(files, supplied, max_files=10)
    assert len(result.file_requests) == 3

    supplied = {f"p{i}/pyproject.toml": b"[project]\n" for i in range(5)}
    result = _zorvan.analyze(files, supplied, max_files=5)
    assert result.file_requests == []
    assert result.status == "complete" and result.completeness == "partial"


def test_unavailable_content_is_partial_without_request():
    result = _zorvan.analyze(entries("pyproject.toml"), {"pyproject.toml": None})
    assert result.file_requests == [] and result.completeness == "partial"


def test_invalid_pyproject_read_whole_is_only_a_diagnostic():
    result = _zorvan.analyze(entries("pyproject.toml"), {"pyproject.toml": b"[project"})
    assert result.status == "complete"
    assert result.completeness == "complete"
    assert "ZR201" in [d.code for d in result.diagnostics]


def test_inventory_complete_false_is_partial():
    result = _zorvan.analyze(entries("README.md"), {"README.md": b"x"}, inventory_complete=False)
    assert result.status == "complete" and result.completeness == "partial"


def test_ignore_rules_prune_and_depth_shape_the_requests():
    files = entries(
        ".gitignore",
        "pyproject.toml",
        "ignored/pyproject.toml",
        "kept/pyproject.toml",
        "node_modules/x/package.json",
        "node_modules/.gitignore",
        "dist/PKG-INFO",
        "dist/pyproject.toml",
        "build/pyproject.toml",
        "deep/a/b/package.json",
    )
    contents = {".gitignore": b"ignored/\n*.log\n", "node_modules/.gitignore": b"*\n"}
    result = _zorvan.analyze(files, contents, max_depth=2)
    assert [r.path for r in result.file_requests] == ["build/pyproject.toml", "kept/pyproject.toml", "pyproject.toml"]


def test_gitignore_problems():
    files = entries(".gitignore", "a/.gitignore", "b/.gitignore", "package.json")
    lfs = b"version https://git-lfs.github.com/spec/v1\noid sha256:abc\nsize 12\n"
    result = _zorvan.analyze(files, {".gitignore": b"\xff\xfe", "a/.gitignore": lfs, "b/.gitignore": b"ok\nfoo\\\n"})
    assert result.completeness == "partial"
    omitted = [(d.code, d.path, d.message) for d in result.diagnostics if d.code == "ZR801"]
    assert omitted[0] == ("ZR801", ".gitignore", "filesystem entry was omitted: ignore file is not valid UTF-8")
    assert omitted[1] == (
        "ZR801",
        "a/.gitignore",
        "filesystem entry was omitted: Git LFS pointer does not contain the file content",
    )
    assert omitted[2][1] == "b/.gitignore"
    assert omitted[2][2].startswith("filesystem entry was omitted: invalid ignore rule on line 2: error parsing glob")


def test_gitignore_over_the_size_limit_is_not_requested():
    files = [{"path": ".gitignore", "size": 100}, {"path": "pyproject.toml", "size": 1}]
    result = _zorvan.analyze(files, max_file_bytes=50)
    assert requests(result) == [("pyproject.toml", "application manifest", 10)]
    assert result.completeness == "partial"


def test_content_over_the_limit_is_partial():
    result = _zorvan.analyze([{"path": "pyproject.toml", "size": 0}], {"pyproject.toml": b"x" * 3_000_000})
    assert result.completeness == "partial"
    assert result.file_requests == []


@pytest.mark.parametrize(
    "pattern, path, matched",
    [
        ("scripts/*.py", "scripts/run.py", True),
        ("scripts/*.py", "scripts/sub/run.py", False),
        ("RUN.PY", "deep/dir/run.py", True),
        ("serve_*.py", "a/serve_app.py", True),
        ("serve_*.py", "a/other.py", False),
    ],
)
def test_script_patterns_request_sources_when_fastapi_is_declared(pattern, path, matched):
    files = entries("pyproject.toml", path)
    contents = {"pyproject.toml": b"[project]\ndependencies=['fastapi']\n"}
    result = _zorvan.analyze(files, contents, hints={"script_patterns": [pattern, pattern]})
    wanted = [r.path for r in result.file_requests]
    assert (path in wanted) == matched


@pytest.mark.parametrize(
    "pattern, message",
    [
        ("a***", 'invalid script pattern "a***": Pattern syntax error near position 3: '
                 "wildcards are either regular `*` or recursive `**`"),
        ("a**/b", 'invalid script pattern "a**/b": Pattern syntax error near position 1: '
                  "recursive wildcards must form a single path component"),
        ("[abc", 'invalid script pattern "[abc": Pattern syntax error near position 0: invalid range pattern'),
    ],
)
def test_script_pattern_compile_errors(pattern, message):
    with pytest.raises(ValueError) as info:
        _zorvan.analyze(entries("a.py"), hints={"script_patterns": [pattern]})
    assert str(info.value) == message


PROJECT = b"[project]\nname = 'x'\n"


def test_entry_defaults_and_symlink_contents():
    # No is_symlink key: a regular file; a size of None: 0 bytes.
    result = _zorvan.analyze([{"path": "pyproject.toml", "size": None}], max_file_bytes=1)
    assert requests(result) == [("pyproject.toml", "application manifest", 10)]
    # A link's content is dropped: the link is no entry and yields nothing.
    link = [{"path": "pyproject.toml", "size": 30, "is_symlink": True}]
    result = _zorvan.analyze(link, {"pyproject.toml": PROJECT})
    assert result.applications == [] and result.file_requests == []
    assert [d.code for d in result.diagnostics] == ["ZR100"]


def test_every_gitignore_within_depth_is_asked_for():
    # Pruned or ignored directories do not hide an ignore file; depth does.
    files = entries(".gitignore", "node_modules/.gitignore", "skip/.gitignore", "a/b/.gitignore", "pyproject.toml")
    result = _zorvan.analyze(files, {".gitignore": b"skip/\n"}, max_depth=1)
    assert requests(result) == [
        ("node_modules/.gitignore", "ignore rules", 0),
        ("skip/.gitignore", "ignore rules", 0),
    ]


def test_rules_of_an_ignore_file_apply_below_its_directory_only():
    files = entries(".gitignore", "a/.gitignore", "a/x/pyproject.toml", "b/x/pyproject.toml")
    result = _zorvan.analyze(files, {".gitignore": b"", "a/.gitignore": b"x/\n"})
    assert requests(result) == [("b/x/pyproject.toml", "application manifest", 10)]


def test_python_twice_selects_python_only():
    files = entries("pyproject.toml", "package.json")
    contents = {
        "pyproject.toml": b"[project]\nname = 'x'\ndependencies = ['flask']\n",
        "package.json": b'{"name": "web", "dependencies": {"next": "14"}}',
    }

    def names(result):
        return [t.name for a in result.applications for t in a.technologies]

    assert names(_zorvan.analyze(files, contents)) == ["flask", "nextjs", "python"]
    assert names(_zorvan.analyze(files, contents, ecosystems=["python", "python"])) == ["flask", "python"]


def test_very_deep_paths_are_decided_by_every_ancestor():
    deep = "a/" * 3000
    names = ["skip/x/package.json", "keep/package.json", "b/package.json", "c/package.json"]
    files = entries(".gitignore", *(deep + n for n in names), deep + "c/.gitignore")
    rules = b"skip/\n**/a/b/\n**/a/c/\n!" + deep.encode() + b"b/\n"
    result = _zorvan.analyze(files, {".gitignore": rules, deep + "c/.gitignore": b"!package.json\n"})
    assert [r.path for r in result.file_requests] == [deep + "b/package.json", deep + "keep/package.json"]


@pytest.mark.parametrize("hints", [None, {"script_patterns": ["*.py"]}])
def test_entry_module_is_asked_for_with_or_without_hints(hints):
    files = entries("pyproject.toml", "main.py")
    contents = {"pyproject.toml": b"[project]\ndependencies=['fastapi']\n"}
    # The search asks for the module it needs, hints or not.
    first = _zorvan.analyze(files, contents, hints=hints)
    assert first.status == "needs_files" and first.completeness == "partial"
    assert [(r.path, r.priority) for r in first.file_requests] == [("main.py", 40)]
    contents["main.py"] = b"from fastapi import FastAPI\napp = FastAPI()\n"
    final = _zorvan.analyze(files, contents, hints=hints)
    assert final.completeness == "complete"
    assert final.applications[0].entrypoint.as_string == "main:app"


def inventory_outcome(paths):
    """The JSON of a call with every ignore file supplied, or the error message."""
    contents = {p: b"a-b\n*.b\n!a.b\n" for p in paths if p.rsplit("/", 1)[-1] == ".gitignore"}
    try:
        return _zorvan.analyze([{"path": p, "size": 1} for p in paths], contents).to_json()
    except ValueError as error:
        return str(error)


# Paths of a small tree, with ignore files, pruned names and markers, in
# any order; sometimes repeated or not normalized.
TREE_PATHS = st.lists(
    st.lists(st.sampled_from(["a", "a-b", "a.b", "b", "env", "pyvenv.cfg", "node_modules", ".gitignore",
                              "package.json", "x" * 20, ""]),
             min_size=1, max_size=4).map("/".join),
    max_size=40,
)


@settings(max_examples=200, deadline=None)
@given(TREE_PATHS, st.randoms(use_true_random=False))
def test_inventory_order_does_not_matter(paths, rng):
    shuffled = list(paths)
    rng.shuffle(shuffled)
    if len(set(paths)) == len(paths) and all(p and "" not in p.split("/") for p in paths):
        assert inventory_outcome(shuffled) == inventory_outcome(sorted(paths))
    # The first entry breaking the path rule or repeating an earlier path
    # is the one reported.
    seen = set()
    for path in shuffled:
        if not path or "" in path.split("/"):
            assert inventory_outcome(shuffled).startswith("file paths must be normalized")
            break
        if path in seen:
            assert inventory_outcome(shuffled) == f'duplicate file inventory path: "{path}"'
            break
        seen.add(path)


@pytest.mark.parametrize(
    "text, valid",
    [
        (b"name\n" * 20000 + b"\xff\n", False),  # a bad byte after 100 KB of ASCII
        (b"name\n" * 20000 + b"\xc3\n", False),  # a sequence cut short
        (b"name\n" * 20000 + "é\n".encode(), True),
        (b"\xef\xbb\xbf" + b"name\n" * 20000, True),  # a byte-order mark
    ],
)
def test_long_ignore_files_are_checked_for_utf8(text, valid):
    result = _zorvan.analyze(entries(".gitignore", "name", "package.json"), {".gitignore": text})
    omitted = [(d.path, d.message) for d in result.diagnostics if d.code == "ZR801"]
    bad = [(".gitignore", "filesystem entry was omitted: ignore file is not valid UTF-8")]
    assert omitted == ([] if valid else bad)
    if not valid:
        assert result.completeness == "partial"


@settings(max_examples=400, deadline=None)
@given(st.one_of(st.binary(max_size=40), st.text(max_size=12).map(lambda t: t.encode("utf-8", "surrogatepass"))))
def test_ignore_files_are_utf8_as_python_decodes_it(text):
    try:
        text.decode("utf-8")
        valid = True
    except UnicodeDecodeError:
        valid = False
    result = _zorvan.analyze(entries(".gitignore", "package.json"), {".gitignore": text})
    omitted = [d.message for d in result.diagnostics if d.code == "ZR801" and d.path == ".gitignore"]
    assert (omitted == ["filesystem entry was omitted: ignore file is not valid UTF-8"]) == (not valid)


def test_a_bad_byte_anywhere_in_a_short_ignore_file_is_found():
    # Every place of one byte no UTF-8 text holds, in files of 1 to 40 bytes.
    for size in range(1, 41):
        for at in range(size):
            text = bytearray(b"a" * size)
            text[at] = 0xFF
            result = _zorvan.analyze(entries(".gitignore", "package.json"), {".gitignore": bytes(text)})
            assert any(d.code == "ZR801" for d in result.diagnostics), (size, at)
