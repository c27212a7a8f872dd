#!/usr/bin/env python3
"""Scripted callers of the real `korvel-intro serve` and `korvel-intro door`.

  callers_tests.py CASE     (see CASES at the end; KORVEL_INTRO, KORVEL_EXPECTED_CELLS and
                             KORVEL_SOURCE_DIR in the environment)

What a caller sees is held to the headless host's frames:
  - sixel equals the headless frame pixel for pixel: every DAC level exact;
  - truecolor at 320 x 100 equals the frame's pixels exactly (every pixel is a half cell there);
  - truecolor and ansi at other sizes equal the reduction of some frame exactly, as
    expected_cells gives it (how good the reduction is, is the unit tests' business);
  - frames come in increasing order, each a frame of the intro (none made up, none out of order);
    after the Esc (or the frame limit) only the fade's passes of one frame, in order, up to the
    last pass (black); after the fade the end screen, then the terminal put back.
A slow line skips frames and fade passes, which is allowed: nothing here depends on timing
beyond the generous waits for things to happen at all.
"""
import hashlib
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyte  # noqa: E402

import reference  # noqa: E402
from scripted_caller import (BINARY, DO, ECHO, NAWS, PLAIN_DA1, SGA, SIXEL_DA1,  # noqa: E402
                             TTYPE, WILL, Caller, Screen, connect)

PROGRAM = os.environ.get("KORVEL_INTRO", "korvel-intro")
TOOL = os.environ.get("KORVEL_EXPECTED_CELLS", "expected_cells")
SOURCE = os.environ.get("KORVEL_SOURCE_DIR", ".")
BOARD = os.path.join(SOURCE, "tests", "fixtures", "board")

RESTORED = b"\x1b[0m\x1b[?7h\x1b[?25h"  # colours reset, autowrap on, cursor shown
LOG_LINE = re.compile(
    r"caller (?P<peer>\S+ )?(?P<how>left|hung up): terminal '(?P<type>[^']*)', "
    r"(?P<columns>\d+) x (?P<rows>\d+), (?P<rendering>sixel|truecolor|ansi), "
    r"(?P<frames>\d+) frames, (?P<size>[0-9.]+) (?P<unit>kB|MB), (?P<seconds>[0-9.]+) s$")
# Frames beyond the limit a test gives the server that its broadcast may have reached before a
# slow caller's fade began: the reference covers them all.
SLACK = 400
# The frames after the last one a caller saw in which their fade may have begun.
FADE_SLACK = 150


