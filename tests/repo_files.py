"""Writing small repositories for the scan tests."""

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
