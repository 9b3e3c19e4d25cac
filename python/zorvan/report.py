"""The report for a person: each application with what it takes to build and
start it, the workspace, the diagnostics by severity and a summary line."""

from __future__ import annotations

import posixpath
import shlex
from collections.abc import Sequence
from dataclasses import dataclass

import _zorvan

SEVERITIES = ("error", "warning", "info")
_PLURAL = {"error": "errors", "warning": "warnings", "info": "info"}
_COLOURS = {"error": "31", "warning": "33", "info": "36", "bold": "1", "dim": "2", "ok": "32"}


@dataclass
class Style:
    """Terminal emphasis, or none at all."""

    colour: bool

    def __call__(self, text: str, name: str) -> str:
        if not self.colour or not text:
            return text
        return f"\033[{_COLOURS[name]}m{text}\033[0m"


@dataclass
class Summary:
    """What the summary line says besides the result's own counts."""

    seconds: float
    files: int | None = None
    files_word: str = "files walked"
    rounds: int | None = None


def relative_dir(path: str, base: str) -> str | None:
    """`path` relative to the directory `base` ("." for the same one), or
    None when it lies outside; both are repository directories, "." the root."""
    if base == ".":
        return path
    if path == base:
        return "."
    if path.startswith(base + "/"):
        return path[len(base) + 1 :]
    return None


def run_command(entrypoint: _zorvan.Entrypoint, application_dir: str) -> tuple[str, str]:
    """A command that serves the entrypoint, by the interface it implements,
    and the directory to run it from."""
    app_dir = application_dir
    import_dir = relative_dir(entrypoint.import_root, app_dir)
    if import_dir is None:
        app_dir, import_dir = ".", entrypoint.import_root
    target = f"{entrypoint.module}:{entrypoint.attribute}"
    kind: str = entrypoint.kind  # "asgi" or "wsgi"
    if kind == "wsgi":
        words = ["gunicorn"]
        if import_dir != ".":
            words += ["--chdir", import_dir]
        words.append(target + "()" if entrypoint.is_factory else target)
    else:
        words = ["uvicorn"]
        if import_dir != ".":
            words += ["--app-dir", import_dir]
        if entrypoint.is_factory:
            words.append("--factory")
        words.append(target)
    return shlex.join(words), app_dir


def _pins(pins: Sequence[_zorvan.VersionPin]) -> list[str]:
    return [f"{pin.source} = {pin.value}" for pin in pins]


def _runtime_line(
    deps: _zorvan.DependencySet | None, requirement_name: str, requirement: str | None, pins: list[str]
) -> str:
    parts: list[str] = []
    if deps is not None:
        manager: str = deps.package_manager or "package manager unknown"
        if deps.package_manager_version:
            manager += " " + deps.package_manager_version
        parts.append(manager)
        count = len(deps.declared)
        parts.append(f"{count} dependenc{'y' if count == 1 else 'ies'}")
    if requirement:
        parts.append(f"{requirement_name} {requirement}")
    if pins:
        parts.append("pins " + ", ".join(pins))
    return " · ".join(parts)


