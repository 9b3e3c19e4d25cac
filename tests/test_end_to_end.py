"""End-to-end: small repositories in tests/e2e/repos scanned whole, their
canonical JSON checked against golden files, and the inventory protocol of
analyze driven to the end on the same repositories.

Golden files are regenerated only on request:
    scripts/regen_goldens.sh
and every change of one is reviewed like code.
"""

import json
import os
import pathlib

import pytest

import _zorvan

HERE = pathlib.Path(__file__).resolve().parent
REPOS = HERE / "e2e" / "repos"
GOLDEN = HERE / "e2e" / "golden"
NAMES = sorted(p.name for p in REPOS.iterdir() if p.is_dir())
REGENERATE = os.environ.get("ZORVAN_REGEN_GOLDENS") == "1"


def scan_in_repos(monkeypatch, name, **kwargs):
    # Scanning by relative name keeps the root text independent of the checkout.
    monkeypatch.chdir(REPOS)
    return _zorvan.scan(name, **kwargs)


@pytest.mark.parametrize("name", NAMES)
def test_scan_matches_golden(monkeypatch, name):
    text = scan_in_repos(monkeypatch, name).to_json()
    data = json.loads(text)
    golden = GOLDEN / f"{name}.json"
    if REGENERATE:
        golden.write_text(json.dumps(data, indent=2, ensure_ascii=False) + "\n")
    assert golden.exists(), f"no golden file for {name}; regenerate with ZORVAN_REGEN_GOLDENS=1"
    assert data == json.loads(golden.read_text())
    # The canonical form is the compact rendering of the same document.
    assert text == json.dumps(data, separators=(",", ":"), ensure_ascii=False)


def inventory_of(root):
    files = []
    for directory, dirs, names in os.walk(root):
        dirs.sort()
        for n in sorted(names):
            path = pathlib.Path(directory, n)
            files.append({"path": path.relative_to(root).as_posix(), "size": path.stat().st_size})
    return files


def run_protocol(root, **kwargs):
    files = inventory_of(root)
    contents = {}
    seen_batches = []
    for _ in range(100):
        result = _zorvan.analyze(files, contents, **kwargs)
        if result.status == "complete":
            return result, seen_batches
        batch = [(r.path, r.reason, r.priority) for r in result.file_requests]
        assert batch, "needs_files without requests"
        assert len({p for p, _, _ in batch}) == len(batch)
        assert len({prio for _, _, prio in batch}) == 1, "one tier per batch"
        assert [p for p, _, _ in batch] == sorted(p for p, _, _ in batch)
        for path, _, _ in batch:
            assert path not in contents, "a supplied content is requested again"
            contents[path] = (root / path).read_bytes()
        seen_batches.append(batch)
    pytest.fail("the protocol did not end")


@pytest.mark.parametrize("name", NAMES)
def test_inventory_protocol_reaches_the_scan_result(monkeypatch, name):
    scanned = json.loads(scan_in_repos(monkeypatch, name).to_json())
    # Source files are asked for only through script-discovery hints; a
    # caller that names every Python file sees what a directory scan sees.
    result, batches = run_protocol(REPOS / name, hints={"script_patterns": ["*.py"]})
    analyzed = json.loads(result.to_json())
    # Priorities never go back to an earlier tier.
    priorities = [batch[0][2] for batch in batches]
    assert priorities == sorted(priorities)
    # What the protocol implies: the inventory's root is "." and a final
    # call has no requests left.
    assert analyzed["root"] == "." and scanned["root"] == name
    assert analyzed["status"] == "complete" and analyzed["file_requests"] == []
    for key in ("schema_version", "upload_root", "scan_origin", "completeness", "workspace", "applications",
                "diagnostics"):
        assert analyzed[key] == scanned[key], key


def test_protocol_first_batch_for_a_fastapi_service():
    result = _zorvan.analyze(inventory_of(REPOS / "fastapi-service"))
    assert [(r.path, r.reason, r.priority) for r in result.file_requests] == [(".gitignore", "ignore rules", 0)]
    assert result.applications == []


@pytest.mark.parametrize("name", ["fastapi-service", "monorepo"])
def test_max_files_budget_bounds_the_protocol(name):
    result, batches = run_protocol(REPOS / name, max_files=2)
    assert sum(len(b) for b in batches) == 2
    assert result.completeness == "partial"
