"""A caller of the whole API, checked by mypy --strict against the stub:
every function, every keyword, every attribute and the value sets."""

from pathlib import Path
from typing import assert_never

import _zorvan
import zorvan


def severity_rank(diagnostic: _zorvan.Diagnostic) -> int:
    match diagnostic.severity:
        case "error":
            return 2
        case "warning":
            return 1
        case "info":
            return 0
        case unreachable:
            assert_never(unreachable)


def describe_span(span: _zorvan.Span | None) -> str:
    if span is None:
        return ""
    return f"{span.start_line}:{span.start_col}-{span.end_line}:{span.end_col}"


def describe_evidence(evidence: list[_zorvan.Evidence]) -> list[str]:
    return [f"{e.kind} {e.path} {describe_span(e.span)} {e.detail}" for e in evidence]


def describe_application(app: _zorvan.Application) -> list[str]:
    lines = [app.application_dir, app.name or "-"]
    for tech in app.technologies:
        primary: bool = tech.role == "primary"
        lines.append(f"{tech.name} {tech.kind} {primary} {tech.confidence}")
        lines.extend(describe_evidence(tech.evidence))
    entrypoint = app.entrypoint
    if entrypoint is not None:
        flag = "--factory " if entrypoint.is_factory else ""
        lines.append(f"{entrypoint.kind} {entrypoint.source} {entrypoint.import_root} {flag}"
                     f"{entrypoint.module}:{entrypoint.attribute} {entrypoint.as_string}")
    for deps in app.dependencies:
        manager = deps.package_manager or "?"
        lines.append(f"{deps.ecosystem} {manager} {deps.package_manager_version}")
        lines.extend(f"{m.kind}:{m.path}" for m in deps.manifests)
        for dep in deps.declared:
            extras: list[str] = dep.extras
            lines.append(f"{dep.name} {dep.raw} {dep.specifier} {extras} {dep.markers} {dep.group}")
            lines.append(f"{dep.source.path} {describe_span(dep.source.span)}")
    for script in app.build_scripts:
        words: list[str] = script.argv if script.argv is not None else [script.command]
        lines.append(f"{script.name} {script.package_manager} {script.package_manager_version} {words}")
        lines.append(script.source.path)
    for var in app.env_vars:
        names: list[str] = var.names
        lines.append(f"{names} {var.required} {var.case_sensitive} {var.value_kind} {var.has_default} "
                     f"{var.default_is_computed} {var.source} {var.origin_path} {describe_span(var.origin_span)} "
                     f"{var.origin_symbol} {var.confidence}")
    if app.python is not None:
        lines.append(app.python.requires_python or "")
        lines.extend(f"{p.source}={p.value}" for p in app.python.version_pins)
    if app.node is not None:
        lines.append(app.node.requires_node or "")
        lines.extend(f"{p.source}={p.value}" for p in app.node.version_pins)
    lines.extend(describe_evidence(app.evidence))
    lines.extend(d.message for d in app.diagnostics)
    return lines


def describe_result(result: _zorvan.ScanResult) -> list[str]:
    version: int = result.schema_version
    lines = [f"{version} {result.root} {result.upload_root} {result.scan_origin}"]
    done: bool = result.status == "complete" and result.completeness == "complete"
    lines.append(str(done))
    for request in result.file_requests:
        lines.append(f"{request.priority} {request.reason} {request.path}")
    workspace = result.workspace
    if workspace is not None:
        lines.append(f"{workspace.kind} {workspace.path} {workspace.virtual_root} {workspace.members}")
    for app in result.applications:
        lines.extend(describe_application(app))
    worst = max((severity_rank(d) for d in result.diagnostics), default=-1)
    lines.extend(f"{d.code} {d.path} {describe_span(d.span)} {worst}" for d in result.diagnostics)
    lines.append(result.to_json())
    return lines


def run(root: Path) -> list[str]:
    scanned = _zorvan.scan(
        root,
        ecosystems=["python", "node"],
        application_dir=None,
        entrypoint="app.main:app",
        max_files=1000,
        follow_symlinks=False,
        extra_ignore_files=[".dockerignore"],
        max_depth=None,
    )
    files = [{"path": "pyproject.toml", "size": 10, "is_symlink": False}]
    contents: dict[str, bytes | None] = {"pyproject.toml": b"[project]\n"}
    analyzed = zorvan.analyze(
        files,
        contents,
        ecosystems=("python",),
        inventory_complete=True,
        hints={"script_patterns": ["*.py"]},
        max_files=None,
        max_file_bytes=1 << 20,
        max_depth=3,
    )
    return describe_result(scanned) + describe_result(analyzed) + [zorvan.__version__]
