"""A reader of DOSBox raw OPL captures (.dro, version 2.0): korvel-intro's --dump opl.dro and
what DOSBox writes when it captures the OPL (Ctrl+Alt+F7).

    import dro
    capture = dro.read("opl.dro")       # or dro.parse(the_bytes)
    capture.writes                      # [(ms, reg, value), ...] in the file's order
    capture.length_ms, capture.length_pairs, capture.hardware
    for ms, registers in dro.states(capture.writes):
        registers[0xB0]                 # each register as it stands once every write of that ms
                                        # is in (bytes of 512: 100h and up the second bank)

A register's number is the codemap's for its code, plus 100h where the code's top bit picks the
second chip or the OPL3's upper bank (an OPL2 capture, hardware 0, has none of those). A delay
pair moves the time on: the short delay's value v by v + 1 ms, the long one's by (v + 1) * 256.
Anything that is not a whole version 2.0 capture raises ValueError saying what is wrong.

Run as a script it prints one "ms reg value" line a write (decimal ms, hex register and value).
"""

import collections
import struct
import sys

Capture = collections.namedtuple(
    "Capture", "length_pairs length_ms hardware short_delay long_delay codemap writes")

HEADER = struct.Struct("<8sHHIIBBBBBB")  # 26 bytes, then the codemap
SIGNATURE = b"DBRAWOPL"
HARDWARE_OPL2 = 0


def parse(data):
    """The capture in data (bytes): a Capture whose writes are (ms, reg, value) tuples."""
    if len(data) < HEADER.size or data[:8] != SIGNATURE:
        raise ValueError("not a DOSBox raw OPL capture (no DBRAWOPL header)")
    (_, major, minor, pairs, length_ms, hardware, form, compression, short_delay, long_delay,
     codemap_length) = HEADER.unpack_from(data)
    if (major, minor) != (2, 0):
        raise ValueError("a raw OPL capture of version %d.%d, not 2.0" % (major, minor))
    if form != 0 or compression != 0:
        raise ValueError("format %d, compression %d: only interleaved, uncompressed data is read"
                         % (form, compression))
    codemap = data[HEADER.size:HEADER.size + codemap_length]
    body = data[HEADER.size + codemap_length:]
    if len(codemap) != codemap_length or len(body) != 2 * pairs:
        raise ValueError("the header says %d pairs with a codemap of %d, the file holds %d bytes"
                         % (pairs, codemap_length, len(data)))
    writes = []
    ms = 0
    for at in range(0, len(body), 2):
        code, value = body[at], body[at + 1]
        if code == short_delay:
            ms += value + 1
        elif code == long_delay:
            ms += (value + 1) * 256
        elif (code & 0x7F) < codemap_length:
            writes.append((ms, codemap[code & 0x7F] | (0x100 if code & 0x80 else 0), value))
        else:
            raise ValueError("pair %d has code %02Xh, outside the codemap of %d"
                             % (at // 2, code, codemap_length))
    return Capture(pairs, length_ms, hardware, short_delay, long_delay, bytes(codemap), writes)


def read(path):
    """The capture in the file at path."""
    with open(path, "rb") as file:
        return parse(file.read())


def states(writes, registers=None):
    """[(ms, bytes of 512)]: the registers once every write of each ms with a write is in,
    starting from registers (512 bytes; all zero by default)."""
    now = bytearray(registers if registers is not None else bytes(512))
    result = []
    for ms, reg, value in writes:
        now[reg] = value
        if result and result[-1][0] == ms:
            result[-1] = (ms, bytes(now))
        else:
            result.append((ms, bytes(now)))
    return result


if __name__ == "__main__":
    for row in read(sys.argv[1]).writes:
        print("%d %02x %02x" % row)
