#!/usr/bin/env python3
"""korvel-intro serve as a caller with Debian's telnet sees it, in a detached tmux pane of a fixed
size: tmux answers the server's queries itself (CSI c, the cursor report), telnet sends the pane's
TERM (tmux-256color, an xterm-like) and its size by NAWS, so the caller gets truecolor half blocks
in UTF-8. The pane is read back with capture-pane -e and its cells (each a half block, two pixels
in 24-bit colour) held against the headless run's frames:

  320 x 100: every VGA pixel is half a cell, so the pane must equal one frame exactly, pixel for
             pixel, in the DAC's six bits widened to eight ((c << 2) | (c >> 4));
  80 x 25:   every half cell stands for 4 x 4 VGA pixels; each must lie within TOLERANCE (2)
             per channel of those pixels' average in linear light (the sRGB curve), in one
             frame. (The server's come within 1.)

A capture can catch tmux between two frames' bytes, so captures are taken until one matches (or
time runs out). Then the picture must go on to a later frame. Esc through tmux send-keys: the fade
(a capture that is, by the same rule, the last frame shown or a later one in one of the palettes of
the headless fade; at 320 x 100 its passes never brighter again), the end screen as text, equal to
the rows the headless run's end text leaves on the PC's screen; a key ends it, the server hangs up
and telnet ends, its farewell on the row the PC's cursor was on, in the terminal's own colours, the
cursor shown. The server's line for the call names tmux-256color, the size and truecolor, and
SIGTERM ends the server with 0.

With both sizes, two callers at once: each is shown the intro, then the first presses Esc and
leaves while the second, untouched, goes on to a frame later than the first one's Esc, and then
ends the same way.

Usage: telnet_tmux_tests.py --intro korvel-intro --sizes 320x100|80x25|320x100,80x25
Needs tmux and telnet (else exit 77: skipped). Only the Python standard library.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
import real_clients as rc  # noqa: E402
from real_clients import Failure  # noqa: E402

NAME = "telnet-tmux"
FRAMES = 2100  # 30 s of intro: every capture comes well inside it
TOLERANCE = 2  # 8-bit units per channel, for the 80 x 25 average
SAMPLE = 48    # pixels or half cells tried before a whole comparison
# A frame counts once the scroller's text is in it: the first frames, black or a few stars, are
# too alike to tell apart loosely.
LIT = 1000


# ----- the pane -----

SGR_OR_CHARACTER = re.compile(r"\x1b\[([0-9;]*)m|(.)", re.S)


def sgr(parameters, fg, bg):
    """The colours after one SGR: (r, g, b) for 24-bit ones, ("16", n) or ("256", n) for others,
    None for the terminal's own."""
    values = [int(p) if p else 0 for p in parameters.split(";")]
    i = 0
    while i < len(values):
        v = values[i]
        if v == 0:
            fg = bg = None
        elif v in (38, 48) and i + 1 < len(values):
            if values[i + 1] == 2 and i + 4 < len(values):
                colour = tuple(values[i + 2 : i + 5])
                i += 4
            elif values[i + 1] == 5 and i + 2 < len(values):
                colour = ("256", values[i + 2])
                i += 2
            else:
                colour = ("?", 0)
            if v == 38:
                fg = colour
            else:
                bg = colour
        elif 30 <= v <= 37 or 90 <= v <= 97:
            fg = ("16", v - 30 if v < 90 else v - 82)
        elif 40 <= v <= 47 or 100 <= v <= 107:
            bg = ("16", v - 40 if v < 100 else v - 92)
        elif v == 39:
            fg = None
        elif v == 49:
            bg = None
        i += 1
    return fg, bg


def cells_of(capture, columns, rows):
    """capture-pane -p -e -N's text as rows of (character, fg, bg). tmux writes an SGR only where
    the colours change, so they carry from row to row."""
    fg = bg = None
    grid = []
    for line in capture.split("\n")[:rows]:
        row = []
        for match in SGR_OR_CHARACTER.finditer(line):
            if match.group(2) is None:
                fg, bg = sgr(match.group(1), fg, bg)
            else:
                row.append((match.group(2), fg, bg))
        row += [(" ", None, None)] * (columns - len(row))
        grid.append(row[:columns])
    grid += [[(" ", None, None)] * columns] * (rows - len(grid))
    return grid


def rgb(colour):
    return isinstance(colour, tuple) and len(colour) == 3 and \
        all(isinstance(c, int) for c in colour)


