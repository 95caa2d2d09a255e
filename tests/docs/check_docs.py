#!/usr/bin/env python3
"""Keeps the documents true to the tree and to the programs.

Links: every relative link and image in README.md and in docs/ (docs/notes/
aside: engineers' notes waiting to be folded in) names a file or folder that
exists, and a link to a heading of a Markdown file names a heading it has.
Links to web addresses are not followed.

Options: for each PROGRAM MANPAGE pair, every option PROGRAM --help prints is
named in the manual page's SYNOPSIS or OPTIONS, and every long option named
there is one --help prints (so a removed option leaves no trace).

Usage: check_docs.py ROOT [PROGRAM MANPAGE]...
Prints each fault and exits 1 when there is one.
"""
import os
import pathlib
import re
import subprocess
import sys

LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?([^\s>]+)>?")
HTML_SOURCE = re.compile(r"<(?:img|a)\b[^>]*?\b(?:src|href)=\"([^\"]+)\"", re.IGNORECASE)
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")
FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"`[^`]*`")


def documents(root):
    found = [root / "README.md"] if (root / "README.md").is_file() else []
    docs = root / "docs"
    if docs.is_dir():
        found += sorted(p for p in docs.rglob("*.md") if "notes" not in p.relative_to(docs).parts[:1])
    return found


def prose_lines(text, blank_code=True):
    """The lines outside fenced code, with code spans blanked out unless told."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, CODE_SPAN.sub("", line) if blank_code else line


def slug(heading):
    """A heading's anchor as the usual Markdown renderers make it."""
    text = re.sub(r"[`*]|\[([^\]]*)\]\([^)]*\)", r"\1", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    seen = {}
    result = set()
    for _, line in prose_lines(path.read_text(encoding="utf-8"), blank_code=False):
        match = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not match:
            continue
        base = slug(match.group(1))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f"{base}-{count}")
    return result


def check_links(root):
    faults = [] if (root / "README.md").is_file() else [f"there is no README.md in {root}"]
    for doc in documents(root):
        for number, line in prose_lines(doc.read_text(encoding="utf-8")):
            for target in LINK.findall(line) + REFERENCE.findall(line) + HTML_SOURCE.findall(line):
                if SCHEME.match(target):
                    continue
                place, _, anchor = target.partition("#")
                path = (doc.parent / place).resolve() if place else doc
                where = f"{doc.relative_to(root)}:{number}"
                if not path.exists():
                    faults.append(f"{where}: {target}: there is no {place}")
                elif anchor and path.suffix == ".md" and anchor not in anchors(path):
                    faults.append(f"{where}: {target}: {path.name} has no heading #{anchor}")
    return faults


def help_options(program):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    run = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=30, env=env)
    text = run.stdout + run.stderr
    options = set()
    for line in text.splitlines():
        # An option's line starts with it: "  -h, --help  Displays ...".
        match = re.match(r"^\s+((?:--?[A-Za-z0-9][\w-]*(?:[ =]<[^>]+>)?(?:,\s*)?)+)", line)
        if match:
            options.update(re.findall(r"(?<![\w-])--?[A-Za-z0-9][\w-]*", match.group(1)))
    return options


def manual_sections(page):
    """The text of SYNOPSIS and OPTIONS, and of the whole page, unescaped."""
    text = page.read_text(encoding="utf-8").replace("\\-", "-").replace("\\fB", "").replace("\\fR", "")
    text = text.replace("\\fI", "").replace("\\fP", "")
    named = []
    keep = False
    for line in text.splitlines():
        if line.startswith(".SH"):
            keep = line.split(None, 1)[1].strip('" ') in ("SYNOPSIS", "OPTIONS")
            continue
        if keep:
            named.append(line)
    return "\n".join(named)


def check_options(program, page):
    faults = []
    printed = help_options(program)
    if not printed:
        return [f"{program} --help printed no options"]
    named = manual_sections(page)
    named_long = set(re.findall(r"(?<![\w-])--[A-Za-z0-9][\w-]*", named))
    named_short = set(re.findall(r"(?<![\w-])-[A-Za-z0-9](?![\w-])", named))
    for option in sorted(printed):
        if option not in named_long | named_short:
            faults.append(f"{page.name}: does not name {option}, which {pathlib.Path(program).name} --help prints")
    for option in sorted(named_long - printed):
        faults.append(f"{page.name}: names {option}, which {pathlib.Path(program).name} --help does not print")
    return faults


def main(argv):
    if len(argv) < 2 or len(argv) % 2 != 0:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1]).resolve()
    faults = check_links(root)
    for program, page in zip(argv[2::2], argv[3::2]):
        faults += check_options(program, pathlib.Path(page))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
