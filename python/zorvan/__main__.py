"""Command line: ``python -m zorvan scan DIR [options]`` prints the canonical
JSON of ``scan(DIR, ...)`` on standard output."""

import argparse
import sys

import _zorvan


def _non_negative(text: str) -> int:
    value = int(text)
    if value < 0:
        raise argparse.ArgumentTypeError("must be a non-negative integer")
    return value


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="zorvan", description="Statically analyze a repository.")
    commands = parser.add_subparsers(dest="command", required=True)
    scan = commands.add_parser("scan", help="scan a directory and print the result as canonical JSON")
    scan.add_argument("root", help="directory to scan")
    scan.add_argument(
        "--ecosystem",
        action="append",
        choices=["python", "node"],
        help="analyse only this ecosystem (repeatable; default: both)",
    )
    scan.add_argument("--application-dir", help="directory of the application to analyse, relative to ROOT")
    scan.add_argument("--entrypoint", help="FastAPI entrypoint as module:attribute")
    scan.add_argument("--max-files", type=_non_negative, help="stop the walk after this many files")
    scan.add_argument("--max-depth", type=_non_negative, help="deepest directory level whose files are included")
    scan.add_argument("--follow-symlinks", action="store_true", help="walk through symbolic links")
    scan.add_argument(
        "--extra-ignore-file",
        action="append",
        default=[],
        metavar="NAME",
        help="one more per-directory ignore file name (repeatable)",
    )
    return parser


def main(argv=None) -> int:
    args = build_parser().parse_args(argv)
    try:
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
    except (TypeError, ValueError, OverflowError) as error:
        print(f"zorvan: {error}", file=sys.stderr)
        return 2
    sys.stdout.write(result.to_json())
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
