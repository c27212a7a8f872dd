#!/usr/bin/env python3
"""A board's DOS program with a tune, in DOSBox with an AdLib, against the native headless run.

The program is what `korvel-intro make` writes from the content file. DOSBox's raw OPL capture
(bound here to F8; DOSBox's own Ctrl+Alt+F7 does not reach it from xdotool) is started before the
program and, since DOSBox starts writing it with the first note, it holds the chip's registers as
they stood then and every write after. Its writes, and those of `korvel-intro --headless --dump`'s
opl.dro, are grouped into the tune's ticks (writes less than 5 ms apart); after each tick the
registers must be the same in both, at the same time from the first tick on to within 2 ms (each
capture keeps milliseconds). Only the registers that make the OPL2's sound are compared (not the
timers, which only the AdLib's detection writes). After Esc the last tick is the player's stop:
every channel keyed off and nothing else changed. The program must end with code 0, and leave
INT 8's vector as it found it and PIT channel 0 at the BIOS's divisor again (TIMER.COM, run
before and after it, says).

With --no-adlib DOSBox has no OPL at all: the program must run and end with code 0 and play
nothing (no capture is ever started).

With --rate-only the frame-counting music build (MUSICFPS.COM, given the tune --tune the way
make gives a board's program its own: intro_music at the start of the block, the tune after it)
runs at --cycles for --seconds and its frame rate is printed, counted against the BIOS clock,
which the program keeps at 18.2 ticks a second while channel 0 runs at the tune's rate. With
--check-rate the rate must be 70 (68 to 72): that holds only if the BIOS clock kept its pace.

Usage: dosbox_music.py --content intro.toml --intro korvel-intro --timer-com TIMER.COM --work DIR
                       [--no-adlib] [--keep]
       dosbox_music.py --rate-only --tune tune.rad --fps-com MUSICFPS.COM --fps-elf ELF
                       --work DIR [--cycles N] [--seconds S] [--check-rate]
Needs dosbox, Xvfb and xdotool. Only the Python standard library.
"""

import argparse
import glob
import os
import shutil
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "..", "helpers"))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "hosts", "dos"))
import com_template  # noqa: E402  the ELF reader of the template's writer
import dosbox_run as run  # noqa: E402  the X server, DOSBox and the keys
import dro  # noqa: E402  the tests' raw OPL reader

Failure = run.Failure
log = run.log

TICK_GAP_MS = 5  # writes closer than this are one tick's: ticks are 20 ms apart, or 55
TIME_TOLERANCE_MS = 2  # each capture rounds to its milliseconds
# The OPL2's registers that make its sound: test and wave select, note select, rhythm, and those
# of its 18 operators and 9 channels. The timers (02h to 04h), which only the AdLib's detection
# writes, are left out, and so is everything else a capture may hold: DOSBox's starts with the
# registers it keeps for an OPL3, some of which it never cleared.
OPERATORS = [base + offset for base in (0x20, 0x40, 0x60, 0x80, 0xE0)
             for offset in (0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21)]
CHANNELS = [base + channel for base in (0xA0, 0xB0, 0xC0) for channel in range(9)]
SOUND_REGISTERS = [0x01, 0x08, 0xBD, *OPERATORS, *CHANNELS]
KEY_ON = 0x20
LOAD_ADDRESS = 0x100
# The highest count of channel 0 that only the BIOS's divisor of 65536 reaches (mode 3 counts
# in twos from it); the tune's 50 Hz is 23,864.
PIT_FULL_COUNT = 0xF000
# DOSBox's key bindings while the test runs (SDL 1.2 key numbers): the raw OPL capture on F8,
# Esc for the intro and space for PAUSE. Nothing else is needed, nor bound.
MAPPER = 'key_esc "key 27"\nkey_space "key 32"\nhand_caprawopl "key 289"\n'


def ticks(writes):
    """[(ms of the tick's first write, the sound registers after it (256 bytes, the others 0),
    the writes)]."""
    now = bytearray(512)
    kept = bytearray(256)
    result = []
    last = None
    for ms, reg, value in writes:
        if last is None or ms - last >= TICK_GAP_MS:
            result.append([ms, None, []])
        last = ms
        now[reg] = value
        for sound in SOUND_REGISTERS:
            kept[sound] = now[sound]
        result[-1][1] = bytes(kept)
        result[-1][2].append((reg, value))
    return [tuple(tick) for tick in result]