class Server:
    """`korvel-intro serve --listen 127.0.0.1:0 ...`, its standard error read as it comes."""

    def __init__(self, *args):
        self.process = subprocess.Popen([PROGRAM, "serve", "--listen", "127.0.0.1:0", *args],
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


# The cases.

def rendering_case(rendering, size, terminal_type, da1, intro_frames, expect, render_arg=None,
                   esc_after=None, **caller_options):
    """One caller of a server through a whole call: frames, fade, end screen, restore, log."""
    def case():
        args = ["--frames", str(intro_frames)]
        if render_arg:
            args += ["--render", render_arg]
        charset = expect["charset"]
        pictures = rendering == "sixel" or size == (320, 100)
        headless = reference.Headless(PROGRAM, intro_frames + SLACK if pictures else 1,
                                      pictures=pictures)
        with Server(*args) as server:
            caller = server.caller(terminal_type=terminal_type, size=size, da1=da1,
                                   charset=charset, **caller_options)
            read_intro(caller, esc_after)
            if rendering == "sixel":
                ref = SixelReference(headless)
                keys = check_pictures(caller, sixel_looks, ref.candidates, ref.describe)
                # The VGA's pixels on a 4:3 monitor: 6 high for 5 wide, 320 x 200 of them.
                raster = caller.canvas.raster
                assert raster and raster[0] * 5 == raster[1] * 6 and raster[2:] == [320, 200], \
                    "raster attributes %r" % raster
            elif size == (320, 100):
                ref = SixelReference(headless)

                def looks(c):
                    return [half_cell_picture(g, 320, 100) for g in text_looks(c)]
                keys = check_pictures(caller, looks, ref.candidates, ref.describe)
            else:
                keys = check_cells(caller, rendering, expect["ice"], intro_frames + SLACK)
            if esc_after is None:
                assert keys[-1][0] >= intro_frames, "the fade began before --frames: %s" % (
                    keys[-1],)
            check_no_faults(caller)
            check_telnet(caller)
            assert caller.ice == expect.get("ice_sequence", False), "CSI ?33h sent: %s" % caller.ice
            check_end_screen(caller, headless, charset)
            check_restored(caller)
            check_log(log_of(server), caller, terminal_type or "?", size[0], size[1], rendering,
                      len(set(keys)))
            print("%s: frames %s ... %s, %d looks" % (rendering, keys[:3], keys[-2:], len(keys)))
    return case


def check_end_screen(caller, headless, charset):
    if charset == "cp437" and caller.columns == 80:
        # The faithful bytes as DOS printed them, whole, and then only the terminal put back.
        at = caller.data.rfind(headless.stdout)
        assert at >= 0, "DOS's end text is not among the bytes"
        after = bytes(caller.data[at + len(headless.stdout):])
        assert after.replace(b"\x1b[?33l", b"") == RESTORED, "after the end text: %r" % after
    else:
        end_screen_rows(caller, pyte_rows(headless.stdout))


def case_no_answers():
    """A terminal that answers nothing at all: not telnet, not CSI c, not the cursor report.
    It gets ansi at 80 x 25 in code page 437 once the greeting's wait is over."""
    headless = reference.Headless(PROGRAM, 1, pictures=False)
    with Server("--frames", "40") as server:
        caller = server.caller(terminal_type=None, size=(80, 25), da1=None, charset="cp437",
                               answer_position=False, answer_telnet=False)
        read_intro(caller)
        check_cells(caller, "ansi", False, 40 + SLACK)
        check_end_screen(caller, headless, "cp437")
        check_restored(caller)
        check_log(log_of(server), caller, "?", 80, 25, "ansi", 1)
        assert caller.attribute_queries >= 1 and caller.position_queries >= 1


def case_esc_fade():
    """Esc in the intro, in 24-bit colour, where nearly every pass of the fade looks different:
    the fade of that one frame, in order, to its last pass, then the end screen; no intro frame
    after the Esc. (How many passes a caller sees depends on how fast they read: a slow line
    skips some, so the count is shown, not held to 64.)"""
    headless = reference.Headless(PROGRAM, 1, pictures=False)
    with Server() as server:
        caller = server.caller(terminal_type="xterm-256color", size=(80, 24), da1=PLAIN_DA1)
        read_intro(caller, frames_before_esc=40)
        keys = check_cells(caller, "truecolor", True, 1000)
        passes = [p for _, p in keys if p]
        print("fade of frame %d: %d passes seen, the last %d" % (keys[-1][0], len(passes),
                                                                  passes[-1]))
        check_end_screen(caller, headless, "utf8")
        check_restored(caller)


def case_key_ends_end_screen():
    """A key on the end screen ends the call: the terminal is put back and the line hung up, the
    call logged as left. (That it ends before the end screen's own wait is the session's unit
    test's, on its own clock; here it would be a timing.)"""
    headless = reference.Headless(PROGRAM, 1, pictures=False)
    with Server("--frames", "5") as server:
        caller = server.caller(terminal_type="ansi-bbs", size=(80, 25), da1=PLAIN_DA1,
                               charset="cp437")
        assert caller.read_until(lambda c: headless.stdout in c.data, 120), "no end screen"
        assert not caller.closed
        caller.send(b"x")
        assert caller.read_to_end(60)
        check_restored(caller)
        log = log_of(server)
        # The end screen's own wait is 5 s; the whole call was shorter than that plus the intro.
        assert log.group("how") == "left"


def case_board_end_screen():
    """A board's ANSI end screen (its content file's end.ans) in its colours: iCE bright paper
    for a BBS terminal that has it, its rows for a UTF-8 one."""
    intro = os.path.join(BOARD, "intro.toml")
    with open(os.path.join(BOARD, "end.ans"), "rb") as f:
        art = f.read().split(b"\x1a")[0]
    expected = pyte_rows(art, ice=True)
    for terminal_type, charset, size in (("netrunner", "cp437", (80, 25)),
                                         ("xterm-256color", "utf8", (80, 25))):
        with Server("--frames", "3", "--intro", intro) as server:
            caller = server.caller(terminal_type=terminal_type, size=size, da1=PLAIN_DA1,
                                   charset=charset)
            read_intro(caller)
            check_no_faults(caller)
            end_screen_rows(caller, expected)
            for y in range(expected.lines):
                for x in range(expected.columns):
                    want = expected.buffer[y][x]
                    got = caller.screen.buffer[y][x]
                    if want.data == " " and got.data == " " and want.bg == got.bg:
                        continue
                    fg = lambda c: c.fg if c.fg != "default" else "pc:7"  # noqa: E731
                    bg = lambda c: c.bg if c.bg != "default" else "pc:0"  # noqa: E731
                    assert (fg(got), bg(got)) == (fg(want), bg(want)) or want.data == " " and \
                        bg(got) == bg(want), "%s: cell %d,%d is %s on %s, the art's %s on %s" % (
                            terminal_type, y, x, fg(got), bg(got), fg(want), bg(want))
            check_restored(caller)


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


def case_door_pty():
    """door on a pty: TERM and the pty's size; its whole call, then exit 0, saying nothing."""
    frames = 40
    headless = reference.Headless(PROGRAM, 1, pictures=False)
    process, master = door_pty(["--frames", str(frames)], size=(80, 24))
    caller = Caller(fd=master, telnet=False, size=(80, 24), da1=PLAIN_DA1, charset="utf8")
    caller.read_until(lambda c: c.closed or process.poll() is not None, 120)
    # What is still in the pty once the door is gone.
    while caller.read_some(0.2) and not caller.closed:
        pass
    code = process.wait(60)
    stderr = process.stderr.read().decode()
    assert code == 0, (code, stderr)
    assert stderr == "", stderr
    check_cells(caller, "truecolor", True, frames + SLACK)
    check_no_faults(caller)
    end_screen_rows(caller, pyte_rows(headless.stdout))
    check_restored(caller)


def door32_sys(handle):
    return ("2\r\n%d\r\n38400\r\nKorvel BBS\r\n1\r\nQuill Penn\r\nquill\r\n100\r\n60\r\n1\r\n1\r\n"
            % handle)


def case_door_dropfile():
    """door --dropfile: DOOR32.SYS naming an inherited socket, telnet on it, a whole call."""
    frames = 40
    headless = reference.Headless(PROGRAM, 1, pictures=False)
    ours, theirs = socket.socketpair()
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "DOOR32.SYS")
        with open(path, "w") as f:
            f.write(door32_sys(theirs.fileno()))
        process = subprocess.Popen([PROGRAM, "door", "--dropfile", path, "--frames", str(frames)],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, pass_fds=[theirs.fileno()])
        theirs.close()
        caller = Caller(sock=ours, telnet=True, terminal_type="ansi-bbs", size=(80, 25),
                        da1=PLAIN_DA1, charset="cp437")
        caller.read_to_end(120)
        code = process.wait(60)
        stderr = process.stderr.read().decode()
        stdout = process.stdout.read()
    assert code == 0, (code, stderr)
    assert stderr == "" and stdout == b"", (stderr, stdout)
    check_cells(caller, "ansi", False, frames + SLACK)
    check_no_faults(caller)
    check_end_screen(caller, headless, "cp437")
    check_restored(caller)


