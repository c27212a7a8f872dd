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
    last pass (black); after the fade the end screen, then the terminal put back;
  - the end screen: to a code page 437 terminal of 80 columns, exactly the bytes DOS printed
    (`korvel-intro --headless` writes them to its standard output); to any other, the rows the
    PC's console shows for those bytes; a board's ANSI art, its rows and colours as its file
    draws them (iCE colours on).
A slow line skips frames and fade passes, which is allowed: nothing here depends on timing
beyond the generous waits for things to happen at all.
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference  # noqa: E402
from caller_checks import (  # noqa: E402
    BOARD, PROGRAM, SLACK, Server, SixelReference, check_cells, check_end_screen, check_log,
    check_no_faults, check_pictures, check_restored, check_telnet, door32_sys,
    door_call_to_its_end, door_pty, end_screen_rows, half_cell_picture, log_of, pyte_rows,
    read_intro, sixel_looks, text_looks)
from scripted_caller import PLAIN_DA1, SIXEL_DA1, Caller, connect  # noqa: E402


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


def case_door_pty():
    """door on a pty: TERM and the pty's size; its whole call, then exit 0, saying nothing."""
    frames = 40
    headless = reference.Headless(PROGRAM, 1, pictures=False)
    process, master = door_pty(["--frames", str(frames)], size=(80, 24))
    caller = Caller(fd=master, telnet=False, size=(80, 24), da1=PLAIN_DA1, charset="utf8")
    code, stderr = door_call_to_its_end(process, caller, 120)
    assert code == 0, (code, stderr)
    assert stderr == "", stderr
    check_cells(caller, "truecolor", True, frames + SLACK)
    check_no_faults(caller)
    end_screen_rows(caller, pyte_rows(headless.stdout))
    check_restored(caller)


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


def case_door_pty_resize():
    """door on a pty that is resized mid-intro (SIGWINCH): the picture follows the new size."""
    import fcntl
    import signal
    import struct
    import termios
    process, master = door_pty([], size=(80, 24))
    caller = Caller(fd=master, telnet=False, size=(80, 24), da1=PLAIN_DA1, charset="utf8")
    assert caller.read_until(lambda c: len(c.data) > 20000, 60), "no frame came"
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
    process.send_signal(signal.SIGWINCH)
    before = len(caller.data)
    assert caller.read_until(lambda c: len(c.data) > before + 20000, 60), "no frame after"
    caller.hang_up()
    code = process.wait(60)
    stderr = process.stderr.read().decode()
    assert code == 0, (code, stderr)
    assert "100 x 30" in stderr, "the door did not take the pty's new size: " + stderr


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
    goes through whole while the first reads no byte. (How long a stalled line is kept is the
    switchboard's own rule, logged in its words; here the stalled caller hangs up itself.)"""
    with Server() as server:
        stalled = server.caller(terminal_type="xterm-256color", size=(320, 100))
        assert stalled.read_until(lambda c: len(c.data) > 4096, 60), "no frame came"
        other = connect(server.port, terminal_type="ansi-bbs", size=(80, 25), charset="cp437")
        assert other.read_until(lambda c: len(text_looks(c)) >= 30, 120), \
            "the other caller's frames stopped"
        other.send(b"\x1b")
        assert other.read_to_end(120)
        check_no_faults(other)
        check_restored(other)
        logs = server.log_lines(1)
        assert logs[0].group("type") == "ansi-bbs", logs[0].group(0)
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
    code, stderr = door_call_to_its_end(process, caller, 180)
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


def case_every_address():
    """--listen :0 takes callers on every address, IPv4 ones logged as IPv4 addresses."""
    with Server(listen=":0") as server:
        plain = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        plain.close()
        assert server.wait_for(lambda line: "caller 127.0.0.1:" in line, 60), server.lines
        try:
            six = socket.create_connection(("::1", server.port), timeout=10)
        except OSError:
            six = None  # a system without IPv6 on loopback
        if six:
            six.close()
            assert server.wait_for(lambda line: "caller [::1]:" in line, 60), server.lines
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
    "every_address": case_every_address,
    "door_pty_resize": case_door_pty_resize,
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
