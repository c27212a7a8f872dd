#!/usr/bin/env python3
"""The sizes the README and the hosts' READMEs give for the built files, against the files: each
"about N KB" within a tenth of the file's size in thousands of bytes, each "under N KB" above it
in KiB. A file this build does not make (its path given empty) leaves its cases out.

    doc_sizes_test.py SOURCE_DIR web=PAGE music=PAGE builder=PAGE module=WASM com=KORVEL.COM"""

import os
import re
import sys

# (document, the words that give the figure, with (\d+) for it, the file, how it is said)
CASES = [
    ("README.md", r"korvel-intro\.html`, one self-contained file of about\s+(\d+) KB", "web",
     "about"),
    ("README.md", r"korvel-builder\.html` \(installed beside the\s+intro's page\), one "
     r"self-contained file of about\s+(\d+) KB", "builder", "about"),
    ("README.md", r"KORVEL\.COM` \(under (\d+) KB\)", "com", "under"),
    ("hosts/web/README.md", r"korvel-intro\.html`: one file of about\s+(\d+) KB", "web", "about"),
    ("hosts/web/README.md", r"korvel-intro-music\.html` \((\d+) KB", "music", "about"),
    ("hosts/builder/README.md", r"korvel-builder\.wasm`, about\s+(\d+) KB", "module", "about"),
    ("hosts/builder/README.md", r"`share/korvel-intro/`\), about\s+(\d+) KB", "builder", "about"),
    ("hosts/builder/README.md", r"the bundled page \((\d+) KB\)", "web", "about"),
    ("hosts/builder/README.md", r"the page with the music \((\d+) KB\)", "music", "about"),
]


def main() -> int:
    source = sys.argv[1]
    files = dict(arg.split("=", 1) for arg in sys.argv[2:])
    faults = []
    checked = 0
    for document, words, name, kind in CASES:
        if not files.get(name):
            continue
        with open(os.path.join(source, document), encoding="utf-8") as f:
            found = re.search(words, f.read())
        if not found:
            faults.append(f"{document}: no size found for {name} ({words})")
            continue
        said = int(found.group(1))
        size = os.path.getsize(files[name])
        checked += 1
        if kind == "about" and abs(said * 1000 - size) > size / 10:
            faults.append(f"{document} says about {said} KB, {files[name]} is {size} bytes")
        if kind == "under" and size >= said * 1024:
            faults.append(f"{document} says under {said} KB, {files[name]} is {size} bytes")
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"{checked} sizes checked")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
