"""Writing small repositories for the scan tests, and driving the analyze
protocol over the same files."""

import json
import pathlib


def write(root: pathlib.Path, files: dict) -> pathlib.Path:
    """Writes each relative path with its content (str, bytes, or a JSON
    value for package.json-like files) under root; returns root."""
    for rel, content in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, bytes):
            path.write_bytes(content)
        else:
            path.write_text(content if isinstance(content, str) else json.dumps(content))
    return root


def supply_every_request(files: dict):
    """The inventory protocol without hints, supplying every content asked
    (files maps each path to its text)."""
    import _zorvan

    inventory = [{"path": p, "size": len(t.encode())} for p, t in files.items()]
    contents = {}
    for _ in range(20):
        result = _zorvan.analyze(inventory, contents)
        if result.status == "complete":
            return result
        for request in result.file_requests:
            contents[request.path] = files[request.path].encode()
    raise AssertionError("the protocol did not finish")
