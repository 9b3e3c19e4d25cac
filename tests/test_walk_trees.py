"""The directory walk on awkward trees: unreadable directories, link loops,
links leaving the root, names that are no repository paths, very deep
nesting, and files disappearing while the walk runs."""

import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import threading

import pytest

from conftest import tool_path

NOBODY = 65534


def run_walk(root, *args, tool=None, as_nobody=False):
    kwargs = {}
    if as_nobody:
        def drop():
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
        kwargs["preexec_fn"] = drop
    out = subprocess.run(
        [str(tool or tool_path("walk_tool")), "--json", *args, os.fsencode(root)],
        check=True, capture_output=True, timeout=120, **kwargs,
    ).stdout
    return json.loads(out)


def reachable_by_others(path: pathlib.Path) -> bool:
    """Every directory from the file system root down to `path` lets other
    users pass through."""
    return all(os.stat(p).st_mode & 0o001 for p in [path, *path.parents])


def tool_for_nobody(base: pathlib.Path) -> pathlib.Path:
    """A copy of the walk tool that an unprivileged user can run: the build
    tree may sit in a private directory (a home, a mktemp -d)."""
    copy = base / "walk_tool"
    shutil.copy2(tool_path("walk_tool"), copy)
    copy.chmod(0o755)
    return copy


@pytest.fixture
def shm_tmp():
    """A temporary directory, on a memory file system when there is one
    (deep trees are removed far faster there)."""
    base = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    path = pathlib.Path(tempfile.mkdtemp(prefix="zorvan-walk-", dir=base))
    yield path
    remove_tree(path)


def remove_tree(path: pathlib.Path):
    """Removes a tree of any depth without recursion."""
    fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    stack = [(fd, None)]
    while stack:
        fd, name = stack[-1]
        entries = list(os.scandir(fd))
        sub = next((e for e in entries if e.is_dir(follow_symlinks=False)), None)
        for e in entries:
            if not e.is_dir(follow_symlinks=False):
                os.unlink(e.name, dir_fd=fd)
        if sub is not None:
            os.chmod(sub.name, 0o755, dir_fd=fd)
            stack.append((os.open(sub.name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd), sub.name))
            continue
        os.close(fd)
        stack.pop()
        if stack:
            os.rmdir(name, dir_fd=stack[-1][0])
    os.rmdir(path)


def test_unreadable_directory_and_ignore_file(shm_tmp):
    # Permissions do not stop root: walk as nobody then, with a copy of the
    # tool beside the tree, both where nobody can reach them.
    as_nobody = os.geteuid() == 0
    tmp_path = shm_tmp / "tree"
    tmp_path.mkdir()
    tool = None
    if as_nobody:
        os.chmod(shm_tmp, 0o755)
        if not reachable_by_others(shm_tmp):
            pytest.skip(f"nobody cannot reach the temporary directory {shm_tmp}")
        tool = tool_for_nobody(shm_tmp)
    os.chmod(tmp_path, 0o755)
    (tmp_path / "ok.py").write_text("x")
    locked = tmp_path / "locked"
    locked.mkdir()
    (locked / "hidden.py").write_text("x")
    locked.chmod(0)
    gitignore = tmp_path / ".gitignore"
    gitignore.write_text("ok.py\n")
    gitignore.chmod(0)
    try:
        result = run_walk(tmp_path, tool=tool, as_nobody=as_nobody)
    finally:
        locked.chmod(0o755)
        gitignore.chmod(0o644)
    # The unreadable ignore file gives no rules but is still an entry.
    assert result["entries"] == {".gitignore": 6, "ok.py": 1}
    assert result["problems"] == [
        [str(tmp_path), f"cannot read directory {tmp_path}/locked: Permission denied"]
    ]


def test_links_loops_and_escapes(tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "secret.txt").write_text("s")
    root = tmp_path / "root"
    (root / "a" / "b").mkdir(parents=True)
    (root / "a" / "b" / "f.py").write_text("abc")
    (root / "a" / "b" / "loop").symlink_to("../..")
    (root / "a" / "up").symlink_to("..")
    (root / "escape").symlink_to(outside)
    (root / "escape.txt").symlink_to(outside / "secret.txt")
    (root / "inside.py").symlink_to("a/b/f.py")
    (root / "rel-escape").symlink_to("../outside")
    result = run_walk(root, "--follow")
    assert result["entries"] == {"a/b/f.py": 3, "inside.py": 3}
    assert result["problems"] == [
        [str(root), f"File system loop found: {root}/a/b/loop points to an ancestor {root}"],
        [str(root), f"File system loop found: {root}/a/up points to an ancestor {root}"],
    ]
    assert run_walk(root) == {
        "entries": {"a/b/f.py": 3}, "problems": [], "budget_exceeded": False, "incomplete": False,
    }


