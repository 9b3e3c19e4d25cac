"""Mistakes the stub must catch; each line marked "error:" is one mypy must
report under --strict, with the words that follow the marker."""

import _zorvan


def mistakes(result: _zorvan.ScanResult) -> None:
    result.diagnostics[0].severity == "fatal"  # error: Non-overlapping equality check
    result.status == "needs-files"  # error: Non-overlapping equality check
    result.applications[0].technologies[0].name == "rails"  # error: Non-overlapping equality check
    result.root = "elsewhere"  # error: Property "root" defined in "ScanResult" is read-only
    _zorvan.scan(".", ecosystems=["ruby"])  # error: List item 0 has incompatible type
    _zorvan.scan(".", "python")  # error: Too many positional arguments
    result.workspace.members  # error: Item "None" of "Workspace | None" has no attribute "members"
    result.to_json(indent=2)  # error: Unexpected keyword argument "indent"
