#!/usr/bin/env python3
"""Makes the one self-contained page: the template with the script and the WebAssembly module
(as base64) written into it, so that it opens from a double click with nothing beside it."""

import base64
import sys


def main() -> int:
    if len(sys.argv) != 5:
        print("usage: bundle.py TEMPLATE SCRIPT WASM OUTPUT", file=sys.stderr)
        return 2
    template_path, script_path, wasm_path, output_path = sys.argv[1:]
    with open(template_path, encoding="utf-8") as f:
        page = f.read()
    with open(script_path, encoding="utf-8") as f:
        script = f.read()
    with open(wasm_path, "rb") as f:
        wasm = base64.b64encode(f.read()).decode("ascii")
    # Inside a <script> element only "</script" could end it early.
    if "</script" in script.lower():
        print(f"{script_path}: holds '</script', which would end the page's script",
              file=sys.stderr)
        return 1
    for placeholder in ("@KORVEL_WASM_BASE64@", "@KORVEL_SCRIPT@"):
        if page.count(placeholder) != 1:
            print(f"{template_path}: needs {placeholder} exactly once", file=sys.stderr)
            return 1
    page = page.replace("@KORVEL_WASM_BASE64@", wasm).replace("@KORVEL_SCRIPT@", script.rstrip())
    with open(output_path, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main())
