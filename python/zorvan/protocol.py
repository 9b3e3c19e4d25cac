"""The inventory protocol driven to its end: ``analyze`` is called with the
inventory and the contents gathered so far until it asks for nothing more."""

from __future__ import annotations

from collections.abc import Callable, Mapping, Sequence
from dataclasses import dataclass, field
from typing import Literal, Protocol

import _zorvan

# Source files are asked for only through script patterns; without them an
# app object in an unconventional module stays unseen.
DEFAULT_SCRIPT_PATTERNS = ("*.py",)


class ContentSource(Protocol):
    """Where an inventory and the contents it names come from."""

    def inventory(self) -> list[dict[str, object]]:
        """The file entries: "path", "size" and "is_symlink" each."""
        ...

    def read(self, paths: Sequence[str], limit: int) -> Mapping[str, bytes | None]:
        """The contents of `paths`, at most `limit` + 1 bytes each; None for a
        file whose content cannot be had."""
        ...


class ProtocolError(Exception):
    """The exchange cannot go on (a source that keeps failing to answer)."""


@dataclass
class ProtocolRun:
    result: _zorvan.ScanResult
    files: int
    rounds: int
    supplied: int
    requests: list[list[_zorvan.FileRequest]] = field(default_factory=list)


def run_protocol(
    source: ContentSource,
    *,
    ecosystems: Sequence[Literal["python", "node"]] | None = None,
    script_patterns: Sequence[str] = DEFAULT_SCRIPT_PATTERNS,
    max_files: int | None = None,
    max_file_bytes: int = 2097152,
    max_depth: int | None = None,
    on_round: Callable[[int, Sequence[_zorvan.FileRequest]], None] | None = None,
) -> ProtocolRun:
    """Calls ``analyze`` until no file request is left. Every requested path
    is supplied (None when the source has nothing), so each round asks for new
    paths and the exchange ends after at most one round per inventory entry."""
    files = source.inventory()
    contents: dict[str, bytes | None] = {}
    hints: dict[str, Sequence[str]] | None = {"script_patterns": list(script_patterns)} if script_patterns else None
    history: list[list[_zorvan.FileRequest]] = []
    for round_number in range(1, len(files) + 3):
        result = _zorvan.analyze(
            files,
            contents,
            ecosystems=ecosystems,
            hints=hints,
            max_files=max_files,
            max_file_bytes=max_file_bytes,
            max_depth=max_depth,
        )
        requests = result.file_requests
        if not requests:
            return ProtocolRun(result, len(files), round_number, len(contents), history)
        history.append(requests)
        if on_round is not None:
            on_round(round_number, requests)
        wanted = [r.path for r in requests if r.path not in contents]
        if not wanted:
            raise ProtocolError("the analysis asked again for contents it was given")
        supplied = source.read(wanted, max_file_bytes)
        for path in wanted:
            contents[path] = supplied.get(path)
    raise ProtocolError("the analysis kept asking for contents beyond the size of the inventory")
