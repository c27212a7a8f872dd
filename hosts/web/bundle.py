#!/usr/bin/env python3
"""Makes the one self-contained page: the template with the script, the WebAssembly module (as
base64) and the characters of code page 437 written into it, so that it opens from a double click
with nothing beside it."""

import base64
import json
import sys


def main() -> int:
    if len(sys.argv) != 6:
        print("usage: bundle.py TEMPLATE SCRIPT WASM CODE_PAGE OUTPUT", file=sys.stderr)
        return 2
    template_path, script_path, wasm_path, code_page_path, output_path = sys.argv[1:]
    with open(template_path, encoding="utf-8") as f:
        page = f.read()
    with open(script_path, encoding="utf-8") as f:
        script = f.read()
    with open(wasm_path, "rb") as f:
        wasm = base64.b64encode(f.read()).decode("ascii")
    with open(code_page_path, encoding="utf-8") as f:
        code_page = f.read()
    if len(code_page) != 256:
        print(f"{code_page_path}: {len(code_page)} characters, not 256", file=sys.stderr)
        return 1
    # A string literal of them; '<' escaped, so nothing in it can close the script element.
    code_page = json.dumps(code_page, ensure_ascii=False).replace("<", "\\u003c")
    # Inside a <script> element only "</script" could end it early.
    if "</script" in script.lower():
        print(f"{script_path}: holds '</script', which would end the page's script",
              file=sys.stderr)
        return 1
    for placeholder in ("@KORVEL_WASM_BASE64@", "@KORVEL_CODE_PAGE_437@", "@KORVEL_SCRIPT@"):
        if page.count(placeholder) != 1:
            print(f"{template_path}: needs {placeholder} exactly once", file=sys.stderr)
            return 1
    page = page.replace("@KORVEL_WASM_BASE64@", wasm).replace("@KORVEL_CODE_PAGE_437@", code_page)
    page = page.replace("@KORVEL_SCRIPT@", script.rstrip())
    with open(output_path, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main())
