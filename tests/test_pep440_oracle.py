"""PEP 440 versions and specifiers compared with the `packaging` library.

The C++ side answers batches of queries through the pep440_tool entry point;
every answer is checked against packaging.version.Version and
packaging.specifiers.SpecifierSet.
"""

import os
import subprocess

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st
from packaging.specifiers import InvalidSpecifier, Specifier, SpecifierSet
from packaging.version import InvalidVersion, Version

from conftest import tool_path

# PEP440_ORACLE_EXAMPLES raises the example count for a longer hunt.
SETTINGS = settings(
    max_examples=int(os.environ.get("PEP440_ORACLE_EXAMPLES", "40")),
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.large_base_example, HealthCheck.data_too_large],
)


def _escape(text: str) -> str:
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def run_queries(queries: list[tuple[str, ...]]) -> list[str]:
    """Each query is (kind, field, ...); returns one answer line per query."""
    lines = "".join(q[0] + " " + "\t".join(_escape(f) for f in q[1:]) + "\n" for q in queries)
    proc = subprocess.run(
        [str(tool_path("pep440_tool"))], input=lines.encode("utf-8"), capture_output=True, check=True, timeout=60
    )
    out = proc.stdout.decode("utf-8").split("\n")
    assert out[-1] == ""
    assert len(out) - 1 == len(queries)
    return out[:-1]


# --- what packaging says -------------------------------------------------------


def expect_version(text: str) -> str:
    try:
        return "OK " + _escape(str(Version(text)))
    except InvalidVersion:
        return "INVALID"


def expect_specifiers(text: str) -> str:
    try:
        SpecifierSet(text)
    except InvalidSpecifier:
        return "INVALID"
    pieces = [p.strip() for p in text.split(",") if p.strip()]
    return "OK" + "".join("\t" + _escape(str(Specifier(p))) for p in pieces)


def expect_contains(spec: str, version: str) -> str | None:
    try:
        s = SpecifierSet(spec)
    except InvalidSpecifier:
        return "INVALID"
    try:
        answers = [s.contains(version, prereleases=p) for p in (None, True, False)]
    except Exception:  # packaging refuses the question itself
        return None
    return "".join("T" if a else "F" for a in answers)


def expect_order(a: str, b: str) -> str:
    try:
        va, vb = Version(a), Version(b)
    except InvalidVersion:
        return "INVALID"
    return "<" if va < vb else (">" if va > vb else "=")


def check(queries: list[tuple[str, ...]], expected: list[str | None]) -> None:
    got = run_queries(queries)
    bad = [(q, e, g) for q, e, g in zip(queries, expected, got) if e is not None and e != g]
    assert not bad, "\n".join(f"{q!r}: packaging {e!r}, ours {g!r}" for q, e, g in bad[:20])


# --- generators ------------------------------------------------------------------

# White space as Python's str.isspace() sees it, plus two look-alikes that are not.
WHITESPACE = st.sampled_from(
    ["", "", "", "", " ", "  ", "\t", "\n", "\r\n", "\x0b", "\x0c", "\x1c", "\x1f", "\x85", "\xa0", "\u1680",
     "\u2003", "\u200a", "\u2029", "\u202f", "\u205f", "\u3000", "\u180e", "\u200b"]
)
SEP = st.sampled_from(["", "", ".", "-", "_"])


def random_case(draw, word: str) -> str:
    flips = draw(st.lists(st.booleans(), min_size=len(word), max_size=len(word)))
    return "".join(c.upper() if f else c for c, f in zip(word, flips))


@st.composite
def numbers(draw, small: bool = False) -> str:
    if small:
        n = str(draw(st.integers(0, 3)))
    else:
        n = draw(
            st.one_of(
                st.integers(0, 12).map(str),
                st.integers(0, 10**30).map(str),
                st.text("0123456789", min_size=1, max_size=25),
            )
        )
    return draw(st.sampled_from(["", "", "", "0", "00"])) + n


