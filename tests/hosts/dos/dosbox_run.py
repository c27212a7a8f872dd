#!/usr/bin/env python3
"""Runs KORVEL.COM in DOSBox on a private X server and checks it against the native headless run.

What is checked: two screenshots taken with DOSBox's own capture key, one while the intro runs
and one during the fade, against the native pictures, index for index and colour for colour;
the text the program writes to its redirected standard output against the native end screen,
byte for byte; the exit code 0; the keystrokes left in the BIOS buffer (a key typed during the
intro is the one taken at the exit, Esc's stays). The intro starts in memory that a program
before it filled with A5h. The frame-counting build, run right after, must hold the full 70 Hz
at DOSBox's default speed. The count is in emulated time (BIOS ticks), so a slow or busy host
slows DOSBox down as a whole but does not change it.

With --content, the program is a board's, written by --board-program from that content file, and
the native runs take it too (--intro FILE); instead of the end text and the frame rate the text
screen the program leaves (SCREEN.COM writes it out) must equal the virtual PC's, cell for cell,
with its cursor and blink bit.

Usage: dosbox_run.py --com KORVEL.COM --fps-com FPS.COM --keys-com KEYS.COM --intro korvel-intro
                     --work DIR [--cycles N] [--keep]
       dosbox_run.py --content intro.toml --board-program PROGRAM --screen-com SCREEN.COM
                     --keys-com KEYS.COM --intro korvel-intro --work DIR [--keep]
       dosbox_run.py --rate-only --fps-com FPS.COM --work DIR [--cycles N] [--seconds S]
Needs dosbox, Xvfb and xdotool. Only the Python standard library.
"""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "helpers"))
import indexed_png  # noqa: E402  the tests' one PNG reader

# DIRTY.COM, run just before the intro: fills its segment from 200h to FEFFh with A5h and exits.
# DOS loads the intro into the same memory next, so an intro that does not clear its .bss itself
# starts from A5h everywhere instead of the zeros a fresh DOSBox would hide that with.
DIRTY_COM = bytes([
    0xFC,              # cld
    0xBF, 0x00, 0x02,  # mov di, 0200h
    0xB9, 0x00, 0xFD,  # mov cx, 0FD00h
    0xB0, 0xA5,        # mov al, 0A5h
    0xF3, 0xAA,        # rep stosb
    0xB8, 0x00, 0x4C,  # mov ax, 4C00h
    0xCD, 0x21,        # int 21h
])
BIOS_TICKS_PER_SECOND = 1193182 / 65536
NATIVE_FRAMES = 900  # the screenshot is taken about a second into the intro: plenty of room
WIDTH, HEIGHT = 320, 200
TEXT_SCREEN_BYTES = 80 * 25 * 2


class Failure(Exception):
    pass


def log(message):
    print(f"dosbox-test: {message}", flush=True)


# ----- PNG reading (8-bit indexed, as DOSBox's capture and the native dump write them) -----


def read_indexed_png(path):
    """Returns (indices as bytes, width, height, palette as a list of (r, g, b))."""
    return indexed_png.read_indexed_png(path, Failure)


# ----- the X server and DOSBox -----


def start_xvfb(work):
    """Starts Xvfb on a free display, which it reports itself; returns (process, display)."""
    for attempt in range(3):
        read_end, write_end = os.pipe()
        with open(os.path.join(work, f"xvfb-{attempt}.log"), "wb") as log_file:
            process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
                 "-screen", "0", "640x480x24"],
                pass_fds=(write_end,), stdout=log_file, stderr=subprocess.STDOUT,
                start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 10
        os.set_blocking(read_end, False)
        while time.monotonic() < deadline and not number.endswith(b"\n"):
            try:
                chunk = os.read(read_end, 16)
            except BlockingIOError:
                chunk = None
            if chunk == b"":
                break
            if chunk:
                number += chunk
            elif process.poll() is not None:
                break
            else:
                time.sleep(0.02)
        os.close(read_end)
        if number.strip().isdigit():
            return process, ":" + number.strip().decode()
        stop(process)
        log(f"Xvfb did not start (attempt {attempt + 1})")
    raise Failure("Xvfb would not start")


def stop(process):
    if process and process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def xdotool(display, *arguments, check=True):
    result = subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=display),
                            capture_output=True, text=True, timeout=10)
    if check and result.returncode != 0:
        raise Failure(f"xdotool {' '.join(arguments)} failed: {result.stderr.strip()}")
    return result


