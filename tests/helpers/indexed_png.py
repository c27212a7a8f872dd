"""8-bit indexed PNGs, as the headless dump and DOSBox's capture write them, read with zlib alone:
the tests' one reader of them."""

import struct
import zlib


def read_indexed_png(path, error=ValueError):
    """(indices as bytes, width, height, palette as a list of (r, g, b)); raises error for a
    file that is no 8-bit indexed PNG."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise error(f"{path}: not a PNG")
    position = 8
    width = height = None
    palette = []
    compressed = bytearray()
    while position < len(data):
        (length,) = struct.unpack(">I", data[position : position + 4])
        kind = data[position + 4 : position + 8]
        body = data[position + 8 : position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour_type != 3 or interlace != 0:
                raise error(
                    f"{path}: not an 8-bit indexed picture "
                    f"(depth {depth}, colour type {colour_type}, interlace {interlace})"
                )
        elif kind == b"PLTE":
            palette = [tuple(body[i : i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(bytes(compressed))
    return unfilter(raw, width, height, path, error), width, height, palette


def unfilter(raw, width, height, path="", error=ValueError):
    """The rows' bytes with PNG's filters (types 0 to 4) undone."""
    stride = width
    out = bytearray(stride * height)
    previous = bytearray(stride)
    for row in range(height):
        start = row * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1 : start + 1 + stride])
        if kind == 1:
            for i in range(1, stride):
                line[i] = (line[i] + line[i - 1]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - 1] if i else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - 1] if i else 0
                b = previous[i]
                c = previous[i - 1] if i else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + predictor) & 0xFF
        elif kind != 0:
            raise error(f"{path}: unknown PNG filter {kind} in row {row}")
        out[row * stride : (row + 1) * stride] = line
        previous = line
    return bytes(out)
