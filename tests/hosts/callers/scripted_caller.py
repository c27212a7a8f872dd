"""A caller's terminal, scripted: it answers the server as a terminal would and keeps the screen
it would show, so that a test can say what the caller saw.

What it speaks:
  - telnet (a socket from serve, or a DOOR32.SYS socket): DO/WILL of TERMINAL-TYPE, NAWS, BINARY,
    ECHO and SUPPRESS-GO-AHEAD answered yes (NAWS no, if it is told to), anything else no;
    TTYPE SEND answered with its type (none: WONT TERMINAL-TYPE), NAWS sent as its size once
    agreed. Or raw bytes (a pty).
  - CSI c answered with the DA1 reply it was given (None: no answer), CSI 6n with the cursor's
    place on its screen (clamped to its size, as a terminal clamps CUP).
  - text through pyte, fed str: the bytes decoded as code page 437 or UTF-8 (strictly: a byte
    sequence that is not UTF-8 is a fault), SGR read by this module (pyte 0.8 folds the bright
    SGR 90-107 into bold and drops blink, which would hide which colour was sent);
  - sixel (DCS P1;P2;P3 q ... ST) by a few lines of its own into a 320 x 200 canvas of six-bit
    levels, each percentage read back as the level it stands for.

The screen is looked at ("a snapshot") where one frame's bytes may have ended and the next begun:
before the cursor is sent back up the screen or the screen cleared, once something was drawn
since the last look, and at the end of each sixel image. The frames' writer goes through the
cells from the top left each time, so a look never falls inside one frame; a frame whose cells
all come after the last one's is only seen together with the next, which is allowed.
"""
import codecs
import os
import re
import select
import socket
import time

import pyte

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA, TTYPE, NAWS = 0, 1, 3, 24, 31
TTYPE_IS, TTYPE_SEND = 0, 1
# The options a terminal with a telnet client says yes to, each way.
AGREED = {BINARY, ECHO, SGA, TTYPE, NAWS}

SIXEL_DA1 = "\x1b[?63;1;2;4c"  # a VT340-like answer: sixel graphics (attribute 4)
PLAIN_DA1 = "\x1b[?1;2c"  # a VT100 with advanced video: no sixel

SCREEN_WIDTH, SCREEN_HEIGHT = 320, 200

# The PC's text colour numbers of the ANSI colours 30 to 37 (red is 4 on the PC, 1 in SGR).
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def level_of_percent(percent):
    """The six-bit level a sixel percentage stands for."""
    return (percent * 63 + 50) // 100


