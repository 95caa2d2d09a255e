#!/usr/bin/env bash
# The documents' check must catch what it is there to catch: each case builds
# a small tree (README.md, docs/, one file to link to, a made-up program and
# its manual page), puts one line into one file and runs the check on it.
# Usage: check_docs_catches.sh PATH_TO_check_docs.py
set -euo pipefail
check="${1:?usage: check_docs_catches.sh PATH_TO_check_docs.py}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# verdict | file | the line put into it
cases=(
    'pass|README.md|See [the guide](docs/guide.md) and ![a picture](docs/shot.png).'
    'fail|README.md|See [the guide](docs/gide.md).'
    'fail|README.md|![a picture](docs/shot.jpg)'
    'fail|docs/guide.md|Back to [the start](README.md).'
    'pass|docs/guide.md|Back to [the start](../README.md).'
    'pass|README.md|[Connecting](docs/guide.md#connecting-the-focuser)'
    'fail|README.md|[Connecting](docs/guide.md#connecting)'
    'pass|docs/guide.md|[Below](#connecting-the-focuser)'
    'fail|docs/guide.md|[Below](#nowhere)'
    'pass|README.md|<img src="docs/shot.png" alt="a picture">'
    'fail|README.md|<img src="docs/missing.png" alt="a picture">'
    'pass|README.md|[The web](https://example.org/nowhere.md) and [mail](mailto:someone@example.org)'
    'pass|README.md|`[not a link](nowhere.md)` in a code span'
    'pass|docs/notes/branch.md|A note, not yet folded in: [soon](nowhere.md)'
    'pass|packaging/tool.1.in|.TP\n.BR \\-h ", " \\-\\-help\n.TP\n.BI \\-\\-port " port"'
    'fail|packaging/tool.1.in|.TP\n.BR \\-h ", " \\-\\-help'
    'fail|packaging/tool.1.in|.TP\n.BI \\-\\-port " port"'
    'fail|packaging/tool.1.in|.TP\n.BR \\-h ", " \\-\\-help\n.TP\n.BI \\-\\-port " port"\n.TP\n.B \\-\\-gone'
)

make_tree() {
    local tree="$1"
    rm -rf "$tree"
    mkdir -p "$tree/docs/notes" "$tree/packaging"
    printf '# Tool\n' > "$tree/README.md"
    printf '# Guide\n\n## Connecting the focuser\n' > "$tree/docs/guide.md"
    : > "$tree/docs/shot.png"
    # What the made-up program prints for --help, and its page as it stands.
    printf '#!/bin/sh\nprintf "Usage: tool [options]\\n\\nOptions:\\n  -h, --help     Shows this.\\n  --port <port>  The port.\\n"\n' \
        > "$tree/tool"
    chmod +x "$tree/tool"
    manual_page "$tree" '.TP\n.BR \\-h ", " \\-\\-help\n.TP\n.BI \\-\\-port " port"'
}

# The page with these lines as its OPTIONS.
manual_page() {
    printf '.TH TOOL 1\n.SH SYNOPSIS\n.B tool\n.SH OPTIONS\n%b\n.SH "SEE ALSO"\n.BR udevadm \\-\\-reload\n' "$2" \
        > "$1/packaging/tool.1.in"
}

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r verdict file line <<< "$entry"
    tree="$scratch/tree"
    make_tree "$tree"
    mkdir -p "$(dirname "$tree/$file")"
    case "$file" in
    *.1.in) manual_page "$tree" "$line" ;;
    *) printf '%s\n' "$line" >> "$tree/$file" ;;
    esac
    if python3 "$check" "$tree" "$tree/tool" "$tree/packaging/tool.1.in" > /dev/null 2>&1; then got=pass; else got=fail; fi
    if [ "$got" != "$verdict" ]; then
        echo "FAIL: $file with '$line': the check said $got, expected $verdict" >&2
        failures=1
    fi
done
[ "$failures" -eq 0 ] || exit 1
echo "PASS: the documents' check catches every broken link, image and option, and nothing else"