def case_door_hang_up():
    """The caller hangs up mid-frame, on a pty and on a DOOR32.SYS socket: exit 0, one line."""
    process, master = door_pty([], size=(320, 100))
    caller = Caller(fd=master, telnet=False, size=(320, 100), da1=PLAIN_DA1, charset="utf8")
    assert caller.read_until(lambda c: len(c.data) > 20000, 60), "no frame came"
    caller.hang_up()
    code = process.wait(60)
    stderr = process.stderr.read().decode()
    assert code == 0, (code, stderr)
    assert len(stderr.splitlines()) == 1 and "hung up" in stderr, stderr

    ours, theirs = socket.socketpair()
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "door32.sys")
        with open(path, "w") as f:
            f.write(door32_sys(theirs.fileno()))
        process = subprocess.Popen([PROGRAM, "door", "--dropfile", path],
                                   stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   pass_fds=[theirs.fileno()])
        theirs.close()
        caller = Caller(sock=ours, telnet=True, terminal_type="xterm-256color", size=(320, 100),
                        da1=PLAIN_DA1, charset="utf8")
        assert caller.read_until(lambda c: len(c.data) > 20000, 60), "no frame came"
        caller.hang_up()
        code = process.wait(60)
        stderr = process.stderr.read().decode()
    assert code == 0, (code, stderr)
    assert len(stderr.splitlines()) == 1 and "hung up" in stderr, stderr


