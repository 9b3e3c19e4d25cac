"""Static analysis of a repository for deployment.

A thin front end over the native module ``_zorvan``: ``scan`` walks a local
directory, ``analyze`` works on a caller's inventory; both return a
``ScanResult`` whose ``to_json()`` is the canonical JSON form. The command
line lives in ``zorvan.cli`` (``zorvan`` or ``python -m zorvan``).
"""

from _zorvan import (
    Application,
    BuildScript,
    DeclaredDep,
    DependencySet,
    Diagnostic,
    Entrypoint,
    EnvVar,
    Evidence,
    FileRequest,
    ManifestRef,
    NodeInfo,
    PythonInfo,
    ScanResult,
    SourceRef,
    Span,
    Technology,
    VersionPin,
    Workspace,
    analyze,
    scan,
)

__version__ = "0.1.0"

__all__ = [
    "Application",
    "BuildScript",
    "DeclaredDep",
    "DependencySet",
    "Diagnostic",
    "Entrypoint",
    "EnvVar",
    "Evidence",
    "FileRequest",
    "ManifestRef",
    "NodeInfo",
    "PythonInfo",
    "ScanResult",
    "SourceRef",
    "Span",
    "Technology",
    "VersionPin",
    "Workspace",
    "__version__",
    "analyze",
    "scan",
]