def halves(grid):
    """The pane as a picture of 2 x rows rows of columns (r, g, b), each cell two pixels, one
    above the other; None where some cell is not a block in 24-bit colours."""
    picture = []
    for row in grid:
        top, bottom = [], []
        for character, fg, bg in row:
            if character == "\u2580":  # upper half block
                upper, lower = fg, bg
            elif character == "\u2584":
                upper, lower = bg, fg
            elif character == "\u2588":
                upper = lower = fg
            elif character == " ":
                upper = lower = bg
            else:
                return None
            if not (rgb(upper) and rgb(lower)):
                return None
            top.append(upper)
            bottom.append(lower)
        picture += [top, bottom]
    return picture


def plain_rows(capture, rows):
    lines = re.sub(r"\x1b\[[0-9;]*m", "", capture).split("\n")[:rows]
    return [line.rstrip() for line in lines] + [""] * (rows - len(lines))


class Pane:
    """A detached tmux of its own (its own socket), one pane of columns x rows."""

    def __init__(self, work, columns, rows, command):
        self.socket = os.path.join(work, f"tmux-{columns}x{rows}.socket")
        self.columns, self.rows = columns, rows
        config = os.path.join(work, "tmux.conf")
        with open(config, "w") as file:
            file.write("set -g status off\nset -g default-terminal tmux-256color\n")
        self.environment = dict(os.environ, LC_ALL="C.UTF-8")
        self.tmux("-f", config, "new-session", "-d", "-s", "caller", "-x", str(columns),
                  "-y", str(rows), command)
        size = self.tmux("display", "-p", "-t", "caller", "#{pane_width}x#{pane_height}").strip()
        if size != f"{columns}x{rows}":
            raise Failure(f"the pane is {size}, not {columns}x{rows}")

    def tmux(self, *arguments):
        result = subprocess.run(["tmux", "-S", self.socket, *arguments], env=self.environment,
                                capture_output=True, timeout=30)
        if result.returncode != 0:
            raise Failure(f"tmux {' '.join(arguments)}: {result.stderr.decode(errors='replace')}")
        return result.stdout.decode("utf-8", errors="replace")

    def capture(self):
        return self.tmux("capture-pane", "-p", "-e", "-N", "-t", "caller")

    def plain(self):
        return plain_rows(self.tmux("capture-pane", "-p", "-N", "-t", "caller"), self.rows)

    def display(self, what):
        return self.tmux("display", "-p", "-t", "caller", what).strip()

    def kill(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=self.environment,
                       capture_output=True, timeout=30)


# ----- pictures against frames -----


def exact_frame(picture, frames, palettes=None):
    """(frame, palette number, 0): the first of frames the 320 x 200 picture is, pixel for pixel,
    in the frame's own palette or, given palettes, in one of them."""
    pixels = [colour for row in picture for colour in row]
    seen = set(pixels)
    palettes = [p for p in enumerate(palettes) if seen <= set(p[1])] if palettes else [(0, None)]
    lit = [i for i, colour in enumerate(pixels) if colour != (0, 0, 0)]
    random.seed(len(lit))
    sample = random.sample(range(len(pixels)), SAMPLE) + random.sample(lit, min(SAMPLE, len(lit)))
    for frame in frames:
        indices = frame.indices
        for number, palette in palettes:
            colours = palette or frame.palette
            if all(colours[indices[p]] == pixels[p] for p in sample) and all(
                    colours[i] == pixels[p] for p, i in enumerate(indices)):
                return frame, number, 0
    return None


def srgb_to_linear(value):
    c = value / 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def linear_to_srgb(value):
    c = value * 12.92 if value <= 0.0031308 else 1.055 * value ** (1 / 2.4) - 0.055
    return round(255 * min(1.0, max(0.0, c)))


LINEAR = [srgb_to_linear(v) for v in range(256)]


def block_average(indices, colours, column, row, size):
    """The linear-light average of the size x size VGA pixels under a half cell, as sRGB."""
    sums = [0.0, 0.0, 0.0]
    for y in range(row * size, (row + 1) * size):
        for x in range(column * size, (column + 1) * size):
            colour = colours[indices[y * rc.WIDTH + x]]
            for c in range(3):
                sums[c] += LINEAR[colour[c]]
    return tuple(linear_to_srgb(s / (size * size)) for s in sums)