def window_named(display, pattern):
    result = xdotool(display, "search", "--name", pattern, check=False)
    ids = result.stdout.split()
    return ids[0] if ids else None


def wait_for(what, condition, seconds, dosbox=None):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        if dosbox is not None and dosbox.poll() is not None:
            raise Failure(f"DOSBox ended (code {dosbox.returncode}) while waiting for {what}")
        time.sleep(0.05)
    raise Failure(f"gave up waiting for {what} after {seconds} s")


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as file:
            fields = file.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def hold_key(display, key, seconds):
    # A tap shorter than the time between two polls of port 60h could be missed, as on a PC.
    xdotool(display, "keydown", key)
    time.sleep(seconds)
    xdotool(display, "keyup", key)


def end_program(display, name, dosbox):
    """Waits for the program to end after Esc; presses Esc again should a busy host have let
    DOSBox take the press and the release in the same frame."""
    for attempt in range(3):
        try:
            wait_for(f"{name} to end", lambda: not window_named(display, f"Program: +{name}"),
                     3, dosbox)
            return
        except Failure:
            if dosbox.poll() is not None:
                return
            log(f"{name} did not see Esc (attempt {attempt + 1}), again")
            hold_key(display, "Escape", 0.05)
    raise Failure(f"{name} did not end on Esc")


def window_size(display, window):
    result = xdotool(display, "getwindowgeometry", window, check=False)
    for line in result.stdout.splitlines():
        if line.strip().startswith("Geometry:"):
            return line.split()[-1]
    return None


def focus(display, window):
    # No window manager runs: the keyboard goes to the window under the pointer.
    xdotool(display, "mousemove", "--window", window, "10", "10")
    xdotool(display, "windowfocus", window, check=False)


def capture(display, captures, dosbox, count):
    """Ctrl+F5, DOSBox's capture key; returns the new PNG once DOSBox has written it whole."""
    xdotool(display, "key", "ctrl+F5")

    def written():
        names = sorted(name for name in os.listdir(captures) if name.endswith(".png"))
        if len(names) < count:
            return None
        path = os.path.join(captures, names[count - 1])
        try:
            with open(path, "rb") as file:
                return path if file.read()[-8:-4] == b"IEND" else None
        except OSError:
            return None

    return wait_for(f"screenshot {count}", written, 10, dosbox)


def png_size(path):
    with open(path, "rb") as file:
        return struct.unpack(">II", file.read(24)[16:24])


def capture_until(display, captures, dosbox, taken, what, shows, seconds):
    """Screenshots, one after the other, until one shows what is wanted (shows(path) is true),
    for up to the given seconds; returns it and how many have been taken in all. shows may also
    raise Failure, for a picture that says the moment has passed."""
    deadline = time.monotonic() + seconds
    while True:
        taken += 1
        path = capture(display, captures, dosbox, taken)
        if shows(path):
            return path, taken
        if time.monotonic() > deadline:
            raise Failure(f"no screenshot showed {what} in {seconds} s ({taken} taken)")


def dosbox_config(drive, cycles, commands, captures=None, window=None, aspect=False,
                  adlib=False, mapper=None):
    """A dosbox.conf for our own programs: a VGA and nothing else, drive C: the given folder, the
    commands run from it. The window's size (e.g. "640x480") and 4:3 aspect as a user sets them.
    With adlib, an OPL2 at 388h alone (emulated, though nothing is played aloud); mapper names a
    key bindings file."""
    sdl = ["fullscreen=false", "output=surface", "autolock=false", "waitonerror=false"]
    if window:
        sdl.insert(2, f"windowresolution={window}")
    if mapper:
        sdl.append(f"mapperfile={mapper}")
    dosbox = ["machine=svga_s3", "memsize=4"]
    if captures:
        dosbox.insert(1, f"captures={captures}")
    render = ["frameskip=0", f"aspect={'true' if aspect else 'false'}"]
    if not aspect:
        render.append("scaler=none")
    sections = [
        ("sdl", sdl), ("dosbox", dosbox), ("render", render),
        ("cpu", ["core=auto", "cputype=auto", f"cycles={cycles}"]),
        ("mixer", ["nosound=true"]), ("midi", ["mpu401=none", "mididevice=none"]),
        ("sblaster", ["sbtype=none", "oplmode=opl2" if adlib else "oplmode=none"]),
        ("gus", ["gus=false"]),
        ("speaker", ["pcspeaker=false", "tandy=off", "disney=false"]),
        ("joystick", ["joysticktype=none"]),
        ("serial", [f"serial{n}=disabled" for n in range(1, 5)]),
        ("dos", ["xms=false", "ems=false", "umb=false"]), ("ipx", ["ipx=false"]),
        ("autoexec", [f'mount c "{drive}"', "c:", *commands]),
    ]
    return "".join(f"[{name}]\n" + "".join(line + "\n" for line in lines)
                   for name, lines in sections)


