"""The scripted callers' harness: serve run and read, and what a caller saw held to the headless
host's frames (the rule is in callers_tests.py)."""
import hashlib
import os
import re
import signal
import subprocess
import threading
import time

import pyte

import reference
from scripted_caller import BINARY, DO, ECHO, NAWS, SGA, TTYPE, WILL, Screen, connect

PROGRAM = os.environ.get("KORVEL_INTRO", "korvel-intro")
TOOL = os.environ.get("KORVEL_EXPECTED_CELLS", "expected_cells")
SOURCE = os.environ.get("KORVEL_SOURCE_DIR", ".")
BOARD = os.path.join(SOURCE, "tests", "fixtures", "board")

RESTORED = b"\x1b[0m\x1b[?7h\x1b[?25h"  # colours reset, autowrap on, cursor shown
LOG_LINE = re.compile(
    r"caller (?P<peer>\S+ )?(?P<how>left|hung up|stopped reading and was hung up): "
    r"terminal '(?P<type>[^']*)', "
    r"(?P<columns>\d+) x (?P<rows>\d+), (?P<rendering>sixel|truecolor|ansi), "
    r"(?P<frames>\d+) frames?, (?P<size>[0-9.]+) (?P<unit>kB|MB), (?P<seconds>[0-9.]+) s$")
# Frames beyond the limit a test gives the server that its broadcast may have reached before a
# slow caller's fade began: the reference covers them all.
SLACK = 400
# The frames after the last one a caller saw in which their fade may have begun.
FADE_SLACK = 150


class Server:
    """`korvel-intro serve --listen 127.0.0.1:0 ...`, its standard error read as it comes."""

    def __init__(self, *args, listen="127.0.0.1:0"):
        self.process = subprocess.Popen([PROGRAM, "serve", "--listen", listen, *args],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.lines = []
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        line = self.wait_for(lambda line: " port " in line, 60)
        assert line, "serve said no port: %r" % self.lines
        self.port = int(re.search(r" port (\d+)", line).group(1))

    def _read(self):
        for raw in self.process.stderr:
            with self.changed:
                self.lines.append(raw.decode(errors="replace").rstrip("\n"))
                self.changed.notify_all()
        with self.changed:
            self.changed.notify_all()

    def wait_for(self, wanted, timeout=60, start=0):
        """The first line from `start` on that wanted() takes, or None."""
        give_up = time.monotonic() + timeout
        with self.changed:
            while True:
                for line in self.lines[start:]:
                    if wanted(line):
                        return line
                left = give_up - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)

    def log_lines(self, count, timeout=60):
        """The first `count` callers' log lines, parsed."""
        found = []
        give_up = time.monotonic() + timeout
        while len(found) < count and time.monotonic() < give_up:
            with self.changed:
                found = [m for m in (LOG_LINE.search(line) for line in self.lines) if m]
                if len(found) < count:
                    self.changed.wait(0.2)
        assert len(found) >= count, "expected %d caller lines, got: %r" % (count, self.lines)
        return found

    def caller(self, **kwargs):
        return connect(self.port, **kwargs)

    def stop(self, how=signal.SIGTERM, timeout=60):
        self.process.send_signal(how)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("serve did not end after %s" % how)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# What the caller saw, held to the reference.

def order_of(candidates_per_look, describe):
    """The frames the looks were, in order: each look is given its candidates, [(frame,
    fade_pass)]; the one chosen is the first that comes after the previous look's. Fails on a
    look that is no frame or comes out of order. Returns the keys chosen."""
    chosen = []
    last_frame, esc_frame, last_pass = 0, None, 0
    for i, candidates in enumerate(candidates_per_look):
        pick = None
        for frame, fade_pass in sorted(candidates, key=lambda k: (k[1] > 0, k[0], k[1])):
            if fade_pass == 0 and esc_frame is None and frame > last_frame:
                pick = (frame, 0)
                break
            if fade_pass and frame >= last_frame and (esc_frame in (None, frame)) and \
                    fade_pass > last_pass:
                pick = (frame, fade_pass)
                break
        if pick is None:
            raise AssertionError("look %d is no frame after %s: %s" % (
                i, chosen[-1] if chosen else "the start", describe(i, candidates)))
        chosen.append(pick)
        if pick[1]:
            esc_frame, last_pass = pick[0], pick[1]
        else:
            last_frame = pick[0]
    return chosen