def differing(a, b):
    return ", ".join(f"{reg:02X}h {a[reg]:02X}h not {b[reg]:02X}h"
                     for reg in range(256) if a[reg] != b[reg])


def compare(captured, native):
    """The captured ticks (the last one the stop) against the native ones (the last one the
    native run's own stop, left out). Returns a line saying what was compared."""
    if len(captured) < 3:
        raise Failure(f"the capture holds {len(captured)} ticks: the tune did not play")
    *playing, stop = captured
    native = native[:-1]
    starts = [at for at, tick in enumerate(native) if tick[1] == playing[0][1]]
    if not starts:
        raise Failure("the registers at the capture's first note are those of no native tick")
    best = None
    for start in starts:
        for k, (ms, registers, _) in enumerate(playing):
            if start + k >= len(native):
                raise Failure(f"the capture's tick {k} is past the native run's "
                              f"{len(native)} ticks: run the native intro longer")
            native_ms, native_registers, _ = native[start + k]
            shift = (ms - playing[0][0]) - (native_ms - native[start][0])
            if native_registers != registers or abs(shift) > TIME_TOLERANCE_MS:
                if best is None or k > best[0]:
                    problem = (differing(registers, native_registers)
                               if native_registers != registers
                               else f"{shift:+d} ms from the native tick's time")
                    best = (k, f"capture tick {k} at {ms} ms (native tick {start + k} at "
                               f"{native_ms} ms): {problem}")
                break
        else:
            break
    else:
        raise Failure(f"the registers part from the native run's at {best[1]}")
    # The stop: every channel keyed off, nothing else. A tick that came just before it (less
    # than the gap apart) is in the same group: then it is the next native tick's registers
    # keyed off.
    def keyed_off(registers):
        expected = bytearray(registers)
        for channel in range(9):
            expected[0xB0 + channel] &= ~KEY_ON
        return bytes(expected)

    after = start + len(playing)
    choices = [keyed_off(playing[-1][1])]
    if after < len(native):
        choices.append(keyed_off(native[after][1]))
    if stop[1] not in choices:
        raise Failure(f"after Esc the registers are not the last tick's keyed off: "
                      f"{differing(stop[1], choices[0])}")
    shifts = [(ms - playing[0][0]) - (native[start + k][0] - native[start][0])
              for k, (ms, _, _) in enumerate(playing)]
    return (f"{len(playing)} ticks from native tick {start} on ({playing[-1][0]} ms) equal the "
            f"native run's, times within {min(shifts):+d} to {max(shifts):+d} ms, then every "
            f"channel keyed off")


def make_program(intro, content, work):
    out = os.path.join(work, "made")
    result = subprocess.run([intro, "make", content, "--out", out], capture_output=True,
                            text=True, timeout=60)
    if result.returncode != 0:
        raise Failure(f"korvel-intro make failed: {result.stderr.strip()}")
    programs = glob.glob(os.path.join(out, "*.COM"))
    if len(programs) != 1:
        raise Failure(f"make wrote {programs}, not one program")
    return programs[0]


def with_tune(com, elf, tune):
    """The frame-counting music build given a tune as make gives a board's program one: the
    file ends with its block, which starts with intro_music, and the tune goes after it."""
    symbols = com_template.elf_symbols(elf)
    at = symbols["intro_music"][0] - LOAD_ADDRESS
    if symbols["__content_block"][0] - LOAD_ADDRESS != at or \
            symbols["__content_block_end"][0] - LOAD_ADDRESS != len(com):
        raise Failure("the frame-counting build does not end with a block led by intro_music")
    program = bytearray(com) + tune
    struct.pack_into("<II", program, at, LOAD_ADDRESS + len(com), len(tune))
    return bytes(program)