def write_setup(work, cycles, rate_only, board, fps):
    drive = os.path.join(work, "drive")
    captures = os.path.join(work, "captures")
    os.makedirs(captures)
    # Ascending: each IF ERRORLEVEL n holds for every code from n up, so the last one that holds
    # names the code. The redirect goes on a line of its own: DOSBox applies a redirect on an IF
    # line whether or not the test holds. A board's program leaves its end screen on the screen,
    # not in a file, for SCREEN.COM to read before anything else can reach it.
    lines = ["@ECHO OFF"]
    if not rate_only:
        lines += ["DIRTY.COM", "SET RC=none", "KORVEL.COM" if board else "KORVEL.COM > OUT.TXT"]
        lines += [f"IF ERRORLEVEL {n} SET RC={n}" for n in range(256)]
        if board:
            lines += ["SCREEN.COM > SCREEN.BIN"]
        lines += ["ECHO %RC%> RC.TXT", "KEYS.COM > KEYS.TXT"]
    if fps:
        lines += ["FPS.COM > FPS.TXT"]
    lines += ["EXIT"]
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="\r\n") as file:
        file.write("\n".join(lines) + "\n")
    config = dosbox_config(drive, cycles, ["RUN.BAT"], captures=captures)
    path = os.path.join(work, "dosbox.conf")
    with open(path, "w") as file:
        file.write(config)
    return path, drive, captures


def start_dosbox(work, config, display, attempt):
    log_path = os.path.join(work, f"dosbox-{attempt}.log")
    environment = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11",
                       SDL_AUDIODRIVER="dummy", HOME=work)
    with open(log_path, "wb") as log_file:
        process = subprocess.Popen(["dosbox", "-conf", config], cwd=work, env=environment,
                                   stdin=subprocess.DEVNULL, stdout=log_file,
                                   stderr=subprocess.STDOUT, start_new_session=True)
    return process, log_path


def open_dosbox(work, config, display, title, what):
    """DOSBox started, and the window whose name matches title once it shows, which DOSBox gives
    20 s. SDL sometimes cannot open a display that has only just come up: up to three tries."""
    for attempt in range(3):
        dosbox, log_path = start_dosbox(work, config, display, attempt)
        try:
            return dosbox, wait_for(what, lambda: window_named(display, title), 20, dosbox)
        except Failure:
            stop(dosbox)
            with open(log_path, errors="replace") as file:
                text = file.read()
            if "Couldn't open X11 display" in text or "Could not initialize" in text:
                log(f"DOSBox could not open the display (attempt {attempt + 1}), again")
                time.sleep(0.5)
                continue
            raise Failure(f"DOSBox never showed {what}; its log:\n" + text)
    raise Failure("DOSBox could not open the display three times")


