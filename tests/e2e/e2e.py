#!/usr/bin/env python3
"""End-to-end cases of the player: each starts its own X server (Xvfb) with openbox,
runs a puzzle in a fresh directory with no sound server, drives it with xdotool, and
checks the window title and screenshots taken with ImageMagick.

    e2e.py --bin BUILD/bin --sample BUILD/sample-puzzle CASE [--keep DIR]

Every process a case starts is killed when the case ends, passes or fails; the children
also die with this script should it be killed itself.
"""
import argparse
import collections
import ctypes
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SCREEN_W, SCREEN_H = 1280, 1024
SANITIZER_OPTIONS = ("ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS")
BACKGROUND = (128, 128, 128)  # the default board colour
PR_SET_PDEATHSIG = 1


class Failure(Exception):
    pass


class WindowGone(Failure):
    """A window the case found was closed or hidden before it could be used."""


class Skipped(Exception):
    """The case needs a program this machine does not have."""


SKIPPED = 77  # ctest's SKIP_RETURN_CODE for these cases


def check(condition, message):
    if not condition:
        raise Failure(message)


def die_with_parent():
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


# Readiness waits are bounds, not expectations: a first start (cold caches) or a loaded
# machine running a sanitizer build takes many times the usual. A passing case never
# waits longer for them.
TIMEOUT_SCALE = 6


def wait_until(what, predicate, timeout, step=0.05):
    """Polls predicate until it gives a true value, which is returned."""
    timeout *= TIMEOUT_SCALE
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(step)


# ---- Pictures ---------------------------------------------------------------------------


def write_bmp(path, width, height, pixel):
    """A 24-bit BMP; pixel(x, y) gives (r, g, b)."""
    row_size = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        rows.append(bytes(row))
    bits = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(bits), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + bits)


