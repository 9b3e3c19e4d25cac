"""The Python parser and module scan against CPython's own parser.

- every module of the interpreter's standard library parses without error
  exactly when CPython parses it, and its summary equals the one computed
  from CPython's ast by pyparse_reference.summarise;
- mutated modules (tokens deleted, inserted, swapped) give errors exactly when
  CPython raises SyntaxError;
- hostile inputs finish and report errors.
"""
import ast
import io
import json
import os
import random
import re
import subprocess
import sysconfig
import tokenize
import warnings

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from conftest import tool_path
from pyparse_reference import summarise

COOKIE = re.compile(rb"^[ \t\f]*#.*?coding[:=][ \t]*([-\w.]+)")


def stdlib_files():
    root = sysconfig.get_paths()["stdlib"]
    out = []
    for d, dirs, files in os.walk(root):
        dirs[:] = sorted(x for x in dirs if x not in ("site-packages", "__pycache__"))
        out += [os.path.join(d, f) for f in sorted(files) if f.endswith(".py")]
    return out


def readable_as_utf8(data):
    """Files the analysis would see as they are: valid UTF-8 without an
    encoding declaration that names another encoding (such declarations are
    not interpreted)."""
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        return False
    bom = data.startswith(b"\xef\xbb\xbf")
    for line in data[3 if bom else 0:].split(b"\n")[:2]:
        m = COOKIE.match(line)
        if m:
            name = m.group(1).lower().replace(b"_", b"-")
            return name in (b"utf-8", b"utf8") and not bom
    return True


def cpython_error(data):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            compile(data, "<module>", "exec", ast.PyCF_ONLY_AST, dont_inherit=True)
            return None
        except (SyntaxError, ValueError, MemoryError, RecursionError) as e:
            return e


def run_tool(args, data):
    proc = subprocess.run([str(tool_path("pyparse_tool")), *args], input=data, capture_output=True, check=True)
    return [json.loads(line) for line in proc.stdout.decode().splitlines()]


def run_texts(texts, summary=False):
    data = b"".join(str(len(t)).encode() + b"\n" + t for t in texts)
    return run_tool(["--texts"] + ([] if summary else ["--no-summary"]), data)


def test_standard_library_parses_and_summaries_match_ast():
    valid, invalid, trees = [], [], {}
    for path in stdlib_files():
        with open(path, "rb") as f:
            data = f.read()
        if not readable_as_utf8(data):
            continue
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                trees[path] = compile(data, path, "exec", ast.PyCF_ONLY_AST, dont_inherit=True)
                valid.append(path)
            except (SyntaxError, ValueError):
                invalid.append(path)
    assert len(valid) > 1000
    results = {r["path"]: r for r in run_tool(["--list"], "\n".join(valid + invalid).encode())}
    false_errors = [(p, results[p]["errors"][:1]) for p in valid if results[p]["errors"]]
    assert false_errors == []
    missed = [p for p in invalid if not results[p]["errors"]]
    assert missed == []
    diffs = []
    for p in valid:
        ours = dict(results[p]["summary"])
        assert ours.pop("syntax_errors") == []
        if ours != summarise(trees[p]):
            diffs.append(p)
    assert diffs == []


POOL = ["(", ")", "[", "]", "{", "}", ":", ",", ";", ".", "...", "->", ":=", "@", "=", "!", "+", "-", "*", "**",
        "/", "//", "%", "|", "&", "^", "~", "<<", ">>", "<", ">", "<=", "==", "!=", "+=", "if", "else", "elif",
        "for", "in", "not", "and", "or", "is", "lambda", "yield", "await", "async", "def", "class", "return",
        "import", "from", "as", "with", "try", "except", "finally", "while", "del", "pass", "global", "None",
        "True", "x", "match", "case", "type", "_", "1", "0x1", "1.5j", "'s'", "f'{x}'", "b'b'", "\n", "\n    ",
        "\\\n", "#c\n", "while x:", "print"]


def token_spans(src):
    try:
        toks = list(tokenize.generate_tokens(io.StringIO(src).readline))
    except (tokenize.TokenError, SyntaxError, IndentationError):
        return []
    starts = [0]
    for line in src.splitlines(keepends=True):
        starts.append(starts[-1] + len(line))

    def offset(pos):
        row, col = pos
        return starts[row - 1] + col if row - 1 < len(starts) else len(src)

    return [(offset(t.start), offset(t.end)) for t in toks if offset(t.end) > offset(t.start)]