def run_in_dosbox(arguments, work):
    fps = arguments.fps_com is not None
    config, drive, captures = write_setup(work, arguments.cycles, arguments.rate_only,
                                          arguments.content is not None, fps)
    xvfb, display = start_xvfb(work)
    dosbox = None
    try:
        program = "FPS" if arguments.rate_only else "KORVEL"
        dosbox, window = open_dosbox(work, config, display, f"Program: +{program}",
                                     f"{program} running")

        shots = []
        if not arguments.rate_only:
            # Mode 13h unscaled is a window of 320 x 200; the text mode before it is larger. A
            # key pressed while the window is changing size can be lost.
            wait_for("the intro's graphics mode",
                     lambda: window_size(display, window) == f"{WIDTH}x{HEIGHT}", 20, dosbox)
            focus(display, window)

            # Running: the picture is mode 13h's and the scroll text has come into the band,
            # which it does after the text's leading blanks, so the first frames are well past.
            def scrolling(path):
                if png_size(path) != (WIDTH, HEIGHT):
                    return False
                band = read_shot(path)[0][BAND_START:BAND_END]
                return band.count(0) != len(band)

            shot, taken = capture_until(display, captures, dosbox, 0, "the intro running",
                                        scrolling, 20)
            shots.append(shot)
            running_palette = read_shot(shot)[1]
            # A key that is not Esc: the intro must go on, and at the exit take this oldest
            # keystroke and leave Esc's for the next program. The X server and DOSBox keep the
            # order of the two keys.
            xdotool(display, "key", "a")
            hold_key(display, "Escape", 0.05)

            # The fade lasts 64 frames, about 0.9 s: screenshots until one is under a palette
            # that is no longer the running one. The text screen after it is too late.
            def fading(path):
                if png_size(path) != (WIDTH, HEIGHT):
                    raise Failure("the fade was over before a screenshot caught it")
                return read_shot(path)[1] != running_palette

            shots.append(capture_until(display, captures, dosbox, taken, "the fade", fading,
                                       10)[0])
            end_program(display, "KORVEL", dosbox)

        cpu_start = cpu_end = None
        if fps:
            fps_window = wait_for("the frame-counting build",
                                  lambda: window_named(display, "Program: +FPS"), 20, dosbox)
            focus(display, fps_window)
            cpu_start, wall_start = cpu_seconds(dosbox.pid), time.monotonic()
            time.sleep(arguments.seconds)
            cpu_end, wall_end = cpu_seconds(dosbox.pid), time.monotonic()
            hold_key(display, "Escape", 0.05)
            end_program(display, "FPS", dosbox)
        wait_for("DOSBox to end", lambda: dosbox.poll() is not None, 20)
    finally:
        stop(dosbox)
        stop(xvfb)

    cpu_share = None
    if cpu_start is not None and cpu_end is not None and wall_end > wall_start:
        cpu_share = (cpu_end - cpu_start) / (wall_end - wall_start)
    return drive, shots, cpu_share


# ----- the comparisons -----


def native_run(intro, frames, dump=None, content=None):
    command = [intro, "--headless", "--frames", str(frames)]
    if content:
        command += ["--intro", content]
    if dump:
        command += ["--dump", dump]
    result = subprocess.run(command, capture_output=True, timeout=60)
    if result.returncode != 0:
        raise Failure(f"{' '.join(command)} ended with {result.returncode}")
    return result.stdout


BAND_START, BAND_END = 90 * WIDTH, 100 * WIDTH  # rows 90 to 99, the scroller's


def read_shot(path):
    indices, width, height, palette = read_indexed_png(path)
    if (width, height) != (WIDTH, HEIGHT):
        raise Failure(f"{os.path.basename(path)} is {width} x {height}, not {WIDTH} x {HEIGHT}")
    return indices, (palette + [(0, 0, 0)] * 256)[:256]


def read_native(directory, number):
    indices, _, _, palette = read_indexed_png(os.path.join(directory, f"{number:05d}.png"))
    return indices, palette


def nearest(indices, frames, count):
    """The native frame with the fewest differing pixels, and where the first of them is."""
    best = None
    for number in range(1, count + 1):
        expected, _ = read_native(frames, number)
        xor = (int.from_bytes(indices, "big") ^ int.from_bytes(expected, "big")).to_bytes(
            len(indices), "big")
        differing = len(xor) - xor.count(0)
        if best is None or differing < best[1]:
            best = (number, differing, len(xor) - len(xor.lstrip(b"\0")))
    number, differing, first = best
    return (f"nearest is frame {number} with {differing} pixels different, the first at "
            f"row {first // WIDTH}, column {first % WIDTH}")