def smooth(width, height):
    """Red across, green down, blue fixed: neighbouring pixels alike, so that the picture
    shown at another size keeps the colours of its places."""
    def pixel(x, y):
        return (x * 255 // (width - 1), y * 255 // (height - 1), 128)
    return pixel


def gradient(width, height):
    """Every pixel a colour of its own place: red across, green down, blue a diagonal
    wave, so that a piece shown at the wrong place or turned shows the wrong colour."""
    def pixel(x, y):
        return (x * 255 // (width - 1), y * 255 // (height - 1), (x + y) * 4 % 200 + 40)
    return pixel


def unique_colours(width, height):
    """A colour of its own for every pixel of a picture up to 4096 x 4096, from which
    a screenshot tells the picture point it shows (see picture_offset)."""
    def pixel(x, y):
        return (x & 255, y & 255, (x >> 8) << 4 | y >> 8)
    return pixel


class Image:
    """A screenshot or picture as rows of (r, g, b), read through ImageMagick's PPM."""

    def __init__(self, path):
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                              stdout=subprocess.PIPE).stdout
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        check(fields[0] == b"P6", "not a PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[pos + 1:]

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def region(self, left, top, right, bottom):
        left, top = max(left, 0), max(top, 0)
        right, bottom = min(right, self.width), min(bottom, self.height)
        return [self.at(x, y) for y in range(top, bottom) for x in range(left, right)]


def quantised(colour):
    return tuple(c >> 4 for c in colour)


def colour_coverage(picture, shot_pixels, top=24):
    """The share of the picture's most common colours (in 16 levels a channel) that the
    screenshot shows."""
    counts = {}
    for y in range(0, picture.height, 2):
        for x in range(0, picture.width, 2):
            q = quantised(picture.at(x, y))
            counts[q] = counts.get(q, 0) + 1
    common = sorted(counts, key=counts.get, reverse=True)[:top]
    shown = {quantised(p) for p in shot_pixels}
    return sum(1 for q in common if q in shown) / len(common)


def open_x_display(display):
    """libX11 with the calls every X client here makes declared, a connection to display
    and its root window."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x.XOpenDisplay(display.encode())
    check(connection, "cannot open the display")
    return x, connection, x.XDefaultRootWindow(connection)


class PixelProbe:
    """Reads single screen pixels straight from the X server: a poll takes well under a
    millisecond, where a screenshot program takes tens."""

    def __init__(self, display):
        x, self.display, self.root = open_x_display(display)
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x = x

    def at(self, px, py):
        z_pixmap = 2
        image = self.x.XGetImage(self.display, self.root, px, py, 1, 1, 0xFFFFFFFF, z_pixmap)
        value = self.x.XGetPixel(image, 0, 0)  # the 1 x 1 image is left to the process's end
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF

    def close(self):
        self.x.XCloseDisplay(self.display)


class MonitorInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_ulong), ("primary", ctypes.c_int),
                ("automatic", ctypes.c_int), ("noutput", ctypes.c_int), ("x", ctypes.c_int),
                ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("mwidth", ctypes.c_int), ("mheight", ctypes.c_int),
                ("outputs", ctypes.c_void_p)]


def set_monitors(display, monitors):
    """Splits the X screen into monitors, as a desktop of several screens side by side
    has: Qt takes each for a screen of its own. monitors: (name, x, y, width, height)."""
    x, connection, root = open_x_display(display)
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xrandr = ctypes.CDLL("libXrandr.so.2")
    xrandr.XRRAllocateMonitor.restype = ctypes.POINTER(MonitorInfo)
    xrandr.XRRAllocateMonitor.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xrandr.XRRSetMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                     ctypes.POINTER(MonitorInfo)]
    for i, (name, left, top, width, height) in enumerate(monitors):
        monitor = xrandr.XRRAllocateMonitor(connection, 0)  # left to the process's end
        monitor.contents.name = x.XInternAtom(connection, name.encode(), 0)
        monitor.contents.primary = int(i == 0)
        monitor.contents.x, monitor.contents.y = left, top
        monitor.contents.width, monitor.contents.height = width, height
        monitor.contents.mwidth = width * 254 // 960  # 96 dpi
        monitor.contents.mheight = height * 254 // 960
        xrandr.XRRSetMonitor(connection, root, monitor)
    x.XSync(connection, 0)
    x.XCloseDisplay(connection)


# ---- The desktop ------------------------------------------------------------------------


class Desktop:
    """Xvfb on a display it picks itself, and openbox on it."""

    def __init__(self, work, width=SCREEN_W):
        self.procs = []
        self.work = work
        read_end, write_end = os.pipe()
        # -noreset: a server resets as its last client leaves, and turns clients away
        # meanwhile; the first poll for openbox below may leave before openbox comes, which
        # then ends at once ("Failed to open the display").
        self.xvfb = self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                f"{width}x{SCREEN_H}x24", "-nolisten", "tcp", "-noreset"],
                               pass_fds=(write_end,), env=os.environ)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise Failure("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "HOME": work,
            "XDG_RUNTIME_DIR": self.runtime_dir(),
            "XDG_CONFIG_HOME": os.path.join(work, "config"),
            "XDG_STATE_HOME": os.path.join(work, "state"),
            "PULSE_SERVER": "unix:" + os.path.join(work, "no-sound-server"),
            "QT_QPA_PLATFORM": "xcb",
        }
        # A sanitizer build's player reads its options and suppressions from these.
        for name in SANITIZER_OPTIONS:
            if name in os.environ:
                self.env[name] = os.environ[name]
        wm_log = os.path.join(work, "openbox.log")  # its messages go to standard output
        with open(wm_log, "wb") as log:
            wm = self.spawn(["openbox", "--sm-disable"], env=self.env, stdout=log, stderr=log)

        def wm_ready():
            if wm.poll() is not None:
                with open(wm_log, errors="replace") as f:
                    raise Failure(f"openbox ended with status {wm.returncode}: {f.read()}")
            return b"_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        wait_until("openbox", wm_ready, 20)

    def runtime_dir(self):
        path = os.path.join(self.work, "runtime")
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def spawn(self, args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs):
        proc = subprocess.Popen(args, start_new_session=True, preexec_fn=die_with_parent,
                                stdout=stdout, stderr=stderr, **kwargs)
        self.procs.append(proc)
        return proc

    def xdotool(self, *args, timeout=10):
        return subprocess.run(["xdotool", *args], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL,
                              timeout=timeout * TIMEOUT_SCALE).stdout.decode().rstrip("\n")

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True,
                       stderr=subprocess.DEVNULL, timeout=20 * TIMEOUT_SCALE)
        return Image(path)

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait()


class Player:
    """One run of a puzzle program, in its own empty current directory."""

    def __init__(self, desktop, program, ini=None, args=(), env=None):
        """args: the program's arguments; env: variables added to the desktop's."""
        self.desktop = desktop
        self.cwd = tempfile.mkdtemp(prefix="cwd-", dir=desktop.work)
        if ini:
            with open(os.path.join(self.cwd, "puzzle.ini"), "w") as f:
                f.write(ini)
        self.stderr_path = os.path.join(self.cwd, "..", os.path.basename(self.cwd) + ".stderr")
        self.stderr = open(self.stderr_path, "wb")
        # A box with an empty caption is titled with the program's name on X11.
        self.name = os.path.basename(program)
        self.started = time.monotonic()
        self.proc = subprocess.Popen([program, *args], cwd=self.cwd, env={**desktop.env, **(env or {})},
                                     start_new_session=True, preexec_fn=die_with_parent,
                                     stdout=subprocess.DEVNULL, stderr=self.stderr)
        desktop.procs.append(self.proc)

    def windows(self):
        out = self.desktop.xdotool("search", "--onlyvisible", "--pid", str(self.proc.pid))
        return [w for w in out.split()]

    def window_name(self, window):
        return self.desktop.xdotool("getwindowname", window)

    def geometry(self, window):
        out = self.desktop.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        if not all(k in values for k in ("X", "Y", "WIDTH", "HEIGHT")):
            return (0, 0, 0, 0)  # gone meanwhile
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def main_window(self, timeout=15):
        """The largest visible window of the program: the maximised main window."""
        def largest():
            found = [(self.geometry(w), w) for w in self.windows()]
            found = [(g[2] * g[3], w) for g, w in found if g[2] * g[3] > 400 * 300]
            return max(found)[1] if found else None
        return wait_until("the main window", largest, timeout)

    def wait_title(self, window, predicate, timeout=20):
        return wait_until("the title", lambda: (lambda t: t if predicate(t) else None)(
            self.window_name(window)), timeout)

    def small_windows(self):
        """The visible windows of the program smaller than the main one: its dialogs."""
        found = [(w, self.geometry(w)) for w in self.windows()]
        return [w for w, g in found if 0 < g[2] * g[3] < 400 * 300]

    def find_dialog(self, title):
        """A visible window of the program with this title that is not the main one."""
        for w in self.small_windows():
            if self.window_name(w) == title:
                return w
        return None

    def wait_dialog(self, title, timeout=20):
        return wait_until(f"the dialog {title!r}", lambda: self.find_dialog(title), timeout)

    def activate(self, window, timeout=20):
        """Makes the window the active one. `windowactivate --sync` can wait for ever when
        the window manager lets the request pass by, so the request is made again every
        half second until the window is active. A window that went away meanwhile (a
        question answered a moment ago, found again as it closed) raises WindowGone:
        asking for it would go on until the timeout."""
        def active():
            if self.desktop.xdotool("getactivewindow") == window:
                return True
            if window not in self.windows():
                raise WindowGone(f"window {window} went away before it became active")
            self.desktop.xdotool("windowactivate", window)
            return None
        wait_until(f"window {window} to be active", active, timeout, step=0.5)

    def keys(self, window, *keys):
        self.activate(window)
        self.desktop.xdotool("key", "--clearmodifiers", "--delay", "60", *keys)

    def type_text(self, window, text):
        self.activate(window)
        self.desktop.xdotool("type", "--delay", "60", text)

    def wait_exit(self, timeout=10):
        timeout *= TIMEOUT_SCALE
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the player did not exit within {timeout} s")

    def stderr_text(self):
        self.stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_idle(self, quiet=0.3, timeout=20):
        """Waits until no thread of the player has used processor time for quiet seconds:
        what it was handed (a drop, a scroll, the blink of a join) is done, though the
        screen may look the same."""
        def ticks():
            return sum(thread_cpu(self.proc.pid).values())
        last = [ticks(), time.monotonic()]

        def idle():
            now = ticks()
            if now != last[0]:
                last[:] = [now, time.monotonic()]
                return False
            return time.monotonic() - last[1] >= quiet
        wait_until("the player to be idle", idle, timeout)

    def rss_mb(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return 0.0


class Started(Player):
    """A program that another one started as a process of its own, found by the path of its
    executable; stop() ends it, as the desktop's clean-up cannot reach it."""

    def __init__(self, desktop, path, timeout=15):
        self.desktop = desktop
        self.name = os.path.basename(path)

        def find():
            for entry in os.listdir("/proc"):
                try:
                    if entry.isdigit() and os.readlink(f"/proc/{entry}/exe") == path:
                        return int(entry)
                except OSError:
                    pass
            return None
        self.proc = collections.namedtuple("Process", "pid")(wait_until(f"{path} to run", find,
                                                                        timeout))

    def stop(self):
        try:
            os.kill(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


# ---- Puzzle files -----------------------------------------------------------------------


class Puzzle:
    """A puzzle cut in the test: the picture and the file jigsaw-make wrote."""

    def __init__(self, args, work, name, width, height, pieces, seed, saved=False,
                 player="jigsaw", colours=gradient, zoom=None, full_size=False):
        """player None: the maker's default (the stripped copy beside it); zoom None: the
        maker's choice of the start zoom; full_size: every pixel kept, however large."""
        self.picture = os.path.join(work, name + ".bmp")
        self.path = os.path.join(work, name)
        write_bmp(self.picture, width, height, colours(width, height))
        command = [os.path.join(args.bin, "jigsaw-make"), "--pieces", str(pieces), "--seed",
                   str(seed)]
        if player:
            command += ["--player", os.path.join(args.bin, player)]
        if saved:
            command.append("--saved")
        if zoom:
            command += ["--zoom", str(zoom)]
        if full_size:
            command.append("--full-size")
        subprocess.run(command + [self.picture, self.path], check=True)

    def record(self):
        """The file's bytes, where its puzzle record starts, the grid's rows and columns
        (without the fresh mark) and the number of edges."""
        with open(self.path, "rb") as f:
            data = bytearray(f.read())
        (start,) = struct.unpack_from("<I", data, len(data) - 4)
        (bmp_size,) = struct.unpack_from("<I", data, start + 2)
        record = start + bmp_size
        check(data[record:record + 13] == b"Piecewrighter", "no record found")
        rows, columns, _, _, edge_count = struct.unpack_from("<hHhhh", data, record + 15)
        return data, record, rows, columns & 0x7FFF, edge_count

    def rewrite(self, data):
        with open(self.path, "wb") as f:
            f.write(data)

    def pieces(self):
        """The piece records and the stacking order of the container, frontmost first."""
        data, record, rows, columns, edge_count = self.record()
        count = rows * columns
        first = record + 35
        pieces = []
        for n in range(count):
            f = struct.unpack_from("<dd15hbb", data, first + 48 * n)
            pieces.append({"x": f[0], "y": f[1], "homeWidth": f[10], "homeHeight": f[11],
                           "homeX": f[12], "homeY": f[13], "rotation": f[16],
                           "left": f[6], "top": f[7], "right": f[8], "bottom": f[9],
                           "box": f[17]})
        order_at = first + 48 * count + 88 * edge_count
        order = list(struct.unpack_from(f"<{count}h", data, order_at))
        return pieces, order


# ---- Start-up helpers -------------------------------------------------------------------


def answer_fresh_puzzle(player, minutes=None):
    """The two questions of a fresh puzzle: no random turns; the time limit or none."""
    # While the puzzle is made, the progress window (of the same title) may be the one
    # found, and on a loaded machine the question answered by the last poll may be found
    # again as it closes: the question is answered until the time limit is asked.
    def limit_asked():
        limit = player.find_dialog("Time limit")
        if not limit:
            question = player.find_dialog(player.name)
            if question:
                try:
                    player.keys(question, "n")
                except WindowGone:
                    pass
        return limit
    limit = wait_until("the dialog 'Time limit'", limit_asked, 20, step=0.5)
    if minutes is None:
        player.keys(limit, "Escape")
    else:
        player.keys(limit, "ctrl+a")
        player.type_text(limit, str(minutes))
        player.keys(limit, "Return")


def is_puzzle_title(title):
    return "; Picture " in title


def window_area(player, window):
    x, y, w, h = player.geometry(window)
    return x, y, x + w, y + h


def client_shot(desktop, player, window, path):
    """A screenshot, and the main window's area in it."""
    return desktop.screenshot(path), window_area(player, window)


def settled(desktop, path, measure, good, timeout=20):
    """Screenshots until good(measure(shot)) holds, as the player may still be drawing
    (slowly under a sanitizer); the last shot and its measure, good or not."""
    end = time.monotonic() + timeout * TIMEOUT_SCALE
    while True:
        shot = desktop.screenshot(path)
        value = measure(shot)
        if good(value) or time.monotonic() > end:
            return shot, value
        time.sleep(0.2)


def settled_board(desktop, player, window, path, picture):
    """The board once it shows the pieces: the shot, the window's area, and the share of
    the board not background with the share of the picture's main colours shown."""
    area = window_area(player, window)
    shot, (share, coverage) = settled(
        desktop, path, lambda shot: board_has_pieces(shot, area, picture),
        lambda v: v[0] > 0.15 and v[1] >= 0.7)
    return shot, area, share, coverage


def settled_saved_board(desktop, player, window, path, picture, pieces, order, share=0.9):
    """The board once the pieces show the picture at their saved places: the shot, the
    window's area and board_origin's findings."""
    area = window_area(player, window)
    shot, found = settled(desktop, path, lambda shot: board_origin(shot, area, picture, pieces,
                                                                   order),
                          lambda v: v[2] > 0 and v[1] >= v[2] * share)
    return (shot, area) + found


def board_has_pieces(shot, area, picture):
    pixels = shot.region(area[0], area[1] + 60, area[2], area[3])
    non_background = sum(1 for p in pixels if p != BACKGROUND) / len(pixels)
    return non_background, colour_coverage(picture, pixels)


# ---- Cases ------------------------------------------------------------------------------


def case_sample(args, desktop, work):
    player = Player(desktop, args.sample)
    window = player.main_window()
    answer_fresh_puzzle(player)
    title = player.wait_title(window, is_puzzle_title)
    check(title.startswith(" - Puzzle 800x600; Picture "), f"title {title!r}")
    _, _, share, coverage = settled_board(desktop, player, window,
                                          os.path.join(work, "sample.png"), Image(args.picture))
    print(f"sample: title {title!r}, {share:.0%} of the board not background, "
          f"{coverage:.0%} of the picture's main colours shown")
    check(share > 0.15, "the board is almost all background")
    check(coverage >= 0.7, "the picture's colours are missing from the board")


def case_title(args, desktop, work):
    puzzle = Puzzle(args, work, "p721", 721, 500, 250, 11)
    player = Player(desktop, puzzle.path)
    window = player.main_window()
    answer_fresh_puzzle(player)
    title = player.wait_title(window, is_puzzle_title)
    print(f"title: {title!r}")
    check(title == " - Puzzle 721x500; Picture 19x13 (247).", f"title {title!r}")
    _, _, share, coverage = settled_board(desktop, player, window,
                                          os.path.join(work, "title.png"), Image(puzzle.picture))
    print(f"title: {share:.0%} of the board not background, {coverage:.0%} of the colours")
    check(share > 0.15 and coverage >= 0.7, "the pieces are not on the board")


def board_origin(shot, area, picture, pieces, order):
    """Where board (0, 0) lies on the screen: below the window's top by the menu bar's
    height, found as the offset at which the most piece centres show their colours; the
    number that do, and of all uncovered ones."""
    visible = visible_centres(pieces, order)
    best = (0, 0)
    for dy in range(0, 80):
        hits = sum(1 for n, (cx, cy) in visible
                   if close(shot.at(area[0] + cx, area[1] + dy + cy), picture_colour(
                       picture, pieces[n])))
        best = max(best, (hits, dy))
    return best[1], best[0], len(visible)


def picture_colour(picture, piece):
    return picture.at(piece["homeX"] + piece["homeWidth"] // 2,
                      piece["homeY"] + piece["homeHeight"] // 2)


def close(a, b, tolerance=3):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def visible_centres(pieces, order):
    """The home-cell centres, on the board, of the pieces that no piece in front of them
    covers there (their bounding boxes counted as covering)."""
    result = []
    for i, n in enumerate(order):
        p = pieces[n]
        cx = int(p["x"]) + p["homeWidth"] // 2
        cy = int(p["y"]) + p["homeHeight"] // 2
        covered = False
        for m in order[:i]:
            q = pieces[m]
            left, top = int(q["x"]) + q["left"], int(q["y"]) + q["top"]
            right = int(q["x"]) + q["homeWidth"] + q["right"]
            bottom = int(q["y"]) + q["homeHeight"] + q["bottom"]
            if left <= cx <= right and top <= cy <= bottom:
                covered = True
                break
        if not covered and p["rotation"] == 0:
            result.append((n, (cx, cy)))
    return result


# A saved game as it showed once drawn: the puzzle's pieces, their stacking order and its
# picture, with what settled_saved_board found.
SavedBoard = collections.namedtuple("SavedBoard", "pieces order picture shot area dy hits total")


def play_saved(desktop, puzzle, path, share=0.9):
    """Starts the saved game and waits for the title and for the pieces at their saved
    places (the last shot to path): the player, its main window and the SavedBoard."""
    player = Player(desktop, puzzle.path)
    window = player.main_window()
    player.wait_title(window, is_puzzle_title)
    pieces, order = puzzle.pieces()
    picture = Image(puzzle.picture)
    found = settled_saved_board(desktop, player, window, path, picture, pieces, order, share)
    return player, window, SavedBoard(pieces, order, picture, *found)


def start_saved(args, desktop, work, name="saved", pieces=60, seed=5):
    """A saved game of a 640 x 480 picture, played as play_saved does."""
    puzzle = Puzzle(args, work, name, 640, 480, pieces, seed, saved=True)
    return play_saved(desktop, puzzle, os.path.join(work, "start.png"))


def case_saved(args, desktop, work):
    _, _, saved = start_saved(args, desktop, work)
    print(f"saved: {saved.hits} of {saved.total} uncovered piece centres show their own colour "
          f"at the saved positions (board {saved.dy} px below the window's top)")
    check(saved.total >= 10, "too few uncovered pieces to judge")
    check(saved.hits >= saved.total * 0.9, "the pieces are not where the saved game put them")


def case_no_puzzle(args, desktop, work):
    """The player on its own, and the stripped copy that puzzles carry."""
    for name in ("jigsaw", "jigsaw-stripped"):
        player = Player(desktop, os.path.join(args.bin, name))
        wait_until("the message on stderr",
                   lambda: "There is no jigsaw puzzle!" in player.stderr_text(), 15)
        box = wait_until("the message box", lambda: next(iter(
            w for w in player.windows() if 0 < player.geometry(w)[2] < 800), None), 10)
        player.keys(box, "Return")
        status = player.wait_exit()
        print(f"no puzzle: {name}: stderr {player.stderr_text().strip()!r}, exit status {status}")
        check(status == 1, f"{name}: exit status {status}")


def case_alt_x(args, desktop, work):
    player, window, _ = start_saved(args, desktop, work, pieces=20)
    player.keys(window, "alt+x")
    status = player.wait_exit()
    print(f"alt+x: exit status {status}")
    check(status == 0, f"exit status {status}")


# Animations slowed down so that each still runs when the exit comes: a blink of a
# thousand changes, glides of a tenth of a second a pixel.
SLOW_ANIMATIONS = ("[ShowNeighbour]\ncount=1000\nstep=100\n[Move]\nstep=100\ndelta=1\n"
                   "[AutoSolve]\nstep=-100\nmin=-100\n")


def case_exit_animating(args, desktop, work):
    """Exit while an animation runs (Show neighbour's blink, a fetch's glide, auto solve)
    ends the player with status 0 and, in a sanitizer build, no leak report: shutdown ends
    and frees every animation still running."""
    for name, key in (("blink", "s"), ("fetch", "f"), ("auto solve", "a")):
        player, window, saved = two_piece_game(args, desktop, work, name.replace(" ", "-"))
        # Settings are read when they are needed: these apply to the animation below.
        with open(os.path.join(player.cwd, "puzzle.ini"), "a") as f:
            f.write(SLOW_ANIMATIONS)
        a = saved.pieces[0]
        desktop.xdotool("mousemove", str(saved.area[0] + int(a["x"]) + a["homeWidth"] // 2),
                        str(saved.area[1] + saved.dy + int(a["y"]) + a["homeHeight"] // 2))
        desktop.xdotool("click", "1")  # the last piece
        time.sleep(0.3)
        player.keys(window, "alt+c", key)
        time.sleep(1.0)
        check(player.proc.poll() is None, f"{name}: the player ended before the exit")
        before = set(player.small_windows())  # the auto solve dialog
        player.keys(window, "alt+x")
        # A game that the animation changed asks whether to save it first.
        asked = wait_until("the question or the exit", lambda: player.proc.poll() is not None
                           or next(iter(set(player.small_windows()) - before), None), 10)
        if asked is not True:
            player.keys(asked, "n")
        status = player.wait_exit()
        # The three puzzles are one (the same picture and cut): the game kept as this one
        # ended would be offered to the next.
        shutil.rmtree(os.path.join(work, "state"), ignore_errors=True)
        leaks = player.stderr_text().count("ERROR: LeakSanitizer")
        print(f"exit_animating: {name}: exit status {status}, {leaks} leak reports")
        check(status == 0 and leaks == 0,
              f"{name}: exit status {status}, {leaks} leak reports:\n{player.stderr_text()}")


def case_template(args, desktop, work):
    player, window, _ = start_saved(args, desktop, work, pieces=30)
    before, area = client_shot(desktop, player, window, os.path.join(work, "before.png"))
    board = (area[0], area[1] + 60, area[2], area[3])

    def grays(shot):
        return sum(1 for r, g, b in shot.region(*board) if r == g == b and r != BACKGROUND[0])

    base = grays(before)  # the outlines are black: gray too
    player.keys(window, "alt+v", "g")
    shown = wait_until("the template", lambda: (lambda s: s if grays(s) > base + 20000 else None)(
        desktop.screenshot(os.path.join(work, "shown.png"))), 15, step=0.3)
    player.keys(window, "alt+v", "g")
    first = before.region(*board)
    after = wait_until("the template to go", lambda: (lambda s: s if s.region(*board) == first
                                                      else None)(
        desktop.screenshot(os.path.join(work, "after.png"))), 15, step=0.3)
    print(f"template: gray pixels before {base}, shown {grays(shown)}, after {grays(after)}; "
          "the board came back exactly as it was")


def case_clock(args, desktop, work):
    puzzle = Puzzle(args, work, "clock", 640, 480, 40, 3)
    player = Player(desktop, puzzle.path)
    window = player.main_window()
    answer_fresh_puzzle(player, minutes=1)
    player.wait_title(window, is_puzzle_title)
    # Drawn, whatever colours the random scatter shows: the one-minute limit is running.
    area = window_area(player, window)
    picture = Image(puzzle.picture)
    shot, _ = settled(desktop, os.path.join(work, "clock0.png"),
                      lambda shot: board_has_pieces(shot, area, picture)[0],
                      lambda share: share > 0.15)
    # Shots 2.5 s apart until a pair differs in the clock face alone: the start's last
    # frames (the dialog gone, the board's last pieces) may still come in between.
    last = [shot, []]

    def clock_only():
        time.sleep(2.5)
        shot = desktop.screenshot(os.path.join(work, "clock1.png"))
        last[:] = [shot, changed_pixels(last[0], shot)]
        box = bounds(last[1])
        return box and box[2] - box[0] < 200 and box[3] - box[1] < 120
    try:
        wait_until("a change of the clock face alone", clock_only, 20)
    except Failure:
        pass  # judged below by the last pair
    changed = last[1]
    check(changed, "nothing changed on the screen in 2.5 s: the clock does not count")
    box = bounds(changed)
    print(f"clock: {len(changed)} pixels changed, all inside {box}")
    check(box[2] - box[0] < 200 and box[3] - box[1] < 120,
          "more than the clock face changed")


def changed_pixels(first, second):
    """The points at which two screenshots differ."""
    changed = []
    row = SCREEN_W * 3
    for y in range(SCREEN_H):
        a, b = first.pixels[y * row:(y + 1) * row], second.pixels[y * row:(y + 1) * row]
        if a != b:
            changed += [(x, y) for x in range(SCREEN_W) if a[3 * x:3 * x + 3] != b[3 * x:3 * x + 3]]
    return changed


def bounds(points):
    """The smallest rectangle (inclusive) holding the points, or None."""
    if not points:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def case_startup_time(args, desktop, work):
    """Process start to the first drawn board, and the resident memory, for a 270-piece
    saved game of a 1024 x 768 picture."""
    # 281 asked of a 1024 x 768 picture gives the largest grid, 18 x 15 = 270 pieces.
    puzzle = Puzzle(args, work, "p1024", 1024, 768, 281, 9, saved=True)
    pieces, order = puzzle.pieces()
    check(len(pieces) == 270, f"{len(pieces)} pieces")
    # Spots that two uncovered pieces show: their colours appear once the board is drawn.
    picture = Image(puzzle.picture)
    targets = [(c, picture_colour(picture, pieces[n])) for n, c in visible_centres(pieces, order)[:2]]
    probe = PixelProbe(desktop.display)
    # The board's offset below the screen's top (frame and menu bar) is taken from a first
    # run; the timed second run then polls one pixel of the frontmost piece.
    results = []
    for run in range(2):
        player = Player(desktop, puzzle.path)
        started = player.started
        if run == 0:
            window = player.main_window()
            player.wait_title(window, is_puzzle_title)
            _, area, dy, hits, total = settled_saved_board(
                desktop, player, window, os.path.join(work, "first.png"), picture, pieces, order)
            check(hits >= total * 0.9, "the saved positions are not shown")
            spots = [((area[0] + cx, area[1] + dy + cy), want) for (cx, cy), want in targets]
        else:
            wait_until("the first drawn board", lambda: all(
                close(probe.at(*spot), want) for spot, want in spots), 20, step=0.001)
            elapsed = time.monotonic() - started
            time.sleep(0.5)
            results.append((elapsed, player.rss_mb()))
        os.killpg(player.proc.pid, signal.SIGKILL)
        player.proc.wait()
        # The next run must not see this run's pixels.
        wait_until("the window to go", lambda: not any(
            close(probe.at(*spot), want) for spot, want in spots), 10)
    probe.close()
    elapsed, rss = results[0]
    print(f"startup: {elapsed * 1000:.0f} ms from process start to the drawn board "
          f"(270 pieces, 1024 x 768), resident memory {rss:.1f} MB")


def drag(player, window, start, end, steps=12):
    """A left-button drag between two screen points, in small moves as a hand makes."""
    player.desktop.xdotool("mousemove", str(start[0]), str(start[1]))
    player.desktop.xdotool("mousedown", "1")
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        player.desktop.xdotool("mousemove", str(x), str(y))
        time.sleep(0.02)
    player.desktop.xdotool("mouseup", "1")
    time.sleep(0.5)


def picture_match(shot, origin, picture, pieces, members, step=4):
    """The share of sampled home-cell pixels of the members that show the picture when
    the group lies at origin (the screen point of picture (0, 0))."""
    hits = total = 0
    for n in members:
        p = pieces[n]
        for v in range(2, p["homeHeight"] - 2, step):
            for u in range(2, p["homeWidth"] - 2, step):
                px, py = p["homeX"] + u, p["homeY"] + v
                total += 1
                hits += close(shot.at(origin[0] + px, origin[1] + py), picture.at(px, py), 6)
    return hits / total


def seam_match(shot, origin, picture, piece, band):
    """The share of pixels in a band of columns either side of the piece's right side
    (inside its home rows) that show the picture: 1.0 when no outline is drawn there."""
    hits = total = 0
    x0 = piece["homeX"] + piece["homeWidth"]
    for v in range(3, piece["homeHeight"] - 3):
        for px in range(x0 - band, x0 + band + 1):
            py = piece["homeY"] + v
            total += 1
            hits += close(shot.at(origin[0] + px, origin[1] + py), picture.at(px, py), 6)
    return hits / total


def two_piece_game(args, desktop, work, name):
    """A saved 2 x 1 puzzle of a 240 x 120 picture, played as play_saved does until both
    pieces show where the record put them."""
    puzzle = Puzzle(args, work, name, 240, 120, 2, 3, saved=True)
    player, window, saved = play_saved(desktop, puzzle, os.path.join(work, f"{name}-before.png"),
                                       1.0)
    check(saved.hits == saved.total == 2, "the two pieces are not where the record put them")
    return player, window, saved


def case_solve_2x1(args, desktop, work):
    """Drags the right piece of a 2 x 1 puzzle onto its neighbour: they join into the
    picture, seamless with "Show outline of solved pieces" on; F5 turns the group, F6
    brings it back."""
    player, window, saved = two_piece_game(args, desktop, work, "two")
    pieces, picture, area = saved.pieces, saved.picture, saved.area
    check(len(pieces) == 2, f"{len(pieces)} pieces")
    board = (area[0], area[1] + saved.dy)
    a, b = pieces[0], pieces[1]
    # Joined sides then take the picture's own colours.
    player.keys(window, "alt+o", "o")
    time.sleep(0.3)
    drop_beside(player, window, board, a, b)
    origin = (board[0] + int(a["x"]) - a["homeX"], board[1] + int(a["y"]) - a["homeY"])
    _, (joined, seamless) = settled(
        desktop, os.path.join(work, "two-joined.png"),
        lambda shot: (picture_match(shot, origin, picture, pieces, [0, 1]),
                      seam_match(shot, origin, picture, a, a["homeWidth"] // 4)),
        lambda v: v[0] >= 0.9 and v[1] >= 0.99)
    print(f"solve_2x1: after the drop {joined:.0%} of the sampled pixels show the picture")
    check(joined >= 0.9, "the two pieces do not form the picture")
    print(f"solve_2x1: {seamless:.1%} of the pixels around the seam show the picture")
    check(seamless >= 0.99, "the seam between the joined pieces still shows an outline")

    # The group moves as one: drag the left piece and both follow.
    start = (origin[0] + a["homeX"] + a["homeWidth"] // 2,
             origin[1] + a["homeY"] + a["homeHeight"] // 2)
    drag(player, window, start, (start[0] + 40, start[1] + 30))
    origin = (origin[0] + 40, origin[1] + 30)

    def match(shot):
        return picture_match(shot, origin, picture, pieces, [0, 1])

    _, moved = settled(desktop, os.path.join(work, "two-moved.png"), match, lambda v: v >= 0.9)
    print(f"solve_2x1: moved as one group, {moved:.0%} of the picture where it went")
    check(moved >= 0.9, "the group did not move as one")

    player.keys(window, "F5")
    _, turned = settled(desktop, os.path.join(work, "two-turned.png"), match, lambda v: v < 0.5)
    player.keys(window, "F6")
    _, back = settled(desktop, os.path.join(work, "two-back.png"), match, lambda v: v >= 0.9)
    print(f"solve_2x1: picture shown {turned:.0%} after F5, {back:.0%} after F6")
    check(turned < 0.5, "F5 did not turn the group")
    check(back >= 0.9, "F6 did not turn the group back")


BOX_GREY = (192, 192, 192)  # a box's interior


def grey_box(shot, area):
    """The bounding rectangle of the rows and columns of the client area that hold a run
    of the box interior's grey, or None."""
    left, top, right, bottom = area
    rows = [y for y in range(top, bottom)
            if sum(1 for x in range(left, right, 2) if shot.at(x, y) == BOX_GREY) > 30]
    if not rows:
        return None
    columns = [x for x in range(left, right)
               if sum(1 for y in range(rows[0], rows[-1] + 1, 2) if shot.at(x, y) == BOX_GREY) > 30]
    return (columns[0], rows[0], columns[-1], rows[-1]) if columns else None


def not_grey(shot, rect):
    return sum(1 for p in shot.region(rect[0], rect[1], rect[2] + 1, rect[3] + 1) if p != BOX_GREY)


def same_share(a, b):
    return sum(1 for p, q in zip(a, b) if p == q) / max(len(a), 1)


def case_boxes(args, desktop, work):
    """A box made from the menu and named; a piece dropped into it; the box dragged by its
    title bar, the piece going along; Hide all, Show all, Dump and Destroy."""
    player, window, saved = start_saved(args, desktop, work, name="boxed", pieces=6, seed=7)
    pieces, order, area = saved.pieces, saved.order, saved.area
    board = (area[0], area[1] + saved.dy)
    client = (area[0], board[1], area[2], area[3])

    player.keys(window, "alt+b", "c")
    dialog = player.wait_dialog("Box name")
    player.type_text(dialog, "Tray")
    player.keys(dialog, "Return")
    box = wait_until("the box", lambda: grey_box(
        desktop.screenshot(os.path.join(work, "box-made.png")), client), 10, step=0.3)
    print(f"boxes: a box with its interior at {box}")
    check(box[2] - box[0] > 100 and box[3] - box[1] > 60, f"the box is too small: {box}")

    # A piece whose home-cell centre shows and lies outside the box goes in by its centre.
    def outside(c):
        x, y = board[0] + c[0], board[1] + c[1]
        return not (box[0] - 70 <= x <= box[2] + 70 and box[1] - 90 <= y <= box[3] + 70)
    candidates = [(n, c) for n, c in visible_centres(pieces, order) if outside(c)]
    check(candidates, "no piece lies clear of the box")
    n, (cx, cy) = candidates[0]
    grab = (board[0] + cx, board[1] + cy)
    middle = ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
    drag(player, window, grab, middle)
    shot, inside = settled(desktop, os.path.join(work, "box-filled.png"),
                           lambda shot: not_grey(shot, box), lambda v: v > 2000)
    print(f"boxes: {inside} pixels of the interior show the piece dropped in")
    check(inside > 2000, "the piece is not drawn in the box")
    before = shot.region(box[0], box[1], box[2] + 1, box[3] + 1)

    # The title bar lies just above the interior.
    title = (box[0] + 20, box[1] - 8)
    drag(player, window, title, (title[0] + 60, title[1] + 40))
    want = (box[0] + 60, box[1] + 40, box[2] + 60, box[3] + 40)
    shot, moved = settled(desktop, os.path.join(work, "box-moved.png"),
                          lambda shot: grey_box(shot, client), lambda v: v == want)
    check(moved == want,
          f"the box is at {moved}, not moved by (60, 40) from {box}")
    after = shot.region(moved[0], moved[1], moved[2] + 1, moved[3] + 1)
    share = same_share(before, after)
    print(f"boxes: moved by its title bar, {share:.1%} of its interior as before")
    check(share >= 0.99, "the piece did not move with the box")

    player.keys(window, "alt+b", "h")
    _, hidden = settled(desktop, os.path.join(work, "box-hidden.png"),
                        lambda shot: grey_box(shot, client), lambda v: v is None)
    check(hidden is None, f"Hide all left an interior at {hidden}")
    player.keys(window, "alt+b", "s")

    def shown(shot):
        return grey_box(shot, client), same_share(
            after, shot.region(moved[0], moved[1], moved[2] + 1, moved[3] + 1))
    _, (where, share) = settled(desktop, os.path.join(work, "box-shown.png"), shown,
                                lambda v: v[0] == moved and v[1] >= 0.99)
    check(where == moved, "Show all did not give the box back where it was")
    check(share >= 0.99, "Show all did not give the piece back in the box")

    player.keys(window, "alt+b", "u")
    _, left_in = settled(desktop, os.path.join(work, "box-dumped.png"),
                         lambda shot: not_grey(shot, moved), lambda v: v < 50)
    print(f"boxes: after Dump {left_in} pixels of the interior are not grey")
    check(left_in < 50, "Dump left the piece in the box")
    player.keys(window, "alt+b", "d")

    # The piece was dumped where it lay in the box: with the box gone it shows there.
    def destroyed(shot):
        now = shot.region(moved[0], moved[1], moved[2] + 1, moved[3] + 1)
        piece = [(p, q) for p, q in zip(after, now) if p != BOX_GREY]
        return grey_box(shot, client), sum(1 for p, q in piece if p == q) / len(piece)
    _, (left, freed) = settled(desktop, os.path.join(work, "box-destroyed.png"), destroyed,
                               lambda v: v[0] is None and v[1] >= 0.9)
    check(left is None, "Destroy left the box")
    print(f"boxes: after Destroy {freed:.1%} of the piece's pixels show on the board")
    check(freed >= 0.9, "the dumped piece is not on the board where it lay in the box")


def put_in_saved_box(puzzle, n, rect, x, y):
    """Rewrites the saved game so that box 0, named "Kept", lies in use at rect (board
    pixels, inclusive) holding piece n at (x, y)."""
    data, record, rows, columns, edge_count = puzzle.record()
    count = rows * columns
    piece = record + 35 + 48 * n
    struct.pack_into("<dd", data, piece, float(x), float(y))
    struct.pack_into("<b", data, piece + 46, 0)
    box = record + 35 + 48 * count + 88 * edge_count + 2 * count
    struct.pack_into("<4h4hBBh16s", data, box, *rect, *rect, 0, 0, 1, b"Kept")
    puzzle.rewrite(data)


def case_saved_box(args, desktop, work):
    """A saved game with a box holding a piece comes back with the box drawn and the
    piece in it, and the piece can be picked out of it."""
    puzzle = Puzzle(args, work, "kept", 640, 480, 6, 7, saved=True)
    pieces, order = puzzle.pieces()
    rect = (40, 40, 480, 380)
    n = order[-1]  # the bottom piece: drawn in the box, it is covered by nothing there
    put_in_saved_box(puzzle, n, rect, 150, 120)
    pieces, order = puzzle.pieces()
    player = Player(desktop, puzzle.path)
    window = player.main_window()
    player.wait_title(window, is_puzzle_title)
    outside = [m for m in order if m != n]
    picture = Image(puzzle.picture)
    shot, area, dy, hits, total = settled_saved_board(
        desktop, player, window, os.path.join(work, "kept.png"), picture, pieces, outside)
    board = (area[0], area[1] + dy)
    interior = (board[0] + rect[0] + 1, board[1] + rect[1] + 15, board[0] + rect[2] - 1,
                board[1] + rect[3] - 17)
    found = grey_box(shot, (area[0], board[1], area[2], area[3]))
    print(f"saved_box: interior found at {found}, the stored box's is {interior}")
    check(found == interior, "the stored box is not drawn where it was saved")
    p = pieces[n]
    centre = (board[0] + int(p["x"]) + p["homeWidth"] // 2,
              board[1] + int(p["y"]) + p["homeHeight"] // 2)
    want = picture_colour(picture, p)
    check(close(shot.at(*centre), want), f"the box shows {shot.at(*centre)} where its piece "
          f"should show {want}")
    # Picked out through the interior and dropped clear of the box.
    target = (board[0] + rect[2] + 200, board[1] + rect[1] + 200)
    drag(player, window, centre, target)
    _, (out, emptied) = settled(desktop, os.path.join(work, "kept-out.png"),
                                lambda shot: (close(shot.at(*target), want),
                                              shot.at(*centre) == BOX_GREY), all)
    check(out, "the piece did not come out of the box")
    check(emptied, "the box still shows the piece taken out")
    print("saved_box: the piece was drawn in its box and picked out of it")


def solve_saved(puzzle, ox, oy):
    """Rewrites the saved game so that every piece lies upright in its home place, the
    picture's top-left corner at board (ox, oy): the puzzle is solved."""
    data, record, rows, columns, _ = puzzle.record()
    for n in range(rows * columns):
        piece = record + 35 + 48 * n
        f = struct.unpack_from("<dd15hbb", data, piece)
        check(f[16] == 0, "a turned piece in the saved game")
        struct.pack_into("<dd", data, piece, float(f[12] + ox), float(f[13] + oy))
    puzzle.rewrite(data)


def grid_of(pieces):
    columns = len({p["homeX"] for p in pieces})
    return len(pieces) // columns, columns


def board_bytes(shot, board):
    """The raw pixels of a screen rectangle, row by row: quick to compare."""
    left, top, right, bottom = board
    return b"".join(shot.pixels[(y * shot.width + left) * 3:(y * shot.width + right) * 3]
                    for y in range(top, bottom))


def wait_board(desktop, work, name, board, predicate, timeout=60):
    """Screenshots until the board region satisfies predicate; the region and the time
    the last screenshot began."""
    found = {}

    def poll():
        began = time.monotonic()
        region = board_bytes(desktop.screenshot(os.path.join(work, name)), board)
        if predicate(region):
            found["at"] = began
            return region
        return None
    region = wait_until(name, poll, timeout, step=0.1)
    return region, found["at"]


def case_zoom(args, desktop, work):
    """A saved solved puzzle of 270 pieces of 1024 x 768, zoomed in twice and out twice:
    the board comes back pixel for pixel. Reports the time from the key to the drawn board
    and the resident memory at zoom 4."""
    puzzle = Puzzle(args, work, "zoom", 1024, 768, 270, 9, saved=True)
    solve_saved(puzzle, 40, 40)
    player = Player(desktop, puzzle.path)
    window = player.main_window()
    title = player.wait_title(window, is_puzzle_title)
    check("Puzzle 1024x768" in title, f"title {title!r}")
    area = window_area(player, window)
    board = (area[0], area[1] + 60, area[2], area[3])
    # The first board once the solved picture shows on it and holds still (drawing can
    # take a while under a sanitizer).
    grey = bytes(BACKGROUND)
    last = [None]

    def drawn_and_still(r):
        done = r == last[0] and r.count(grey) * 3 < len(r) * 2
        last[0] = r
        return done
    first, _ = wait_board(desktop, work, "zoom1.png", board, drawn_and_still)
    rss = {1: player.rss_mb()}
    shown = first
    for factor, key in ((2, "i"), (4, "i"), (2, "o"), (1, "o")):
        size = f"{1024 * factor}x{768 * factor}"
        # The command does nothing while the last re-cut still finishes (slow under a
        # sanitizer): asked again until the title shows that the re-cut has begun.
        for attempt in range(3):
            pressed = time.monotonic()
            player.keys(window, "alt+v", key)
            try:
                player.wait_title(window, lambda t, size=size: f"Puzzle {size};" in t, timeout=5)
                break
            except Failure:
                if attempt == 2:
                    raise
        if factor == 1:
            shown, drawn = wait_board(desktop, work, "back.png", board, lambda r: r == first)
        else:
            # Drawn once the board differs from the last one and holds still.
            last = [None]

            def settled(r, previous=shown):
                done = r != previous and r == last[0]
                last[0] = r
                return done
            shown, drawn = wait_board(desktop, work, f"zoom{factor}.png", board, settled)
        rss[factor] = max(rss.get(factor, 0), player.rss_mb())
        print(f"zoom: to {factor} drawn within {drawn - pressed:.2f} s of the key "
              f"(judged by screenshots), resident {rss[factor]:.0f} MB")
    print(f"zoom: back at zoom 1 the board is the same pixel for pixel; resident at zoom 4 "
          f"{rss[4]:.0f} MB")
    check("Puzzle 1024x768;" in player.window_name(window), "the title did not come back")


def case_arrange_grid(args, desktop, work):
    """Arrange in grid on a scattered saved puzzle: before, pieces cover others; after,
    every piece shows the picture's own pixels at five points of its home cell."""
    player, window, saved = start_saved(args, desktop, work, name="grid", pieces=30, seed=4)
    pieces, picture = saved.pieces, saved.picture
    rows, columns = grid_of(pieces)
    cw, ch = 640 // columns, 480 // rows

    def seen(shot):
        """The pieces whose five points' colours (unique in the gradient) are all shown."""
        shown = set(shot.region(0, 0, SCREEN_W, SCREEN_H))
        return [n for n, p in enumerate(pieces)
                if all(picture.at(p["homeX"] + u, p["homeY"] + v) in shown
                       for u, v in ((cw // 2, ch // 2), (cw // 4, ch // 4), (3 * cw // 4, ch // 4),
                                    (cw // 4, 3 * ch // 4), (3 * cw // 4, 3 * ch // 4)))]
    before = seen(desktop.screenshot(os.path.join(work, "scattered.png")))
    player.keys(window, "alt+p", "g")

    def arranged(shot):
        question = player.find_dialog(player.name)  # pieces joined by chance: unlock them?
        if question:
            try:
                player.keys(question, "y")
            except WindowGone:
                pass
        return seen(shot)
    _, after = settled(desktop, os.path.join(work, "grid.png"), arranged,
                       lambda v: len(v) == len(pieces))
    print(f"arrange_grid: {rows} x {columns} pieces; wholly seen before {len(before)}, "
          f"after {len(after)}")
    check(len(before) < len(pieces), "no piece was covered before: nothing to judge")
    check(len(after) == len(pieces), f"pieces {sorted(set(range(len(pieces))) - set(after))} "
          "are not wholly seen after arranging")


def case_preview(args, desktop, work):
    """The preview opens at the picture's size and shows the whole picture."""
    player, window, saved = start_saved(args, desktop, work, name="preview", pieces=20)
    picture = saved.picture
    player.keys(window, "alt+v", "p")
    area = window_area(player, window)
    samples = [(x, y) for y in range(0, 480, 40) for x in range(0, 640, 40)]
    corner = picture.at(0, 0)

    def whole_picture(shot):
        """Where the picture's top-left corner shows with all of its samples, or None."""
        for oy in range(area[1], min(area[1] + area[3] // 4 + 120, SCREEN_H - 480)):
            for ox in range(area[0], min(area[0] + area[2] // 4 + 40, SCREEN_W - 640)):
                if close(shot.at(ox, oy), corner) and all(
                        close(shot.at(ox + x, oy + y), picture.at(x, y)) for x, y in samples):
                    return ox, oy
        return None
    shot, found = settled(desktop, os.path.join(work, "preview.png"), whole_picture,
                          lambda v: v is not None)
    check(found, "the whole picture is not shown anywhere near the top left")
    last = (found[0] + 639, found[1] + 479)
    check(close(shot.at(*last), picture.at(639, 479)), "the picture's last pixel is missing")
    print(f"preview: the whole 640 x 480 picture shown at screen {found}")
def centring_origin(shot, area, dy, picture):
    """The screen point of picture (0, 0) when the picture lies centred on a board no
    larger than the client area (no scroll bars); the window ends at the screen's edge."""
    width = min(area[2], shot.width) - area[0]
    height = min(area[3], shot.height) - area[1] - dy
    return (area[0] + max((width - picture.width) >> 1, 0),
            area[1] + dy + max((height - picture.height) >> 1, 0))


def same_pixels(a, b, area):
    """The share of the area's pixels that two screenshots show alike."""
    pa, pb = a.region(*area), b.region(*area)
    return sum(1 for x, y in zip(pa, pb) if x == y) / len(pa)


def case_peek(args, desktop, work):
    """Peek shows the whole picture with its cut lines centred on the board for five
    seconds, a click meanwhile does not reach the board, and then the board is back as it
    was."""
    player, window, saved = start_saved(args, desktop, work, name="peek", pieces=12, seed=9)
    pieces, order, picture = saved.pieces, saved.order, saved.picture
    before, area, dy = saved.shot, saved.area, saved.dy
    client = (area[0], area[1] + dy, area[2], area[3])
    origin = centring_origin(before, area, dy, picture)
    print(f"peek: client {client}, the picture expected at {origin}")
    every = [n for n in range(len(pieces))]
    shown_before = picture_match(before, origin, picture, pieces, every)
    # The home-cell centres, read straight from the X server, tell when the peek ends.
    probe = PixelProbe(desktop.display)
    centres = [(p["homeX"] + p["homeWidth"] // 2, p["homeY"] + p["homeHeight"] // 2)
               for p in pieces]

    def peek_shown():
        return sum(1 for x, y in centres if close(probe.at(origin[0] + x, origin[1] + y),
                                                  picture.at(x, y))) >= len(centres) * 0.85
    player.activate(window)
    sent = time.monotonic()  # the peek begins after its keys, so it lasts past sent + 5 s
    player.keys(window, "alt+c", "p")
    _, shown = settled(desktop, os.path.join(work, "peek-during.png"),
                       lambda shot: picture_match(shot, origin, picture, pieces, every),
                       lambda v: v >= 0.85)
    # A click on a piece during the peek would select it and recolour its outline.
    n, (cx, cy) = visible_centres(pieces, order)[0]
    desktop.xdotool("mousemove", str(client[0] + cx), str(client[1] + cy))
    desktop.xdotool("click", "1")
    print(f"peek: the picture shows at {shown:.0%} of the sampled pixels (before: "
          f"{shown_before:.0%})")
    check(shown >= 0.85 and shown_before < 0.5, "the peek does not show the picture")
    # Gone by the first read that misses it (ended at the latest then, however late a
    # loaded machine let the read come).
    wait_until("the end of the peek", lambda: not peek_shown(), 20, step=0.005)
    gone = time.monotonic() - sent
    probe.close()
    check(gone >= 4.5, f"the peek was gone {gone:.1f} s after its keys, before its five seconds")
    _, alike = settled(desktop, os.path.join(work, "peek-after.png"),
                       lambda shot: same_pixels(before, shot, client), lambda v: v >= 0.999)
    print(f"peek: gone {gone:.1f} s after its keys; afterwards {alike:.2%} of the board as "
          "before")
    check(alike >= 0.999, "the board is not given back as it was (or the click reached it)")


def case_big_picture(args, desktop, work):
    """A 4000 x 2000 picture kept at its full size opens at zoom 25 %, wholly on the screen:
    the title gives the picture so shown, and the peek shows all of it, to its bottom right
    corner, inside the window. The puzzle carries the maker's default player, the stripped
    copy."""
    puzzle = Puzzle(args, work, "big", 4000, 2000, 100, 6, saved=True, player=None,
                    colours=smooth, full_size=True)
    shown = os.path.join(work, "big-shown.png")  # the picture as it opens: a quarter each way
    subprocess.run(["convert", puzzle.picture, "-sample", "1000x500!", shown], check=True)
    picture = Image(shown)
    player = Player(desktop, puzzle.path)
    window = player.main_window()
    title = player.wait_title(window, is_puzzle_title)
    check("Puzzle 1000x500;" in title, f"title {title!r}")
    pieces, order = puzzle.pieces()
    shot, area, dy, hits, total = settled_saved_board(
        desktop, player, window, os.path.join(work, "big.png"), picture, pieces, order)
    check(total >= 10 and hits >= total * 0.9, f"{hits} of {total} uncovered pieces show "
          "their colours at the saved places")
    player.keys(window, "alt+c", "p")

    def peek(shot):
        extent = drawn_extent(shot, (area[0], area[1] + dy, area[2], area[3]))
        return extent, picture_match(shot, extent[:2], picture, pieces, range(len(pieces)))
    _, ((left, top, right, bottom), share) = settled(
        desktop, os.path.join(work, "big-peek.png"), peek,
        lambda v: (v[0][2] - v[0][0] + 1, v[0][3] - v[0][1] + 1) == (picture.width, picture.height)
        and v[1] >= 0.85)
    print(f"big_picture: title {title!r}; the peek shows the picture from {(left, top)} to "
          f"{(right, bottom)}, alike on {share:.0%} of the sampled pixels")
    check((right - left + 1, bottom - top + 1) == (picture.width, picture.height),
          "the picture shown is not the whole picture at 25 %")
    check(right < min(area[2], SCREEN_W) and bottom < min(area[3], SCREEN_H),
          "the picture reaches past the window")
    check(share >= 0.85, "the peek does not show the picture")


def drawn_extent(shot, area):
    """The smallest rectangle (inclusive) of the area holding everything not background."""
    left, top, right, bottom = area[2], area[3], -1, -1
    grey = bytes(BACKGROUND)
    for y in range(area[1], min(area[3], shot.height)):
        first = y * shot.width
        row = shot.pixels[(first + area[0]) * 3:(first + min(area[2], shot.width)) * 3]
        xs = [i for i in range(0, len(row), 3) if row[i:i + 3] != grey]
        if xs:
            top, bottom = min(top, y), y
            left = min(left, area[0] + xs[0] // 3)
            right = max(right, area[0] + xs[-1] // 3)
    return left, top, right, bottom


def case_fetch(args, desktop, work):
    """Fetch neighbour brings the other piece of a 2 x 1 puzzle to the selected one, where
    the two join into the picture."""
    player, window, saved = two_piece_game(args, desktop, work, "fetch")
    pieces, picture, area = saved.pieces, saved.picture, saved.area
    board = (area[0], area[1] + saved.dy)
    a = pieces[0]
    centre = (board[0] + int(a["x"]) + a["homeWidth"] // 2,
              board[1] + int(a["y"]) + a["homeHeight"] // 2)
    desktop.xdotool("mousemove", str(centre[0]), str(centre[1]))
    desktop.xdotool("click", "1")  # the last piece
    time.sleep(0.3)
    player.keys(window, "alt+c", "f")
    origin = (board[0] + int(a["x"]) - a["homeX"], board[1] + int(a["y"]) - a["homeY"])
    joined = wait_until("the fetched piece", lambda: (lambda m: m if m >= 0.9 else None)(
        picture_match(desktop.screenshot(os.path.join(work, "fetch-after.png")), origin,
                      picture, pieces, [0, 1])), 20, step=1.0)
    print(f"fetch: {joined:.0%} of the sampled pixels show the picture beside piece 0")


def case_auto_solve(args, desktop, work):
    """Auto solve of a scattered puzzle ends with the whole picture centred on the board;
    its dialog shows meanwhile and is gone at the end."""
    player, window, saved = start_saved(args, desktop, work, name="solve", pieces=12, seed=4)
    pieces, picture = saved.pieces, saved.picture
    origin = centring_origin(saved.shot, saved.area, saved.dy, picture)
    every = [n for n in range(len(pieces))]
    started = time.monotonic()
    player.keys(window, "alt+c", "a")
    dialog = wait_until("the auto solve dialog", player.small_windows, 10)
    desktop.screenshot(os.path.join(work, "solve-dialog.png"))
    # The dialog closes when auto solve ends; screenshots are taken only then, since they
    # cost the other cases of a parallel run their processor time.
    wait_until("the dialog to close", lambda: not player.small_windows() or None, 90, step=0.3)
    elapsed = time.monotonic() - started
    whole = wait_until("the solved picture", lambda: (lambda m: m if m >= 0.97 else None)(
        picture_match(desktop.screenshot(os.path.join(work, "solve-after.png")), origin,
                      picture, pieces, every)), 10, step=1.0)
    print(f"auto_solve: {len(pieces)} pieces solved in about {elapsed:.1f} s, {whole:.1%} of "
          f"the sampled pixels show the picture; the dialog ({len(dialog)} window) closed")


def thread_cpu(pid):
    """Processor ticks (user and system) of every thread of the process, by thread id."""
    ticks = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks[tid] = int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return ticks


def case_auto_solve_timing(args, desktop, work):
    """By hand: the wall time of Auto solve of a 270-piece puzzle at the default slider
    position and at the fastest, and the processor time of every thread meanwhile and
    while no animation runs."""
    puzzle = Puzzle(args, work, "solve270", 1024, 768, 281, 9, saved=True)
    player = Player(desktop, puzzle.path)
    window = player.main_window()
    player.wait_title(window, is_puzzle_title)
    time.sleep(1.0)
    pid = player.proc.pid
    for label, step in (("default", None), ("fastest", 0)):
        if step is not None:
            with open(os.path.join(player.cwd, "puzzle.ini"), "a") as f:
                f.write(f"[AutoSolve]\nstep={step}\n")
        idle_before = thread_cpu(pid)
        time.sleep(3.0)
        idle = {t: v - idle_before.get(t, 0) for t, v in thread_cpu(pid).items()}
        started = time.monotonic()
        player.keys(window, "alt+c", "a")
        wait_until("the auto solve dialog", player.small_windows, 10)
        wait_until("the end of auto solve", lambda: not player.small_windows() or None, 900,
                   step=0.2)
        elapsed = time.monotonic() - started
        print(f"auto_solve_timing: {label}: 270 pieces solved in {elapsed:.1f} s; "
              f"processor ticks per thread in 3 s idle before: {sorted(idle.values())}")
        time.sleep(0.5)
        player.keys(window, "alt+f", "r")  # the saved game again, scattered
        player.wait_title(window, is_puzzle_title)
        time.sleep(2.0)


def find_window(player, title):
    """A visible window of the program with this title, of any size."""
    for w in player.windows():
        if player.window_name(w) == title and player.geometry(w)[2] > 0:
            return w
    return None


def drop_beside(player, window, board, a, b, dx=3, dy=-2):
    """Drags piece b (upright, its home cell uncovered) to lie a little off its place
    beside its neighbour a: the snap closes the gap."""
    grab = (board[0] + int(b["x"]) + b["homeWidth"] // 2,
            board[1] + int(b["y"]) + b["homeHeight"] // 2)
    tx = int(a["x"]) - a["homeX"] + b["homeX"] + dx
    ty = int(a["y"]) - a["homeY"] + b["homeY"] + dy
    drag(player, window, grab, (grab[0] + tx - int(b["x"]), grab[1] + ty - int(b["y"])))


def spread_saved(puzzle, step):
    """Rewrites the saved game so that the pieces lie upright in rows and columns apart,
    cell n's top-left corner at board (40 + step x column, 40 + step x row)."""
    data, record, rows, columns, _ = puzzle.record()
    for n in range(rows * columns):
        piece = record + 35 + 48 * n
        check(struct.unpack_from("<h", data, piece + 44)[0] == 0, "a turned piece")
        struct.pack_into("<dd", data, piece, float(40 + step * (n % columns)),
                         float(40 + step * (n // columns)))
    puzzle.rewrite(data)


def case_save_resume(args, desktop, work):
    """A game played (a piece in a box, a join, a turn) is saved through the dialog under a
    name typed in; started, the saved file shows the board as it was."""
    puzzle = Puzzle(args, work, "played", 480, 360, 12, 11, saved=True)
    spread_saved(puzzle, 180)
    player, window, saved = play_saved(desktop, puzzle, os.path.join(work, "played-start.png"),
                                       1.0)
    check(saved.hits == saved.total == 12,
          f"{saved.hits} of {saved.total} pieces where the record put them")
    pieces, area = saved.pieces, saved.area
    board = (area[0], area[1] + saved.dy)
    client = (area[0], board[1], area[2], area[3])
    centre = {n: (board[0] + c[0], board[1] + c[1])
              for n, c in visible_centres(pieces, saved.order)}

    # A box, moved by its title bar to the free bottom right of the board.
    player.keys(window, "alt+b", "c")
    player.type_text(player.wait_dialog("Box name"), "Tray")
    player.keys(player.wait_dialog("Box name"), "Return")
    box = wait_until("the box", lambda: grey_box(
        desktop.screenshot(os.path.join(work, "played-box.png")), client), 10, step=0.3)
    title = (box[0] + 20, box[1] - 8)
    move = (area[2] - 20 - box[2], area[3] - 30 - box[3])
    drag(player, window, title, (title[0] + move[0], title[1] + move[1]))
    box = (box[0] + move[0], box[1] + move[1], box[2] + move[0], box[3] + move[1])

    # A join, a piece in the box, and a piece turned.
    drop_beside(player, window, board, pieces[0], pieces[1])
    boxed, turned = 6, 9
    drag(player, window, centre[boxed], ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2))
    desktop.xdotool("mousemove", str(centre[turned][0]), str(centre[turned][1]))
    desktop.xdotool("click", "1")
    player.keys(window, "F5")
    # A click into the box selects it, as a box read back is (what is selected is not saved).
    desktop.xdotool("mousemove", str(box[0] + 8), str(box[1] + 8))
    desktop.xdotool("click", "1")
    player.wait_idle()
    shot = still_board(desktop, work, "played.png", client)
    played = board_bytes(shot, client)
    check(not_grey(shot, box) > 2000, "the piece is not in the box")

    kept = os.path.join(work, "kept-saved")
    player.keys(window, "ctrl+s")
    dialog = wait_until("the dialog 'Save as'", lambda: find_window(player, "Save as"), 20)
    player.keys(dialog, "ctrl+a")
    player.type_text(dialog, kept)
    desktop.screenshot(os.path.join(work, "save-as.png"))
    player.keys(dialog, "Return")
    wait_until("the saved game", lambda: os.path.exists(kept), 20)
    player.keys(window, "alt+x")  # saved: no question
    status = player.wait_exit()
    check(status == 0, f"exit status {status}")

    resumed = Player(desktop, kept)
    window = resumed.main_window()
    resumed.wait_title(window, is_puzzle_title)
    shown = {}

    def same_as_played():
        shot = board_bytes(desktop.screenshot(os.path.join(work, "resumed.png")), client)
        shown["share"] = sum(1 for i in range(0, len(shot), 3)
                             if shot[i:i + 3] == played[i:i + 3]) / (len(shot) // 3)
        return shown["share"] >= 0.995 or None
    try:
        wait_until("the resumed board", same_as_played, 30, step=0.5)
    finally:
        print(f"save_resume: {shown.get('share', 0):.2%} of the board's pixels as played "
              f"(piece {boxed} boxed, 1 joined to 0, {turned} turned)")
    shot = desktop.screenshot(os.path.join(work, "resumed.png"))
    check(grey_box(shot, client) == box, "the box is not where it was saved")
    check(not_grey(shot, box) > 2000, "the box does not hold its piece")

    # The resumed game saved where it came from (the name proposed, the file replaced while
    # it runs), then restarted: the program reads the file that now has its name.
    p = pieces[3]
    grab = (board[0] + int(p["x"]) + p["homeWidth"] // 2,
            board[1] + int(p["y"]) + p["homeHeight"] // 2)
    drag(resumed, window, grab, (grab[0], grab[1] + 560))
    desktop.xdotool("mousemove", str(box[0] + 8), str(box[1] + 8))
    desktop.xdotool("click", "1")
    resumed.wait_idle()
    moved = board_bytes(still_board(desktop, work, "moved.png", client), client)
    before = os.stat(kept).st_mtime_ns
    resumed.keys(window, "ctrl+s")
    dialog = wait_until("the dialog 'Save as'", lambda: find_window(resumed, "Save as"), 20)
    resumed.keys(dialog, "Return")

    def replaced():
        if os.stat(kept).st_mtime_ns != before:
            return True
        confirm = resumed.find_dialog("Save as")  # replace the file that exists?
        if confirm and confirm != dialog:
            resumed.keys(confirm, "y")
        return None
    wait_until("the game saved over itself", replaced, 20, step=0.5)
    resumed.keys(window, "alt+f", "r")
    time.sleep(1.0)

    def restarted():
        shot = board_bytes(desktop.screenshot(os.path.join(work, "restarted.png")), client)
        return sum(1 for i in range(0, len(shot), 3)
                   if shot[i:i + 3] == moved[i:i + 3]) / (len(shot) // 3) >= 0.995 or None
    wait_until("the restarted board", restarted, 30, step=0.5)
    check("Can't open" not in resumed.stderr_text(), resumed.stderr_text())
    print("save_resume: saved over the running file and restarted from it")


def case_exit_asks(args, desktop, work):
    """Exit after a move asks whether to save: Cancel keeps the game, No closes it."""
    player, window, saved = start_saved(args, desktop, work, pieces=20)
    n, (cx, cy) = visible_centres(saved.pieces, saved.order)[0]
    grab = (saved.area[0] + cx, saved.area[1] + saved.dy + cy)
    drag(player, window, grab, (grab[0] + 120, grab[1] + 60))
    player.keys(window, "alt+x")
    question = player.wait_dialog(player.name)
    desktop.screenshot(os.path.join(work, "ask-question.png"))
    player.keys(question, "Escape")
    wait_until("the question to close", lambda: player.find_dialog(player.name) is None, 10)
    time.sleep(1.0)  # a wrong answer would end the player meanwhile
    check(player.proc.poll() is None, "Cancel did not keep the game")
    player.keys(window, "alt+x")
    player.keys(player.wait_dialog(player.name), "n")
    status = player.wait_exit()
    print(f"exit_asks: asked after moving piece {n}; Cancel kept the game, No closed it "
          f"(exit status {status})")
    check(status == 0, f"exit status {status}")


def kept_games(work):
    """The kept games' files of the case's state folder."""
    folder = os.path.join(work, "state", "jigsaw")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def kept_after(args, desktop, work, name, end):
    """A piece of a saved game moved and the player ended by the signal end; started
    again, the resume question comes first and Return takes the game up: the board shows
    as it was moved."""
    puzzle = Puzzle(args, work, name, 640, 480, 20, 5, saved=True)
    player, window, saved = play_saved(desktop, puzzle, os.path.join(work, f"{name}-start.png"))
    area = saved.area
    client = (area[0], area[1] + saved.dy, area[2], area[3])
    n, (cx, cy) = visible_centres(saved.pieces, saved.order)[0]
    grab = (area[0] + cx, area[1] + saved.dy + cy)
    drag(player, window, grab, (grab[0] + 150, grab[1] + 90))
    player.wait_idle()
    moved = board_bytes(desktop.screenshot(os.path.join(work, f"{name}-moved.png")), client)
    if end == signal.SIGKILL:  # nothing can be done then: what was kept within 2 s is all
        wait_until("the kept game", lambda: kept_games(work), 10, step=0.2)
    os.kill(player.proc.pid, end)
    status = player.wait_exit()
    check(status == (-end if end == signal.SIGKILL else 0), f"exit status {status}")
    check(len(kept_games(work)) == 1, f"kept: {kept_games(work)}")

    again = Player(desktop, puzzle.path)
    question = again.wait_dialog(again.name)
    desktop.screenshot(os.path.join(work, f"{name}-question.png"))
    again.keys(question, "Return")
    window = again.main_window()
    again.wait_title(window, is_puzzle_title)
    shown = {}

    def as_moved():
        shot = board_bytes(desktop.screenshot(os.path.join(work, f"{name}-resumed.png")), client)
        shown["share"] = sum(1 for i in range(0, len(shot), 3)
                             if shot[i:i + 3] == moved[i:i + 3]) / (len(shot) // 3)
        return shown["share"] >= 0.995 or None
    try:
        wait_until("the resumed board", as_moved, 30, step=0.5)
    finally:
        print(f"{name}: piece {n} moved, the player ended by signal {end}; resumed with "
              f"{shown.get('share', 0):.2%} of the board's pixels as moved")
    check(again.find_dialog(again.name) is None, "a question after the resume")


def case_keep_kill(args, desktop, work):
    kept_after(args, desktop, work, "killed", signal.SIGKILL)


def case_keep_term(args, desktop, work):
    kept_after(args, desktop, work, "ended", signal.SIGTERM)


def case_keep_unplayed(args, desktop, work):
    """A puzzle started and left without a move keeps nothing, and starts again without a
    question: a fresh one, then a saved game."""
    fresh = Puzzle(args, work, "fresh", 480, 360, 12, 3)
    player = Player(desktop, fresh.path)
    window = player.main_window()
    answer_fresh_puzzle(player)
    player.wait_title(window, is_puzzle_title)
    player.keys(window, "alt+x")
    check(player.wait_exit() == 0, "exit status")
    check(kept_games(work) == [], f"kept: {kept_games(work)}")

    puzzle = Puzzle(args, work, "unplayed", 640, 480, 20, 5, saved=True)
    for run in range(2):
        player, window, saved = play_saved(desktop, puzzle,
                                           os.path.join(work, f"unplayed-{run}.png"))
        check(saved.hits == saved.total, f"{saved.hits} of {saved.total} pieces where saved")
        check(player.small_windows() == [], "a question at start")
        player.keys(window, "alt+x")
        check(player.wait_exit() == 0, "exit status")
        check(kept_games(work) == [], f"kept: {kept_games(work)}")
    print("keep_unplayed: nothing kept, nothing asked")


NOTICE = (255, 255, 224)  # the solved notice's background


def case_solved_notice(args, desktop, work):
    """Joining the two pieces of a 2 x 1 puzzle shows the solved notice over the board;
    the next key takes it away."""
    player, window, saved = two_piece_game(args, desktop, work, "done")
    area = saved.area
    client = (area[0], area[1] + saved.dy, area[2], area[3])

    def notice(shot):
        return sum(1 for p in shot.region(*client) if p == NOTICE)
    check(notice(desktop.screenshot(os.path.join(work, "done-before.png"))) == 0,
          "a notice before the puzzle is solved")
    drop_beside(player, window, (client[0], client[1]), saved.pieces[0], saved.pieces[1])
    _, shown = settled(desktop, os.path.join(work, "done-solved.png"), notice, lambda v: v > 3000)
    player.keys(window, "shift")
    _, gone = settled(desktop, os.path.join(work, "done-gone.png"), notice, lambda v: v == 0)
    print(f"solved_notice: {shown} pixels of the notice once solved, {gone} after a key")
    check(shown > 3000, "no notice when the puzzle was solved")
    check(gone == 0, "the notice stayed after a key")


def still_board(desktop, work, name, board, ready=lambda region: True):
    """Screenshots until the board region is ready and shows the same twice running: the
    last shot."""
    last = [None]

    def poll():
        shot = desktop.screenshot(os.path.join(work, name))
        region = board_bytes(shot, board)
        done = region == last[0]
        last[0] = region if ready(region) else None
        return shot if done else None
    return wait_until(name, poll, 20, step=0.1)


def picture_offset(shot, board):
    """Picture point minus screen point for a picture of unique_colours, as most of a
    grid of points in the screen rectangle board show it (the cut lines aside)."""
    counts = {}
    for sy in range(board[1], board[3], 37):
        for sx in range(board[0], board[2], 41):
            r, g, b = shot.at(sx, sy)
            key = (r + ((b >> 4) << 8) - sx, g + ((b & 15) << 8) - sy)
            counts[key] = counts.get(key, 0) + 1
    return max(counts, key=counts.get)


def wheel(player, window, at, button, notches, shift=False):
    """Turns of the wheel over a screen point: button 5 towards the user, 4 away."""
    player.activate(window)
    player.desktop.xdotool("mousemove", str(at[0]), str(at[1]))
    if shift:
        player.desktop.xdotool("keydown", "shift")
    player.desktop.xdotool("click", "--repeat", str(notches), "--delay", "40", str(button))
    if shift:
        player.desktop.xdotool("keyup", "shift")
    player.wait_idle()


def check_normal_window(label, geometry):
    """Three quarters of the screen, centred (give or take the frame)."""
    x, y, w, h = geometry
    print(f"{label}: the window at {x},{y} of {w} x {h} on a {SCREEN_W} x {SCREEN_H} screen")
    check(abs(w - SCREEN_W * 3 // 4) <= 2 and abs(h - SCREEN_H * 3 // 4) <= 2,
          f"the window is {w} x {h}")
    check(abs(x + w // 2 - SCREEN_W // 2) <= 30 and abs(y + h // 2 - SCREEN_H // 2) <= 30,
          f"the window at {x},{y} is not centred")


def case_wheel(args, desktop, work):
    """A solved 1600 x 1200 puzzle in a window started not maximised ("size" 1): the
    window is three quarters of the screen, centred, and the board is larger. A wheel notch
    scrolls it 60 pixels down or up, with Shift across, and stops at the board's ends."""
    # At its natural size: the maker would open a picture this large at half.
    puzzle = Puzzle(args, work, "wheel", 1600, 1200, 48, 3, saved=True, colours=unique_colours,
                    zoom=100)
    solve_saved(puzzle, 0, 0)
    player = Player(desktop, puzzle.path, ini="[Common]\nsize=1\n")
    window = player.main_window()
    player.wait_title(window, is_puzzle_title)
    x, y, w, h = player.geometry(window)
    check_normal_window("wheel", (x, y, w, h))
    # The board's inside, clear of the menu bar and of the bars at the right and bottom
    # (the position xdotool reports lies a little below the window's real one).
    board = (x + 10, y + 60, x + w - 40, y + h - 60)
    centre = ((board[0] + board[2]) // 2, (board[1] + board[3]) // 2)

    def drawn(region):  # the pieces' cut lines show once the puzzle is made
        return sum(1 for i in range(0, len(region), 3) if region[i:i + 3] == b"\0\0\0") > 1000
    last = picture_offset(still_board(desktop, work, "wheel-start.png", board, drawn), board)
    # Not while a piece is held: pressed, the wheel turned, let go where it was.
    player.activate(window)
    player.desktop.xdotool("mousemove", str(centre[0]), str(centre[1]))
    player.desktop.xdotool("mousedown", "1")
    player.desktop.xdotool("click", "--repeat", "2", "--delay", "40", "5")
    player.desktop.xdotool("mouseup", "1")
    player.wait_idle()  # the drop of the whole picture's group takes a while
    held = picture_offset(still_board(desktop, work, "wheel-held.png", board), board)
    print(f"wheel: turned while a piece was held, the board scrolled by "
          f"{(held[0] - last[0], held[1] - last[1])}")
    check(held == last, "the wheel scrolled the board while a piece was held")
    moves = (("down", 5, False, (0, 120)), ("across", 5, True, (120, 0)),
             ("back up", 4, False, (0, -60)), ("back across", 4, True, (-60, 0)))
    for name, button, shift, want in moves:
        notches = max(abs(want[0]), abs(want[1])) // 60
        wheel(player, window, centre, button, notches, shift)
        shot = still_board(desktop, work, f"wheel-{name.replace(' ', '-')}.png", board)
        offset = picture_offset(shot, board)
        moved = (offset[0] - last[0], offset[1] - last[1])
        last = offset
        print(f"wheel: {notches} notches {name}: the board scrolled by {moved}")
        check(moved == want, f"{name}: scrolled by {moved}, not {want}")

    def far(name, button, notches):
        wheel(player, window, centre, button, notches)
        wheel(player, window, centre, button, notches, shift=True)
        return still_board(desktop, work, f"wheel-{name}.png", board)

    # Far up and to the left the picture's top-left corner shows at the board's, below the
    # menu bar; more turns change nothing.
    shot = far("top-left", 4, 20)
    corner = next(((sx - 3, sy - 3) for sy in range(y - 40, y + 80) for sx in range(x - 5, x + 6)
                   if shot.at(sx, sy) == (3, 3, 0)), None)
    check(corner is not None, "the picture's top-left corner is not at the window's top-left")
    check(picture_offset(shot, board) == (-corner[0], -corner[1]), "not at the start")
    again = far("top-left-again", 4, 3)
    check(board_bytes(again, board) == board_bytes(shot, board), "scrolled past the start")
    # Far down and to the right likewise.
    shot = far("bottom-right", 5, 40)
    again = far("bottom-right-again", 5, 3)
    check(board_bytes(again, board) == board_bytes(shot, board), "scrolled past the end")
    end = picture_offset(shot, board)
    print(f"wheel: the board's corner at screen {corner}; at the far end the scroll position "
          f"is {(end[0] + corner[0], end[1] + corner[1])}; more turns at either end change "
          "nothing")


def case_unmaximise(args, desktop, work):
    """The window starts maximised; un-maximised (a double click on its title bar) it is
    three quarters of the screen, centred. The menus show the accelerators' keys."""
    player, window, _ = start_saved(args, desktop, work, pieces=20)
    x, y, w, h = player.geometry(window)
    check(w > SCREEN_W * 9 // 10, f"the window is {w} x {h}, not maximised")
    for menu in ("p", "f"):
        player.keys(window, f"alt+{menu}")
        wait_until(f"the menu of alt+{menu}", player.small_windows, 10)
        time.sleep(0.3)  # drawn
        desktop.screenshot(os.path.join(work, f"menu-{menu}.png"))
        player.keys(window, "Escape")
        # An open menu holds the pointer: the double click below would only close it.
        wait_until("the menu to close", lambda: not player.small_windows(), 10)
    # Maximised, the title bar lies along the screen's top.
    player.desktop.xdotool("mousemove", str(SCREEN_W // 2), "8")
    player.desktop.xdotool("click", "--repeat", "2", "--delay", "80", "1")

    def normal():
        g = player.geometry(window)
        return g if g[2] < SCREEN_W * 9 // 10 else None
    geometry = wait_until("the window to be un-maximised", normal, 10)
    desktop.screenshot(os.path.join(work, "unmaximised.png"))
    check_normal_window("unmaximise", geometry)


def open_maker_window(args, desktop, work, name="holiday", size=(640, 480)):
    """jigsaw-make --window on a picture of its own, with the data and cache folders in
    the case's work folder: the maker, its window, the picture and the puzzle's path."""
    picture = os.path.join(work, name + ".bmp")
    write_bmp(picture, *size, gradient(*size))
    data = os.path.join(work, "data")
    maker = Player(desktop, os.path.join(args.bin, "jigsaw-make"), args=["--window", picture],
                   env={"XDG_DATA_HOME": data, "XDG_CACHE_HOME": os.path.join(work, "cache")})
    title = f"Make a jigsaw puzzle - {name}.bmp"
    window = wait_until("the maker's window", lambda: find_window(maker, title), 15)
    return maker, window, picture, os.path.join(data, "jigsaw", "puzzles", name)


def case_maker_window(args, desktop, work):
    """The maker's window on a picture, Return: the puzzle is written into the puzzles
    folder, the window closes and the player starts on the new puzzle."""
    maker, window, picture, puzzle = open_maker_window(args, desktop, work)
    desktop.screenshot(os.path.join(work, "maker.png"))
    maker.keys(window, "Return")
    status = maker.wait_exit()
    check(status == 0, f"the maker's exit status {status}: {maker.stderr_text()!r}")
    check(os.path.exists(puzzle), f"no puzzle at {puzzle}")
    player = Started(desktop, puzzle)
    try:
        main = player.main_window()
        answer_fresh_puzzle(player)
        title = player.wait_title(main, is_puzzle_title)
        _, _, share, coverage = settled_board(desktop, player, main,
                                              os.path.join(work, "played.png"), Image(picture))
        print(f"maker window: {puzzle} written, the player titled {title!r}, {share:.0%} of the "
              f"board not background, {coverage:.0%} of the picture's main colours shown")
        check(title.startswith(" - Puzzle 640x480; Picture "), f"title {title!r}")
        check(share > 0.15 and coverage >= 0.7, "the pieces are not on the board")
    finally:
        player.stop()
def background_area(shot):
    """The bounding box on the screen of the board's background: the board's visible
    part."""
    xs, ys = [], []
    for y in range(0, SCREEN_H, 4):
        for x in range(0, SCREEN_W, 4):
            if shot.at(x, y) == BACKGROUND:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def all_of(shot, x, y, colour, r):
    """Whether the square of side 2r + 1 around (x, y) shows colour (sampled)."""
    return all(shot.at(x + dx, y + dy) == colour
               for dy in range(-r, r + 1, r) for dx in range(-r, r + 1, r))


def start_weston(desktop, work, options, outputs=""):
    """Weston's X11 back end on the desktop, with its desktop shell: the variables that
    make the player its client. outputs: weston.ini's [output] sections."""
    if not shutil.which("weston"):
        raise Skipped("weston is not installed")
    socket = "wayland-jigsaw"
    config = os.path.join(work, "weston.ini")
    with open(config, "w") as f:
        f.write("[shell]\npanel-position=none\n" + outputs)  # no launchers to click by mistake
    desktop.spawn(["weston", "--backend=x11-backend.so", f"--socket={socket}", "--idle-time=0",
                   f"--config={config}", *options], env=desktop.env)
    wait_until("Weston's socket",
               lambda: os.path.exists(os.path.join(desktop.runtime_dir(), socket)), 20)
    return {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": socket, "DISPLAY": ""}


def weston_output(desktop, name):
    """The X window of one of Weston's outputs, found by its title."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=desktop.env,
                          stdout=subprocess.PIPE, check=True).stdout.decode()
    for line in tree.splitlines():
        if f'"Weston Compositor - {name}"' in line:
            return str(int(line.split()[0], 16))  # as xdotool gives windows
    return None


def case_wayland(args, desktop, work):
    """The player as a Wayland client: Weston's X11 back end fills the X screen, the player
    runs on its socket without an X display, and xdotool drives it through the X server.
    The board shows the pieces, a drag moves the one under the pointer and the player
    writes nothing to standard error."""
    env = start_weston(desktop, work, ["--fullscreen"])
    puzzle = Puzzle(args, work, "saved", 640, 480, 60, 5, saved=True)
    player = Player(desktop, puzzle.path, env=env)
    picture = Image(puzzle.picture)
    path = os.path.join(work, "wayland.png")

    # No X window tells where the player's is: the board is found by its background, once
    # the window has settled at its size (two shots alike).
    last = [None]

    def measure(shot):
        area = background_area(shot)
        found = (area,) + board_has_pieces(shot, area, picture) if area else None
        same, last[0] = found == last[0], found
        time.sleep(1)  # the compositor may size the window a while after it shows
        return found if same else None
    shot, board = settled(desktop, path, measure,
                          lambda v: v and v[1] > 0.15 and v[2] >= 0.7, 30)
    check(board, "the board does not show")
    area, share, coverage = board
    print(f"wayland: board at {area}, {share:.0%} pieces, {coverage:.0%} of the picture's colours")
    check(share > 0.15 and coverage >= 0.7, "the board does not show the pieces")

    # A point inside a piece whose place 100 px or more away is bare background.
    def movable():
        for y in range(area[1] + 60, area[3] - 60, 5):
            for x in range(area[0] + 60, area[2] - 60, 5):
                # inside a piece: no grey of the window (outline, bars, frame) around
                if any(len(set(shot.at(x + ax, y + ay))) == 1
                       for ax, ay in ((0, 0), (-4, -4), (4, 4), (-4, 4), (4, -4))):
                    continue
                for dx, dy in ((d * ux, d * uy) for d in (100, 160, 220)
                               for ux, uy in ((1, 0), (-1, 0), (0, 1), (0, -1), (1, 1),
                                              (-1, -1), (1, -1), (-1, 1))):
                    inside = (area[0] + 20 <= x + dx <= area[2] - 20 and
                              area[1] + 20 <= y + dy <= area[3] - 20)
                    if inside and all_of(shot, x + dx, y + dy, BACKGROUND, 6):
                        return x, y, dx, dy
        return None
    start = movable()
    check(start, "no piece with room to move it")
    x, y, dx, dy = start
    print(f"wayland: dragging from {x},{y} by {dx},{dy}")
    # Weston's X11 back end moves its pointer by the difference between an X pointer event
    # and the one before. Started under load, it can lose the place where the pointer
    # entered its window: the player is told of the pointer at 0,0, the first motion comes
    # to nothing and Weston's pointer then trails the X pointer by that first move. A
    # first move to the corner brings the two together: Weston's pointer stops at the
    # screen's edge whatever it had.
    desktop.xdotool("mousemove", "--sync", "0", "0")
    player.wait_idle()
    drag(player, None, (x, y), (x + dx, y + dy))
    # Weston draws the pointer into the screen: the piece is looked at beside its tip. A
    # drop beside a true neighbour snaps it, by the snap tolerance at most.
    colour = shot.at(x - 3, y - 3)
    to = (x + dx - 3, y + dy - 3)
    snap = 10

    def arrived(s):
        return any(close(s.at(to[0] + sx, to[1] + sy), colour, 1)
                   for sy in range(-snap, snap + 1) for sx in range(-snap, snap + 1))
    moved, there = settled(desktop, path, arrived, lambda v: v)
    check(there, f"the dragged piece is not where it went: {moved.at(*to)} instead of "
                 f"{colour}")
    check(player.proc.poll() is None, "the player has ended")
    check(player.stderr_text() == "", f"the player wrote: {player.stderr_text()!r}")


def scaled_origin(shot, shown, pieces, order, picture, scale):
    """Where board (0, 0) lies on the screen, scrolled anywhere, with the board at scale
    times the saved game's zoom: the point at which the most uncovered piece centres inside
    the rectangle shown, at scale times their places, show their colours (red and green:
    a stretch of the picture keeps them, not its blue); that point, the number of centres
    that do and of those inside."""
    visible = [(c, picture_colour(picture, pieces[n])) for n, c in visible_centres(pieces, order)]

    def like(pixel, colour):
        return abs(pixel[0] - colour[0]) <= 2 and abs(pixel[1] - colour[1]) <= 2

    def found(origin):
        inside = [(origin[0] + scale * cx, origin[1] + scale * cy, colour)
                  for (cx, cy), colour in visible
                  if shown[0] <= origin[0] + scale * cx < shown[2] and
                  shown[1] <= origin[1] + scale * cy < shown[3]]
        return sum(1 for x, y, colour in inside if like(shot.at(x, y), colour)), len(inside)
    # Every pixel that shows a centre's colour votes for the origin that puts that centre
    # there; the likeliest are counted out.
    wanted = {}
    for (cx, cy), colour in visible:
        for dr in range(-2, 3):
            for dg in range(-2, 3):
                wanted.setdefault((colour[0] + dr, colour[1] + dg), []).append((cx, cy))
    votes = collections.Counter()
    for y in range(shown[1], shown[3]):
        for x in range(shown[0], shown[2]):
            for cx, cy in wanted.get(shot.at(x, y)[:2], ()):
                votes[(x - scale * cx, y - scale * cy)] += 1
    best = (0, 0, None)
    for origin, _ in votes.most_common(20):
        best = max(best, found(origin) + (origin,))
    return best[2], best[0], best[1]


def case_screen_move(args, desktop, work):
    """The window moves from a standard screen to one at ratio 2 beside it, and back. There
    the puzzle is cut again at twice the zoom, every piece at twice its place, and the title
    is what it was; back, the board is pixel for pixel what it was."""
    set_monitors(desktop.display, [("LEFT", 0, 0, SCREEN_W, SCREEN_H),
                                   ("RIGHT", SCREEN_W, 0, SCREEN_W, SCREEN_H)])
    desktop.env["QT_SCREEN_SCALE_FACTORS"] = "LEFT=1;RIGHT=2"
    puzzle = Puzzle(args, work, "moved", 640, 480, 60, 5, saved=True)
    player, window, saved = play_saved(desktop, puzzle, os.path.join(work, "left.png"))
    check(saved.total >= 10 and saved.hits >= saved.total * 0.9,
          f"{saved.hits} of {saved.total} pieces where the saved game put them")
    title = player.window_name(window)
    client = (saved.area[0], saved.area[1] + saved.dy, saved.area[2], saved.area[3])
    before = board_bytes(saved.shot, client)

    desktop.xdotool("windowmove", window, str(SCREEN_W), "0")
    wait_until("the window on the right screen",
               lambda: player.geometry(window)[0] >= SCREEN_W, 20)
    right = window_area(player, window)
    # Below the menu bar, twice as high there, and clear of the scroll bars.
    shown = (right[0], right[1] + 2 * saved.dy, right[2] - 40, right[3] - 40)
    _, (origin, hits, inside) = settled(
        desktop, os.path.join(work, "right.png"),
        lambda shot: scaled_origin(shot, shown, saved.pieces, saved.order, saved.picture, 2),
        lambda v: v[2] >= 8 and v[1] >= v[2] * 0.9)
    print(f"screen_move: on the right screen {hits} of the {inside} uncovered piece centres "
          f"in view show their colours at twice their places (board origin at {origin})")
    check(inside >= 8 and hits >= inside * 0.9,
          "the pieces are not at twice their places on the screen at ratio 2")
    check(player.window_name(window) == title, f"the title is {player.window_name(window)!r}")

    desktop.xdotool("windowmove", window, "0", "0")
    wait_until("the window on the left screen",
               lambda: player.geometry(window)[:2] == saved.area[:2], 20)
    shot, back = settled(desktop, os.path.join(work, "back.png"),
                         lambda shot: board_bytes(shot, client), lambda v: v == before)
    check(back == before, "back on the standard screen the board is not what it was")
    check(player.window_name(window) == title, f"the title is {player.window_name(window)!r}")
    check(player.stderr_text() == "", f"the player wrote: {player.stderr_text()!r}")


def case_wayland_screen_move(args, desktop, work):
    """The player under Weston with two outputs, X1 at scale 1 and X2 at scale 2 beside it:
    it opens on X1; X1 closed, Weston moves the window to X2, where the puzzle is cut again
    at twice the zoom, every piece at twice its place. Nothing appears on standard error."""
    env = start_weston(desktop, work, ["--output-count=2", "--width=640", "--height=480"],
                       "[output]\nname=X1\nscale=1\n[output]\nname=X2\nscale=2\n")
    x1 = wait_until("Weston's output X1", lambda: weston_output(desktop, "X1"), 20)
    x2 = wait_until("Weston's output X2", lambda: weston_output(desktop, "X2"), 20)
    desktop.xdotool("windowmove", "--sync", x1, "0", "0")
    desktop.xdotool("windowmove", "--sync", x2, "660", "0")
    # The player opens on the output under the pointer.
    desktop.xdotool("mousemove", "--sync", "300", "300")
    puzzle = Puzzle(args, work, "moved", 640, 480, 60, 5, saved=True)
    player = Player(desktop, puzzle.path, env=env)
    pieces, order = puzzle.pieces()
    picture = Image(puzzle.picture)
    # The window is smaller than the saved board: it opens scrolled. Looked at below its
    # title and menu bars, clear of the scroll bars.
    bars = 60
    x, y, w, h = player.geometry(x1)
    _, (origin, hits, inside) = settled(
        desktop, os.path.join(work, "x1.png"),
        lambda shot: scaled_origin(shot, (x, y + bars, x + w - 20, y + h - 20), pieces, order,
                                   picture, 1),
        lambda v: v[2] >= 5 and v[1] >= v[2] * 0.9)
    print(f"wayland_screen_move: on X1 {hits} of the {inside} uncovered piece centres in view "
          f"show their colours at their saved places (board origin at {origin})")
    check(inside >= 5 and hits >= inside * 0.9,
          "the pieces are not where the saved game put them")

    def active():
        if desktop.xdotool("getactivewindow") == x1:
            return True
        desktop.xdotool("windowactivate", x1)
        return False
    wait_until("Weston's output X1 to be active", active, 20, step=0.5)
    desktop.xdotool("key", "alt+F4")  # openbox closes Weston's window: the output goes
    x, y, w, h = player.geometry(x2)
    shown = (x, y + 2 * bars, x + w - 40, y + h - 40)
    _, (origin, hits, inside) = settled(
        desktop, os.path.join(work, "x2.png"),
        lambda shot: scaled_origin(shot, shown, pieces, order, picture, 2),
        lambda v: v[2] >= 5 and v[1] >= v[2] * 0.9)
    print(f"wayland_screen_move: on X2 {hits} of the {inside} uncovered piece centres in view "
          f"show their colours at twice their places (board origin at {origin})")
    check(inside >= 5 and hits >= inside * 0.9,
          "the pieces are not at twice their places on the output at scale 2")
    check(player.proc.poll() is None, "the player has ended")
    check(player.stderr_text() == "", f"the player wrote: {player.stderr_text()!r}")


CASES = {
    "sample": case_sample,
    "title": case_title,
    "saved": case_saved,
    "no_puzzle": case_no_puzzle,
    "alt_x": case_alt_x,
    "exit_animating": case_exit_animating,
    "template": case_template,
    "clock": case_clock,
    "startup_time": case_startup_time,
    "solve_2x1": case_solve_2x1,
    "boxes": case_boxes,
    "saved_box": case_saved_box,
    "zoom": case_zoom,
    "arrange_grid": case_arrange_grid,
    "preview": case_preview,
    "peek": case_peek,
    "fetch": case_fetch,
    "big_picture": case_big_picture,
    "auto_solve": case_auto_solve,
    "auto_solve_timing": case_auto_solve_timing,
    "save_resume": case_save_resume,
    "exit_asks": case_exit_asks,
    "keep_kill": case_keep_kill,
    "keep_term": case_keep_term,
    "keep_unplayed": case_keep_unplayed,
    "solved_notice": case_solved_notice,
    "wheel": case_wheel,
    "unmaximise": case_unmaximise,
    "maker_window": case_maker_window,
    "wayland": case_wayland,
    "screen_move": case_screen_move,
    "wayland_screen_move": case_wayland_screen_move,
}
# The cases that need a wider X screen than the others.
SCREEN_WIDTHS = {"screen_move": 2 * SCREEN_W, "wayland_screen_move": 2 * SCREEN_W}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--sample")
    parser.add_argument("--picture", help="the sample's picture")
    parser.add_argument("--keep", help="copy the screenshots here")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    for name in ("bin", "sample", "picture"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    # A test driver's timeout sends SIGTERM: clean up as after a failure.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix=f"jigsaw-e2e-{args.case}-")
    desktop = None
    try:
        desktop = Desktop(work, SCREEN_WIDTHS.get(args.case, SCREEN_W))
        CASES[args.case](args, desktop, work)
        print(f"{args.case}: passed")
        return 0
    except Skipped as e:
        print(f"{args.case}: skipped: {e}")
        return SKIPPED
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
        print(f"{args.case}: FAILED: {e}", file=sys.stderr)
        return 1
    finally:
        if desktop:
            desktop.close()
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            for name in os.listdir(work):
                if name.endswith(".png") or name.endswith(".stderr"):
                    shutil.copy(os.path.join(work, name), os.path.join(args.keep,
                                f"{args.case}-{name}"))
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
