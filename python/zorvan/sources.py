"""Inventories and contents for the inventory protocol: a git tree read
without a checkout, or a JSON inventory beside a directory of contents."""

from __future__ import annotations

import json
import os
import subprocess
from collections.abc import Mapping, Sequence
from pathlib import Path

# Tree entry modes of `git ls-tree`: regular and executable files, and links.
_BLOB_MODES = {"100644", "100755"}
_LINK_MODE = "120000"


class SourceError(Exception):
    """A source that cannot be used: its message is for the user."""


class GitTreeSource:
    """The tree of one revision of a git repository, bare or not. The
    inventory comes from `git ls-tree -r -l`, contents from one
    `git cat-file --batch` per round; nothing is checked out."""

    def __init__(self, repository: str, revision: str = "HEAD") -> None:
        self.repository = repository
        self.revision = revision
        self.skipped: list[str] = []
        self._objects: dict[str, str] = {}

    def _git(self, *args: str, stdin: bytes | None = None) -> bytes:
        try:
            done = subprocess.run(
                ["git", "-C", self.repository, *args],
                input=stdin,
                capture_output=True,
                check=False,
            )
        except FileNotFoundError as error:
            raise SourceError("git is not installed or not on PATH") from error
        if done.returncode != 0:
            message = done.stderr.decode("utf-8", "replace").strip().splitlines()
            raise SourceError(message[-1] if message else f"git {args[0]} failed")
        return done.stdout

    def inventory(self) -> list[dict[str, object]]:
        tree = self.revision + "^{tree}"
        try:
            self._git("rev-parse", "--verify", "--quiet", tree)
        except SourceError as error:
            if not os.path.isdir(self.repository):
                raise SourceError(f"{self.repository} is not a directory") from error
            if str(error).startswith("git rev-parse failed"):
                raise SourceError(f"{self.repository}: no tree at revision {self.revision}") from error
            raise
        listing = self._git("ls-tree", "-r", "-l", "-z", "--full-tree", tree)
        files: list[dict[str, object]] = []
        for record in listing.split(b"\0"):
            if not record:
                continue
            meta, _, raw_path = record.partition(b"\t")
            mode, kind, obj, size = meta.split()
            try:
                path = raw_path.decode("utf-8")
            except UnicodeDecodeError:
                self.skipped.append(raw_path.decode("utf-8", "backslashreplace"))
                continue
            mode_text = mode.decode()
            if kind != b"blob" or (mode_text not in _BLOB_MODES and mode_text != _LINK_MODE):
                continue  # submodules and other non-file entries
            self._objects[path] = obj.decode()
            files.append({"path": path, "size": int(size), "is_symlink": mode_text == _LINK_MODE})
        return files

    def read(self, paths: Sequence[str], limit: int) -> Mapping[str, bytes | None]:
        known = [p for p in paths if p in self._objects]
        out: dict[str, bytes | None] = {p: None for p in paths}
        if not known:
            return out
        batch = self._git("cat-file", "--batch", stdin="".join(self._objects[p] + "\n" for p in known).encode())
        offset = 0
        for path in known:
            end = batch.index(b"\n", offset)
            header = batch[offset:end].split()
            offset = end + 1
            if len(header) < 3 or header[1] != b"blob":
                continue  # "missing": left unavailable
            size = int(header[2])
            out[path] = batch[offset : offset + min(size, limit + 1)]
            offset += size + 1
        return out


class InventoryFileSource:
    """A JSON inventory (a list of entries with "path", "size" and
    "is_symlink", as `analyze` takes them) and a directory holding the
    contents under the same relative paths."""

    def __init__(self, inventory_file: str, contents_dir: str) -> None:
        self.inventory_file = inventory_file
        self.contents_dir = Path(contents_dir)
        if not self.contents_dir.is_dir():
            raise SourceError(f"contents directory {contents_dir} does not exist or is not a directory")

    def inventory(self) -> list[dict[str, object]]:
        try:
            with open(self.inventory_file, "rb") as stream:
                loaded = json.load(stream)
        except OSError as error:
            raise SourceError(f"cannot read inventory {self.inventory_file}: {error.strerror}") from error
        except (ValueError, UnicodeDecodeError) as error:
            raise SourceError(f"inventory {self.inventory_file} is not valid JSON: {error}") from error
        if isinstance(loaded, dict) and isinstance(loaded.get("files"), list):
            loaded = loaded["files"]
        if not isinstance(loaded, list) or not all(isinstance(entry, dict) for entry in loaded):
            raise SourceError(f"inventory {self.inventory_file} must be a JSON list of file entries")
        return loaded

    def read(self, paths: Sequence[str], limit: int) -> Mapping[str, bytes | None]:
        out: dict[str, bytes | None] = {}
        for path in paths:
            try:
                fd = os.open(self.contents_dir / path, os.O_RDONLY | os.O_NOFOLLOW)
            except OSError:
                out[path] = None
                continue
            with os.fdopen(fd, "rb") as stream:
                try:
                    out[path] = stream.read(limit + 1)
                except OSError:
                    out[path] = None
        return out