def check_running_shot(path, frames):
    """The picture shown while the loop runs is one frame's stars, and the band either of that
    frame or already of the next: the scroller draws the next frame's band as soon as the stars
    are done, while the picture is still being displayed, and the display reaches rows 90 to 99
    only later. Every other row must already hold the whole star pass: DOSBox reads rows 0 to 49
    about 13,000 cycles after the retrace begins, so a slow star pass would show here."""
    indices, palette = read_shot(path)
    outside = indices[:BAND_START] + indices[BAND_END:]
    band = indices[BAND_START:BAND_END]
    previous = None
    for number in range(1, NATIVE_FRAMES + 1):
        expected, expected_palette = read_native(frames, number)
        if previous is not None and previous[2]:
            if band == expected[BAND_START:BAND_END]:
                return f"frame {number - 1}, its band already that of frame {number}"
        same_outside = (expected[:BAND_START] + expected[BAND_END:] == outside
                        and expected_palette == palette)
        if same_outside and band == expected[BAND_START:BAND_END]:
            return f"frame {number}"
        previous = (number, expected, same_outside)
    raise Failure(f"screenshot 1 (while the intro runs) matches none of the first "
                  f"{NATIVE_FRAMES} native frames; " + nearest(indices, frames, NATIVE_FRAMES))


def check_fade_shot(path, frames, intro, work, content):
    """During the fade nothing is drawn: the picture is the last frame's, under one of the
    fade's palettes, and equals a picture of a native run with Esc in that same frame."""
    indices, palette = read_shot(path)
    esc_frame = next((number for number in range(1, NATIVE_FRAMES + 1)
                      if read_native(frames, number)[0] == indices), None)
    if esc_frame is None:
        raise Failure(f"screenshot 2 (during the fade) shows none of the first {NATIVE_FRAMES} "
                      f"native frames; " + nearest(indices, frames, NATIVE_FRAMES))
    fade = os.path.join(work, "native-fade")
    native_run(intro, esc_frame, fade, content)
    for number in range(esc_frame + 1, esc_frame + 65):
        expected, expected_palette = read_native(fade, number)
        if expected == indices and expected_palette == palette:
            return f"frame {number}: fade pass {number - esc_frame} after Esc in frame {esc_frame}"
    raise Failure(f"screenshot 2 shows frame {esc_frame} under a palette of no fade pass")


