"""The TOML reading and the typed pyproject.toml record compared with tomllib.

Documents go to the C++ side in batches through pymanifest_tool; CPython's
tomllib (TOML 1.0) says whether a document is TOML and what it holds. The C++
reader implements TOML 1.1, so documents using what 1.1 added (newlines and
trailing commas in inline tables, "\\e" and "\\x" escapes, times without
seconds, non-ASCII bare keys) are left out of the acceptance comparisons.
"""

import datetime
import json
import math
import re
import resource
import subprocess
import tomllib

import pytest
from hypothesis import HealthCheck, assume, example, given, settings
from hypothesis import strategies as st

from conftest import SANITIZED, tool_path

SETTINGS = settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.too_slow])


def run_tool(mode: str, inputs: list[str]) -> list:
    proc = subprocess.run(
        [str(tool_path("pymanifest_tool")), mode],
        input=json.dumps(inputs).encode("utf-8"),
        capture_output=True,
        check=True,
        timeout=120,
    )
    out = json.loads(proc.stdout)
    assert len(out) == len(inputs)
    return out


def tomllib_loads(text: str):
    try:
        return True, tomllib.loads(text)
    except tomllib.TOMLDecodeError:
        return False, None


def fits_64_bits(value) -> bool:
    """TOML integers must fit in 64 bits; tomllib accepts any size, the reader does not."""
    if isinstance(value, bool):
        return True
    if isinstance(value, int):
        return -(2**63) <= value < 2**63
    if isinstance(value, dict):
        return all(fits_64_bits(v) for v in value.values())
    if isinstance(value, list):
        return all(fits_64_bits(v) for v in value)
    return True


def toml_loads(text: str):
    """tomllib's reading, held to TOML's 64-bit integers."""
    ok, value = tomllib_loads(text)
    return (True, value) if ok and fits_64_bits(value) else (False, None)


# --- comparing values ----------------------------------------------------------


def _fraction6(text: str) -> str:
    """Fractional seconds truncated to microseconds, as tomllib keeps them."""
    return re.sub(r"\.(\d+)", lambda m: "." + (m.group(1) + "000000")[:6], text, count=1)


def same_value(cpp, py) -> bool:
    if isinstance(py, dict):
        return isinstance(cpp, dict) and cpp.keys() == py.keys() and all(same_value(cpp[k], py[k]) for k in py)
    if isinstance(py, list):
        return isinstance(cpp, list) and len(cpp) == len(py) and all(same_value(a, b) for a, b in zip(cpp, py))
    kind, value = cpp
    if isinstance(py, bool):
        return kind == "boolean" and value is py
    if isinstance(py, int):
        return kind == "integer" and int(value) == py
    if isinstance(py, float):
        if kind != "float":
            return False
        mine = float(value)
        return (math.isnan(mine) and math.isnan(py)) or (mine == py and math.copysign(1, mine) == math.copysign(1, py))
    if isinstance(py, str):
        return kind == "string" and value == py
    if isinstance(py, datetime.datetime):
        if py.tzinfo is not None:
            return kind == "offset date-time" and datetime.datetime.fromisoformat(_fraction6(value)) == py
        return kind == "local date-time" and datetime.datetime.fromisoformat(_fraction6(value)) == py
    if isinstance(py, datetime.date):
        return kind == "local date" and datetime.date.fromisoformat(value) == py
    if isinstance(py, datetime.time):
        return kind == "local time" and datetime.time.fromisoformat(_fraction6(value)) == py
    raise AssertionError(f"unexpected value {py!r}")


# --- writing TOML --------------------------------------------------------------

BARE = re.compile(r"^[A-Za-z0-9_-]+$")


def key(k: str) -> str:
    return k if BARE.match(k) else string(k)


