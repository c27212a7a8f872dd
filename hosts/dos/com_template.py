#!/usr/bin/env python3
"""Writes the C++ source of the DOS program's template: the bytes of KORVEL.COM before its content
block, the block's address and where .bss starts, all read from the linked program and its ELF.

Refuses a program whose block is not where `korvel-intro make` will write a board's: at the end of
the file, starting with the table, each part right after the one before.

Usage: com_template.py --com KORVEL.COM --elf KORVEL.elf --out FILE.cpp
"""

import argparse
import struct
import sys

LOAD_ADDRESS = 0x100  # DOS loads a .COM at offset 100h of its segment
# The block's parts in the order content::content_block writes them.
PARTS = ["intro_content", "start_palette", "charset", "font_image", "scroll_text", "end_text"]


class Failure(Exception):
    pass


def elf_symbols(data):
    """Name -> (value, size) for every symbol of a 32-bit little-endian ELF file."""
    if data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
        raise Failure("not a 32-bit little-endian ELF file")
    (section_offset,) = struct.unpack_from("<I", data, 0x20)
    entry_size, count = struct.unpack_from("<HH", data, 0x2E)
    sections = [struct.unpack_from("<IIIIIIIIII", data, section_offset + i * entry_size)
                for i in range(count)]
    symbols = {}
    for _, kind, _, _, offset, size, link, _, _, item_size in sections:
        if kind != 2:  # SHT_SYMTAB
            continue
        strings = sections[link][4]
        for at in range(offset, offset + size, item_size):
            name, value, symbol_size = struct.unpack_from("<III", data, at)
            end = data.index(b"\0", strings + name)
            symbols[data[strings + name : end].decode()] = (value, symbol_size)
    return symbols


def template_source(com, symbols):
    def address(name):
        if name not in symbols:
            raise Failure(f"the ELF file has no symbol {name}")
        return symbols[name][0]

    block, block_end, bss = (address(n) for n in ("__content_block", "__content_block_end",
                                                  "__bss_start"))
    if LOAD_ADDRESS + len(com) != block_end:
        raise Failure(f"the file ends at {LOAD_ADDRESS + len(com):#x}, not with its content block "
                      f"at {block_end:#x}")
    at = block
    for part in PARTS:
        if address(part) != at:
            raise Failure(f"{part} is at {address(part):#x}, not right after the part before it "
                          f"at {at:#x}")
        at += symbols[part][1]
    if at != block_end:
        raise Failure(f"the content block ends at {block_end:#x}, not after its last part at "
                      f"{at:#x}")

    image = com[: block - LOAD_ADDRESS]
    rows = ["  " + "".join(f"{b:#04x}," for b in image[i : i + 16])
            for i in range(0, len(image), 16)]
    return (
        "// Written by hosts/dos/com_template.py from KORVEL.COM and its ELF file.\n\n"
        '#include "hosts/dos/com_template_data.h"\n\n'
        "namespace dos {\n"
        "namespace {\n\n"
        f"const uint8_t image[{len(image)}] = {{\n" + "\n".join(rows) + "\n};\n\n"
        "}  // namespace\n\n"
        f"const ComTemplate com_template = {{image, sizeof image, {block:#x}, {bss:#x}}};\n\n"
        "}  // namespace dos\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--com", required=True)
    parser.add_argument("--elf", required=True)
    parser.add_argument("--out", required=True)
    arguments = parser.parse_args()
    try:
        with open(arguments.com, "rb") as file:
            com = file.read()
        with open(arguments.elf, "rb") as file:
            symbols = elf_symbols(file.read())
        source = template_source(com, symbols)
        with open(arguments.out, "w") as file:
            file.write(source)
    except (Failure, OSError) as failure:
        print(f"com_template.py: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
