"""tests/helpers/dro.py on captures made by hand, as DOSBox may write them: a dual chip's or an
OPL3's second bank, delays of both kinds, codes in any order; and files it must refuse."""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "helpers"))
import dro  # noqa: E402


def capture(pairs, codemap=b"\x20\xb0\x04", short=0x10, long=0x11, hardware=2, version=(2, 0),
            length_ms=0, pair_count=None):
    body = bytes(b for pair in pairs for b in pair)
    header = struct.pack("<8sHHIIBBBBBB", b"DBRAWOPL", version[0], version[1],
                         len(pairs) if pair_count is None else pair_count, length_ms, hardware, 0,
                         0, short, long, len(codemap))
    return header + codemap + body


class Reader(unittest.TestCase):
    def test_writes_at_their_times_in_both_banks(self):
        c = dro.parse(capture([(0, 1), (0x81, 2), (0x10, 4), (1, 3), (0x11, 1), (0x10, 0),
                               (2, 7)], length_ms=518))
        self.assertEqual(c.writes, [(0, 0x20, 1), (0, 0x1B0, 2), (5, 0xB0, 3), (518, 0x04, 7)])
        self.assertEqual((c.length_ms, c.length_pairs, c.hardware), (518, 7, 2))

    def test_states_hold_the_last_value_of_each_millisecond(self):
        writes = [(0, 0x20, 1), (0, 0x20, 2), (0, 0x1B0, 9), (3, 0xB0, 5)]
        states = dro.states(writes)
        self.assertEqual([ms for ms, _ in states], [0, 3])
        self.assertEqual((states[0][1][0x20], states[0][1][0x1B0], states[0][1][0xB0]), (2, 9, 0))
        self.assertEqual((states[1][1][0x20], states[1][1][0xB0]), (2, 5))
        self.assertEqual(len(states[0][1]), 512)
        start = bytearray(512)
        start[0x40] = 0x3F
        self.assertEqual(dro.states(writes, bytes(start))[1][1][0x40], 0x3F)

    def test_refuses_what_is_not_a_whole_version_two_capture(self):
        good = capture([(0, 1), (1, 2)])
        cases = {
            "not a DOSBox raw OPL capture": b"MThd" + good[4:],
            "version 1.0": capture([(0, 1)], version=(1, 0)),
            "the header says 3 pairs": capture([(0, 1), (1, 2)], pair_count=3),
            "the header says 2 pairs": good[:-1],
            "outside the codemap": capture([(0x05, 1)]),
            "no DBRAWOPL header": b"DBRAW",
        }
        for says, data in cases.items():
            with self.subTest(says):
                with self.assertRaises(ValueError) as raised:
                    dro.parse(data)
                self.assertIn(says, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