def string(s: str) -> str:
    out = []
    for ch in s:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\u%04x" % ord(ch))
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def inline(v) -> str:
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, (int, str)) and not isinstance(v, bool):
        return str(v) if isinstance(v, int) else string(v)
    if isinstance(v, float):
        if math.isnan(v):
            return "nan"
        if math.isinf(v):
            return "inf" if v > 0 else "-inf"
        return repr(v)
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return v.isoformat()
    if isinstance(v, list):
        return "[" + ", ".join(inline(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ", ".join(key(k) + " = " + inline(x) for k, x in v.items()) + "}"
    raise AssertionError(v)


def document(d: dict, use_headers: bool, prefix: str = "") -> str:
    """A document for a dict; sub-tables as [headers] when use_headers."""
    lines, tables = [], []
    for k, v in d.items():
        if use_headers and isinstance(v, dict) and v:
            tables.append((k, v))
        else:
            lines.append(key(k) + " = " + inline(v))
    text = "".join(line + "\n" for line in lines)
    for k, v in tables:
        path = (prefix + "." if prefix else "") + key(k)
        text += "[" + path + "]\n" + document(v, use_headers, path)
    return text


# --- strategies ----------------------------------------------------------------

keys = st.text(alphabet=st.sampled_from("abcXYZ019_- .\"'\\é\t"), min_size=0, max_size=6)
scalars = (
    st.text(max_size=8)
    | st.integers(min_value=-(2**63), max_value=2**63 - 1)
    | st.floats(allow_nan=True, allow_infinity=True)
    | st.booleans()
    | st.datetimes(timezones=st.none() | st.just(datetime.timezone.utc) | st.just(datetime.timezone(datetime.timedelta(hours=-5, minutes=-30))))
    | st.dates()
    | st.times()
)
values = st.recursive(
    scalars, lambda c: st.lists(c, max_size=4) | st.dictionaries(keys, c, max_size=4), max_leaves=12
)
documents = st.dictionaries(keys, values, max_size=6)

TOML11 = [
    re.compile(r"\\[ex]"),  # escapes added by 1.1
    re.compile(r"(?<![:\d])\d\d:\d\d(?!:)"),  # time without seconds
    re.compile(r"[^\x00-\x7f]"),  # possibly a non-ASCII bare key
    re.compile(r"\{[^}]*\n"),  # possibly an inline table spanning lines
    re.compile(r",\s*\}"),  # trailing comma in an inline table
]


def uses_toml11(text: str) -> bool:
    return any(p.search(text) for p in TOML11)


# --- tests ---------------------------------------------------------------------


@SETTINGS
@given(st.lists(st.tuples(documents, st.booleans()), min_size=1, max_size=15))
def test_generated_documents_read_like_tomllib(docs):
    texts = [document(d, headers) for d, headers in docs]
    for text, got in zip(texts, run_tool("tree", texts)):
        ok, expected = tomllib_loads(text)
        assert ok, text
        assert got["ok"], (text, got)
        assert same_value(got["value"], expected), (text, got["value"], expected)


MUTATION_ALPHABET = "ab1.=[]{},\"' #\n\t\\-_:+eTZ0"


@st.composite
def mutated_documents(draw):
    d = draw(documents)
    text = document(d, draw(st.booleans()))
    for _ in range(draw(st.integers(1, 4))):
        pos = draw(st.integers(0, len(text)))
        if draw(st.booleans()) and pos < len(text):
            text = text[:pos] + text[pos + 1 :]
        else:
            text = text[:pos] + draw(st.sampled_from(MUTATION_ALPHABET)) + text[pos:]
    return text


@SETTINGS
@given(st.lists(mutated_documents(), min_size=1, max_size=20))
@example(['"" = [11000000000000000000]\n'])
@example(["+0 = []\n"])
def test_mutated_documents_accepted_exactly_when_tomllib_accepts(texts):
    texts = [t for t in texts if not uses_toml11(t)]
    assume(texts)
    for text, got in zip(texts, run_tool("tree", texts)):
        ok, expected = toml_loads(text)
        assert got["ok"] == ok, (text, got)
        if ok:
            assert same_value(got["value"], expected), (text, got["value"], expected)


CURATED = [
    "",
    "a = 1\na = 2\n",
    "[a]\nb = 1\n[a]\nc = 2\n",
    "a.b = 1\n[a]\nc = 2\n",
    "[a.b]\nc = 1\n[a]\nb.d = 2\n",
    "a = {b = 1}\na.c = 2\n",
    "[[a]]\nb = 1\n[a.c]\nd = 1\n",
    "a = [1, 'x', [2], {b = 3}]\n",
    "a = [\n  1,\n  2,\n]\n",
    "a = \"\"\"\nline\\\n   continued\"\"\"\n",
    "a = '''it's'''\n",
    "a = \"\"\"\"\"\"\"\n",
    "a = \"\"\"x\"\"\"\"\"\n",
    "a = 1979-05-27T07:32:00.999999999-07:00\n",
    "a = 1979-05-27 07:32:00\n",
    "a = 0x_1\n",
    "a = 0xdead_beef\n",
    "a = 1__0\n",
    "a = 01\n",
    "a = +inf\nb = -nan\n",
    "a = 9223372036854775808\n",
    "\"\" = 1\n",
    "a = \"\\u0000\"\n",
    "a = \"\x7f\"\n",
    "# comment \x00\n",
    "a = 1 # \x01\n",
    "a=1\r\nb=2\r\n",
    "a = 1\rb = 2\n",
    "[ a . b ]\n",
    "a = true\nb = True\n",
    "key = # no value\n",
    "=1\n",
    "[a]]\n",
    "a = [1 2]\n",
    "a = {b = 1, b = 2}\n",
    "[tool.poetry]\n[tool.poetry.dependencies]\npython = '^3.10'\n",
    "a = 1.\n",
    "a = .5\n",
    "a = 1e\n",
    "a = 1979-02-29\n",
    "a = 24:00:00\n",
    # "+" is no bare-key character; quoted keys may hold it.
    "+a = 1\n",
    "a.+b = 1\n",
    "[+x]\n",
    "x = {a = 1, +b = 2}\n",
    '"+" = 1\n',
    '["a+"]\n["a+".b]\n',
    "a = '+1'\nb = +1\nc = 1979-05-27T07:32:00+07:00\n",
]


# Where tomllib is laxer than TOML: integers must fit in 64 bits.
REJECTED_THOUGH_TOMLLIB_ACCEPTS = {"a = 9223372036854775808\n"}


def test_curated_documents_match_tomllib():
    got = run_tool("tree", CURATED)
    for text, result in zip(CURATED, got):
        ok, expected = tomllib_loads(text)
        if text in REJECTED_THOUGH_TOMLLIB_ACCEPTS:
            assert ok and not result["ok"], (text, result)
            continue
        assert result["ok"] == ok, (text, result)
        if ok:
            assert same_value(result["value"], expected), (text, result["value"], expected)


@pytest.mark.skipif(SANITIZED, reason="AddressSanitizer's stack frames are larger than this test's 256 KiB stack allows")
def test_hostile_nesting_is_an_error_not_a_crash_even_on_a_small_stack():
    texts = [
        "a = " + "[" * 100000,
        "a = " + "{b=" * 100000,
        "a" + ".a" * 1000000 + " = 1",
        "[" + "a." * 500000 + "a]",
        "a = " + "{b.b.b.b.b.b=" * 1000,
        # The deepest documents still accepted.
        "x = " + "[" * 62 + "]" * 62,
        "a = " + "{b=" * 60 + "1" + "}" * 60,
        "a" + ".a" * 60 + " = 1",
    ]
    small_stack = lambda: resource.setrlimit(resource.RLIMIT_STACK, (256 * 1024, 256 * 1024))  # noqa: E731
    proc = subprocess.run(
        [str(tool_path("pymanifest_tool")), "tree"],
        input=json.dumps(texts).encode("utf-8"),
        capture_output=True,
        check=True,
        timeout=120,
        preexec_fn=small_stack,
    )
    got = json.loads(proc.stdout)
    assert [r["ok"] for r in got] == [False] * 5 + [True] * 3
    assert all("maximum depth" in r["error"] for r in got[:5])


# --- the typed pyproject.toml record -------------------------------------------

WRONG = st.one_of(st.integers(0, 9), st.booleans(), st.just("text"), st.just([1]), st.just({"k": 1}), st.just(["x"]))


def field(correct):
    """A schema position: missing, correctly typed, or of some other type."""
    return st.one_of(st.just(None), correct, correct, WRONG)


strings = st.text(alphabet="abc>=.*/ [];'", max_size=6)
string_arrays = st.lists(strings, max_size=3)


def table_of(**fields):
    return st.fixed_dictionaries({}, optional={k: v for k, v in fields.items()}).map(
        lambda d: {k: v for k, v in d.items() if v is not None}
    )


pyprojects = table_of(
    project=field(
        table_of(
            name=field(strings),
            dependencies=field(string_arrays),
            **{"optional-dependencies": field(st.dictionaries(st.sampled_from(["web", "cli", "x y"]), field(string_arrays).filter(lambda v: v is not None), max_size=2))},
            **{"requires-python": field(strings)},
            version=WRONG,
        )
    ),
    **{"dependency-groups": field(st.dictionaries(st.sampled_from(["dev", "lint"]), WRONG, max_size=2))},
    tool=field(
        table_of(
            uv=field(
                table_of(
                    workspace=field(table_of(members=field(string_arrays), exclude=field(string_arrays))),
                    **{"dev-dependencies": field(string_arrays)},
                    sources=field(st.just({"pkg": {"path": "x"}})),
                    **{"default-groups": WRONG},
                )
            ),
            poetry=field(st.just({"name": "p"})),
            pdm=WRONG,
            fastapi=field(table_of(entrypoint=field(strings))),
            black=WRONG,
        )
    ),
    **{"build-system": field(table_of(**{"build-backend": field(strings)}))},
    other=WRONG,
)


def is_str_list(v) -> bool:
    return isinstance(v, list) and all(isinstance(x, str) for x in v)


def expected_record(doc: dict):
    """The record the schema gives for a tomllib document, or None when a
    named key holds a value of the wrong type."""

    def sub(parent: dict, name: str):
        v = parent.get(name)
        if v is not None and not isinstance(v, dict):
            raise TypeError(name)
        return v

    def string_field(parent: dict, name: str):
        v = parent.get(name)
        if v is not None and not isinstance(v, str):
            raise TypeError(name)
        return v

    def list_field(parent: dict, name: str):
        v = parent.get(name)
        if v is not None and not is_str_list(v):
            raise TypeError(name)
        return v

    try:
        rec = {}
        project = sub(doc, "project")
        if project is not None:
            extras = sub(project, "optional-dependencies")
            if extras is not None and not all(is_str_list(v) for v in extras.values()):
                raise TypeError("optional-dependencies")
            rec["project"] = {
                "name": string_field(project, "name"),
                "dependencies": list_field(project, "dependencies"),
                "optional-dependencies": extras,
                "requires-python": string_field(project, "requires-python"),
            }
        rec["dependency-groups"] = sub(doc, "dependency-groups") is not None
        tool = sub(doc, "tool")
        workspace = None
        if tool is not None:
            t = {}
            uv = sub(tool, "uv")
            if uv is not None:
                u = {}
                workspace = sub(uv, "workspace")
                if workspace is not None:
                    u["workspace"] = {"members": list_field(workspace, "members"), "exclude": list_field(workspace, "exclude")}
                u["dev-dependencies"] = list_field(uv, "dev-dependencies")
                u["sources"] = sub(uv, "sources") is not None
                u["default-groups"] = "default-groups" in uv
                t["uv"] = u
            t["poetry"] = sub(tool, "poetry") is not None
            t["pdm"] = "pdm" in tool
            fastapi = sub(tool, "fastapi")
            if fastapi is not None:
                t["fastapi"] = {"entrypoint": string_field(fastapi, "entrypoint")}
            rec["tool"] = t
        build = sub(doc, "build-system")
        if build is not None:
            rec["build-system"] = {"build-backend": string_field(build, "build-backend")}
        rec["workspace_root"] = workspace is not None
        rec["declares_project_dependencies"] = bool(project is not None and project.get("dependencies"))
        return rec
    except TypeError:
        return None


@SETTINGS
@given(st.lists(st.tuples(pyprojects, st.booleans()), min_size=1, max_size=20))
def test_pyproject_record_follows_the_schema(docs):
    texts = [document(d, headers) for d, headers in docs]
    for text, got in zip(texts, run_tool("pyproject", texts)):
        ok, parsed = tomllib_loads(text)
        assert ok, text
        expected = expected_record(parsed)
        if expected is None:
            assert not got["ok"], (text, got)
            assert re.search(r"^`[^`]+` must be .+, found .+ \(line \d+, column \d+\)$", got["error"]), got["error"]
        else:
            assert got["ok"], (text, got)
            assert got["record"] == expected, (text, got["record"], expected)


# --- names and the requirement grammar -----------------------------------------


@SETTINGS
@given(st.lists(st.from_regex(r"\A[A-Za-z0-9]([A-Za-z0-9._-]{0,12}[A-Za-z0-9])?\Z"), min_size=1, max_size=30))
def test_names_normalise_like_packaging(names):
    from packaging.utils import canonicalize_name

    assert run_tool("name", names) == [canonicalize_name(n) for n in names]


@SETTINGS
@given(
    st.lists(
        st.tuples(
            st.from_regex(r"\A[A-Za-z0-9]([A-Za-z0-9._-]{0,8}[A-Za-z0-9])?\Z"),
            st.lists(st.from_regex(r"\A[a-z][a-z0-9]{0,4}\Z"), max_size=2),
            st.sampled_from(["", ">=1.0", "==2.*", "~=1.4,<2", "!=1.1", "@ https://example.com/x.zip"]),
            st.sampled_from(["", "python_version < '3.8'", "sys_platform == 'linux' and extra == 'x'"]),
        ),
        min_size=1,
        max_size=30,
    )
)
def test_requirements_split_like_packaging(parts):
    from packaging.requirements import Requirement
    from packaging.utils import canonicalize_name

    texts = []
    for name, extras, spec, marker in parts:
        text = name + ("[" + ",".join(extras) + "]" if extras else "") + (" " + spec if spec else "")
        if marker:
            text += (" " if spec.startswith("@") else "") + "; " + marker
        texts.append(text)
    for text, got in zip(texts, run_tool("requirement", texts)):
        ref = Requirement(text)
        assert got is not None, text
        assert got["name"] == canonicalize_name(ref.name)
        assert set(got["extras"]) == set(ref.extras)
        if ref.url:
            assert got["specifier"] == "@ " + ref.url
        else:
            assert sorted(got["specifier"].split(",")) == sorted(filter(None, str(ref.specifier).split(","))) or (
                got["specifier"] == "" and str(ref.specifier) == ""
            )
        assert (got["markers"] is not None) == (ref.marker is not None)
