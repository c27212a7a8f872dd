#!/usr/bin/env python3
"""korvel-intro serve against hostile callers, while one well-behaved caller watches.

  hostile_callers_tests.py CASE      (KORVEL_INTRO names the program; KORVEL_SANITIZED=1 for a
                                      sanitizer build, whose memory is not the server's own)

Starts a server on a free port, lets a caller who answers like a BBS terminal watch the intro,
then runs CASE's attack from other connections. Passes when, afterwards: the server is still up
and serves a new caller; the watcher got bytes in every second of the attack (nothing a caller
sends may stall another); the server's resident memory stayed within the case's bound over what
it held while the watcher alone was connected; what the server logged of the attacker holds no
raw control bytes and the size clamped; and SIGTERM still ends the server with exit code 0.

Nothing here times the server: a second without a single byte for the watcher is a stall, not
slowness, and every wait ends on the event it waits for, with a generous bound.
"""
import os
import random
import re
import select
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
TTYPE, NAWS = 24, 31
TTYPE_IS, TTYPE_SEND = 0, 1

GIVE_UP_S = 60  # for anything the server should do at once
MB = 1024 * 1024

# The sizes a caller's NAWS or cursor report is clamped to.
MOST_COLUMNS, MOST_ROWS = 320, 100
LEAST_COLUMNS, LEAST_ROWS = 8, 4
LONGEST_TERMINAL_TYPE = 40


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


