#!/usr/bin/env python3
"""Makes the builder's one self-contained page: the template with the script, the builder module
and the intro's module (each gzipped, then base64; the page unpacks them with DecompressionStream)
and the characters of code page 437 written into it, so that it opens from disk with nothing
beside it."""

import base64
import gzip
import json
import sys


def packed(path: str) -> str:
    with open(path, "rb") as f:
        data = f.read()
    # mtime 0: the same modules give the same page.
    return base64.b64encode(gzip.compress(data, compresslevel=9, mtime=0)).decode("ascii")


def main() -> int:
    if len(sys.argv) != 7:
        print("usage: bundle_page.py TEMPLATE SCRIPT BUILDER_WASM INTRO_WASM CODE_PAGE OUTPUT",
              file=sys.stderr)
        return 2
    template_path, script_path, builder_path, intro_path, code_page_path, output_path = sys.argv[1:]
    with open(template_path, encoding="utf-8") as f:
        page = f.read()
    with open(script_path, encoding="utf-8") as f:
        script = f.read()
    with open(code_page_path, encoding="utf-8") as f:
        code_page = f.read()
    if len(code_page) != 256:
        print(f"{code_page_path}: {len(code_page)} characters, not 256", file=sys.stderr)
        return 1
    # A string literal of them; '<' escaped, so nothing in it can close the script element.
    code_page = json.dumps(code_page, ensure_ascii=False).replace("<", "\\u003c")
    if "</script" in script.lower():
        print(f"{script_path}: holds '</script', which would end the page's script",
              file=sys.stderr)
        return 1
    values = {
        "@KORVEL_BUILDER_WASM@": packed(builder_path),
        "@KORVEL_INTRO_WASM@": packed(intro_path),
        "@KORVEL_CODE_PAGE_437@": code_page,
        "@KORVEL_SCRIPT@": script.rstrip(),
    }
    for placeholder in values:
        if page.count(placeholder) != 1:
            print(f"{template_path}: needs {placeholder} exactly once", file=sys.stderr)
            return 1
    for placeholder, value in values.items():
        page = page.replace(placeholder, value)
    with open(output_path, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main())