def case_serve_hang_up():
    """A caller hangs up mid-frame: one line for them, and the next caller is served whole."""
    headless = reference.Headless(PROGRAM, 1, pictures=False)
    with Server("--frames", "40") as server:
        first = server.caller(terminal_type="xterm-256color", size=(320, 100), da1=PLAIN_DA1)
        assert first.read_until(lambda c: len(c.data) > 20000, 60), "no frame came"
        first.hang_up()
        log = log_of(server)
        assert log.group("how") == "hung up", log.group(0)
        assert log.group("rendering") == "truecolor", log.group(0)
        assert server.process.poll() is None, "serve ended"
        second = server.caller(terminal_type="ansi-bbs", size=(80, 25), da1=PLAIN_DA1,
                               charset="cp437")
        read_intro(second)
        check_cells(second, "ansi", False, 40 + SLACK)
        check_end_screen(second, headless, "cp437")
        logs = server.log_lines(2)
        assert logs[1].group("how") == "left", logs[1].group(0)
        hung = [line for line in server.lines if "hung up" in line]
        assert len(hung) == 1, server.lines


def case_stalled_caller():
    """A caller who stops reading in the intro costs the others nothing: a second caller's call
    goes through whole while the first reads no byte, and the first is still served."""
    with Server() as server:
        stalled = server.caller(terminal_type="xterm-256color", size=(320, 100))
        assert stalled.read_until(lambda c: len(c.data) > 4096, 60), "no frame came"
        other = connect(server.port, terminal_type="ansi-bbs", size=(80, 25), charset="cp437")
        assert other.read_until(lambda c: len(text_looks(c)) >= 30, 120), \
            "the other caller's frames stopped"
        other.send(b"\x1b")
        assert other.read_to_end(120)
        check_restored(other)
        logs = server.log_lines(1)
        assert logs[0].group("type") == "ansi-bbs", logs[0].group(0)
        # The stalled caller's line is still open: what it reads now is still frames.
        before = len(stalled.raw)
        assert stalled.read_until(lambda c: len(c.raw) > before + 65536, 60) and not stalled.closed
        stalled.hang_up()
        assert server.stop() == 0


def case_resize():
    """The caller's window resized in the intro (NAWS again): from the server's next frame on,
    the picture at the new size, drawn anew, the frames still in order."""
    with Server("--frames", "60") as server:
        caller = server.caller(terminal_type="xterm-256color", size=(80, 24))
        assert caller.read_until(lambda c: len(text_looks(c)) >= 30, 120), "no frames came"
        caller.resize(100, 30)
        read_intro(caller)
        keys = check_cells(caller, "truecolor", True, 60 + SLACK, sizes=[(80, 24), (100, 30)])
        sizes = [len(grid) for grid in text_looks(caller)[:len(keys)]]
        assert sizes[0] == 80 * 24 and sizes[-1] == 100 * 30, "sizes seen: %s" % sorted(set(sizes))
        assert sizes == sorted(sizes), "the old size came back after the new one"
        check_restored(caller)
        check_log(log_of(server), caller, "xterm-256color", 100, 30, "truecolor", 1)


def case_door_board_sixel():
    """door on a pty whose terminal has sixel, with a board's content and no --frames: the
    board's frames exact, the intro ending after one pass of its scroll text (372 frames), its
    ANSI end screen's rows."""
    intro = os.path.join(BOARD, "intro.toml")
    one_pass = 372
    headless = reference.Headless(PROGRAM, one_pass + SLACK, intro=intro)
    process, master = door_pty(["--intro", intro], size=(80, 25))
    caller = Caller(fd=master, telnet=False, size=(80, 25), da1=SIXEL_DA1, charset="utf8")
    caller.read_until(lambda c: c.closed or process.poll() is not None, 180)
    while caller.read_some(0.2) and not caller.closed:
        pass
    code = process.wait(60)
    stderr = process.stderr.read().decode()
    assert code == 0 and stderr == "", (code, stderr)
    ref = SixelReference(headless)
    keys = check_pictures(caller, sixel_looks, ref.candidates, ref.describe)
    assert keys[-1][0] >= one_pass, "the fade began in frame %d, before one pass" % keys[-1][0]
    check_no_faults(caller)
    with open(os.path.join(BOARD, "end.ans"), "rb") as f:
        end_screen_rows(caller, pyte_rows(f.read().split(b"\x1a")[0], ice=True))
    check_restored(caller)