@st.composite
def version_texts(draw, small: bool = False, local: bool = True) -> str:
    out = draw(WHITESPACE)
    if draw(st.integers(0, 5)) == 0:
        out += draw(st.sampled_from(["v", "V"]))
    if draw(st.integers(0, 5)) == 0:
        out += draw(numbers(small)) + "!"
    out += ".".join(draw(st.lists(numbers(small), min_size=1, max_size=4)))
    if draw(st.booleans()):
        label = draw(st.sampled_from(["a", "alpha", "b", "beta", "c", "rc", "pre", "preview"]))
        out += draw(SEP) + random_case(draw, label) + draw(SEP)
        if draw(st.integers(0, 3)):
            out += draw(numbers(small))
    if draw(st.integers(0, 2)) == 0:
        if draw(st.booleans()):
            out += "-" + draw(numbers(small))
        else:
            label = draw(st.sampled_from(["post", "rev", "r"]))
            out += draw(SEP) + random_case(draw, label) + draw(SEP)
            if draw(st.integers(0, 3)):
                out += draw(numbers(small))
    if draw(st.integers(0, 2)) == 0:
        out += draw(SEP) + random_case(draw, "dev") + draw(SEP)
        if draw(st.integers(0, 3)):
            out += draw(numbers(small))
    if local and draw(st.integers(0, 3)) == 0:
        parts = draw(
            st.lists(st.text("abcxyzABC0123456789", min_size=1, max_size=5), min_size=1, max_size=3)
        )
        out += "+" + parts[0] + "".join(draw(st.sampled_from(".-_")) + p for p in parts[1:])
    out += draw(WHITESPACE)
    return out


ALPHABET = "0123456789.-_+!*vVaAbBcCdeilmnoprRstwx ~=<>,;)\t\xa0\u0131\u212a\u0661"


@st.composite
def mutated(draw, base: st.SearchStrategy[str]) -> str:
    """A text from `base`, sometimes with a few characters inserted, removed or replaced."""
    text = draw(base)
    for _ in range(draw(st.integers(0, 2))):
        pos = draw(st.integers(0, len(text)))
        op = draw(st.integers(0, 2))
        ch = draw(st.sampled_from(ALPHABET))
        if op == 0:
            text = text[:pos] + ch + text[pos:]
        elif op == 1:
            text = text[:pos] + text[pos + 1 :]
        else:
            text = text[:pos] + ch + text[pos + 1 :]
    return text


ANY_VERSION = st.one_of(mutated(version_texts()), st.text(ALPHABET, max_size=12))
OPERATORS = ["==", "!=", "<=", ">=", "<", ">", "~=", "==="]


@st.composite
def specifier_texts(draw, small: bool = True) -> str:
    op = draw(st.sampled_from(OPERATORS))
    if op == "===":
        version = draw(st.one_of(version_texts(small=True).map(str.strip), st.text("abcXYZ019.-+;)", min_size=0, max_size=6)))
    else:
        version = draw(version_texts(small=small, local=op in ("==", "!=") or draw(st.integers(0, 9)) == 0)).strip()
        if op in ("==", "!=") and draw(st.integers(0, 2)) == 0:
            version += ".*"
    return draw(WHITESPACE) + op + draw(st.sampled_from(["", "", " ", "\t"])) + version + draw(WHITESPACE)


@st.composite
def specifier_sets(draw, small: bool = True) -> str:
    specs = draw(st.lists(specifier_texts(small), min_size=0, max_size=3))
    glue = draw(st.sampled_from([",", ", ", " ,", ",,"]))
    return glue.join(specs)


# --- tests -----------------------------------------------------------------------

TRICKY_VERSIONS = [
    "1.0", " v1.0 ", "V1.0", "1.0-1", "1.0-r1", "1.0r", "1.0.post", "1.0-post-1", "1.0_pre.2", "1.0PREVIEW",
    "1.0c", "1.0-dev", "1.0dev-3", "1.0+a-b_c.D", "1.0+", "1.0+a..b", "01.02", "1!", "0001!1.0", "1.0.", "1..0",
    "v", "vv1", "1.0+01.001", "1.0a1-1", "1.0-1-1", "1.0rc1-1", "1.0-1.dev1", "1.0.dev.1", "1.0-a-1", "1.0a.1",
    "1.0alpha_1", "\u0661", "1.0\n", "1.0 +x", "1.0+ x", "1.0 .post1", "1.0+x-", "1.0+-x", "1.0a.", "1.0a-",
    "1.0.post.", "1.0a.dev1", "1.0a.-1", "1.0a--1", "1.0-", "1.0_", "1.0a1.", "1!v1.0", "v1!1.0", "\xa01.0",
    "1.0\u2028", "1.0\u200b", "1.0\ufeff", "1.0+\u212a", "1.0\u0131", "", " ", "1.0rcdev", "1.0rev", "1.0re",
    "1" * 200, "1." * 100 + "1", "1.0+" + "a." * 50 + "b", "99999999999999999999999999.1",
]

TRICKY_SPECIFIERS = [
    ">=1.0,>=1", ",", " , ", ">=1,,<2", "===", "=== ", "===a b", "===a;b", "===a)", "== 1.0", ">= v1.0", "~=1",
    "~=1.0.*", "==1.0+x.*", "==1.0a1.*", "<1.0+x", "<=1.0.*", "==1.0.*+x", ">=1.0\xa0", "\xa0>=1.0", "== 1.*",
    "==1.*.*", "=1.0", ">=1.0;", ">1.0 ,<2", "~=1.0+x", "==v1.0.*", "!=1.0+x", "==1.0-1", "~=1!1.0", "===1.0 ",
    "~= 1.0", ">=01.00", ">=1.0\u2028,<2", "1.0", ">=", ">=1.0 <2", "~=1.0a1", ">=1!", "~=1.0.post.dev", "",
    "===\xe9", "===a\xa0b", ">=1.0\u200b", "==1.0.*\t", "==1. *",
]

