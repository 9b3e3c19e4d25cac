"""The `zorvan` command line.

    zorvan scan DIR                               walk a directory
    zorvan analyze --git REPO [--rev REV]         a git tree, without a checkout
    zorvan analyze --inventory FILE --contents-dir DIR

Each prints a report for a person, or with --json / --json-pretty the
canonical JSON of the result. Exit status: 0 when no diagnostic reaches the
--fail-on severity, 1 when one does, 2 for a usage error or an unusable scan
root (ZR800) or source, 3 for an internal failure of the analysis.
"""

from __future__ import annotations

import argparse
import json
import os
import sys
import time
from collections.abc import Sequence
from typing import TextIO

import _zorvan

from . import __version__
from .protocol import DEFAULT_SCRIPT_PATTERNS, ProtocolError, run_protocol
from .report import Style, Summary, render
from .sources import GitTreeSource, InventoryFileSource, SourceError

EXIT_OK = 0
EXIT_FINDINGS = 1
EXIT_USAGE = 2
EXIT_INTERNAL = 3

# How far up the severity scale a diagnostic must reach to fail the command.
FAIL_ON = {"error": ("error",), "warning": ("error", "warning"), "never": ()}
UNUSABLE_ROOT = "ZR800"


def _non_negative(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"invalid integer: {text!r}") from None
    if value < 0:
        raise argparse.ArgumentTypeError("must be a non-negative integer")
    return value


def _positive(text: str) -> int:
    value = _non_negative(text)
    if value == 0:
        raise argparse.ArgumentTypeError("must be a positive integer")
    return value