def case_busy():
    """--callers 1: the second caller is told the lines are busy and hung up; the first goes on."""
    with Server("--callers", "1") as server:
        first = server.caller(terminal_type="ansi-bbs", size=(80, 25), charset="cp437")
        assert first.read_until(lambda c: len(text_looks(c)) >= 2, 60), "no frames came"
        second = server.caller(terminal_type="ansi-bbs", size=(80, 25), charset="cp437")
        assert second.read_to_end(60)
        assert bytes(second.raw) == b"all lines are busy, call again\r\n", bytes(second.raw)
        before = len(first.snapshots)
        assert first.read_until(lambda c: len(c.snapshots) > before + 2, 60), \
            "the first caller's frames stopped"
        assert server.stop() == 0


def case_sigterm():
    """SIGTERM: every caller, in whatever rendering and even before their terminal has answered,
    gets the end screen and the terminal put back, and serve exits 0."""
    headless = reference.Headless(PROGRAM, 1, pictures=False)
    with Server() as server:
        callers = [server.caller(terminal_type="ansi-bbs", size=(80, 25), charset="cp437"),
                   server.caller(terminal_type="xterm-256color", size=(80, 24), da1=SIXEL_DA1),
                   server.caller(terminal_type="xterm-256color", size=(100, 40))]
        for caller in callers:
            assert caller.read_until(lambda c: len(c.snapshots) >= 2, 60), "no frames came"
        # One more, still being asked what it is (it answers nothing): it gets the end screen
        # as a terminal that says nothing would, code page 437 at 80 x 25.
        silent = server.caller(terminal_type=None, size=(80, 25), da1=None, charset="cp437",
                               answer_position=False, answer_telnet=False)
        assert silent.read_until(lambda c: b"\x1b[c" in c.data, 60), "no greeting came"
        callers.append(silent)
        assert server.stop(signal.SIGTERM) == 0
        for caller in callers:
            assert caller.read_to_end(60)
            check_no_faults(caller)
            check_end_screen(caller, headless, caller.charset)
            check_restored(caller)
        logs = server.log_lines(4)
        assert all(log.group("how") == "left" for log in logs), [l.group(0) for l in logs]


CASES = {
    "sixel": rendering_case("sixel", (80, 24), "xterm-256color", SIXEL_DA1, 40,
                            dict(charset="utf8", ice=True)),
    "truecolor_exact": rendering_case("truecolor", (320, 100), "xterm-256color", PLAIN_DA1, 30,
                                      dict(charset="utf8", ice=True)),
    "truecolor_80x24": rendering_case("truecolor", (80, 24), "xterm-256color", PLAIN_DA1, 40,
                                      dict(charset="utf8", ice=True)),
    "ansi_bbs": rendering_case("ansi", (80, 25), "ansi-bbs", PLAIN_DA1, 40,
                               dict(charset="cp437", ice=False)),
    # Wider than 80 columns: the end screen as the PC's text screen, cell by cell, not DOS's bytes.
    "ansi_wide": rendering_case("ansi", (132, 50), "ansi-bbs", PLAIN_DA1, 40,
                                dict(charset="cp437", ice=False)),
    "ansi_no_type": rendering_case("ansi", (80, 25), None, PLAIN_DA1, 40,
                                   dict(charset="cp437", ice=False)),
    "forced_ansi": rendering_case("ansi", (80, 24), "xterm-256color", SIXEL_DA1, 40,
                                  dict(charset="utf8", ice=True), render_arg="ansi"),
    "forced_truecolor": rendering_case("truecolor", (80, 24), "xterm-256color", SIXEL_DA1, 40,
                                       dict(charset="utf8", ice=True), render_arg="truecolor"),
    # No NAWS: the size is where the cursor stopped when sent as far as it goes.
    "size_by_cursor_report": rendering_case("truecolor", (100, 30), "xterm-256color", PLAIN_DA1,
                                            40, dict(charset="utf8", ice=True), naws=False),
    "no_answers": case_no_answers,
    "esc_fade": case_esc_fade,
    "key_ends_end_screen": case_key_ends_end_screen,
    "board_end_screen": case_board_end_screen,
    "door_pty": case_door_pty,
    "door_dropfile": case_door_dropfile,
    "door_hang_up": case_door_hang_up,
    "serve_hang_up": case_serve_hang_up,
    "resize": case_resize,
    "door_board_sixel": case_door_board_sixel,
    "stalled_caller": case_stalled_caller,
    "busy": case_busy,
    "sigterm": case_sigterm,
}


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print("usage: callers_tests.py CASE; cases: %s" % " ".join(CASES), file=sys.stderr)
        return 2
    try:
        CASES[sys.argv[1]]()
    except AssertionError as problem:
        traceback.print_exc()
        print("FAILED: %s" % problem, file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
