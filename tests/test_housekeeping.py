"""Things newcomers trip over when they are not true."""

import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent


def test_bench_readme_lists_every_benchmark():
    listed = set(re.findall(r"^\| `([^`]+)` \|", (ROOT / "bench" / "README.md").read_text(), re.M))
    benchmarks = {p.name if p.suffix == ".py" else p.stem
                  for p in (ROOT / "bench").iterdir() if p.suffix in (".py", ".cpp")}
    assert sorted(benchmarks - listed) == []
