"""The directory walk against git: random trees with random ignore files are
walked by the walk tool and listed by `git ls-files --others
--exclude-standard` in a fresh repository; both must keep the same files.

The generated trees hold no names the walk prunes on its own (node_modules,
.venv, build/ with a marker, ...), no symbolic links and no empty-directory
expectations, since git lists files only.
"""

import contextlib
import json
import os
import pathlib
import subprocess
import tempfile

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from conftest import tool_path

# File and directory names. They exercise escapes ("#", "!", "\ "),
# trailing spaces, classes and case; none is pruned by the walk.
NAMES = [
    "a", "b", "c", "ab", "abc", "A", "B", "x.py", "y.txt", "d.log", "foo", "bar",
    "#c", "!n", "t ", "a b", "[x]", "z*", "q?", "-", ".h", ".env", "build", "env",
    "doc", "src", "lib", "Foo.PY", "1", "k9", "é", "ü.txt",
]
# Pattern components: names, and wildcard forms of them.
GLOB_PARTS = [
    "a", "b", "ab", "foo", "x.py", "d.log", "doc", "src", "build", "1", "é",
    "*", "?", "**", "*.py", "*.txt", "*.log", "a*", "*b", "?b", "a?c", "[ab]", "[!a]", "[^b]*",
    "[a-c]", "[a-c]*", "[]x]", "[[:alpha:]]*", "[[:digit:]]", "[[:upper:]]*", "\\#c", "\\!n",
    "t\\ ", "a\\ b", "\\[x]", "z\\*", "q\\?", "[z]\\*", "**.py", "a**", "-", "[-a]", "[a-]",
    ".h", ".*", "*.[pP][yY]", "[é]", "\\a", "[[:space:]]*", "?[[:lower:]]", "k[0-9]",
]


def git_env(home: pathlib.Path) -> dict:
    env = {k: v for k, v in os.environ.items() if not k.startswith("GIT_")}
    env.update(
        HOME=str(home),
        XDG_CONFIG_HOME=str(home / ".config"),
        GIT_CONFIG_NOSYSTEM="1",
        GIT_CONFIG_GLOBAL=os.devnull,
        LC_ALL="C",
    )
    return env


def git_kept(root: pathlib.Path, home: pathlib.Path) -> set:
    env = git_env(home)
    out = subprocess.run(
        ["git", "-c", "core.quotepath=off", "ls-files", "-z", "--others", "--exclude-standard"],
        cwd=root, env=env, check=True, capture_output=True,
    ).stdout
    return {p for p in out.split(b"\0") if p}


def walk_kept(root: pathlib.Path, *args: str) -> set:
    out = subprocess.run(
        [str(tool_path("walk_tool")), *args, str(root)], check=True, capture_output=True
    ).stdout
    return {p for p in out.split(b"\0") if p}


@st.composite
def pattern_lines(draw):
    kind = draw(st.sampled_from(["pattern"] * 8 + ["comment", "blank"]))
    if kind == "comment":
        return "#" + draw(st.sampled_from(NAMES))
    if kind == "blank":
        return draw(st.sampled_from(["", "   "]))
    parts = draw(st.lists(st.sampled_from(GLOB_PARTS), min_size=1, max_size=3))
    text = "/".join(parts)
    if draw(st.booleans()) and draw(st.booleans()):
        text = "/" + text
    if draw(st.integers(0, 3)) == 0:
        text += "/"
    if draw(st.integers(0, 2)) == 0:
        text = "!" + text
    text += draw(st.sampled_from(["", "", "", " ", "  ", "\t", "\r"]))
    return text


@st.composite
def trees(draw):
    dirs = draw(
        st.lists(st.lists(st.sampled_from(NAMES), min_size=1, max_size=3), min_size=1, max_size=6)
    )
    files = set()
    all_dirs = {()}
    for d in dirs:
        all_dirs.update(tuple(d[:i]) for i in range(1, len(d) + 1))
    for d in sorted(all_dirs):
        for name in draw(st.lists(st.sampled_from(NAMES), min_size=0, max_size=4, unique=True)):
            files.add(d + (name,))
    # A name may not be both a file and a directory.
    files = {f for f in files if f not in all_dirs}
    ignores = {}
    for d in sorted(all_dirs):
        if d == () or draw(st.integers(0, 2)) == 0:
            ignores[d] = draw(st.lists(pattern_lines(), min_size=0, max_size=6))
    exclude = draw(st.lists(pattern_lines(), max_size=3))
    return sorted(files), ignores, exclude