class Telnet:
    """The client's side of telnet: data out of the stream, answers into `out`."""

    def __init__(self, terminal_type, size, naws=True):
        self.terminal_type = terminal_type
        self.options = AGREED if naws else AGREED - {NAWS}
        self.size = size  # (columns, rows)
        self.state = "data"
        self.sb = bytearray()
        self.command = 0
        self.agreed = set()  # options we said WILL to and the server took
        self.server_will = set()
        self.options_seen = []  # (command, option) as the server sent them

    def naws(self):
        columns, rows = self.size
        body = bytes([NAWS, columns >> 8, columns & 255, rows >> 8, rows & 255])
        return bytes([IAC, SB]) + body.replace(b"\xff", b"\xff\xff") + bytes([IAC, SE])

    def receive(self, raw, out):
        data = bytearray()
        for byte in raw:
            if self.state == "data":
                if byte == IAC:
                    self.state = "iac"
                else:
                    data.append(byte)
            elif self.state == "iac":
                if byte == IAC:
                    data.append(IAC)
                    self.state = "data"
                elif byte in (DO, DONT, WILL, WONT):
                    self.command = byte
                    self.state = "option"
                elif byte == SB:
                    self.sb = bytearray()
                    self.state = "sb"
                else:
                    self.state = "data"
            elif self.state == "option":
                self.options_seen.append((self.command, byte))
                self.answer(self.command, byte, out)
                self.state = "data"
            elif self.state == "sb":
                if byte == IAC:
                    self.state = "sb_iac"
                else:
                    self.sb.append(byte)
            elif self.state == "sb_iac":
                if byte == SE:
                    self.subnegotiation(bytes(self.sb), out)
                    self.state = "data"
                else:
                    self.sb.append(byte)
                    self.state = "sb"
        return bytes(data)

    def answer(self, command, option, out):
        if command == DO:
            yes = option in self.options and not (option == TTYPE and self.terminal_type is None)
            if yes and option not in self.agreed:
                self.agreed.add(option)
                out += bytes([IAC, WILL, option])
                if option == NAWS:
                    out += self.naws()
            elif not yes:
                out += bytes([IAC, WONT, option])
        elif command == DONT:
            if option in self.agreed:
                self.agreed.discard(option)
                out += bytes([IAC, WONT, option])
        elif command == WILL:
            if option in AGREED and option not in self.server_will:
                self.server_will.add(option)
                out += bytes([IAC, DO, option])
            elif option not in AGREED:
                out += bytes([IAC, DONT, option])
        elif command == WONT:
            if option in self.server_will:
                self.server_will.discard(option)
                out += bytes([IAC, DONT, option])

    def subnegotiation(self, body, out):
        if body[:2] == bytes([TTYPE, TTYPE_SEND]) and self.terminal_type is not None:
            out += bytes([IAC, SB, TTYPE, TTYPE_IS]) + self.terminal_type.encode()
            out += bytes([IAC, SE])


class Screen(pyte.Screen):
    """pyte's screen with this program's SGR reading and the terminal's answers."""

    def __init__(self, caller, columns, rows):
        self.caller = caller
        super().__init__(columns, rows)
        self.pen = dict(fg=None, bg=None, bold=False, blink=False, reverse=False)
        self.drawn = False

    def draw(self, data):
        self.drawn = True
        super().draw(data)

    def report_device_attributes(self, mode=0, **kwargs):
        if mode == 0 and not kwargs.get("private") and self.caller.da1 is not None:
            self.write_process_input(self.caller.da1)
        self.caller.attribute_queries += 1

    def report_device_status(self, mode):
        if mode == 6:
            self.caller.position_queries += 1
            if not self.caller.answer_position:
                return
        super().report_device_status(mode)

    def write_process_input(self, data):
        self.caller.answer(data.encode("latin-1"))

    def set_mode(self, *modes, **kwargs):
        if kwargs.get("private") and 33 in modes:
            self.caller.ice = True
        if kwargs.get("private") and 25 in modes:
            self.caller.cursor_shown = True
        super().set_mode(*modes, **kwargs)

    def reset_mode(self, *modes, **kwargs):
        if kwargs.get("private") and 33 in modes:
            self.caller.ice = False
        if kwargs.get("private") and 25 in modes:
            self.caller.cursor_shown = False
        super().reset_mode(*modes, **kwargs)

    def select_graphic_rendition(self, *attrs):
        pen = self.pen
        attrs = list(attrs) or [0]
        i = 0
        while i < len(attrs):
            a = attrs[i]
            i += 1
            if a == 0:
                pen.update(fg=None, bg=None, bold=False, blink=False, reverse=False)
            elif a == 1:
                pen["bold"] = True
            elif a == 22:
                pen["bold"] = False
            elif a == 5:
                pen["blink"] = True
            elif a == 25:
                pen["blink"] = False
            elif a == 7:
                pen["reverse"] = True
            elif a == 27:
                pen["reverse"] = False
            elif 30 <= a <= 37:
                pen["fg"] = ("ansi", a - 30)
            elif 90 <= a <= 97:
                pen["fg"] = ("bright", a - 90)
            elif 40 <= a <= 47:
                pen["bg"] = ("ansi", a - 40)
            elif 100 <= a <= 107:
                pen["bg"] = ("bright", a - 100)
            elif a == 39:
                pen["fg"] = None
            elif a == 49:
                pen["bg"] = None
            elif a in (38, 48) and i < len(attrs):
                kind = attrs[i]
                i += 1
                if kind == 2 and i + 3 <= len(attrs):
                    rgb = "%02x%02x%02x" % tuple(min(max(v, 0), 255) for v in attrs[i:i + 3])
                    i += 3
                    pen["fg" if a == 38 else "bg"] = ("rgb", rgb)
                elif kind == 5 and i < len(attrs):
                    i += 1
                    self.caller.faults.append("256-colour SGR %d;5 sent" % a)
            else:
                self.caller.faults.append("unexpected SGR %d" % a)
        self.cursor.attrs = self.cursor.attrs._replace(
            fg=self.colour(pen["fg"], True), bg=self.colour(pen["bg"], False),
            reverse=pen["reverse"], bold=pen["bold"])

    def colour(self, paint, foreground):
        """A pen colour as the terminal shows it: "pc:N" (a text colour), "rgb:rrggbb", or
        "default". Bold brightens SGR 30-37; blink brightens 40-47 under iCE colours."""
        if paint is None:
            return "default"
        kind, value = paint
        if kind == "rgb":
            return "rgb:" + value
        bright = kind == "bright"
        if kind == "ansi":
            bright = self.pen["bold"] if foreground else (self.pen["blink"] and self.caller.ice)
        return "pc:%d" % (ANSI_TO_PC[value] + (8 if bright else 0))