def loose_frame(picture, frames, palettes=None):
    """(frame, palette number, largest difference): the first of frames, in its own palette or
    in one of palettes, whose area averages every half cell of the picture is within TOLERANCE
    of."""
    rows, columns = len(picture), len(picture[0])
    size = rc.WIDTH // columns
    if size * columns != rc.WIDTH or size * rows != rc.HEIGHT:
        raise Failure(f"a picture of {columns} x {rows} half cells is no scale of 320 x 200")
    places = [(x, y) for y in range(rows) for x in range(columns)]
    lit = [(x, y) for x, y in places if max(picture[y][x]) > 8]
    random.seed(len(lit))
    sample = random.sample(places, SAMPLE // 2) + random.sample(lit, min(SAMPLE, len(lit)))

    def worst(indices, colours, where):
        most = 0
        for x, y in where:
            expected = block_average(indices, colours, x, y, size)
            most = max(most, *(abs(a - b) for a, b in zip(expected, picture[y][x])))
            if most > TOLERANCE:
                return most
        return most

    for frame in frames:
        for number, palette in enumerate(palettes or [frame.palette]):
            if worst(frame.indices, palette, sample) <= TOLERANCE:
                difference = worst(frame.indices, palette, places)
                if difference <= TOLERANCE:
                    return frame, number, difference
    return None


# ----- the call -----


class Call:
    """One caller: telnet to the server in a pane of columns x rows."""

    def __init__(self, work, server, columns, rows, frames, fade_palettes, end):
        self.columns, self.rows = columns, rows
        self.size = f"{columns} x {rows}"
        self.frames, self.fade_palettes = frames, fade_palettes
        self.end_rows, self.cursor_row = end
        self.same = exact_frame if (columns, rows) == (320, 100) else loose_frame
        self.code_file = os.path.join(work, f"telnet-code-{columns}x{rows}")
        self.pane = Pane(work, columns, rows, f"telnet 127.0.0.1 {server.port}; "
                                              f"echo $? >{self.code_file}; exec sleep 300")

    def picture(self, capture=None):
        return halves(cells_of(capture or self.pane.capture(), self.columns, self.rows))

    def frame_after(self, after=None):
        """(frame, largest difference) of the first capture that is an intro frame with the
        scroller in it (after, a later one that looks otherwise)."""
        def matching():
            picture = self.picture()
            if picture is None:
                return None
            candidates = [f for f in self.frames[after.number if after else 0:]
                          if f.lit() >= LIT and not (after and f.indices == after.indices)]
            found = self.same(picture, candidates)
            return found and (found[0], found[2])

        found = rc.wait_for(matching, 60, 0.02)
        if not found:
            raise Failure(f"in 60 s no capture of the {self.size} pane was a frame" +
                          (f" after {after.number}" if after else "") +
                          f": {self.pane.plain()[:3]}")
        return found

    def esc_to_end(self, last, fail):
        """Esc after frame last was shown: the fade, then the end screen, which a key ends.
        Returns the frame the fade was of, or None."""
        self.pane.tmux("send-keys", "-t", "caller", "Escape")
        # Every capture kept until the end screen's rows show, for the fade among them.
        captures = []

        def end_screen_shown():
            capture = self.pane.capture()
            captures.append(capture)
            shown = plain_rows(capture, self.rows)
            return shown[:25] == self.end_rows and not any(shown[25:])

        if rc.wait_for(end_screen_shown, 30, 0.01):
            self.pane.tmux("send-keys", "-t", "caller", "Space")
        else:
            fail(f"{self.size}: the end screen did not show within 30 s: {self.pane.plain()[:20]}")
        # The fade dims the picture of the frame the Esc came in, the last one shown or later:
        # once a capture is found to be that frame in a fade's palette, the rest are held to it.
        fades = between = 0
        esc_frame = None
        passes = []
        after_last = self.frames[last.number - 1:]
        for capture in captures:
            picture = self.picture(capture)
            if picture is None:
                continue
            found = esc_frame and self.same(picture, [esc_frame], self.fade_palettes)
            if not found:
                if self.same(picture, after_last):
                    continue
                found = self.same(picture, after_last, self.fade_palettes)
            between += 1
            if found:
                fades += 1
                esc_frame = found[0]
                passes.append(found[1] + 1)
        rc.log(NAME, f"{self.size}: {len(captures)} captures after Esc, {between} whole pictures "
                     f"no intro frame, {fades} of them the fade" +
               (f" of frame {esc_frame.number}, {len(set(passes))} passes from {min(passes)} to "
                f"{max(passes)}" if esc_frame else ""))
        if fades == 0:
            fail(f"{self.size}: no capture after Esc showed the fade ({len(captures)} captures, "
                 f"{between} whole pictures that were no intro frame)")
        # Loosely, neighbouring passes can both be near enough; exactly, each is its own.
        if self.same is exact_frame and passes != sorted(passes):
            fail(f"{self.size}: the fade went back to brighter passes: {passes}")
        return esc_frame

    def hung_up(self, fail):
        """The server hangs up; telnet says so on the row the PC's cursor was left on, in the
        terminal's own colours, and ends."""
        if not rc.wait_for(lambda: os.path.exists(self.code_file) and
                           os.path.getsize(self.code_file), 30):
            fail(f"{self.size}: telnet did not end within 30 s of the end screen")
        screen = self.pane.plain()
        farewell = [i for i, line in enumerate(screen) if line.startswith("Connection closed")]
        if not farewell:
            fail(f"{self.size}: telnet said nothing of the hang-up: {screen}")
        else:
            at = farewell[0]
            if at != self.cursor_row:
                fail(f"{self.size}: telnet's farewell is on row {at}, not on row "
                     f"{self.cursor_row}, where DOS left the cursor")
            if screen[:at] != self.end_rows[:at] or any(self.end_rows[at:]):
                fail(f"{self.size}: the screen telnet ended on is not the end screen down to "
                     f"row {at}: {screen[:at]}")
            grid = cells_of(self.pane.capture(), self.columns, self.rows)
            if any(fg is not None or bg is not None for _, fg, bg in grid[at][:17]):
                fail(f"{self.size}: telnet's farewell shows in colours the call left: "
                     f"{grid[at][:3]}")
        if self.pane.display("#{cursor_flag}") != "1":
            fail(f"{self.size}: the cursor is hidden after the call")
        if self.pane.display("#{alternate_on}") != "0":
            fail(f"{self.size}: the pane is on the alternate screen after the call")


def run(intro, sizes):
    """Every size's caller at once: each shown two frames, then, one after the other, Esc,
    the fade, the end screen and the hang-up; each of those still calling is shown a frame after
    the one the previous caller's Esc came in."""
    for tool in ("tmux", "telnet"):
        if not shutil.which(tool):
            rc.log(NAME, f"skipped: no {tool}")
            sys.exit(rc.SKIP)
    failures = []
    fail = failures.append
    work = tempfile.mkdtemp(prefix="korvel-telnet-tmux-")
    server = None
    calls = []
    try:
        frames, fade_palettes, printed = rc.headless(intro, work, FRAMES)
        end = rc.end_screen(printed)
        server = rc.Server(intro, work)
        for columns, rows in sizes:
            calls.append(Call(work, server, columns, rows, frames, fade_palettes, end))
        shown = {}
        for call in calls:
            first, difference = call.frame_after()
            last, difference_later = call.frame_after(first)
            shown[call] = last
            rc.log(NAME, f"{call.size}: the pane showed frames {first.number} and {last.number}" +
                   ("" if call.same is exact_frame else
                    f", each half cell within {max(difference, difference_later)} of its area's "
                    "average"))
        for number, call in enumerate(calls):
            if number:
                # The one before has gone; the intro goes on for this one.
                later, _ = call.frame_after(max(shown[call], esc_frame or shown[call],
                                                key=lambda f: f.number))
                rc.log(NAME, f"{call.size}: the pane showed frame {later.number} after the "
                             "caller before had gone")
                shown[call] = later
            esc_frame = call.esc_to_end(shown[call], fail)
            call.hung_up(fail)

        code = server.stop()
        lines = server.caller_lines()
        for call in calls:
            line = rf" left: terminal 'tmux-256color', {call.size}, truecolor, \d+ frames"
            if sum(1 for text in lines if re.search(line, text)) != 1:
                fail(f"the server's lines do not have one for tmux-256color at {call.size}, "
                     f"truecolor: {lines}")
        if len(lines) != len(calls):
            fail(f"the server logged {len(lines)} calls, not {len(calls)}: {lines}")
        if code != 0:
            fail(f"SIGTERM ended the server with {code}, not 0: {server.log()}")
    finally:
        for call in calls:
            call.pane.kill()
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--intro", required=True)
    parser.add_argument("--sizes", required=True,
                        help="the callers' panes, at once: 320x100, 80x25 or 320x100,80x25")
    arguments = parser.parse_args()
    sizes = []
    for size in arguments.sizes.split(","):
        if size not in ("320x100", "80x25"):
            parser.error(f"no size {size}: 320x100 or 80x25")
        sizes.append(tuple(map(int, size.split("x"))))
    if len(set(sizes)) != len(sizes):
        parser.error("each size once")
    intro = os.path.abspath(arguments.intro)
    return rc.main(f"{NAME} {arguments.sizes}", lambda: run(intro, sizes))


if __name__ == "__main__":
    sys.exit(main())