def build_tree(root: pathlib.Path, files, ignores, exclude):
    for f in files:
        p = root.joinpath(*f)
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_bytes(b"x")
    for d, lines in ignores.items():
        p = root.joinpath(*d, ".gitignore")
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_bytes("\n".join(lines).encode())
    return exclude


@contextlib.contextmanager
def git_checkout(files, ignores, exclude):
    """A fresh git repository holding the tree, with a private HOME so that
    no global excludes apply; yields (root, home)."""
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        home = tmp / "home"
        home.mkdir()
        root = tmp / "repo"
        root.mkdir()
        build_tree(root, files, ignores, exclude)
        subprocess.run(["git", "init", "-q", str(root)], env=git_env(home), check=True)
        (root / ".git" / "info").mkdir(exist_ok=True)
        (root / ".git" / "info" / "exclude").write_bytes("\n".join(exclude).encode())
        yield root, home


@settings(max_examples=100, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(trees())
def test_walk_keeps_what_git_lists(tree):
    files, ignores, exclude = tree
    with git_checkout(files, ignores, exclude) as (root, home):
        assert walk_kept(root) == git_kept(root, home)


# Rules that match nothing in the trees: put before an ignore file's own
# lines, they make it long (its rules and tables in pooled blocks, its names
# looked up in a table of thousands, its wildcard rules, the file's own
# among them, found by their anchors) without changing what git keeps.
FILLER = (
    [f"unused-name-{i}" for i in range(3000)]
    + [f"*.unused{i}" for i in range(100)]
    + ["/no/such/path"]
    + [f"unused{i}*" for i in range(40)]
    + [f"*.zz{i}?" for i in range(40)]
    + [f"/nowhere{i}/**/x*" for i in range(40)]
    + [f"*qq{i}qq*" for i in range(40)]
)


@settings(max_examples=15, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(trees())
def test_long_ignore_files_keep_what_git_lists(tree):
    files, ignores, exclude = tree
    with git_checkout(files, {d: FILLER + lines for d, lines in ignores.items()}, exclude) as (root, home):
        assert walk_kept(root) == git_kept(root, home)


@pytest.mark.parametrize(
    "files, gitignore, expected",
    [
        # A file re-included inside an excluded directory stays excluded.
        (["logs/a.log", "logs/keep.log", "b.log"], "logs/\n!logs/keep.log\n*.log\n", set()),
        # Excluding the contents, not the directory, lets a negation work.
        (["logs/a.log", "logs/keep.log"], "logs/*\n!logs/keep.log\n", {"logs/keep.log"}),
        # "**" in every position.
        (["a/b/c/d.py", "a/d.py", "d.py", "x/a/y/d.py"], "a/**/d.py\n", {"d.py", "x/a/y/d.py"}),
        (["a/b/c.txt", "c.txt", "x/c.txt"], "**/c.txt\n", set()),
        (["a/b/c.txt", "a/c.txt", "c.txt"], "a/**\n", {"c.txt"}),
        # Escaped and trailing spaces.
        (["t ", "t"], "t\\ \n", {"t"}),
        (["t ", "t"], "t   \n", {"t "}),
        # Directory-only patterns leave files of the same name alone.
        (["foo", "bar/foo/x"], "foo/\n", {"foo"}),
        # Anchored by an inner slash.
        (["doc/a.txt", "x/doc/a.txt"], "doc/a.txt\n", {"x/doc/a.txt"}),
    ],
)
def test_walk_agrees_with_git_on_classic_cases(tmp_path, files, gitignore, expected):
    home = tmp_path / "home"
    home.mkdir()
    root = tmp_path / "repo"
    root.mkdir()
    for f in files:
        p = root / f
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_bytes(b"x")
    (root / ".gitignore").write_text(gitignore)
    expected_bytes = {e.encode() for e in expected} | {b".gitignore"}
    assert walk_kept(root) == expected_bytes
    subprocess.run(["git", "init", "-q", str(root)], env=git_env(home), check=True)
    assert git_kept(root, home) == expected_bytes
    assert inventory_kept([tuple(f.split("/")) for f in files], {(): gitignore.split("\n")}) == expected_bytes


def decide_kept(files, ignores) -> set:
    """Files kept by the ignore layer applied to a path list, without a
    walk (the inventory's use of it)."""
    rule_files = [
        ["/".join(d), "\n".join(lines)]
        for d, lines in sorted(ignores.items(), key=lambda kv: (len(kv[0]), "/".join(kv[0]).encode()))
    ]
    paths = ["/".join(f) for f in files] + ["/".join(d + (".gitignore",)) for d in ignores]
    request = json.dumps({"rule_files": rule_files, "paths": [[p, False] for p in paths]})
    out = subprocess.run(
        [str(tool_path("ignore_tool"))], input=request.encode(), check=True, capture_output=True
    ).stdout
    decisions = json.loads(out)["decisions"]
    return {p.encode() for p, d in zip(paths, decisions) if d != "ignore"}


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(trees())
def test_path_list_decisions_match_git(tree):
    files, ignores, _ = tree
    with git_checkout(files, ignores, []) as (root, home):
        assert decide_kept(files, ignores) == git_kept(root, home)


def test_rejected_rules_are_reported():
    request = json.dumps({"rule_files": [["", "ok\n[x\n"], ["sub", "a\\\n"]], "paths": [["ok", False]]})
    out = json.loads(subprocess.run(
        [str(tool_path("ignore_tool"))], input=request.encode(), check=True, capture_output=True
    ).stdout)
    assert out == {
        "decisions": ["ignore"],
        "errors": [
            ["", 2, "error parsing glob '[x': unclosed character class"],
            ["sub", 1, "error parsing glob 'a\\': dangling '\\'"],
        ],
    }


def inventory_kept(files, ignores) -> set:
    """Paths an inventory of the tree keeps, every .gitignore supplied."""
    gitignores = {"/".join(d + (".gitignore",)): "\n".join(lines) for d, lines in ignores.items()}
    listed = ["/".join(f) for f in files] + sorted(gitignores)
    request = json.dumps({"files": [[p, 1, False] for p in listed], "contents": gitignores})
    out = json.loads(subprocess.run(
        [str(tool_path("inventory_tool"))], input=request.encode(), check=True, capture_output=True
    ).stdout)
    assert out["requests"] == []
    return {p.encode() for p in out["entries"]}


def git_listed(tmp: pathlib.Path, files, ignores) -> set:
    """What git lists of the tree built in a fresh repository under tmp."""
    home = tmp / "home"
    home.mkdir()
    root = tmp / "repo"
    root.mkdir()
    build_tree(root, files, ignores, [])
    subprocess.run(["git", "init", "-q", str(root)], env=git_env(home), check=True)
    return git_kept(root, home)


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(trees())
def test_inventory_keeps_what_git_lists(tree):
    files, ignores, _ = tree
    with tempfile.TemporaryDirectory() as tmp:
        assert inventory_kept(files, ignores) == git_listed(pathlib.Path(tmp), files, ignores)


# Long enough (over 64 KiB) next to the few paths of a generated tree that
# an inventory reads its ignore files against the names those paths have,
# dropping the plain names none of them has.
LONG_FILLER = [f"unused-plain-name-{i}" for i in range(5000)] + FILLER


@settings(max_examples=25, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(trees())
def test_long_ignore_files_in_an_inventory_keep_what_git_lists(tree):
    files, ignores, _ = tree
    ignores = {d: LONG_FILLER + lines for d, lines in ignores.items()}
    with tempfile.TemporaryDirectory() as tmp:
        assert inventory_kept(files, ignores) == git_listed(pathlib.Path(tmp), files, ignores)


@pytest.mark.parametrize(
    "files, gitignore",
    [
        # Plain names at every depth, a name no path has, a directory's name.
        (["a", "b", "d/a", "d/e/a", "c.txt", "sub/x", "y/sub/z"], "a\nnowhere\nsub\n"),
        # Negated names and directory-only names.
        (["a.txt", "keep.txt", "d/keep.txt", "logs/x", "src/logs"], "*.txt\n!keep.txt\nlogs/\n"),
        (["logs/a", "logs/keep", "keep"], "logs/*\n!keep\n"),
        # Line ends and trailing spaces; names outside ASCII.
        (["a", "b", "c", "é", "ü.txt"], "a\r\nb  \né\n"),
    ],
)
def test_long_ignore_files_in_an_inventory_keep_the_names_paths_have(tmp_path, files, gitignore):
    files = [tuple(f.split("/")) for f in files]
    ignores = {(): LONG_FILLER + gitignore.split("\n")}
    kept = git_listed(tmp_path, files, ignores)
    assert kept != {p.encode() for p in ["/".join(f) for f in files] + [".gitignore"]}
    assert inventory_kept(files, ignores) == kept
