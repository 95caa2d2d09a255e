#!/usr/bin/env python3
"""The documents' check must catch what it is there to catch: each case builds
a small tree (README.md, docs/, a file to link to, a made-up program and its
manual page), puts one line into one file and runs the check on it.

Usage: check_docs_catches.py PATH_TO_check_docs.py
"""
import runpy
import types
import pathlib
import sys
import tempfile

# verdict, file, the line put into it (a manual page's line stands for its
# whole OPTIONS section)
CASES = [
    ("pass", "README.md", "See [the guide](docs/guide.md) and ![a picture](docs/shot.png)."),
    ("fail", "README.md", "See [the guide](docs/gide.md)."),
    ("fail", "README.md", "![a picture](docs/shot.jpg)"),
    ("fail", "docs/guide.md", "Back to [the start](README.md)."),
    ("pass", "docs/guide.md", "Back to [the start](../README.md)."),
    ("pass", "README.md", "[Connecting](docs/guide.md#connecting-the-focuser)"),
    ("fail", "README.md", "[Connecting](docs/guide.md#connecting)"),
    ("pass", "docs/guide.md", "[Below](#connecting-the-focuser)"),
    ("pass", "docs/guide.md", "[The range](#focus_max-and-its-range)"),
    ("fail", "docs/guide.md", "[Below](#nowhere)"),
    ("pass", "README.md", "[the guide][g]\n\n[g]: docs/guide.md"),
    ("fail", "README.md", "[the guide][g]\n\n[g]: docs/gone.md"),
    ("pass", "README.md", '<img src="docs/shot.png" alt="a picture">'),
    ("fail", "README.md", '<img src="docs/missing.png" alt="a picture">'),
    ("pass", "README.md", "[The web](https://example.org/nowhere.md) and [mail](mailto:someone@example.org)"),
    ("pass", "README.md", "`[not a link](nowhere.md)` in a code span"),
    ("pass", "README.md", "```\n[not a link](nowhere.md) in a fenced block\n```"),
    ("pass", "docs/notes/branch.md", "A note, not yet folded in: [soon](nowhere.md)"),
    ("pass", "packaging/tool.1.in", '.TP\n.BR \\-h ", " \\-\\-help\n.TP\n.BI \\-\\-port " port"'),
    ("fail", "packaging/tool.1.in", '.TP\n.BR \\-h ", " \\-\\-help'),
    ("fail", "packaging/tool.1.in", '.TP\n.BI \\-\\-port " port"'),
    ("fail", "packaging/tool.1.in", '.TP\n.BR \\-h ", " \\-\\-help\n.TP\n.BI \\-\\-port " port"\n.TP\n.B \\-\\-gone'),
]

FULL_OPTIONS = next(line for verdict, file, line in CASES if verdict == "pass" and file.endswith(".1.in"))
HELP = "Usage: tool [options]\n\nOptions:\n  -h, --help     Shows this.\n  --port <port>  The port.\n"


def manual_page(options):
    # Options named outside SYNOPSIS and OPTIONS (another program's) are no
    # concern of the check.
    return f'.TH TOOL 1\n.SH SYNOPSIS\n.B tool\n.SH OPTIONS\n{options}\n.SH "SEE ALSO"\n.BR udevadm \\-\\-reload\n'


def make_tree(root, file, line):
    (root / "docs" / "notes").mkdir(parents=True)
    (root / "packaging").mkdir()
    (root / "README.md").write_text("# Tool\n")
    (root / "docs" / "guide.md").write_text("# Guide\n\n## Connecting the focuser\n\n## `FOCUS_MAX` and its range\n")
    (root / "docs" / "shot.png").write_bytes(b"")
    tool = root / "tool"
    tool.write_text(f"#!/bin/sh\ncat <<'EOF'\n{HELP}EOF\n")
    tool.chmod(0o755)
    page = root / "packaging" / "tool.1.in"
    page.write_text(manual_page(FULL_OPTIONS))
    target = root / file
    if file.endswith(".1.in"):
        target.write_text(manual_page(line))
    else:
        with target.open("a") as out:
            out.write(line + "\n")
    return tool, page


def main(argv):
    # The check's functions, loaded from its file without running its main.
    check = types.SimpleNamespace(**runpy.run_path(argv[1]))
    failures = 0
    for verdict, file, line in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            root = pathlib.Path(scratch)
            tool, page = make_tree(root, file, line)
            faults = check.check_links(root) + check.check_options(str(tool), page)
        got = "fail" if faults else "pass"
        if got != verdict:
            print(f"FAIL: {file} with {line!r}: the check said {got}, expected {verdict}: {faults}")
            failures += 1
    if failures:
        return 1
    print("PASS: the documents' check catches every broken link, image and option, and nothing else")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
