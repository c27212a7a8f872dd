"""What the tests of korvel-intro serve through real clients share: the headless run's frames and
end text to hold the clients' screens against, the server on a free port, and waiting.

Only the Python standard library: the dumps are 8-bit indexed PNGs, read with zlib.
"""

import ctypes
import os
import re
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "helpers"))
import indexed_png  # noqa: E402  the tests' one PNG reader

SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests
WIDTH, HEIGHT = 320, 200
FADE_FRAMES = 64  # the dump's last pictures: the fade after an Esc in its last intro frame


class Failure(Exception):
    pass


def log(name, message):
    print(f"{name}: {message}", flush=True)


def wait_for(condition, seconds, step=0.05):
    """condition()'s first true value within seconds, or None."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(step)


def die_with_this_test():
    """For a child's preexec_fn: it gets SIGTERM should this test be killed before it cleans up
    (PR_SET_PDEATHSIG), so that no server or X server outlives a timeout."""
    ctypes.CDLL(None).prctl(1, signal.SIGTERM)


# ----- the headless run -----


def read_indexed_png(path):
    """(indices as bytes, palette as 256 (r, g, b)) of a 320 x 200 8-bit indexed PNG."""
    indices, width, height, palette = indexed_png.read_indexed_png(path, Failure)
    if (width, height) != (WIDTH, HEIGHT):
        raise Failure(f"{path}: not a 320 x 200 picture")
    return indices, palette + [(0, 0, 0)] * (256 - len(palette))


def widened(level):
    """A six-bit DAC level as the 8-bit colour the PNGs and the 24-bit renderings carry."""
    return (level << 2) | (level >> 4)


class Frame:
    def __init__(self, number, indices, palette):
        self.number = number
        self.indices = indices
        self.palette = palette
        self._lit = None

    def lit(self):
        """How many of its pixels are not black."""
        if self._lit is None:
            shown = bytes(colour != (0, 0, 0) for colour in self.palette)
            self._lit = self.indices.translate(shown).count(1)
        return self._lit


def headless(intro, work, frames):
    """Runs the headless intro for frames frames with --dump; returns (intro frames, fade
    palettes, the bytes DOS printed at the end)."""
    folder = os.path.join(work, "frames")
    result = subprocess.run([intro, "--headless", "--frames", str(frames), "--dump", folder],
                            capture_output=True, timeout=300)
    if result.returncode != 0:
        raise Failure(f"the headless run failed: {result.stderr.decode(errors='replace')}")
    names = sorted(n for n in os.listdir(folder) if re.fullmatch(r"\d+\.png", n))
    if len(names) != frames + FADE_FRAMES:
        raise Failure(f"the dump holds {len(names)} pictures, not {frames} and the fade's")
    pictures = [read_indexed_png(os.path.join(folder, n)) for n in names]
    # The colours every check here holds the clients to: the DAC's six bits, widened.
    for (_, palette), name in zip(pictures, names):
        if any(c != widened(c >> 2) for colour in palette for c in colour):
            raise Failure(f"{name}'s palette is not six-bit levels widened to eight bits")
    intro_frames = [Frame(i + 1, *pictures[i]) for i in range(frames)]
    fade_palettes = [palette for _, palette in pictures[frames:]]
    return intro_frames, fade_palettes, result.stdout


def end_screen(printed, columns=80, rows=25):
    """The text screen the bytes DOS printed leave, as rows of text without trailing spaces, and
    the row the cursor is left on: on a cleared screen from the top left, CR to the row's start,
    LF down, wrapping at column 80 and scrolling at the bottom as the BIOS does."""
    screen = [[" "] * columns for _ in range(rows)]
    row = column = 0
    for byte in printed:
        if byte == 0x0D:
            column = 0
            continue
        if byte == 0x0A:
            row += 1
        else:
            if byte < 0x20 or byte == 0x7F:
                raise Failure(f"the end text holds control byte {byte:#04x}, not modelled here")
            screen[row][column] = bytes([byte]).decode("cp437")
            column += 1
            if column == columns:
                column = 0
                row += 1
        if row == rows:
            screen = screen[1:] + [[" "] * columns]
            row -= 1
    return ["".join(cells).rstrip() for cells in screen], row


# ----- the server -----


class Server:
    """korvel-intro serve on a free loopback port, with its standard error in a file."""

    def __init__(self, intro, work, *options):
        self.error_path = os.path.join(work, "serve.err")
        self.error = open(self.error_path, "wb")
        self.process = subprocess.Popen(
            [intro, "serve", "--listen", "127.0.0.1:0", *options],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.error,
            start_new_session=True, preexec_fn=die_with_this_test)
        # The fade and end screen are learnt in a child run before it listens.
        found = wait_for(lambda: re.search(r"\bport (\d+)\b", self.log()) or
                         self.process.poll() is not None, 60)
        if not isinstance(found, re.Match):
            self.stop()
            raise Failure(f"the server said no port: {self.log()}")
        self.port = int(found.group(1))

    def log(self):
        with open(self.error_path, "rb") as file:
            return file.read().decode(errors="replace")

    def caller_lines(self):
        return [line for line in self.log().splitlines() if ": caller " in line]

    def stop(self):
        """SIGTERM, as a sysop stops it; returns its exit code."""
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
                self.error.close()
                return None
        self.error.close()
        return self.process.returncode


def stop_process_group(process):
    if process and process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        except ProcessLookupError:
            pass


def main(name, body):
    """Runs body() and turns its outcome into the exit code ctest reads. SIGTERM and SIGINT
    (ctest's timeout, Ctrl+C) end it through its clean-up."""
    for stop in (signal.SIGTERM, signal.SIGINT):
        signal.signal(stop, lambda number, _: sys.exit(128 + number))
    try:
        failures = body()
    except Failure as failure:
        log(name, f"FAIL: {failure}")
        return 1
    for failure in failures:
        log(name, f"FAIL: {failure}")
    if not failures:
        log(name, "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit("a module for the callers' real-client tests")
