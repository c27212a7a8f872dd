#!/usr/bin/env python3
"""korvel-intro serve as a caller with xterm sees it: `xterm -ti vt340` (Debian's has sixel
graphics: its DA1 answer carries attribute 4, so auto picks sixel) on a private Xvfb, running
telnet. Its screenshot must hold the intro's picture, found as the one rectangle not in xterm's
own background, which is a colour no picture can have (fg the same, so telnet's text is unseen):

  size:    320 x 200 (xterm draws a sixel pixel as one screen pixel, whatever shape the raster
           attributes ask for; another size fails and says which);
  pixels:  one intro frame, exactly: every pixel its colour in the frame, as below;
  colours: each six-bit level as the percentage it is sent as (round(level * 100 / 63)) and
           xterm shows it: the percentage of 65535, cut to an integer, then its top eight bits
           (what xterm showed for every level the intro uses). That is never more than 2 from
           the level widened to eight bits ((c << 2) | (c >> 4)), the headless PNGs' colour: 26
           levels equal, 37 one off, one two off. Held to that exactly.

A screenshot can catch xterm between two images, so screenshots are taken until one matches (or
time runs out); then one of a later frame. Then Esc, typed into xterm: the server hangs up after
the end screen, telnet and so xterm end, and the server's line for the call names xterm, its
80 x 25 and sixel.

Usage: xterm_sixel_tests.py --intro korvel-intro
Needs Xvfb, xterm, telnet, xdotool and ImageMagick's import (else exit 77: skipped).
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written beside the sources
import real_clients as rc  # noqa: E402
from real_clients import Failure  # noqa: E402

NAME = "xterm-sixel"
FRAMES = 2100  # 30 s of intro: every screenshot comes well inside it
LIT = 1000     # a frame counts once the scroller's text is in it, as the first are much alike
SAMPLE = 64
# xterm's background and foreground: 254 and 1 are neither a widened six-bit level nor any
# percentage of 255 rounded, so no pixel of a picture is this colour.
BACKGROUND = (254, 1, 254)


def percent(level):
    return (level * 100 + 31) // 63


def shown(level):
    """A six-bit level as xterm shows it, sent as a sixel percentage."""
    return percent(level) * 65535 // 100 >> 8


def start_xvfb(work):
    """Xvfb on a display number it picks itself; (process, display)."""
    for attempt in range(3):
        read_end, write_end = os.pipe()
        with open(os.path.join(work, f"xvfb-{attempt}.log"), "wb") as log_file:
            process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                 "1024x768x24"], pass_fds=(write_end,), stdout=log_file,
                stderr=subprocess.STDOUT, start_new_session=True,
                preexec_fn=rc.die_with_this_test)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if number.strip().isdigit():
            return process, ":" + number.strip().decode()
        rc.stop_process_group(process)
    raise Failure("Xvfb would not start")


def screenshot(display, work):
    """The whole screen as (width, height, bytes of r, g, b)."""
    path = os.path.join(work, "shot.ppm")
    # xterm is at the top left; the rest of the screen is only slower to read.
    command = ["import", "-window", "root", "-crop", "640x480+0+0", "-depth", "8", f"ppm:{path}"]
    result = subprocess.run(command, env=dict(os.environ, DISPLAY=display), capture_output=True,
                            timeout=30)
    if result.returncode != 0:
        return None
    with open(path, "rb") as file:
        data = file.read()
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not match:
        raise Failure("import wrote no 8-bit PPM")
    width, height = int(match.group(1)), int(match.group(2))
    return width, height, data[match.end() : match.end() + width * height * 3]


def bounds(width, pixels, inside):
    """The smallest rectangle (left, top, right, bottom) holding every pixel inside() is true of."""
    left = top = right = bottom = None
    height = len(pixels) // (3 * width)
    for y in range(height):
        row = pixels[y * width * 3 : (y + 1) * width * 3]
        xs = [x for x in range(width) if inside(row[x * 3 : x * 3 + 3])]
        if xs:
            top = y if top is None else top
            bottom = y
            left = xs[0] if left is None else min(left, xs[0])
            right = xs[-1] if right is None else max(right, xs[-1])
    return None if top is None else (left, top, right + 1, bottom + 1)


def picture_in(shot):
    """The picture xterm shows: the pixels inside its background that are not background, as
    (width, height, list of (r, g, b)); None while there is none."""
    width, height, pixels = shot
    background = bytes(BACKGROUND)
    area = bounds(width, pixels, lambda p: p == background)
    if not area:
        return None
    left, top, right, bottom = area
    inner = bytearray()
    for y in range(top, bottom):
        inner += pixels[(y * width + left) * 3 : (y * width + right) * 3]
    image = bounds(right - left, bytes(inner), lambda p: p != background)
    if not image:
        return None
    x0, y0, x1, y1 = image
    stride = right - left
    colours = []
    for y in range(y0, y1):
        for x in range(x0, x1):
            i = (y * stride + x) * 3
            colours.append(tuple(inner[i : i + 3]))
    return x1 - x0, y1 - y0, colours


def matches(frame, colours, sample):
    """Whether the screenshot's colours are the frame's, each level as xterm shows it."""
    palette, indices = frame.palette, frame.indices
    for p in sample:
        if tuple(shown(c >> 2) for c in palette[indices[p]]) != colours[p]:
            return False
    table = [tuple(shown(c >> 2) for c in colour) for colour in palette]
    return all(table[i] == colours[p] for p, i in enumerate(indices))


def frame_shown(picture, frames, after=None):
    width, height, colours = picture
    if (width, height) != (rc.WIDTH, rc.HEIGHT):
        return ("size", width, height)
    lit = [p for p, colour in enumerate(colours) if colour != (0, 0, 0)]
    random.seed(len(lit))
    sample = random.sample(range(len(colours)), SAMPLE) + random.sample(lit, min(SAMPLE, len(lit)))
    for frame in frames[after.number if after else 0:]:
        if frame.lit() >= LIT and not (after and frame.indices == after.indices) and \
                matches(frame, colours, sample):
            return frame
    return None


def run(intro):
    for tool in ("Xvfb", "xterm", "telnet", "xdotool", "import"):
        if not shutil.which(tool):
            rc.log(NAME, f"skipped: no {tool}")
            sys.exit(rc.SKIP)
    largest = max(abs(shown(level) - rc.widened(level)) for level in range(64))
    if largest > 2:
        raise Failure(f"the rule for xterm's colours is {largest} off the widened levels")
    failures = []
    fail = failures.append
    work = tempfile.mkdtemp(prefix="korvel-xterm-sixel-")
    server = xvfb = xterm = None
    try:
        frames, _, _ = rc.headless(intro, work, FRAMES)
        server = rc.Server(intro, work)
        xvfb, display = start_xvfb(work)
        colour = "#%02x%02x%02x" % BACKGROUND
        with open(os.path.join(work, "xterm.log"), "wb") as xterm_log:
            xterm = subprocess.Popen(
                ["xterm", "-ti", "vt340", "-geometry", "80x25+0+0", "-bg", colour, "-fg", colour,
                 "-cr", colour, "-xrm", "XTerm*numColorRegisters: 256",
                 "-e", "telnet", "127.0.0.1", str(server.port)],
                env=dict(os.environ, DISPLAY=display), stdin=subprocess.DEVNULL,
                stdout=xterm_log, stderr=subprocess.STDOUT, start_new_session=True,
                preexec_fn=rc.die_with_this_test)

        last_seen = [None]

        def showing(after=None):
            shot = screenshot(display, work)
            picture = shot and picture_in(shot)
            if not picture:
                return None
            found = frame_shown(picture, frames, after)
            if isinstance(found, tuple):
                last_seen[0] = f"a picture of {found[1]} x {found[2]}"
                return None
            last_seen[0] = f"a picture of 320 x 200 that is no frame"
            return found

        first = rc.wait_for(showing, 60, 0.05)
        if not first:
            raise Failure(f"in 60 s no screenshot showed an intro frame: {last_seen[0]}")
        later = rc.wait_for(lambda: showing(first), 60, 0.05)
        if not later:
            raise Failure(f"xterm showed frame {first.number} and no later one in 60 s: "
                          f"{last_seen[0]}")
        rc.log(NAME, f"xterm showed frames {first.number} and {later.number}, 320 x 200, every "
                     "pixel in its frame's colour as a sixel percentage")

        # Esc typed into xterm (the window under the pointer has the keyboard on a bare X
        # server); after the fade and the end screen the server hangs up and xterm ends.
        environment = dict(os.environ, DISPLAY=display)
        subprocess.run(["xdotool", "mousemove", "100", "100", "key", "Escape"], env=environment,
                       capture_output=True, timeout=30)
        try:
            xterm.wait(60)
        except subprocess.TimeoutExpired:
            fail("xterm did not end within 60 s of Esc")
        code = server.stop()
        lines = server.caller_lines()
        if len(lines) != 1 or not re.search(r" left: terminal 'xterm', 80 x 25, sixel, \d+ frames",
                                            lines[0]):
            fail(f"the server's line for the call is not one of xterm at 80 x 25, sixel: {lines}")
        if code != 0:
            fail(f"SIGTERM ended the server with {code}, not 0: {server.log()}")
    finally:
        rc.stop_process_group(xterm)
        rc.stop_process_group(xvfb)
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--intro", required=True)
    arguments = parser.parse_args()
    return rc.main(NAME, lambda: run(os.path.abspath(arguments.intro)))


if __name__ == "__main__":
    sys.exit(main())