def run_dosbox(work, commands, cycles, adlib, steps):
    """DOSBox with the drive's RUN.BAT; steps(display, dosbox, window) drives it."""
    drive = os.path.join(work, "drive")
    captures = os.path.join(work, "captures")
    os.makedirs(captures)
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="\r\n") as file:
        file.write("\n".join(["@ECHO OFF", *commands, "EXIT"]) + "\n")
    mapper = os.path.join(work, "mapper.map")
    with open(mapper, "w") as file:
        file.write(MAPPER)
    config = os.path.join(work, "dosbox.conf")
    with open(config, "w") as file:
        file.write(run.dosbox_config(drive, cycles, ["RUN.BAT"], captures=captures, adlib=adlib,
                                     mapper=mapper))
    xvfb, display = run.start_xvfb(work)
    dosbox = None
    try:
        dosbox, window = run.open_dosbox(work, config, display, "DOSBox", "its window")
        steps(display, dosbox, window)
        run.wait_for("DOSBox to end", lambda: dosbox.poll() is not None, 20)
    finally:
        run.stop(dosbox)
        run.stop(xvfb)
    return drive, captures


def wait_for_or_none(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    return None


def the_capture(captures):
    names = sorted(glob.glob(os.path.join(captures, "*.dro")))
    return names[-1] if names else None


def run_program(arguments, work):
    """The board's program in DOSBox, its capture from before its first note to after its end;
    returns (exit code, the capture's path or None)."""
    program = make_program(arguments.intro, arguments.content, work)
    shutil.copy(program, os.path.join(work, "drive", "KORVEL.COM"))
    shutil.copy(arguments.timer_com, os.path.join(work, "drive", "TIMER.COM"))
    commands = ["TIMER.COM > BEFORE.TXT", "PAUSE > NUL", "SET RC=none", "KORVEL.COM",
                *[f"IF ERRORLEVEL {n} SET RC={n}" for n in range(256)], "ECHO %RC%> RC.TXT",
                "TIMER.COM > AFTER.TXT", "PAUSE > NUL"]
    captures = []

    def steps(display, dosbox, window):
        # At the first PAUSE: the capture, from the first note on, then the program. Keys sent
        # while DOSBox is still starting are lost: F8 waits a moment (a second press would stop
        # the capture again), space is sent until the program runs.
        time.sleep(1.5)
        run.focus(display, window)
        run.xdotool(display, "key", "F8")

        def started():
            run.xdotool(display, "key", "space")
            return wait_for_or_none(lambda: run.window_named(display, "Program: +KORVEL"), 1)

        window = run.wait_for("KORVEL to run", started, 20, dosbox)
        run.wait_for("the intro's graphics mode",
                     lambda: run.window_size(display, window) == "320x200", 20, dosbox)
        run.focus(display, window)
        time.sleep(arguments.seconds)
        run.hold_key(display, "Escape", 0.05)
        run.end_program(display, "KORVEL", dosbox)
        time.sleep(0.5)
        run.xdotool(display, "key", "F8")  # the capture's end, once the notes are off

        def written():
            path = the_capture(captures[0])
            if path is None:
                return arguments.no_adlib  # nothing played, nothing captured
            with open(path, "rb") as file:
                data = file.read()
            try:
                dro.parse(data)
            except ValueError:
                return False
            return True

        if arguments.no_adlib:
            time.sleep(1)
        run.wait_for("the raw OPL capture", written, 10, dosbox)
        run.xdotool(display, "key", "space")

    drive = os.path.join(work, "drive")
    captures.append(os.path.join(work, "captures"))
    run_dosbox(work, commands, arguments.cycles, not arguments.no_adlib, steps)
    with open(os.path.join(drive, "RC.TXT"), "rb") as file:
        code = file.read().strip().decode(errors="replace")
    timer = []
    for name in ("BEFORE.TXT", "AFTER.TXT"):
        with open(os.path.join(drive, name), "rb") as file:
            timer.append(file.read().decode(errors="replace").split())
    return code, the_capture(captures[0]), timer


def check_timer(timer):
    """INT 8's vector as before the program, and channel 0 counting from 65536 again."""
    (vector, count), (vector_after, count_after) = timer
    problems = []
    if vector_after != vector:
        problems.append(f"INT 8 points at {vector_after[:4]}:{vector_after[4:]} after the "
                        f"program, not at the BIOS's {vector[:4]}:{vector[4:]}")
    for when, highest in (("before", count), ("after", count_after)):
        if int(highest, 16) < PIT_FULL_COUNT:
            problems.append(f"PIT channel 0 counts from no more than {highest}h {when} the "
                            f"program: its divisor is not 65536")
    return problems


def native_ticks(arguments, work):
    native = os.path.join(work, "native")
    frames = int((arguments.seconds + 8) * 70)
    result = subprocess.run([arguments.intro, "--headless", "--frames", str(frames), "--intro",
                             arguments.content, "--dump", native], capture_output=True,
                            timeout=120)
    if result.returncode != 0:
        raise Failure(f"the native run ended with {result.returncode}")
    return ticks(dro.read(os.path.join(native, "opl.dro")).writes)


def measure_rate(arguments, work):
    with open(arguments.fps_com, "rb") as file:
        com = file.read()
    with open(arguments.fps_elf, "rb") as file:
        elf = file.read()
    with open(os.path.join(work, "drive", "FPS.COM"), "wb") as file:
        with open(arguments.tune, "rb") as tune:
            file.write(with_tune(com, elf, tune.read()))

    def steps(display, dosbox, window):
        window = run.wait_for("FPS to run", lambda: run.window_named(display, "Program: +FPS"),
                              20, dosbox)
        run.focus(display, window)
        time.sleep(arguments.seconds)
        run.hold_key(display, "Escape", 0.05)
        run.end_program(display, "FPS", dosbox)

    drive, _ = run_dosbox(work, ["FPS.COM > FPS.TXT"], arguments.cycles, True, steps)
    with open(os.path.join(drive, "FPS.TXT"), "rb") as file:
        report = file.read().splitlines()[-1].split()
    if len(report) != 4 or report[0] != b"frames" or report[2] != b"ticks":
        raise Failure(f"FPS.TXT ends in {b' '.join(report)!r}")
    frames, bios_ticks = int(report[1]), int(report[3])
    rate = (frames - 1) / (bios_ticks / run.BIOS_TICKS_PER_SECOND) if bios_ticks else 0.0
    log(f"frame rate with the tune playing at cycles={arguments.cycles}: {rate:.2f} per second "
        f"({frames} frames in {bios_ticks} BIOS ticks)")
    return rate


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--content")
    parser.add_argument("--tune", help="with --rate-only, the tune the program plays")
    parser.add_argument("--intro")
    parser.add_argument("--timer-com", help="TIMER.COM, run before and after the program")
    parser.add_argument("--work", required=True)
    parser.add_argument("--cycles", default="3000")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--no-adlib", action="store_true")
    parser.add_argument("--rate-only", action="store_true")
    parser.add_argument("--fps-com")
    parser.add_argument("--fps-elf")
    parser.add_argument("--check-rate", action="store_true")
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()
    if arguments.rate_only and not (arguments.fps_com and arguments.fps_elf and arguments.tune):
        parser.error("--rate-only needs --fps-com, --fps-elf and --tune")
    if not arguments.rate_only and not (arguments.content and arguments.intro
                                        and arguments.timer_com):
        parser.error("--content, --intro and --timer-com are needed unless --rate-only")

    def checks(work):
        if arguments.rate_only:
            rate = measure_rate(arguments, work)
            if arguments.check_rate and not 68.0 <= rate <= 72.0:
                return [f"the intro runs at {rate:.2f} frames a second by the BIOS clock, not 70"]
            return []
        for attempt in range(2):
            code, capture, timer = run_program(arguments, work)
            if capture is not None or arguments.no_adlib:
                break
            # F8 is pressed once (a second press would stop the capture): a DOSBox still
            # settling may not have seen it.
            log(f"no capture (attempt {attempt + 1}): DOSBox may have missed F8, again")
            for name in ("drive", "captures", "made"):
                shutil.rmtree(os.path.join(work, name), ignore_errors=True)
            os.makedirs(os.path.join(work, "drive"))
        problems = []
        if code != "0":
            problems.append(f"exit code {code!r}, not 0")
        problems += check_timer(timer)
        if arguments.no_adlib:
            if capture is not None:
                problems.append(f"without an AdLib the program still played: {capture}")
            else:
                log("no AdLib: ran, ended with 0 and played nothing")
        elif capture is None:
            problems.append("DOSBox captured no OPL writes: the tune did not play")
        else:
            try:
                log(compare(ticks(dro.read(capture).writes), native_ticks(arguments, work)))
            except Failure as failure:
                problems.append(str(failure))
        return problems

    return run.run_checks(arguments, checks)


if __name__ == "__main__":
    sys.exit(main())