def _output_options(parser: argparse.ArgumentParser) -> None:
    form = parser.add_mutually_exclusive_group()
    form.add_argument("--json", action="store_true", help="print the canonical JSON of the result")
    form.add_argument("--json-pretty", action="store_true", help="print the JSON indented")
    parser.add_argument(
        "--fail-on",
        choices=list(FAIL_ON),
        default="error",
        help="exit with status 1 when a diagnostic of this severity or a worse one is reported (default: error)",
    )
    parser.add_argument(
        "--ecosystem",
        action="append",
        choices=["python", "node"],
        help="analyse only this ecosystem (repeatable; default: both)",
    )
    parser.add_argument("--max-files", type=_non_negative, metavar="N", help="file budget of the call")
    parser.add_argument(
        "--max-depth", type=_non_negative, metavar="N", help="deepest directory level whose files are included"
    )


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="zorvan",
        description="Statically analyse a repository: its applications, how to build and start them, and problems.",
        epilog="Exit status: 0 when no diagnostic reaches --fail-on, 1 when one does, "
        "2 for usage errors and an unusable root, 3 for an internal failure.",
    )
    parser.add_argument("--version", action="version", version=f"zorvan {__version__}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    scan = commands.add_parser("scan", help="analyse a directory on disk", description="Analyse a directory on disk.")
    scan.add_argument("root", help="directory to scan")
    _output_options(scan)
    scan.add_argument("--application-dir", metavar="DIR", help="the application to analyse, relative to ROOT")
    scan.add_argument("--entrypoint", metavar="MOD:ATTR", help="FastAPI entrypoint as module:attribute")
    scan.add_argument("--follow-symlinks", action="store_true", help="walk through symbolic links")
    scan.add_argument(
        "--extra-ignore-file",
        action="append",
        default=[],
        metavar="NAME",
        help="one more per-directory ignore file name (repeatable)",
    )

    analyze = commands.add_parser(
        "analyze",
        help="analyse an inventory: a git tree or a JSON file list",
        description="Run the inventory protocol: the analysis asks for the contents it needs, round by round, "
        "and they are read from the git object store or from a directory.",
    )
    source = analyze.add_mutually_exclusive_group(required=True)
    source.add_argument("--git", metavar="REPO", help="a git repository, bare or not; nothing is checked out")
    source.add_argument("--inventory", metavar="FILE", help='a JSON list of {"path", "size", "is_symlink"} entries')
    analyze.add_argument("--rev", metavar="REV", help="revision of --git to analyse (default: HEAD)")
    analyze.add_argument("--contents-dir", metavar="DIR", help="where the contents of --inventory files are")
    _output_options(analyze)
    analyze.add_argument(
        "--max-file-bytes", type=_positive, default=2097152, metavar="N", help="largest content read (default: 2 MiB)"
    )
    analyze.add_argument(
        "--script-pattern",
        action="append",
        metavar="GLOB",
        help="files that may hold the application's startup code (repeatable; default: *.py)",
    )
    analyze.add_argument("--verbose", action="store_true", help="print each round's file requests on standard error")
    return parser


def _exit_status(result: _zorvan.ScanResult, fail_on: str) -> int:
    if any(d.code == UNUSABLE_ROOT for d in result.diagnostics):
        return EXIT_USAGE
    failing = FAIL_ON[fail_on]
    return EXIT_FINDINGS if any(d.severity in failing for d in result.diagnostics) else EXIT_OK


def _use_colour(stream: TextIO) -> bool:
    if os.environ.get("NO_COLOR"):
        return False
    try:
        return stream.isatty()
    except (AttributeError, ValueError):
        return False


def _print_result(args: argparse.Namespace, result: _zorvan.ScanResult, summary: Summary) -> None:
    out = sys.stdout
    if args.json:
        out.write(result.to_json() + "\n")
    elif args.json_pretty:
        out.write(json.dumps(json.loads(result.to_json()), indent=2, ensure_ascii=False) + "\n")
    else:
        out.write(render(result, summary, Style(_use_colour(out))))
    out.flush()


def _scan(args: argparse.Namespace) -> int:
    started = time.perf_counter()
    result = _zorvan.scan(
        args.root,
        ecosystems=args.ecosystem,
        application_dir=args.application_dir,
        entrypoint=args.entrypoint,
        max_files=args.max_files,
        follow_symlinks=args.follow_symlinks,
        extra_ignore_files=args.extra_ignore_file,
        max_depth=args.max_depth,
    )
    _print_result(args, result, Summary(time.perf_counter() - started))
    return _exit_status(result, args.fail_on)


def _print_round(number: int, requests: Sequence[_zorvan.FileRequest]) -> None:
    print(f"round {number}: {len(requests)} request{'s' if len(requests) != 1 else ''}", file=sys.stderr)
    for request in requests:
        print(f"  {request.priority:>2} {request.reason}: {request.path}", file=sys.stderr)


def _analyze(args: argparse.Namespace, parser: argparse.ArgumentParser) -> int:
    source: GitTreeSource | InventoryFileSource
    if args.git is not None:
        if args.contents_dir is not None:
            parser.error("--contents-dir goes with --inventory, not --git")
        source = GitTreeSource(args.git, args.rev or "HEAD")
    else:
        if args.rev is not None:
            parser.error("--rev goes with --git")
        if args.contents_dir is None:
            parser.error("--inventory needs --contents-dir")
        source = InventoryFileSource(args.inventory, args.contents_dir)
    started = time.perf_counter()
    run = run_protocol(
        source,
        ecosystems=args.ecosystem,
        script_patterns=args.script_pattern if args.script_pattern is not None else DEFAULT_SCRIPT_PATTERNS,
        max_files=args.max_files,
        max_file_bytes=args.max_file_bytes,
        max_depth=args.max_depth,
        on_round=_print_round if args.verbose else None,
    )
    if isinstance(source, GitTreeSource) and source.skipped:
        print(f"zorvan: {len(source.skipped)} path(s) that are not UTF-8 left out of the inventory", file=sys.stderr)
    summary = Summary(time.perf_counter() - started, files=run.files, files_word="files in the inventory")
    summary.rounds = run.rounds
    _print_result(args, run.result, summary)
    return _exit_status(run.result, args.fail_on)


def _run(argv: Sequence[str] | None) -> int:
    parser = build_parser()
    args = parser.parse_args(argv)
    try:
        if args.command == "scan":
            return _scan(args)
        return _analyze(args, parser)
    except (TypeError, ValueError, OverflowError, SourceError, ProtocolError) as error:
        print(f"zorvan: {error}", file=sys.stderr)
        return EXIT_USAGE


def main(argv: Sequence[str] | None = None) -> int:
    try:
        return _run(argv)
    except BrokenPipeError:
        # The reader went away (as `head` does): nothing more to say. Output
        # still buffered must not fail again at exit.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        os.close(devnull)
        return EXIT_OK
    except KeyboardInterrupt:
        return 130
    except (Exception, SystemExit, GeneratorExit):
        raise
    except BaseException as error:
        # The module's internal failure derives from BaseException directly.
        print(f"zorvan: internal error: {error}", file=sys.stderr)
        return EXIT_INTERNAL