class SixelCanvas:
    """The sixel picture as a VT340 keeps it: six-bit levels at the image's place, pixels the
    image leaves unset (transparent background) kept from before; None where nothing was drawn."""

    def __init__(self):
        self.size = SCREEN_WIDTH * SCREEN_HEIGHT
        self.planes = [bytearray(self.size) for _ in range(3)]
        self.set = bytearray(self.size)  # 1 where some image drew
        self.raster = None  # the last image's raster attributes

    def draw(self, body, faults):
        """body: the DCS string from its parameters to before ST."""
        q = body.find("q")
        if q < 0:
            faults.append("a DCS that is not sixel")
            return
        params = [int(p) if p.isdigit() else 0 for p in body[:q].split(";")] if body[:q] else []
        transparent = len(params) > 1 and params[1] == 1
        data = body[q + 1:]
        width = SCREEN_WIDTH
        registers = {}
        colour = None
        x = band = 0
        i = 0
        n = len(data)
        number = re.compile(r"[0-9;]*")
        if not transparent:
            for plane in self.planes:
                plane[:] = bytes(self.size)
            self.set[:] = b"\x01" * self.size
        while i < n:
            c = data[i]
            if c == '"':
                m = number.match(data, i + 1)
                self.raster = [int(v) if v else 0 for v in m.group().split(";")]
                i = m.end()
                continue
            if c == "#":
                m = number.match(data, i + 1)
                fields = [int(v) if v else 0 for v in m.group().split(";")]
                i = m.end()
                if len(fields) >= 5:
                    if fields[1] != 2:
                        faults.append("sixel colour %d not in RGB" % fields[0])
                    registers[fields[0]] = tuple(level_of_percent(p) for p in fields[2:5])
                    if any(p > 100 for p in fields[2:5]):
                        faults.append("sixel percentage over 100")
                if fields[0] not in registers:
                    faults.append("sixel colour %d used before it was defined" % fields[0])
                    registers[fields[0]] = (0, 0, 0)
                colour = registers[fields[0]]
                continue
            repeat = 1
            if c == "!":
                m = re.compile(r"[0-9]*").match(data, i + 1)
                repeat = int(m.group() or "1")
                i = m.end()
                if i >= n:
                    break
                c = data[i]
            i += 1
            if c == "$":
                x = 0
            elif c == "-":
                x = 0
                band += 1
            elif "?" <= c <= "~":
                bits = ord(c) - 63
                if bits and colour is None:
                    faults.append("sixel pixels before any colour")
                end = min(x + repeat, width)
                if bits and colour is not None and x < width:
                    for b in range(6):
                        if bits >> b & 1:
                            y = band * 6 + b
                            if y >= SCREEN_HEIGHT:
                                continue
                            start = y * width + x
                            count = end - x
                            for plane, level in zip(self.planes, colour):
                                plane[start:start + count] = bytes([level]) * count
                            self.set[start:start + count] = b"\x01" * count
                x += repeat
            else:
                faults.append("unexpected byte %r in sixel data" % c)

    def picture(self):
        """(red, green, blue) six-bit planes, or None while some pixel was never drawn."""
        if self.set.count(0):
            return None
        return tuple(bytes(p) for p in self.planes)