TRICKY_CONTAINS = [
    (s, v)
    for s in [">=1.0", "", ">=1.0a1", "<2", ">=1,!=2.0a1", "==1.*", ">1.0", ">1.0.post1", "<1.0", "<1.0a2",
              "===foo", "==1.0", "==1.0+local", "<=1.0", "!=1.0", "~=1.0", "<1.0.dev1", "~=1.4.5a4", "~=1!1.4",
              "===1.0", "===1.0a1,>=0", "<1.0.post1", ">1.0a1", "==1.0.0.*", "!=1.*", "==0.*", "==1!1.*", "~=2.2.0"]
    for v in ["2.0a1", "1.0", "1.0.0", "1.0.post1", "1.0.post2", "1.0a1", "1.0+local", "1.0+x", "0.9", "1.1a1",
              "1.9.dev1", "foo", "FOO", "v1.0", " 1.0", "1.0.post1.dev0", "1.4.5", "1.4.5a5", "1.5", "1!1.5",
              "1.0.post1+x", "2.2.9", "2.3", "0", "1", "1.0.1"]
]


def test_tricky_versions_and_orders_match_packaging():
    queries = [("V", v) for v in TRICKY_VERSIONS]
    expected = [expect_version(v) for v in TRICKY_VERSIONS]
    valid = [v for v in TRICKY_VERSIONS if expect_version(v) != "INVALID"]
    pairs = [(a, b) for a in valid for b in valid]
    queries += [("O", a, b) for a, b in pairs]
    expected += [expect_order(a, b) for a, b in pairs]
    check(queries, expected)


def test_tricky_specifiers_match_packaging():
    check([("S", s) for s in TRICKY_SPECIFIERS], [expect_specifiers(s) for s in TRICKY_SPECIFIERS])


def test_tricky_containment_matches_packaging():
    check([("C", s, v) for s, v in TRICKY_CONTAINS], [expect_contains(s, v) for s, v in TRICKY_CONTAINS])


@SETTINGS
@given(st.lists(ANY_VERSION, min_size=50, max_size=80))
def test_version_parsing_matches_packaging(texts):
    check([("V", t) for t in texts], [expect_version(t) for t in texts])


@SETTINGS
@given(st.lists(version_texts(small=True), min_size=10, max_size=14), st.lists(version_texts(), min_size=4, max_size=8))
def test_version_order_matches_packaging(small, large):
    texts = small + large
    pairs = [(a, b) for a in texts for b in texts]
    check([("O", a, b) for a, b in pairs], [expect_order(a, b) for a, b in pairs])


@SETTINGS
@given(st.lists(st.one_of(specifier_sets(small=False), mutated(specifier_sets())), min_size=40, max_size=60))
def test_specifier_parsing_matches_packaging(texts):
    check([("S", t) for t in texts], [expect_specifiers(t) for t in texts])


@SETTINGS
@given(
    st.lists(specifier_sets(), min_size=4, max_size=6),
    st.lists(st.one_of(version_texts(small=True), st.sampled_from(["foo", "FOO", "1.0+x", "1.0.post1+x"])),
             min_size=15, max_size=25),
)
def test_containment_matches_packaging(specs, versions):
    queries = [("C", s, v) for s in specs for v in versions]
    check(queries, [expect_contains(s, v) for _, s, v in queries])


@pytest.mark.parametrize("length", [10_000, 200_000])
def test_long_inputs_are_answered(length):
    long_version = "1." * length + "0"
    long_spec = ",".join([">=1.0"] * (length // 8))
    got = run_queries([("V", long_version), ("S", long_spec), ("C", long_spec, "2.0"), ("V", "9" * length)])
    assert got[0] == expect_version(long_version)
    assert got[1].startswith("OK\t>=1.0") and got[1].count("\t") == length // 8
    assert got[2] == "TTT"
    assert got[3] == "OK " + "9" * length


def test_code_points_around_a_version_match_packaging():
    # Every white space code point lies below U+3100.
    chars = [chr(c) for c in range(0x3100)] + ["\ufeff", "\uff11", "\U0001f600", "\U000e0020"]
    texts = [c + "1.0" + c for c in chars] + ["1.0+" + c for c in chars]
    check([("V", t) for t in texts], [expect_version(t) for t in texts])
