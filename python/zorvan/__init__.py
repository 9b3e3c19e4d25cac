"""Static analysis of a repository for deployment.

A thin front end over the native module ``_zorvan``: ``scan`` walks a local
directory, ``analyze`` works on a caller's inventory; both return a
``ScanResult`` whose ``to_json()`` is the canonical JSON form.
"""

from _zorvan import (  # noqa: F401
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

__all__ = ["scan", "analyze", "ScanResult"]