class Caller:
    """One caller. sock: a connected socket; or fd_in/fd_out: a pty's master side (raw)."""

    def __init__(self, sock=None, fd=None, telnet=True, terminal_type="xterm-256color",
                 size=(80, 24), da1=PLAIN_DA1, charset="utf8", answer_position=True,
                 answer_telnet=True, naws=True):
        self.sock = sock
        self.fd = fd
        self.telnet = Telnet(terminal_type, size, naws) if telnet else None
        self.answer_telnet = answer_telnet
        self.da1 = da1
        self.answer_position = answer_position
        self.columns, self.rows = size
        self.charset = charset
        self.decoder = codecs.getincrementaldecoder("utf-8" if charset == "utf8" else "cp437")()
        self.screen = Screen(self, self.columns, self.rows)
        self.stream = pyte.Stream(self.screen)
        self.canvas = SixelCanvas()
        self.ice = False
        self.cursor_shown = True
        self.faults = []
        self.attribute_queries = 0
        self.position_queries = 0
        self.raw = bytearray()  # every byte the server sent, telnet and all
        self.data = bytearray()  # the bytes after telnet
        self.text = ""  # decoded, not yet fed (a sequence cut by a read)
        self.snapshots = []  # ("text", grid) or ("sixel", planes), in order
        self.closed = False  # the server hung up
        self.pending = bytearray()  # answers to send
        self.resizing = False  # resized, and the server has not drawn anew since

    # The line.

    def answer(self, data):
        if self.telnet:
            data = data.replace(b"\xff", b"\xff\xff")
        self.pending += data

    def send(self, data):
        """Bytes typed by the caller (Esc: b"\\x1b")."""
        self.answer(data)
        self.flush()

    def flush(self):
        if not self.pending:
            return
        try:
            if self.sock is not None:
                self.sock.sendall(bytes(self.pending))
            else:
                os.write(self.fd, bytes(self.pending))
        except OSError:
            pass
        self.pending.clear()

    def fileno(self):
        return self.sock.fileno() if self.sock is not None else self.fd

    def read_some(self, timeout):
        """Reads what came within timeout and takes it in; False once the line is closed."""
        if self.closed:
            return False
        if not select.select([self.fileno()], [], [], timeout)[0]:
            return True
        try:
            chunk = self.sock.recv(262144) if self.sock is not None else os.read(self.fd, 262144)
        except (ConnectionResetError, OSError):
            chunk = b""
        if not chunk:
            self.closed = True
            self.finish()
            return False
        self.take(chunk)
        return True

    def read_until(self, done, timeout=60):
        """Reads until done(self) is true or the line closes; False on timeout."""
        give_up = time.monotonic() + timeout
        while not done(self):
            if time.monotonic() > give_up:
                return False
            if not self.read_some(0.05) and not done(self):
                return done(self)
        return True

    def read_to_end(self, timeout=60):
        return self.read_until(lambda caller: caller.closed, timeout)

    def hang_up(self):
        if self.sock is not None:
            self.sock.close()
        else:
            os.close(self.fd)
        self.closed = True

    def resize(self, columns, rows):
        """The window resized: the screen kept as far as it goes, NAWS told again. Until the
        server clears the screen its looks are left out: what was on its way was drawn for the
        old size."""
        self.look()
        self.columns, self.rows = columns, rows
        self.screen.resize(rows, columns)
        self.resizing = True
        if self.telnet and NAWS in self.telnet.agreed:
            self.telnet.size = (columns, rows)
            self.pending += self.telnet.naws()
            self.flush()

    # The terminal.

    def take(self, chunk):
        self.raw += chunk
        if self.telnet:
            out = bytearray()
            chunk = self.telnet.receive(chunk, out)
            if self.answer_telnet:
                self.pending += out
        self.data += chunk
        try:
            self.text += self.decoder.decode(chunk)
        except UnicodeDecodeError as problem:
            self.faults.append("not UTF-8: %s" % problem)
            self.decoder.reset()
        self.interpret(final=False)
        self.flush()

    def finish(self):
        self.interpret(final=True)
        self.look()

    # Where a frame's bytes may end: a CUP, a clear, a DCS.
    _marks = re.compile(r"\x1b\[(\d*)(?:;(\d*))?H|\x1b\[2J|\x1bP")

    def interpret(self, final):
        text = self.text
        offset = 0
        while True:
            m = self._marks.search(text, offset)
            if not m:
                break
            self.stream.feed(text[offset:m.start()])
            offset = m.start()
            token = m.group()
            if token == "\x1bP":
                end = text.find("\x1b\\", m.end())
                if end < 0:  # the rest of the image is still on its way
                    self.stream.feed("")
                    self.text = text[offset:]
                    return
                self.look()
                cursor = self.screen.cursor
                if (cursor.x, cursor.y) != (0, 0):
                    self.faults.append("sixel image not at the top left")
                self.canvas.draw(text[m.end():end], self.faults)
                self.snapshots.append(("sixel", self.canvas.picture()))
                offset = end + 2
                continue
            if token == "\x1b[2J":
                self.look()
                self.resizing = False
            else:
                row = int(m.group(1) or "1") - 1
                column = int(m.group(2) or "1") - 1
                cursor = self.screen.cursor
                if (row, column) < (cursor.y, cursor.x):
                    self.look()
            self.stream.feed(token)
            offset = m.end()
        # What follows the last mark, less an escape sequence that may still be cut.
        rest = text[offset:]
        cut = rest.rfind("\x1b")
        if not final and cut >= 0 and len(rest) - cut < 64 and not re.match(
                r"\x1b(\[[0-9;?=>]*[@-~]|[^\[P])", rest[cut:]):
            self.stream.feed(rest[:cut])
            self.text = rest[cut:]
        else:
            self.stream.feed(rest)
            self.text = ""

    def look(self):
        if self.resizing:
            self.screen.drawn = False
        if self.screen.drawn:
            self.snapshots.append(("text", self.grid()))
            self.screen.drawn = False

    def grid(self):
        """The screen as (character, top colour, bottom colour, fg, bg) per cell, row by row."""
        cells = []
        for y in range(self.rows):
            line = self.screen.buffer[y]
            for x in range(self.columns):
                ch = line[x]
                fg, bg = ch.fg, ch.bg
                if ch.reverse:
                    fg, bg = bg, fg
                cells.append((ch.data, fg, bg))
        return cells

    def lines(self):
        """The screen's text, row by row, trailing blanks kept."""
        return ["".join(self.screen.buffer[y][x].data for x in range(self.columns))
                for y in range(self.rows)]


def connect(port, host="127.0.0.1", **kwargs):
    sock = socket.create_connection((host, port), timeout=30)
    sock.setblocking(True)
    sock.settimeout(None)
    return Caller(sock=sock, **kwargs)
