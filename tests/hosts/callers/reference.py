"""What a caller should see, from the headless host: its dumped frames (indexed PNGs, read here
with zlib alone) and, for the text renderings, expected_cells' reductions of them.

A frame here is (indices, palette): 320 x 200 palette indices and the 256 DAC entries as six-bit
(r, g, b). Its picture is three planes of six-bit levels, red, green and blue.
"""
import os
import sys
import subprocess
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "helpers"))
import indexed_png  # noqa: E402  the tests' one PNG reader

WIDTH, HEIGHT = 320, 200
FADE_PASSES = 64


def widen(level):
    """A six-bit DAC level on an eight-bit screen, as every host shows it."""
    return (level << 2) | (level >> 4)


def read_png(path):
    """(indices, palette) of one dumped frame; the palette back in six-bit levels, each entry
    checked to be a widened six-bit level."""
    indices, width, height, palette = indexed_png.read_indexed_png(path, AssertionError)
    assert (width, height) == (WIDTH, HEIGHT), (path, width, height)
    assert len(palette) == 256, len(palette)
    six = []
    for entry in palette:
        levels = tuple(c >> 2 for c in entry)
        assert tuple(widen(c) for c in levels) == entry, \
            "%s: %r is no widened level" % (path, entry)
        six.append(levels)
    return indices, six


def planes(indices, palette):
    """The picture's six-bit levels, plane by plane."""
    return tuple(indices.translate(bytes(entry[c] for entry in palette)) for c in range(3))


class Headless:
    """`korvel-intro --headless --frames N --dump DIR`: frames 1 to N, then the 64 passes of the
    fade after an Esc in frame N, and what it printed."""

    def __init__(self, program, frames, intro=None, pictures=True):
        self.esc_frame = frames
        self.frames = []
        with tempfile.TemporaryDirectory() as directory:
            command = [program, "--headless", "--frames", str(frames)]
            if pictures:
                command += ["--dump", directory]
            if intro:
                command += ["--intro", intro]
            run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 timeout=300)
            assert run.returncode == 0, run.stderr.decode(errors="replace")
            self.stdout = run.stdout
            if not pictures:
                return
            names = sorted(n for n in os.listdir(directory) if n[:5].isdigit())
            assert len(names) == frames + FADE_PASSES, len(names)
            self.frames = [read_png(os.path.join(directory, n)) for n in names]
        # The fade only dims the palette: every pass shows frame N's indices.
        for indices, _ in self.frames[frames:]:
            assert indices == self.frames[frames - 1][0], "a fade pass moved a pixel"

    def picture(self, frame, fade_pass=0):
        """Frame n's picture (1-based), or pass p of the fade after an Esc in frame n."""
        indices = self.frames[frame - 1][0]
        palette = self.frames[(self.esc_frame + fade_pass if fade_pass else frame) - 1][1]
        return planes(indices, palette)


def fnv1a(text):
    h = 0xcbf29ce484222325
    for byte in text.encode():
        h = ((h ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


SHADES = {"\u2591": "L", "\u2592": "M", "\u2593": "D"}


def cell_text(cell, ansi):
    """One decoded cell's appearance, as expected_cells writes it; None for a character that is
    no block or shade."""
    data, fg, bg = cell

    def colour(paint, foreground):
        if paint == "default":
            if foreground:
                return "?"  # the terminal's own: no frame asks for it
            return "0" if ansi else "000000"
        kind, value = paint.split(":")
        if (kind == "pc") != ansi:
            return "?"
        return value

    top = bottom = colour(bg, False)
    kind = "H"
    if data == " ":
        pass
    elif data == "\u2588":
        top = bottom = colour(fg, True)
    elif data == "\u2580":
        top = colour(fg, True)
    elif data == "\u2584":
        bottom = colour(fg, True)
    elif data in SHADES:
        top = colour(fg, True)
        if top != bottom:
            kind = SHADES[data]
    else:
        return None
    return "%s%s,%s;" % (kind, top, bottom)


def grid_text(grid, ansi):
    parts = [cell_text(cell, ansi) for cell in grid]
    if any(p is None for p in parts):
        return None
    return "".join(parts)


class Reductions:
    """expected_cells' hashes: intro frames 1..N and the fade after Esc in frames A..B."""

    def __init__(self, tool, rendering, ice, columns, rows, frames, esc_from=None, esc_to=None):
        self.tool = tool
        self.args = [rendering, "1" if ice else "0", str(columns), str(rows), str(frames)]
        self.ansi = rendering == "ansi"
        command = [tool] + self.args
        if esc_from:
            command += [str(esc_from), str(esc_to)]
        out = subprocess.run(command, stdout=subprocess.PIPE, check=True, timeout=600).stdout
        self.by_hash = {}
        for line in out.decode().splitlines():
            fields = line.split()
            key = (int(fields[1]), 0) if fields[0] == "F" else (int(fields[1]), int(fields[2]))
            self.by_hash.setdefault(fields[-1], []).append(key)

    def which(self, grid):
        """Every (frame, fade_pass) this screen is; [] for none."""
        text = grid_text(grid, self.ansi)
        return [] if text is None else self.by_hash.get(fnv1a(text), [])

    def cells(self, frame):
        """Frame n's rows as expected_cells writes them, to show where a screen differs."""
        out = subprocess.run([self.tool] + self.args + ["--cells", str(frame)],
                             stdout=subprocess.PIPE, check=True).stdout
        return out.decode().splitlines()