def check_text_screen(screen, expected):
    """SCREEN.COM's bytes against the virtual PC's: every cell, then the cursor and blink bit."""
    if len(screen) != len(expected):
        raise Failure(f"SCREEN.BIN has {len(screen)} bytes, not {len(expected)}")
    for at in range(0, TEXT_SCREEN_BYTES, 2):
        if screen[at : at + 2] != expected[at : at + 2]:
            row, column = divmod(at // 2, 80)
            raise Failure(f"the text screen's cell at row {row}, column {column} holds "
                          f"{screen[at]:02X}h in attribute {screen[at + 1]:02X}h, not "
                          f"{expected[at]:02X}h in {expected[at + 1]:02X}h")
    row, column, blink = screen[TEXT_SCREEN_BYTES:]
    want_row, want_column, want_blink = expected[TEXT_SCREEN_BYTES:]
    if (row, column) != (want_row, want_column):
        raise Failure(f"the cursor is at row {row}, column {column}, not at row {want_row}, "
                      f"column {want_column}")
    if blink != want_blink:
        raise Failure(f"the blink bit is {'on' if blink else 'off'}, not "
                      f"{'on' if want_blink else 'off'}")


def run_checks(arguments, checks):
    """The frame of a DOSBox test's run: checks(work) runs in a fresh work directory with an empty
    DOS drive and returns the problems it found, or raises Failure to stop at once. Any problem
    fails the test with every file kept for a look; a pass removes the directory unless --keep.
    Returns the exit status."""
    work = os.path.abspath(arguments.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "drive"))
    try:
        problems = checks(work)
        if problems:
            raise Failure("; ".join(problems) + f" (all kept in {work})")
    except Failure as failure:
        log(f"FAILED: {failure}")
        return 1
    log("passed")
    if not arguments.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--com")
    parser.add_argument("--fps-com")
    parser.add_argument("--keys-com")
    parser.add_argument("--intro")
    parser.add_argument("--content", help="a board's content file")
    parser.add_argument("--board-program",
                        help="writes a board's program and the virtual PC's end screen")
    parser.add_argument("--screen-com")
    parser.add_argument("--work", required=True)
    parser.add_argument("--cycles", default="auto")
    parser.add_argument("--rate-only", action="store_true",
                        help="run only the frame-counting build and print its frame rate")
    parser.add_argument("--seconds", type=float, default=4.0,
                        help="how long the frame-counting build runs before Esc")
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()
    board = arguments.content is not None
    if board:
        if not (arguments.board_program and arguments.screen_com and arguments.keys_com
                and arguments.intro) or arguments.rate_only:
            parser.error("--content needs --board-program, --screen-com, --keys-com and --intro")
    elif not arguments.fps_com:
        parser.error("--fps-com is needed unless --content")
    elif not arguments.rate_only and not (arguments.com and arguments.keys_com
                                          and arguments.intro):
        parser.error("--com, --keys-com and --intro are needed unless --rate-only")

    def checks(work):
        native_screen = os.path.join(work, "native-screen.bin")
        if board:
            result = subprocess.run([arguments.board_program, arguments.content,
                                     os.path.join(work, "drive", "KORVEL.COM"), native_screen],
                                    capture_output=True, text=True, timeout=60)
            if result.returncode != 0:
                raise Failure(f"{arguments.board_program} failed: {result.stderr.strip()}")
            shutil.copy(arguments.screen_com, os.path.join(work, "drive", "SCREEN.COM"))
        elif not arguments.rate_only:
            shutil.copy(arguments.com, os.path.join(work, "drive", "KORVEL.COM"))
        if not arguments.rate_only:
            shutil.copy(arguments.keys_com, os.path.join(work, "drive", "KEYS.COM"))
            with open(os.path.join(work, "drive", "DIRTY.COM"), "wb") as file:
                file.write(DIRTY_COM)
        if arguments.fps_com:
            shutil.copy(arguments.fps_com, os.path.join(work, "drive", "FPS.COM"))

        drive, shots, cpu_share = run_in_dosbox(arguments, work)
        problems = []

        def read(name):
            path = os.path.join(drive, name)
            if not os.path.exists(path):
                raise Failure(f"the run left no {name}")
            with open(path, "rb") as file:
                return file.read()

        if not arguments.rate_only:
            code = read("RC.TXT").strip()
            if code != b"0":
                problems.append(f"exit code {code.decode(errors='replace')!r}, not 0")
            if board:
                with open(native_screen, "rb") as file:
                    try:
                        check_text_screen(read("SCREEN.BIN"), file.read())
                    except Failure as failure:
                        problems.append(str(failure))
            else:
                end_text = native_run(arguments.intro, 1)
                out = read("OUT.TXT")
                if out != end_text:
                    first = next((i for i, (a, b) in enumerate(zip(out, end_text)) if a != b),
                                 min(len(out), len(end_text)))
                    problems.append(f"OUT.TXT ({len(out)} bytes) differs from the native end "
                                    f"text ({len(end_text)} bytes) from byte {first} on")
            left = read("KEYS.TXT").split()
            if left != [b"011B"]:
                problems.append(f"the intro left {b' '.join(left).decode(errors='replace')!r} "
                                f"in the BIOS keyboard buffer, not Esc's keystroke 011B alone")
            frames = os.path.join(work, "native")
            native_run(arguments.intro, NATIVE_FRAMES, frames, arguments.content)
            for check, shot in ((lambda path: check_running_shot(path, frames), shots[0]),
                                (lambda path: check_fade_shot(path, frames, arguments.intro,
                                                              work, arguments.content),
                                 shots[1])):
                try:
                    log(f"{os.path.basename(shot)} is native {check(shot)}")
                except Failure as failure:
                    problems.append(str(failure))

        if arguments.fps_com:
            report = read("FPS.TXT").splitlines()[-1].split()
            if len(report) != 4 or report[0] != b"frames" or report[2] != b"ticks":
                raise Failure(f"FPS.TXT ends in {b' '.join(report)!r}")
            frames_counted, ticks = int(report[1]), int(report[3])
            rate = (frames_counted - 1) / (ticks / BIOS_TICKS_PER_SECOND) if ticks else 0.0
            log(f"frame rate at cycles={arguments.cycles}: {rate:.2f} per second "
                f"({frames_counted} frames in {ticks} BIOS ticks)")
            if cpu_share is not None:
                log(f"DOSBox's CPU use while the intro runs: {cpu_share * 100:.0f}% of one core")
            # 70.09 a second at full rate; half rate would be 35.
            if arguments.cycles == "auto" and not 68.0 <= rate <= 72.0:
                problems.append(f"the intro runs at {rate:.2f} frames a second, not 70")
        return problems

    return run_checks(arguments, checks)


if __name__ == "__main__":
    sys.exit(main())