class Server:
    """korvel-intro serve as a child; its standard error read line by line as it comes."""

    def __init__(self, program, callers):
        self.process = subprocess.Popen(
            [program, "serve", "--listen", "127.0.0.1:0", "--callers", str(callers)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.raw = bytearray()
        self.lines = []
        self.port = None
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        give_up = time.monotonic() + GIVE_UP_S
        while self.port is None and time.monotonic() < give_up and self.process.poll() is None:
            with self.lock:
                for line in self.lines:
                    found = re.search(rb"port (\d+)", line)
                    if found:
                        self.port = int(found.group(1))
            time.sleep(0.02)
        if self.port is None:
            fail("the server did not say its port: %r" % bytes(self.raw))
        self.rss_peak_kb = 0
        self.sampling = True
        self.sampler = threading.Thread(target=self._sample, daemon=True)
        self.sampler.start()

    def _read(self):
        while True:
            chunk = self.process.stderr.read1(65536)
            if not chunk:
                return
            with self.lock:
                self.raw.extend(chunk)
                *whole, rest = bytes(self.raw).split(b"\n")
                self.lines.extend(whole)
                self.raw = bytearray(rest)

    def rss_kb(self):
        try:
            with open("/proc/%d/status" % self.process.pid) as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    def _sample(self):
        while self.sampling:
            self.rss_peak_kb = max(self.rss_peak_kb, self.rss_kb())
            time.sleep(0.05)

    def reset_peak(self):
        self.rss_peak_kb = self.rss_kb()

    def call_line(self, local_port, wait_s=GIVE_UP_S):
        """The line the server logged of the call from local_port, once it is there."""
        pattern = re.compile(rb"caller 127\.0\.0\.1:%d (hung up|left)" % local_port)
        give_up = time.monotonic() + wait_s
        while time.monotonic() < give_up:
            with self.lock:
                for line in self.lines:
                    if pattern.search(line):
                        return line
            time.sleep(0.05)
        return None

    def stop(self):
        self.sampling = False
        self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(GIVE_UP_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail("the server did not end on SIGTERM")
        self.reader.join(5)
        return code


class TelnetAnswers:
    """A client's side of telnet and of the terminal's queries, for the bytes of one connection."""

    def __init__(self, terminal_type=b"ANSI-BBS", size=(80, 25)):
        self.terminal_type = terminal_type
        self.size = size
        self.state = "data"
        self.command = 0
        self.sub = bytearray()
        self.answered = set()
        self.escape = b""
        self.negotiated = False

    def feed(self, data):
        """Returns what to send back."""
        out = bytearray()
        for byte in data:
            if self.state == "data":
                if byte == IAC:
                    self.state = "iac"
                elif not self.negotiated:
                    self._terminal(byte, out)
            elif self.state == "iac":
                if byte == SB:
                    self.sub.clear()
                    self.state = "sb"
                elif byte in (WILL, WONT, DO, DONT):
                    self.command = byte
                    self.state = "command"
                else:
                    self.state = "data"
            elif self.state == "command":
                self._option(self.command, byte, out)
                self.state = "data"
            elif self.state == "sb":
                if byte == IAC:
                    self.state = "sb_iac"
                elif len(self.sub) < 64:
                    self.sub.append(byte)
            elif self.state == "sb_iac":
                if byte == SE:
                    if bytes(self.sub[:2]) == bytes([TTYPE, TTYPE_SEND]):
                        out += bytes([IAC, SB, TTYPE, TTYPE_IS]) + self.terminal_type
                        out += bytes([IAC, SE])
                    self.state = "data"
                else:
                    self.state = "sb"
        return bytes(out)

    def _option(self, verb, option, out):
        if (verb, option) in self.answered:
            return
        self.answered.add((verb, option))
        if verb == DO:
            out += bytes([IAC, WILL if option in (0, 3, TTYPE, NAWS) else WONT, option])
            if option == NAWS:
                out += naws(*self.size)
        elif verb == WILL:
            out += bytes([IAC, DO if option in (0, 1, 3) else DONT, option])

    def _terminal(self, byte, out):
        if byte == 0x1B:
            self.escape = b"\x1b"
        elif self.escape:
            self.escape += bytes([byte])
            if len(self.escape) > 32:
                self.escape = b""
            elif 0x40 <= byte <= 0x7E and len(self.escape) > 2:
                if self.escape == b"\x1b[c":
                    out += b"\x1b[?1;0c"
                    self.negotiated = True
                elif self.escape == b"\x1b[6n":
                    out += b"\x1b[%d;%dR" % (self.size[1], self.size[0])
                self.escape = b""


def naws(columns, rows):
    body = bytes([columns >> 8, columns & 255, rows >> 8, rows & 255]).replace(b"\xff", b"\xff\xff")
    return bytes([IAC, SB, NAWS]) + body + bytes([IAC, SE])


class Watcher(threading.Thread):
    """The well-behaved caller: answers, then reads every byte, counting them by the second."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.local_port = self.sock.getsockname()[1]
        self.answers = TelnetAnswers()
        self.arrivals = []  # (monotonic time, bytes) of every read after the greeting
        self.lock = threading.Lock()
        self.running = True
        self.closed_by_server = False

    def run(self):
        while self.running:
            if not select.select([self.sock], [], [], 0.05)[0]:
                continue
            try:
                data = self.sock.recv(262144)
            except OSError:
                data = b""
            if not data:
                self.closed_by_server = True
                return
            reply = self.answers.feed(data)
            if reply:
                self.sock.sendall(reply)
            with self.lock:
                if self.answers.negotiated:
                    self.arrivals.append((time.monotonic(), len(data)))

    def bytes_between(self, start, end):
        with self.lock:
            return sum(count for at, count in self.arrivals if start <= at < end)

    def wait_for_frames(self, amount=20000):
        give_up = time.monotonic() + GIVE_UP_S
        while time.monotonic() < give_up:
            if self.bytes_between(0, float("inf")) >= amount:
                return
            if self.closed_by_server:
                break
            time.sleep(0.05)
        fail("the watcher was shown no frames before the attack (%d bytes)"
             % self.bytes_between(0, float("inf")))

    def stop(self):
        self.running = False
        self.join(5)
        self.sock.close()


def answering_caller(port, terminal_type=b"ANSI-BBS", size=(80, 25), before=b"", seconds=2.0):
    """A caller who answers the greeting (with `before` sent first, raw), stays a while reading,
    then hangs up. Returns its local port."""
    sock = socket.create_connection(("127.0.0.1", port))
    local_port = sock.getsockname()[1]
    answers = TelnetAnswers(terminal_type, size)
    if before:
        sock.sendall(before)
    leave_at = time.monotonic() + seconds
    while time.monotonic() < leave_at:
        if select.select([sock], [], [], 0.05)[0]:
            data = sock.recv(262144)
            if not data:
                break
            reply = answers.feed(data)
            if reply:
                sock.sendall(reply)
    sock.close()
    return local_port


def sending_callers(server, count, head, body, seconds=3.0):
    """Callers who each send head, then body again and again for a few seconds, as fast as the
    server takes it, never reading; then close their side and wait until the server has read it
    all (it logs the call once it reads the end) or hung up on them first, which is its right.
    Returns their local ports."""
    socks = [socket.create_connection(("127.0.0.1", server.port)) for _ in range(count)]
    senders = [threading.Thread(target=send_all, args=(sock, head, body, seconds))
               for sock in socks]
    for sender in senders:
        sender.start()
    for sender in senders:
        sender.join()
    ports = [sock.getsockname()[1] for sock in socks]
    for local_port in ports:
        line = server.call_line(local_port)
        print("the server's line of the attacker: %r" % line)
    for sock in socks:
        sock.close()
    return ports


def send_all(sock, head, body, seconds):
    stop_at = time.monotonic() + seconds
    try:
        sock.sendall(head)
        while time.monotonic() < stop_at:
            sock.sendall(body)
        sock.shutdown(socket.SHUT_WR)
    except OSError:
        pass


# The attacks. Each returns the local ports of the callers whose log lines are checked, with
# what is expected of each line's size ("any" within the clamps, or exact).

def random_bytes(server):
    # A megabyte of noise over and over on each of four lines at once: whatever it holds (telnet
    # commands, subnegotiations begun, escape sequences, keys) none of it may be kept.
    data = random.Random(20).randbytes(MB)
    return [(local_port, None) for local_port in sending_callers(server, 4, b"", data)]


def endless_subnegotiation(server):
    # IAC SB TERMINAL-TYPE IS and then megabytes that never end it: no IAC anywhere after.
    body = random.Random(24).randbytes(MB).replace(b"\xff", b"\xfe")
    head = bytes([IAC, SB, TTYPE, TTYPE_IS])
    return [(local_port, None) for local_port in sending_callers(server, 1, head, body)]


def long_terminal_type(server):
    local_port = answering_caller(server.port, terminal_type=b"X" * (100 * 1024))
    return [(local_port, None)]


def naws_extremes(server):
    port = server.port
    ports = []
    for columns, rows, expected in ((0, 0, None), (65535, 65535, (MOST_COLUMNS, MOST_ROWS)),
                                    (1, 1, (LEAST_COLUMNS, LEAST_ROWS)),
                                    (65535, 1, (MOST_COLUMNS, LEAST_ROWS))):
        ports.append((answering_caller(port, size=(columns, rows)), expected))
    return ports


def escapes_in_terminal_type(server):
    hostile = (b"\x1b]0;owned\x07\x1b[2J\r\ncaller 10.0.0.1:1 hung up: terminal 'x'\n"
               b"\x00\x08\x7f\x9b31m\xc2\x9b\xff\xffvt100")
    return [(answering_caller(server.port, terminal_type=hostile), None)]


def many_connections(server):
    # 500 lines opened together, then dropped together: half closed politely, half reset.
    socks = []
    for _ in range(500):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setblocking(False)
        sock.connect_ex(("127.0.0.1", server.port))
        socks.append(sock)
    time.sleep(1.0)
    for i, sock in enumerate(socks):
        if i % 2:
            # SO_LINGER on, for 0 s: closed with a reset, not a goodbye.
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
    time.sleep(1.0)
    return []


# CASE: (attack, lines the server takes at once, how far its memory may grow over the watcher's
# alone, in MB). A hostile line costs the server its session and at most a frame's bytes, tens
# of kilobytes: 2 MB is far above that and below the megabytes each attack sends, so a server
# that kept what it was sent fails. The NAWS sizes add kinds of terminal, each with a few frames
# of up to 320 x 100 cells and their writings. The 500 lines each cost a session while they last
# (telnet state, the greeting queued) where the server takes them all.
CASES = {
    "random_bytes": (random_bytes, 32, 2),
    "endless_subnegotiation": (endless_subnegotiation, 32, 2),
    "long_terminal_type": (long_terminal_type, 32, 2),
    "naws_extremes": (naws_extremes, 32, 8),
    "escapes_in_terminal_type": (escapes_in_terminal_type, 32, 2),
    "many_connections_busy": (many_connections, 32, 2),
    "many_connections_taken": (many_connections, 1000, 16),
}


def check_log_line(server, local_port, expected_size):
    line = server.call_line(local_port)
    if line is None:
        fail("no log line for the hostile caller from port %d" % local_port)
    if any(byte < 0x20 or byte >= 0x7F for byte in line):
        fail("raw control or non-ASCII bytes in the log: %r" % line)
    found = re.search(rb"terminal '(.*)', (\d+) x (\d+),", line)
    if not found:
        fail("the log line does not say the terminal and size: %r" % line)
    if len(found.group(1)) > LONGEST_TERMINAL_TYPE:
        fail("the terminal type in the log is %d bytes long: %r" % (len(found.group(1)), line))
    columns, rows = int(found.group(2)), int(found.group(3))
    if not (LEAST_COLUMNS <= columns <= MOST_COLUMNS and LEAST_ROWS <= rows <= MOST_ROWS):
        fail("the logged size is not clamped: %r" % line)
    if expected_size and (columns, rows) != expected_size:
        fail("the logged size is %d x %d, not %d x %d: %r" % (columns, rows, *expected_size, line))


def still_serves(port):
    """A new caller still gets the greeting (telnet options) at once."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=GIVE_UP_S)
    data = sock.recv(64)
    sock.close()
    return bool(data) and data[0] == IAC


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print("usage: hostile_callers_tests.py {%s}" % "|".join(CASES))
        return 2
    attack, most_callers, bound_mb = CASES[sys.argv[1]]
    server = Server(os.environ["KORVEL_INTRO"], most_callers)
    watcher = Watcher(server.port)
    watcher.start()
    watcher.wait_for_frames()
    # What the server holds with the watcher alone, once its encodings are made.
    time.sleep(1.0)
    server.reset_peak()
    baseline_kb = server.rss_peak_kb
    time.sleep(0.5)
    baseline_kb = max(baseline_kb, server.rss_peak_kb)

    start = time.monotonic()
    checked = attack(server)
    end = time.monotonic()
    time.sleep(1.0)  # the watcher a second past the attack too

    if server.process.poll() is not None:
        fail("the server ended during the attack, exit code %d" % server.process.returncode)
    silent = [s for s in range(int(time.monotonic() - start))
              if watcher.bytes_between(start + s, start + s + 1) == 0]
    if silent:
        fail("the watcher got nothing in seconds %s of the attack (%.1f s long)"
             % (silent, end - start))
    if watcher.closed_by_server:
        fail("the server hung up on the watcher")
    grown_mb = (server.rss_peak_kb - baseline_kb) / 1024
    print("memory: %.1f MB with the watcher alone, at most %.1f MB during the attack "
          "(+%.1f MB, bound %d MB); the attack took %.1f s"
          % (baseline_kb / 1024, server.rss_peak_kb / 1024, grown_mb, bound_mb, end - start))
    # Under the sanitizers freed memory waits in a quarantine of hundreds of megabytes before it
    # is used again, so resident memory says nothing of the server's own; they check for leaks
    # themselves when it exits.
    if grown_mb > bound_mb and os.environ.get("KORVEL_SANITIZED") != "1":
        fail("the server's memory grew by %.1f MB, beyond %d MB" % (grown_mb, bound_mb))
    for local_port, expected_size in checked:
        check_log_line(server, local_port, expected_size)
    if not still_serves(server.port):
        fail("a new caller got no greeting after the attack")

    watcher.stop()
    watcher_line = server.call_line(watcher.local_port)
    if watcher_line is None or re.search(rb" 0 frames", watcher_line):
        fail("the watcher's call was not logged with its frames: %r" % watcher_line)
    code = server.stop()
    if code != 0:
        fail("the server's exit code on SIGTERM was %d" % code)
    print("passed: %s" % sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