def mutate(src, rng):
    spans = token_spans(src)
    if not spans:
        return src + rng.choice(POOL)
    for _ in range(rng.randint(1, 2)):
        a, b = rng.choice(spans)
        if b > len(src):
            continue
        r = rng.random()
        if r < 0.4:
            src = src[:a] + src[b:]
        elif r < 0.8:
            src = src[:a] + rng.choice(POOL) + " " + src[a:]
        else:
            a2, b2 = rng.choice(spans)
            if b <= a2 and b2 <= len(src):
                src = src[:a] + src[a2:b2] + src[b:a2] + src[a:b] + src[b2:]
    return src


def snippets(rng, n):
    files = [p for p in stdlib_files() if "/test/" not in p]
    out = []
    while len(out) < n:
        with open(rng.choice(files), "rb") as f:
            data = f.read()
        if not readable_as_utf8(data):
            continue
        lines = data.decode().splitlines(keepends=True)
        starts = [i for i, line in enumerate(lines) if line[:1].isalpha() or line.startswith("@")]
        if starts:
            i = rng.choice(starts)
            out.append("".join(lines[i:i + rng.randint(1, 40)]))
    return out


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_mutated_modules_fail_exactly_when_cpython_fails(seed):
    rng = random.Random(seed)
    texts = []
    for s in snippets(rng, 1200):
        s = mutate(s, rng)
        r = rng.random()
        if r < 0.2:
            s = s.replace("\n", "\r\n")
        elif r < 0.3:
            s = s.replace("\n", "\r")
        if rng.random() < 0.2:
            s = s.replace("    ", "\t", rng.randint(1, 4))
        texts.append(s.encode())
    results = run_texts(texts, summary=True)
    assert len(results) == len(texts)
    mismatches = []
    for text, r in zip(texts, results):
        if (cpython_error(text) is None) != (not r["errors"]):
            mismatches.append((text.decode(), r["errors"][:1]))
        assert len(r["summary"]["syntax_errors"]) == min(5, len(r["errors"]))
    assert mismatches == []


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.lists(st.sampled_from(POOL + [" ", "  ", "\t", "'", '"', "f'", "{", "}", "\r\n", "\r", "é", "\\"]),
                max_size=30))
def test_token_soup_fails_exactly_when_cpython_fails(parts):
    text = "".join(parts).encode()
    [r] = run_texts([text])
    assert (cpython_error(text) is None) == (not r["errors"]), r["errors"]


def hostile_inputs():
    n = 200_000
    return {
        "deep_brackets": b"(" * n + b")" * n,
        "open_brackets": b"x = [" * n,
        "unary_chain": b"x = " + b"-" * n + b"1\n",
        "long_line": b"x = " + b" + ".join(b"a%d" % i for i in range(n // 4)) + b"\n",
        "unterminated_strings": b"x = 'abc\n" * (n // 10),
        "unterminated_fstrings": b"x = f'{a\n" * (n // 10),
        "nested_fstrings": b"f'{" * n,
        "broken_lines": b"def f(:\n    x = = )\n" * (n // 20),
        "match_lines": b"match [" * (n // 10) + b"\n",
        "match_statements": b"match 1; " * (n // 10) + b"match x:\n",
        "deep_indent": b"".join(b" " * i + b"if x:\n" for i in range(2000)),
        "decorators": b"@x\n" * n,
        "dedent_mismatch": b"if x:\n    a\n  b\n" * (n // 20),
        "commas": b"x = (" + b"," * n + b")\n",
        "lambdas": b"x = " + b"lambda: " * n + b"0\n",
    }


def test_hostile_inputs_finish_and_report():
    inputs = hostile_inputs()
    names = list(inputs)
    data = b"".join(str(len(t)).encode() + b"\n" + t for t in inputs.values())
    # Linear work takes a fraction of a second here; a super-linear path
    # would take minutes.
    proc = subprocess.run([str(tool_path("pyparse_tool")), "--texts"], input=data, capture_output=True,
                          timeout=120, check=True)
    results = [json.loads(line) for line in proc.stdout.decode().splitlines()]
    assert len(results) == len(names)
    for name, r in zip(names, results):
        if name == "long_line":
            assert r["errors"] == []
        else:
            assert r["errors"], name
            assert 1 <= len(r["summary"]["syntax_errors"]) <= 5, name