def fade_ended(candidates):
    return any(p == reference.FADE_PASSES for _, p in candidates)


def check_pictures(caller, looks_of, candidates, describe):
    """The looks' frames in order, the last the fade's black, the end screen's looks after it
    left out; returns the frames chosen."""
    looks = looks_of(caller)
    per_look = []
    for look in looks:
        found = candidates(look)
        if not found and per_look and fade_ended(per_look[-1]):
            break  # the end screen
        per_look.append(found)
    keys = order_of(per_look, lambda i, c: describe(looks[i], c))
    assert keys, "no frame at all"
    assert keys[0][1] == 0, "the fade came before any frame: %s" % keys[:3]
    assert keys[-1][1] > 0 and fade_ended(per_look[-1]), \
        "the fade did not end in its last pass: %s" % keys[-3:]
    return keys


def sixel_looks(caller):
    return [picture for kind, picture in caller.snapshots if kind == "sixel"]


class SixelReference:
    """The headless pictures by their contents. Looks are asked about in order, so a fade pass
    is only looked for where no later intro frame matches, in the frames from the last intro
    frame matched on, and once found, in that frame alone."""

    def __init__(self, headless):
        self.headless = headless
        self.intro = {}
        for n in range(1, headless.esc_frame + 1):
            self.intro.setdefault(digest(headless.picture(n)), []).append((n, 0))
        self.fade_palettes = [headless.frames[headless.esc_frame + p - 1][1]
                              for p in range(1, reference.FADE_PASSES + 1)]
        self.fade_reds = [bytes(entry[0] for entry in palette) for palette in self.fade_palettes]
        self.last_intro = 0
        self.esc = None

    def candidates(self, picture):
        if picture is None:
            return []
        found = list(self.intro.get(digest(picture), []))
        later = [n for n, _ in found if n > self.last_intro]
        if later and self.esc is None:
            self.last_intro = min(later)
            return found  # an intro frame after the last: the fade is not looked for
        # A fade pass: some frame's pixels in the DAC of a pass.
        frames = [self.esc] if self.esc else range(max(self.last_intro, 1),
                                                   self.headless.esc_frame + 1)
        for n in frames:
            indices = self.headless.frames[n - 1][0]
            passes = [p for p in range(1, reference.FADE_PASSES + 1)
                      if indices.translate(self.fade_reds[p - 1]) == picture[0]
                      and reference.planes(indices, self.fade_palettes[p - 1]) == picture]
            if passes:
                found += [(n, p) for p in passes]
                self.esc = n
                break
        return found

    def describe(self, picture, _):
        if picture is None:
            return "an image that left pixels undrawn"
        near = range(max(1, self.last_intro - 2), min(self.headless.esc_frame, self.last_intro + 8))
        best = min(near, key=lambda n: differing(self.headless.picture(n), picture))
        return "closest is frame %d, %d pixel levels off" % (
            best, differing(self.headless.picture(best), picture))


def digest(picture):
    return hashlib.sha1(b"".join(picture)).digest()


def differing(a, b):
    return sum(1 for plane_a, plane_b in zip(a, b) for x, y in zip(plane_a, plane_b) if x != y)


def half_cell_picture(grid, columns, rows):
    """A 320 x 100 truecolor screen as six-bit planes; None if a colour is no widened level."""
    assert (columns, rows) == (320, 100)
    out = [bytearray(reference.WIDTH * reference.HEIGHT) for _ in range(3)]
    widened = {reference.widen(v): v for v in range(64)}
    for at, (data, fg, bg) in enumerate(grid):
        y, x = divmod(at, columns)
        colours = {" ": (bg, bg), "\u2588": (fg, fg), "\u2580": (fg, bg), "\u2584": (bg, fg)}
        if data not in colours:
            return None
        for half, paint in enumerate(colours[data]):
            if paint == "default" and colours[data][half] is bg:
                paint = "rgb:000000"
            if not paint.startswith("rgb:"):
                return None
            rgb = bytes.fromhex(paint[4:])
            for c in range(3):
                if rgb[c] not in widened:
                    return None
                out[c][(2 * y + half) * reference.WIDTH + x] = widened[rgb[c]]
    return tuple(bytes(p) for p in out)