def application_lines(app: _zorvan.Application, style: Style) -> list[str]:
    title = app.application_dir + (f"  {app.name}" if app.name else "")
    lines = [style(title, "bold")]

    def row(label: str, text: str) -> None:
        if text:
            lines.append(f"  {label:<12} {text}")

    technologies = app.technologies
    primaries = [t for t in technologies if t.role == "primary"]
    supporting = [t for t in technologies if t.role != "primary"]
    row("primary", ", ".join(_technology(t) for t in primaries))
    row("supporting", ", ".join(_technology(t) for t in supporting))
    by_ecosystem = {d.ecosystem: d for d in app.dependencies}
    if app.python is not None or "python" in by_ecosystem:
        info = app.python
        row(
            "python",
            _runtime_line(
                by_ecosystem.get("python"),
                "requires-python",
                info.requires_python if info else None,
                _pins(info.version_pins) if info else [],
            ),
        )
    if app.node is not None or "node" in by_ecosystem:
        node = app.node
        row(
            "node",
            _runtime_line(
                by_ecosystem.get("node"),
                "engines.node",
                node.requires_node if node else None,
                _pins(node.version_pins) if node else [],
            ),
        )
    entrypoint = app.entrypoint
    if entrypoint is not None:
        kind = "factory" if entrypoint.is_factory else "instance"
        row(
            "entrypoint",
            f"{entrypoint.as_string} ({entrypoint.kind} {kind}, {entrypoint.source}) · import root {entrypoint.import_root}",
        )
        command, directory = run_command(entrypoint, app.application_dir)
        row("run", command + ("" if directory == "." else style(f"   (in {directory})", "dim")))
    for script in app.build_scripts:
        manager = script.package_manager or "npm"
        row("build", f"{manager} run {script.name}  ({script.command})")
    count = len(app.diagnostics)
    if count:
        worst = next(s for s in SEVERITIES if any(d.severity == s for d in app.diagnostics))
        row("diagnostics", style(f"{count} (worst: {worst})", worst))
    return lines


def _technology(tech: _zorvan.Technology) -> str:
    extra = tech.kind if tech.confidence == "high" else f"{tech.kind}, {tech.confidence} confidence"
    return f"{tech.name} ({extra})"


def workspace_lines(workspace: _zorvan.Workspace | None, style: Style) -> list[str]:
    if workspace is None:
        return []
    root = " · virtual root" if workspace.virtual_root else ""
    members = ", ".join(workspace.members) or "none"
    return [f"{style('workspace', 'bold')}  {workspace.kind} at {workspace.path}{root} · members: {members}"]


def diagnostic_lines(diagnostics: Sequence[_zorvan.Diagnostic], style: Style) -> list[str]:
    lines: list[str] = []
    for severity in SEVERITIES:
        group = [d for d in diagnostics if d.severity == severity]
        if not group:
            continue
        lines.append(style(f"{_PLURAL[severity]} ({len(group)})", severity))
        for d in group:
            where = d.path or ""
            if d.path and d.span:
                where += f":{d.span.start_line}:{d.span.start_col}"
            lines.append(f"  {style(d.code, severity)}  {where + ': ' if where else ''}{d.message}")
    return lines


def summary_line(result: _zorvan.ScanResult, summary: Summary, style: Style) -> str:
    apps = len(result.applications)
    diagnostics = result.diagnostics
    counts = [
        f"{n} {s if n == 1 or s == 'info' else _PLURAL[s]}"
        for s in SEVERITIES
        if (n := sum(1 for d in diagnostics if d.severity == s))
    ]
    parts = [f"{apps} application{'s' if apps != 1 else ''}"]
    parts.append(f"{len(diagnostics)} diagnostic{'s' if len(diagnostics) != 1 else ''}")
    if counts:
        parts[-1] += f" ({', '.join(counts)})"
    if summary.files is not None:
        parts.append(f"{summary.files} {summary.files_word}")
    if summary.rounds is not None:
        parts.append(f"{summary.rounds} round{'s' if summary.rounds != 1 else ''}")
    parts.append(f"{summary.seconds * 1000:.0f} ms")
    if result.completeness != "complete":
        parts.append(style("partial result", "warning"))
    return " · ".join(parts)


def render(result: _zorvan.ScanResult, summary: Summary, style: Style) -> str:
    lines: list[str] = []
    if result.upload_root != ".":
        lines.append(f"upload root {result.upload_root} (scan origin {result.scan_origin})")
        lines.append("")
    for app in result.applications:
        lines.extend(application_lines(app, style))
        lines.append("")
    if not result.applications:
        lines.append("no applications found")
        lines.append("")
    workspace = workspace_lines(result.workspace, style)
    if workspace:
        lines.extend(workspace)
        lines.append("")
    diagnostics = diagnostic_lines(result.diagnostics, style)
    if diagnostics:
        lines.extend(diagnostics)
        lines.append("")
    lines.append(summary_line(result, summary, style))
    return "\n".join(lines) + "\n"
