"""The glob matcher against an independent reference: each pattern is
translated into a Python regular expression, and both must agree on every
path. Drives the glob_match tool built from tests/tools/glob_match.cpp."""

import re
import subprocess

from hypothesis import given, settings, strategies as st

from conftest import tool_path

PATTERN_PARTS = ["a", "b", "A", ".", "/", "?", "*", "**/", "/**", "[ab]", "[!a]", "[a-b]", "x"]
PATH_CHARS = "abAB./x"


def reference_regex(pattern: str):
    """Translation of a valid pattern into a regular expression, or an
    error reason for an invalid one."""
    out = []
    i = 0
    n = len(pattern)
    while i < n:
        c = pattern[i]
        if c == "*":
            j = i
            while j < n and pattern[j] == "*":
                j += 1
            count = j - i
            if count > 2:
                return None, "wildcards are either regular `*` or recursive `**`"
            if count == 1:
                out.append("[^/]*")
            else:
                if i > 0 and pattern[i - 1] != "/":
                    return None, "recursive wildcards must form a single path component"
                if j == n:
                    out.append(".*")
                elif pattern[j] == "/":
                    out.append("(?:[^/]*/)*")
                    j += 1
                else:
                    return None, "recursive wildcards must form a single path component"
            i = j
        elif c == "?":
            out.append("[^/]")
            i += 1
        elif c == "[":
            j = i + 1
            negated = j < n and pattern[j] == "!"
            if negated:
                j += 1
            if j >= n:
                return None, "invalid range pattern"
            close = pattern.find("]", j + 1)
            if close < 0:
                return None, "invalid range pattern"
            members = pattern[j:close]
            items = []
            k = 0
            while k < len(members):
                if k + 2 < len(members) and members[k + 1] == "-":
                    if members[k] > members[k + 2]:
                        return None, "invalid range pattern"
                    items.append(re.escape(members[k]) + "-" + re.escape(members[k + 2]))
                    k += 3
                else:
                    items.append(re.escape(members[k]))
                    k += 1
            body = "".join(items)
            # Classes never match "/" under the path rules.
            out.append(f"(?![/])[^{body}]" if negated else f"(?![/])[{body}]")
            i = close + 1
        else:
            out.append(re.escape(c))
            i += 1
    return re.compile("".join(out), re.IGNORECASE | re.DOTALL), None


def run_tool(lines):
    proc = subprocess.run(
        [str(tool_path("glob_match"))],
        input="".join(f"{p}\t{q}\n" for p, q in lines),
        capture_output=True,
        text=True,
        check=True,
    )
    return proc.stdout.splitlines()


patterns = st.lists(st.sampled_from(PATTERN_PARTS), max_size=6).map("".join)
paths = st.text(alphabet=PATH_CHARS, max_size=8)


@settings(max_examples=60, deadline=None)
@given(st.lists(st.tuples(patterns, st.lists(paths, min_size=1, max_size=12)), min_size=1, max_size=20))
def test_matcher_agrees_with_regex_translation(cases):
    lines = [(p, q) for p, qs in cases for q in qs]
    got = run_tool(lines)
    assert len(got) == len(lines)
    for (pattern, path), answer in zip(lines, got):
        regex, error = reference_regex(pattern)
        if regex is None:
            assert answer.startswith("E\tPattern syntax error near position "), (pattern, answer)
            assert answer.endswith(": " + error), (pattern, answer)
        else:
            expected = "1" if regex.fullmatch(path) else "0"
            assert answer == expected, (pattern, path, answer)


def test_known_answers():
    lines = [
        ("scripts/*.py", "scripts/run.py"),
        ("scripts/*.py", "scripts/sub/run.py"),
        ("RUN.PY", "run.py"),
        ("a/**/b", "a/b"),
        ("a**", "ab"),
        ("[z-a]", "a"),
    ]
    assert run_tool(lines) == [
        "1",
        "0",
        "1",
        "1",
        "E\tPattern syntax error near position 1: recursive wildcards must form a single path component",
        "E\tPattern syntax error near position 1: invalid range pattern",
    ]