def text_looks(caller):
    return [grid for kind, grid in caller.snapshots if kind == "text"]


def check_cells(caller, rendering, ice, last_frame, sizes=None):
    """The text looks against expected_cells at the caller's size (or at each of sizes, told
    apart by how many cells a look has): the intro frames first, then, from the last intro frame
    seen, the fade after an Esc in each of the frames that may have followed."""
    sizes = sizes or [(caller.columns, caller.rows)]
    size_of = {columns * rows: (columns, rows) for columns, rows in sizes}
    intro = {size: reference.Reductions(TOOL, rendering, ice, *size, last_frame) for size in sizes}
    shown = []
    for grid in text_looks(caller):
        found = intro[size_of[len(grid)]].which(grid) if len(grid) in size_of else []
        if not found:
            break
        shown.append(found)
    seen = order_of(shown, lambda i, c: "")[-1][0] if shown else 1
    reductions = {size: reference.Reductions(TOOL, rendering, ice, *size, last_frame, seen,
                                             min(seen + FADE_SLACK, last_frame))
                  for size in sizes}

    def which(grid):
        return reductions[size_of[len(grid)]].which(grid) if len(grid) in size_of else []

    def describe(grid, _):
        if len(grid) not in size_of:
            return "a screen of %d cells" % len(grid)
        columns, rows = size_of[len(grid)]
        ansi = rendering == "ansi"
        text = reference.grid_text(grid, ansi)
        if text is None:
            odd = sorted({cell for cell in grid if reference.cell_text(cell, ansi) is None})
            return "cells no frame has: %r" % odd[:6]
        cells = re.findall(r"[^;]*;", text)
        looked = ["".join(cells[r * columns:(r + 1) * columns]) for r in range(rows)]
        against = min(seen + 1, last_frame)
        expected = reductions[(columns, rows)].cells(against)
        off = [r for r in range(rows) if looked[r] != expected[r]]
        return "unlike every frame at %d x %d; against frame %d, rows %s differ" % (
            columns, rows, against, off[:12])

    return check_pictures(caller, text_looks, which, describe)


class TextModeScreen(Screen):
    """The PC's text screen as DOS's console writes it: the cursor goes to the next row as soon
    as a row's 80th cell is written (where a terminal waits for the next character), so a full
    row followed by CR LF leaves a blank row."""

    def draw(self, data):
        for char in data:
            super().draw(char)
            if self.cursor.x == self.columns:
                self.carriage_return()
                self.linefeed()


def pyte_rows(data, columns=80, rows=25, codec="cp437", ice=False):
    """The rows the PC shows for these bytes written to its console, from a blank screen."""
    class Quiet:
        da1 = None
        answer_position = False
        attribute_queries = position_queries = 0
        faults = []
        cursor_shown = True

        def answer(self, _):
            pass

    quiet = Quiet()
    quiet.ice = ice
    screen = TextModeScreen(quiet, columns, rows)
    pyte.Stream(screen).feed(data.decode(codec))
    return screen


def end_screen_rows(caller, expected_screen):
    """The caller's rows against a reference screen's, over the rows both have."""
    rows = min(caller.rows, expected_screen.lines)
    columns = min(caller.columns, expected_screen.columns)
    seen = [line[:columns].rstrip() for line in caller.lines()[:rows]]
    wanted = ["".join(expected_screen.buffer[y][x].data for x in range(columns)).rstrip()
              for y in range(rows)]
    assert seen == wanted, "end screen:\n%s\nexpected:\n%s" % ("\n".join(seen), "\n".join(wanted))


