#!/usr/bin/env python3
"""Makes one self-contained page, the intro's or the builder's: the template with the scripts, the
WebAssembly modules (as base64, or gzipped and then base64 where the page unpacks them with
DecompressionStream) and the characters of code page 437 written into it, so that it opens from
disk with nothing beside it.

A script's lines between "// #if FEATURE" and "// #endif" (each a line of its own, an
"// #else" between them if wanted) go into the page only when it is bundled --with FEATURE, the
lines after "// #else" only when it is not: the intro's page without the music is then the very
page it was before the music had any part in it."""

import argparse
import base64
import gzip
import json
import sys


def read_bytes(path: str) -> bytes:
    with open(path, "rb") as f:
        return f.read()


def selected(script: str, features: list[str], path: str) -> str | None:
    """The script's lines the page's features choose; None, said why, when its #if lines do not
    pair up."""
    kept = []
    keeping = None  # None outside an #if; else whether the lines in it are kept
    for number, line in enumerate(script.splitlines(keepends=True), 1):
        word = line.strip()
        if word.startswith("// #if "):
            if keeping is not None:
                print(f"{path}:{number}: an #if inside another", file=sys.stderr)
                return None
            keeping = word[len("// #if "):].strip() in features
        elif word == "// #else" and keeping is not None:
            keeping = not keeping
        elif word == "// #endif" and keeping is not None:
            keeping = None
        elif word in ("// #else", "// #endif"):
            print(f"{path}:{number}: {word[3:]} with no #if", file=sys.stderr)
            return None
        elif keeping is not False:
            kept.append(line)
    if keeping is not None:
        print(f"{path}: an #if with no #endif", file=sys.stderr)
        return None
    return "".join(kept)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("template")
    parser.add_argument("output")
    parser.add_argument("--script", action="append", required=True,
                        help="a script, in the order the page runs them")
    parser.add_argument("--with", dest="features", action="append", default=[],
                        metavar="FEATURE", help="keeps the scripts' lines under #if FEATURE")
    parser.add_argument("--code-page", required=True, help="the 256 characters of code page 437")
    parser.add_argument("--base64", nargs=2, action="append", default=[],
                        metavar=("PLACEHOLDER", "FILE"))
    parser.add_argument("--gzip", nargs=2, action="append", default=[],
                        metavar=("PLACEHOLDER", "FILE"))
    args = parser.parse_args()

    with open(args.template, encoding="utf-8") as f:
        page = f.read()
    scripts = []
    for path in args.script:
        with open(path, encoding="utf-8") as f:
            script = selected(f.read(), args.features, path)
        if script is None:
            return 1
        # Inside a <script> element only "</script" could end it early.
        if "</script" in script.lower():
            print(f"{path}: holds '</script', which would end the page's script", file=sys.stderr)
            return 1
        scripts.append(script.rstrip())
    with open(args.code_page, encoding="utf-8") as f:
        code_page = f.read()
    if len(code_page) != 256:
        print(f"{args.code_page}: {len(code_page)} characters, not 256", file=sys.stderr)
        return 1
    values = {}
    for placeholder, path in args.base64:
        values[placeholder] = base64.b64encode(read_bytes(path)).decode("ascii")
    for placeholder, path in args.gzip:
        # mtime 0: the same modules give the same page.
        packed = gzip.compress(read_bytes(path), compresslevel=9, mtime=0)
        values[placeholder] = base64.b64encode(packed).decode("ascii")
    # A string literal of them; '<' escaped, so nothing in it can close the script element.
    code_page = json.dumps(code_page, ensure_ascii=False).replace("<", "\\u003c")
    values["@KORVEL_CODE_PAGE_437@"] = code_page
    # The scripts go in last, so that nothing they hold is taken for a placeholder.
    values["@KORVEL_SCRIPT@"] = "\n\n".join(scripts)
    for placeholder in values:
        if page.count(placeholder) != 1:
            print(f"{args.template}: needs {placeholder} exactly once", file=sys.stderr)
            return 1
    for placeholder, value in values.items():
        page = page.replace(placeholder, value)
    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main())