def test_links_through_a_linked_root(tmp_path):
    real = tmp_path / "real"
    (real / "sub").mkdir(parents=True)
    (real / "sub" / "x.py").write_text("x")
    (real / "link.py").symlink_to(real / "sub" / "x.py")
    alias = tmp_path / "alias"
    alias.symlink_to(real)
    result = run_walk(alias, "--follow")
    assert result["entries"] == {"link.py": 1, "sub/x.py": 1}
    assert result["problems"] == []


def test_names_that_are_not_repository_paths(tmp_path):
    root = os.fsencode(tmp_path)
    for name in [b"ok.py", b"caf\xe9.py", b"a\\b.py", b"\xff\xfe"]:
        with open(os.path.join(root, name), "wb") as f:
            f.write(b"x")
    os.mkdir(os.path.join(root, b"d\x80"))
    with open(os.path.join(root, b"d\x80", b"in.py"), "wb") as f:
        f.write(b"x")
    result = run_walk(tmp_path)
    assert result["entries"] == {"ok.py": 1}
    assert result["problems"] == [
        ["a\\b.py", "path is not a valid repository path"],
        ["caf\ufffd.py", "path is not valid UTF-8"],
        ["d\ufffd/in.py", "path is not valid UTF-8"],
        ["\ufffd\ufffd", "path is not valid UTF-8"],
    ]


def test_very_deep_tree(shm_tmp):
    depth = 5000
    fd = os.open(shm_tmp, os.O_RDONLY)
    for i in range(depth):
        os.mkdir("d", dir_fd=fd)
        if i % 100 == 0:
            os.close(os.open(".gitignore", os.O_WRONLY | os.O_CREAT, dir_fd=fd))
            os.write(os.open(".gitignore", os.O_WRONLY, dir_fd=fd), b"*.tmp\n!keep.tmp\n")
            for name in ("a.tmp", "keep.tmp", "x.py"):
                os.close(os.open(name, os.O_WRONLY | os.O_CREAT, dir_fd=fd))
        nxt = os.open("d", os.O_RDONLY, dir_fd=fd)
        os.close(fd)
        fd = nxt
    os.close(os.open("bottom.py", os.O_WRONLY | os.O_CREAT, dir_fd=fd))
    os.close(fd)
    result = run_walk(shm_tmp)
    assert result["problems"] == []
    assert len(result["entries"]) == 50 * 3 + 1
    assert "d/" * depth + "bottom.py" in result["entries"]
    assert "d/" * 4900 + "keep.tmp" in result["entries"]
    assert "d/" * 4900 + "a.tmp" not in result["entries"]
    # The depth limit cuts such a tree short.
    limited = run_walk(shm_tmp, "--max-depth", "150")
    assert sorted(limited["entries"]) == sorted(
        "d/" * n + name for n in (0, 100) for name in (".gitignore", "keep.tmp", "x.py")
    )


def test_files_vanishing_during_the_walk(shm_tmp):
    files = []
    for d in range(100):
        sub = shm_tmp / f"d{d:03}"
        sub.mkdir()
        (sub / ".gitignore").write_text("*.log\n")
        for f in range(100):
            path = sub / f"f{f:03}.txt"
            path.write_text("x")
            files.append(path)
    stop = threading.Event()

    def vandal():
        for path in reversed(files):
            if stop.is_set():
                return
            path.unlink()
            if path.name == "f000.txt":
                shutil.rmtree(path.parent)

    thread = threading.Thread(target=vandal)
    thread.start()
    try:
        result = run_walk(shm_tmp)
    finally:
        stop.set()
        thread.join()
    allowed = ("metadata unavailable: ", "cannot read directory ")
    for path, message in result["problems"]:
        assert message.startswith(allowed), message
    expected = {str(p.relative_to(shm_tmp)) for p in files}
    assert set(result["entries"]) - {f"d{d:03}/.gitignore" for d in range(100)} <= expected
