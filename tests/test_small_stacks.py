"""The analysis gives the same answer whatever the stack of the calling
thread: hostile nesting at the deepest level each reader accepts (and past
it), through `scan` and `analyze`, called from the main thread and from
threads of 64, 128 and 256 KiB. Each input runs in a subprocess, since a
stack overflow kills the process."""

import json
import subprocess
import sys

import pytest

from repo_files import write


def parens(depth):
    return "x = " + "(" * depth + "1" + ")" * depth + "\n"


def walrus(depth):
    return "x = " + "".join(f"(a{i} := " for i in range(depth)) + "1" + ")" * depth + "\n"


def nested_blocks(depth):
    body = "".join(" " * i + "if x:\n" for i in range(depth))
    return body + " " * depth + "app = " + "[" * 150 + "FastAPI()" + "]" * 150 + "\n"


FASTAPI = {"requirements.txt": "fastapi\n"}

HOSTILE = {
    "python_parentheses": {**FASTAPI, "main.py": parens(199)},
    "python_walrus_chain": {**FASTAPI, "main.py": walrus(199)},
    "python_lambdas": {**FASTAPI, "main.py": "x = " + "lambda: " * 590 + "1\n"},
    "python_blocks_and_brackets": {**FASTAPI, "main.py": nested_blocks(99)},
    "python_past_every_limit": {**FASTAPI, "main.py": parens(5000) + walrus(5000) + "x = " + "-" * 5000 + "1\n"},
    "setup_py": {
        "setup.py": "from setuptools import setup\nsetup(install_requires=['fastapi'])\n" + parens(199) + walrus(199),
        "app.py": "from fastapi import FastAPI\napp = FastAPI()\n" + parens(199),
    },
    "toml_inline_tables": {
        "pyproject.toml": "[project]\nname = 'a'\ndependencies = ['fastapi']\n[tool.x]\na = "
        + "{b=" * 60 + "1" + "}" * 60 + "\nb = " + "[" * 62 + "]" * 62 + "\n",
        "main.py": "from fastapi import FastAPI\napp = FastAPI()\n",
    },
    "toml_past_the_limit": {"pyproject.toml": "a = " + "{b=" * 100000 + "\n"},
    "package_json": {
        "package.json": '{"name": "web", "dependencies": {"next": "14"}, "x": '
        + "[" * 510 + "]" * 510 + ', "y": ' + '{"a":' * 510 + "1" + "}" * 510 + "}",
        "packages/a/package.json": "[" * 100000,
    },
    "pnpm_workspace_yaml": {
        "package.json": '{"name": "root", "private": true}',
        "pnpm-workspace.yaml": "packages:\n  - " + "[" * 2000 + '"apps/*"' + "]" * 2000 + "\n"
        + "".join(" " * i + "a:\n" for i in range(2000)),
        "apps/web/package.json": '{"name": "web"}',
    },
}

CHILD = r"""
import json, os, sys, threading
import _zorvan

root = sys.argv[1]
files, contents = [], {}
for dirpath, _, names in os.walk(root):
    for name in names:
        full = os.path.join(dirpath, name)
        path = os.path.relpath(full, root)
        data = open(full, "rb").read()
        files.append({"path": path, "size": len(data), "is_symlink": False})
        contents[path] = data

def both():
    return [_zorvan.scan(root).to_json(), _zorvan.analyze(files, contents).to_json()]

answers = {"main": both()}
for kib in (64, 128, 256):
    threading.stack_size(kib * 1024)
    got = []
    worker = threading.Thread(target=lambda: got.append(both()))
    worker.start()
    worker.join()
    answers[kib] = got[0]
print(json.dumps(answers))
"""


@pytest.mark.parametrize("name", sorted(HOSTILE))
def test_hostile_nesting_gives_the_same_answer_on_any_thread(tmp_path, name):
    write(tmp_path, HOSTILE[name])
    proc = subprocess.run([sys.executable, "-c", CHILD, str(tmp_path)], capture_output=True, timeout=300)
    assert proc.returncode == 0, proc.stderr.decode(errors="replace")[-2000:]
    answers = json.loads(proc.stdout)
    main = answers.pop("main")
    assert all(json.loads(text)["applications"] is not None for text in main)
    for kib, got in answers.items():
        assert got == main, f"{kib} KiB thread"
