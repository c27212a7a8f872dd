#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of 320 x 100 cells, as a terminal would or would not.

  pty_run.py esc TEXT_FILE COMMAND...
      reads everything the command writes; once it has drawn a while, types Esc. What it wrote
      after leaving the alternate screen goes to TEXT_FILE.
  pty_run.py unread SIGNAL COMMAND...
      never reads a byte, as a stalled link or a hung terminal: once the pty's queue has stopped
      filling, sends SIGNAL (a name: TERM, INT, ...).

Prints the command's exit code (128 + N when a signal killed it); a command still running
long after that is killed and reported as "hung".
"""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

HUNG_AFTER_S = 30  # far beyond any deadline of the program's own


def spawn(command):
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(sys.stdout.fileno(), termios.TIOCSWINSZ, struct.pack("HHHH", 100, 320, 0, 0))
        os.execvp(command[0], command)
    return pid, master


def exit_code(status):
    return os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)


def wait_for(pid, reading=None):
    """The exit code, or None if the command is still running after HUNG_AFTER_S."""
    give_up = time.monotonic() + HUNG_AFTER_S
    while time.monotonic() < give_up:
        if reading is not None:
            reading(0.05)
        else:
            time.sleep(0.05)
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return exit_code(status)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return None


def run_esc(text_file, command):
    pid, master = spawn(command)
    output = bytearray()

    def reading(timeout):
        if select.select([master], [], [], timeout)[0]:
            try:
                output.extend(os.read(master, 65536))
            except OSError:  # EIO: the slave side is closed, the command gone
                time.sleep(timeout)

    # Several frames of the picture first, so that Esc reaches a running intro.
    give_up = time.monotonic() + HUNG_AFTER_S
    while len(output) < 200_000 and time.monotonic() < give_up:
        reading(0.05)
    os.write(master, b"\x1b")
    code = wait_for(pid, reading)
    for _ in range(20):  # what is still queued
        reading(0.01)
    left = output.rfind(b"\x1b[?1049l")
    with open(text_file, "wb") as f:
        f.write(output[left + len(b"\x1b[?1049l"):] if left >= 0 else b"")
    return code


def run_unread(signal_name, command):
    pid, master = spawn(command)
    # The queue is full when it no longer grows.
    queued = -1
    give_up = time.monotonic() + HUNG_AFTER_S
    while time.monotonic() < give_up:
        time.sleep(0.5)
        now = struct.unpack("i", fcntl.ioctl(master, termios.FIONREAD, b"\0\0\0\0"))[0]
        if now == queued and now > 0:
            break
        queued = now
    os.kill(pid, getattr(signal, "SIG" + signal_name))
    return wait_for(pid)


def main(argv):
    if len(argv) >= 4 and argv[1] == "esc":
        code = run_esc(argv[2], argv[3:])
    elif len(argv) >= 4 and argv[1] == "unread":
        code = run_unread(argv[2], argv[3:])
    else:
        sys.stderr.write(__doc__)
        return 2
    print("hung" if code is None else code)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