def check_restored(caller):
    tail = bytes(caller.data[-64:])
    assert RESTORED in tail, "the terminal was not put back: %r" % tail
    assert caller.cursor_shown, "the cursor was left hidden"
    assert caller.screen.pen == dict(fg=None, bg=None, bold=False, blink=False, reverse=False), \
        "colours left set: %r" % caller.screen.pen


def check_telnet(caller):
    """The server asked for what a full-screen program needs: it echoes and suppresses go-ahead
    (keys as they are typed), BINARY both ways, the terminal's type and size."""
    asked = set(caller.telnet.options_seen)
    wanted = {(WILL, ECHO), (WILL, SGA), (WILL, BINARY), (DO, BINARY), (DO, TTYPE), (DO, NAWS)}
    assert wanted <= asked, "telnet options not asked for: %s" % sorted(wanted - asked)


def check_no_faults(caller):
    assert not caller.faults, "terminal faults: %s" % caller.faults[:10]


def read_intro(caller, frames_before_esc=None, timeout=120):
    """Reads the call to its end, pressing Esc once that many looks were taken."""
    if frames_before_esc is not None:
        assert caller.read_until(lambda c: len(c.snapshots) >= frames_before_esc, timeout), \
            "fewer than %d frames came" % frames_before_esc
        caller.send(b"\x1b")
    assert caller.read_to_end(timeout), "the call did not end"


def log_of(server, index=0, count=1):
    return server.log_lines(count)[index]


def check_log(log, caller, terminal_type, columns, rows, rendering, frames_seen):
    assert log.group("how") == "left", log.group(0)
    assert log.group("type") == terminal_type, log.group(0)
    assert (int(log.group("columns")), int(log.group("rows"))) == (columns, rows), log.group(0)
    assert log.group("rendering") == rendering, log.group(0)
    assert int(log.group("frames")) >= frames_seen, log.group(0)
    size = float(log.group("size")) * (1e6 if log.group("unit") == "MB" else 1e3)
    step = 0.05e6 if log.group("unit") == "MB" else 50
    assert abs(size - len(caller.raw)) <= step, "log says %s, caller got %d bytes" % (
        log.group(0), len(caller.raw))
    peer = "127.0.0.1:%d " % caller.sock.getsockname()[1] if caller.sock else None
    if peer:
        assert log.group("peer") == peer, log.group(0)


def check_end_screen(caller, headless, charset):
    if charset == "cp437" and caller.columns == 80:
        # The faithful bytes as DOS printed them, whole, and then only the terminal put back.
        at = caller.data.rfind(headless.stdout)
        assert at >= 0, "DOS's end text is not among the bytes"
        after = bytes(caller.data[at + len(headless.stdout):])
        assert after.replace(b"\x1b[?33l", b"") == RESTORED, "after the end text: %r" % after
    else:
        end_screen_rows(caller, pyte_rows(headless.stdout))


def door_pty(args, size=(80, 24), term="xterm-256color"):
    """korvel-intro door on a pty of that size with TERM set: (process, master fd)."""
    import fcntl
    import struct
    import termios
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", size[1], size[0], 0, 0))
    env = dict(os.environ, TERM=term)
    process = subprocess.Popen([PROGRAM, "door", *args], stdin=slave, stdout=slave,
                               stderr=subprocess.PIPE, env=env, start_new_session=True)
    os.close(slave)
    return process, master


def door_call_to_its_end(process, caller, seconds):
    """Reads the door's call until it hangs up or exits, then what is still in the pty once it is
    gone: (exit code, standard error)."""
    caller.read_until(lambda c: c.closed or process.poll() is not None, seconds)
    while caller.read_some(0.2) and not caller.closed:
        pass
    code = process.wait(60)
    return code, process.stderr.read().decode()


def door32_sys(handle):
    return ("2\r\n%d\r\n38400\r\nKorvel BBS\r\n1\r\nQuill Penn\r\nquill\r\n100\r\n60\r\n1\r\n1\r\n"
            % handle)
