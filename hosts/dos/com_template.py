#!/usr/bin/env python3
"""Writes the C++ source of the DOS program's template: the bytes of KORVEL.COM before its content
block, the block's address and where .bss starts, all read from the linked program and its ELF.
With --music, that of MUSIC.COM, the program with the music player, whose block starts with
intro_music (the tune's address and size, 8 bytes) before the table; a board's tune follows its
end text.

Refuses a program whose block is not where `korvel-intro make` will write a board's: at the end of
the file, starting with the table, each part right after the one before; and one whose code or data
points into the block past the table (the ELF file is linked with --emit-relocs to tell), as that
would still point at the faithful intro's part after a board's block has taken its place.

Usage: com_template.py [--music] --com KORVEL.COM --elf KORVEL.elf --out FILE.cpp
"""

import argparse
import struct
import sys

LOAD_ADDRESS = 0x100  # DOS loads a .COM at offset 100h of its segment
# The block's parts in the order content::content_block writes them.
PARTS = ["intro_table", "start_palette", "charset", "font_image", "scroll_text", "end_text"]
# The music program's block: intro_music first, which make fills in with the tune's place.
MUSIC_PARTS = ["intro_music", *PARTS]
INTRO_MUSIC_BYTES = 8
# The parts the code may point at: those before the palette, whose places make keeps.
HEAD_PARTS = {"intro_music", "intro_table"}


class Failure(Exception):
    pass


SHT_SYMTAB, SHT_REL = 2, 9
SHN_ABS = 0xFFF1
R_386_32, R_386_16 = 1, 20  # absolute addresses, 32 and 16 bits wide


def elf_sections(data):
    if data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
        raise Failure("not a 32-bit little-endian ELF file")
    (section_offset,) = struct.unpack_from("<I", data, 0x20)
    entry_size, count = struct.unpack_from("<HH", data, 0x2E)
    return [struct.unpack_from("<IIIIIIIIII", data, section_offset + i * entry_size)
            for i in range(count)]


def elf_symbols(data):
    """Name -> (value, size) for every symbol of a 32-bit little-endian ELF file."""
    sections = elf_sections(data)
    symbols = {}
    for _, kind, _, _, offset, size, link, _, _, item_size in sections:
        if kind != SHT_SYMTAB:
            continue
        strings = sections[link][4]
        for at in range(offset, offset + size, item_size):
            name, value, symbol_size = struct.unpack_from("<III", data, at)
            end = data.index(b"\0", strings + name)
            symbols[data[strings + name : end].decode()] = (value, symbol_size)
    return symbols


def absolute_relocations(data):
    """(address, width) of every absolute address the linker put into the program; a number the
    link script works out (__bss_size) is none."""
    sections = elf_sections(data)
    places = []
    for _, kind, _, _, offset, size, link, _, _, item_size in sections:
        if kind != SHT_REL:
            continue
        symbols, symbol_size = sections[link][4], sections[link][9]
        for at in range(offset, offset + size, item_size):
            address, info = struct.unpack_from("<II", data, at)
            width = {R_386_32: 4, R_386_16: 2}.get(info & 0xFF)
            (section,) = struct.unpack_from("<H", data, symbols + (info >> 8) * symbol_size + 14)
            if width and section != SHN_ABS:
                places.append((address, width))
    if not places:
        raise Failure("the ELF file has no relocations: link it with --emit-relocs")
    return places


def template_source(com, symbols, relocations, music=False):
    parts = MUSIC_PARTS if music else PARTS

    def address(name):
        if name not in symbols:
            raise Failure(f"the ELF file has no symbol {name}")
        return symbols[name][0]

    block, block_end, bss = (address(n) for n in ("__content_block", "__content_block_end",
                                                  "__bss_start"))
    if LOAD_ADDRESS + len(com) != block_end:
        raise Failure(f"the file ends at {LOAD_ADDRESS + len(com):#x}, not with its content block "
                      f"at {block_end:#x}")
    if music and symbols.get("intro_music", (0, 0))[1] != INTRO_MUSIC_BYTES:
        raise Failure(f"intro_music is not {INTRO_MUSIC_BYTES} bytes, an address and a size")
    at = block
    for part in parts:
        if address(part) != at:
            raise Failure(f"{part} is at {address(part):#x}, not right after the part before it "
                          f"at {at:#x}")
        at += symbols[part][1]
    if at != block_end:
        raise Failure(f"the content block ends at {block_end:#x}, not after its last part at "
                      f"{at:#x}")

    table_end = block + sum(symbols[part][1] for part in parts if part in HEAD_PARTS)
    for at, width in relocations:
        if block <= at < block_end:
            continue  # the tables' own pointers, which a board's block brings its own of
        value = int.from_bytes(com[at - LOAD_ADDRESS : at - LOAD_ADDRESS + width], "little")
        if table_end <= value < block_end:
            raise Failure(f"the address at {at:#x} is {value:#x}, in the content block past its "
                          f"tables: the intro must reach its content through them alone")

    image = com[: block - LOAD_ADDRESS]
    rows = ["  " + "".join(f"{b:#04x}," for b in image[i : i + 16])
            for i in range(0, len(image), 16)]
    program, name = ("MUSIC.COM", "com_music_template") if music else ("KORVEL.COM",
                                                                      "com_template")
    return (
        f"// Written by hosts/dos/com_template.py from {program} and its ELF file.\n\n"
        '#include "hosts/dos/com_template_data.h"\n\n'
        "namespace dos {\n"
        "namespace {\n\n"
        f"const uint8_t image[{len(image)}] = {{\n" + "\n".join(rows) + "\n};\n\n"
        "}  // namespace\n\n"
        f"const ComTemplate {name} = {{image, sizeof image, {block:#x}, {bss:#x}}};\n\n"
        "}  // namespace dos\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--com", required=True)
    parser.add_argument("--elf", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--music", action="store_true",
                        help="the program with the music player, its block led by intro_music")
    arguments = parser.parse_args()
    try:
        with open(arguments.com, "rb") as file:
            com = file.read()
        with open(arguments.elf, "rb") as file:
            elf = file.read()
        source = template_source(com, elf_symbols(elf), absolute_relocations(elf),
                                 arguments.music)
        with open(arguments.out, "w") as file:
            file.write(source)
    except (Failure, OSError) as failure:
        print(f"com_template.py: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
