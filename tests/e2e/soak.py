#!/usr/bin/env python3
"""Random-input soak of the player: a saved game driven under Xvfb with random drags,
clicks, piece-menu items, menu commands and keys, and above all with commands given while
an animation runs (a fetch, a blink, an auto solve, a peek). Dialogs that come up are
answered; so is the question to resume the game kept when the player is started again
(kept in the work folder's state folder), Yes or No at random. It fails on a crash or an
unexpected exit, a sanitizer report, a window that stops answering, a core spinning while
the player should be idle, a piece left out of reach, a board that differs from what its
saved game draws, a resumed board unlike the kept game or a declined one unlike the
puzzle's own, or a saved game that does not start.

    soak.py --bin BUILD/bin [--seed N] [--minutes M] [--avoid NAME ...] [--keep DIR]

The seed is printed; the same seed gives the same puzzle and the same actions (their
timing, and so what they meet, varies from run to run). --avoid leaves out an action, a
menu command, an animation or a command given during one, by the name the log shows: a
long run by hand can so look past a fault already known.
"""
import argparse
import ctypes
import os
import random
import shutil
import signal
import struct
import sys
import tempfile
import time

import e2e
from e2e import Failure, check, wait_until

SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                   "runtime error:", "SUMMARY: UndefinedBehaviorSanitizer")
PING_TIMEOUT = 30        # s: a window that does not answer a ping within this is hung
PEEK_SECONDS = 5.5       # a peek and a little more
REACTION_TIMEOUT = 5     # s: a dialog that a key or a click should close is gone by then
BUSY_TIMEOUT = 30        # s: the longest a fetch, a blink or a stopped auto solve goes on
SPIN_SECONDS = 10        # a thread busy this long while the player should be idle spins
CHECK_EVERY = 50         # s between full checks (save, reach, resumed board)
SNAP_REACH = 10          # px: the farthest the snap moves a piece to its neighbour
SCROLL_BAR = 16          # px: the scroll bars' thickness and a pixel to spare
AUTO_SOLVE_SIZE = (200, 104)
PROGRESS_SIZE = (240, 92)
NAVY, GREEN = (0, 0, 128), (0, 255, 0)  # the selected box's title; the last piece's outline


# ---- Is the window answering? ------------------------------------------------------------


class XEvent(ctypes.Union):
    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
    _fields_ = [("type", ctypes.c_int), ("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


class Pinger:
    """_NET_WM_PING as a window manager sends it: the toolkit answers it from the UI
    thread's event loop, so an answer says that the loop runs."""
    CLIENT_MESSAGE, STRUCTURE_NOTIFY = 33, 1 << 17

    def __init__(self, display):
        x, self.display, self.root = e2e.open_x_display(display)
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(XEvent)]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        self.x = x
        self.protocols = x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.ping = x.XInternAtom(self.display, b"_NET_WM_PING", 0)
        x.XSelectInput(self.display, self.root, self.STRUCTURE_NOTIFY)  # answers come here
        self.serial = 0

    def answers(self, window, timeout=PING_TIMEOUT):
        """Seconds the window took to answer a ping, or None if it did not."""
        self.serial += 1
        event = XEvent()
        event.xclient.type = self.CLIENT_MESSAGE
        event.xclient.window = int(window)
        event.xclient.message_type = self.protocols
        event.xclient.format = 32
        event.xclient.data[:] = [self.ping, self.serial, int(window), 0, 0]
        self.x.XSendEvent(self.display, int(window), 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)
        started = time.monotonic()
        while time.monotonic() - started < timeout:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, ctypes.byref(event))
                m = event.xclient
                if (event.type == self.CLIENT_MESSAGE and m.message_type == self.protocols
                        and m.data[0] == self.ping and m.data[1] == self.serial):
                    return time.monotonic() - started
            time.sleep(0.02)
        return None

    def close(self):
        self.x.XCloseDisplay(self.display)


# ---- Helpers over the desktop ------------------------------------------------------------


def focus(desktop, window, timeout=3.0):
    """Makes the window active if the window manager lets it within timeout; keys go to
    whatever is active afterwards (a modal dialog may keep the focus)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if desktop.xdotool("getactivewindow") == window:
            return True
        desktop.xdotool("windowactivate", window)
        time.sleep(0.1)
    return False


def press(desktop, window, *keys):
    focus(desktop, window)
    desktop.xdotool("key", "--clearmodifiers", "--delay", "40", *keys)


def wheel(desktop, window, at, button, notches, shift=False):
    """Wheel notches over a screen point, as e2e.wheel gives them but without waiting for
    the window to become active: a dialog that came up meanwhile may keep the focus."""
    focus(desktop, window)
    desktop.xdotool("mousemove", str(at[0]), str(at[1]))
    if shift:
        desktop.xdotool("keydown", "shift")
    desktop.xdotool("click", "--repeat", str(notches), "--delay", "40", button)
    if shift:
        desktop.xdotool("keyup", "shift")


def is_grey(p):
    return p[0] == p[1] == p[2]


def unsaved_difference(p, q):
    """Whether a pixel differing between the played board and its saved game's start is
    explained by what is not saved: the grayscale template and the outlines against the
    background (grey against grey), the selected box's title bar and the last piece's
    outline against their unselected colours."""
    return (is_grey(p) or p in (NAVY, GREEN)) and (is_grey(q) or q in (NAVY, GREEN))


def shifted_alike(a, b, x, y, cell, reach=SNAP_REACH):
    """Whether the cell at (x, y) of a shows what b shows there or, for the rest, the same
    part of a piece moved by one offset of at most reach pixels: a saved game joins the
    true neighbours that lie within the snap distance as it starts, and so aligns pieces
    that the played game left unjoined. Where the moved piece meets one that stays, the
    cell holds both: the strip it left shows it in a where b has it one offset on, and the
    strip it moved onto shows it in b where a has it one offset back. Every other pixel is
    sampled."""
    samples = [(x + u, y + v) for v in range(0, cell, 2) for u in range(0, cell, 2)]
    rest = [(px, py) for px, py in samples if a.at(px, py) != b.at(px, py)]
    for dy in range(-reach, reach + 1):
        for dx in range(-reach, reach + 1):
            if not (abs(dx) <= x and x + cell + abs(dx) <= b.width and abs(dy) <= y
                    and y + cell + abs(dy) <= b.height):
                continue
            unexplained = sum(a.at(px, py) != b.at(px + dx, py + dy)
                              and b.at(px, py) != a.at(px - dx, py - dy) for px, py in rest)
            if unexplained <= len(samples) // 8:
                return True
    return False


def board_differences(a, b, area, cell=16, share=0.5):
    """The cells of cell x cell pixels of the screen area in which more than share of the
    pixels differ between two screenshots beyond what is not saved: a ghost piece, a
    missing one or a hole in one fills cells, where the outline option's seams, the
    selection and a box's title text draw only thin lines, and pieces aligned as the saved
    game starts are shifted a little."""
    left, top, right, bottom = area
    found = []
    for cy in range(top, bottom - cell + 1, cell):
        rows = [(y * a.width + left) * 3 for y in range(cy, cy + cell)]
        if all(a.pixels[r:r + (right - left) * 3] == b.pixels[r:r + (right - left) * 3]
               for r in rows):
            continue
        for cx in range(left, right - cell + 1, cell):
            differing = 0
            for y in range(cy, cy + cell):
                for x in range(cx, cx + cell):
                    p, q = a.at(x, y), b.at(x, y)
                    if p != q and not unsaved_difference(p, q):
                        differing += 1
            if differing > share * cell * cell and not shifted_alike(a, b, cx, cy, cell):
                found.append((cx, cy))
    return found


def title_picture_size(title):
    """The picture's size at the current zoom, from a title " - Puzzle 640x480; ..."."""
    size = title.split("Puzzle ", 1)[1].split(";", 1)[0]
    w, h = size.split("x")
    return int(w), int(h)


def piece_rect(p):
    """A piece's board rectangle (inclusive) from its saved record."""
    x, y = int(p["x"]), int(p["y"])
    return (x + p["left"], y + p["top"], x + p["homeWidth"] + p["right"],
            y + p["homeHeight"] + p["bottom"])


def out_of_reach(pieces, board_width, board_height, judge_far_side):
    """The pieces on the board (not in a box) that no scroll position shows: wholly left of
    or above the board, or (judge_far_side) wholly right of or below it."""
    lost = []
    for n, p in enumerate(pieces):
        if p["box"] != -1:
            continue
        left, top, right, bottom = piece_rect(p)
        if right < 0 or bottom < 0 or (judge_far_side and (left >= board_width
                                                           or top >= board_height)):
            lost.append((n, int(p["x"]), int(p["y"])))
    return lost


def container_hash(data):
    """The 64-bit hash the player names a kept game by: over the bytes eight at a time,
    then the rest one by one, then their count."""
    mask = (1 << 64) - 1
    value = 0xcbf29ce484222325

    def mix(word):
        nonlocal value
        value = ((value ^ word) * 0x9e3779b97f4a7c15) & mask
        value ^= value >> 29
    whole = len(data) - len(data) % 8
    for (word,) in struct.iter_unpack("<Q", data[:whole]):
        mix(word)
    for byte in data[whole:]:
        mix(byte)
    mix(len(data))
    return value


def kept_game_file(state, path):
    """Where the player keeps the game of the container at path: under the state folder,
    named by the hash of the container as the file carries it (picture to trailer)."""
    with open(path, "rb") as f:
        data = f.read()
    (start,) = struct.unpack_from("<I", data, len(data) - 4)
    return os.path.join(state, "jigsaw", f"{container_hash(data[start:-4]):016x}.game")


def write_with_record(path, record, out):
    """The container at path as a saved game of the given record (the bytes of a kept
    game): the player and the picture, the record, the trailer."""
    with open(path, "rb") as f:
        data = f.read()
    (start,) = struct.unpack_from("<I", data, len(data) - 4)
    (bmp_size,) = struct.unpack_from("<I", data, start + 2)
    with open(out, "wb") as f:
        f.write(data[:start + bmp_size] + record + data[-4:])
    os.chmod(out, 0o755)


# ---- The soak ------------------------------------------------------------------------------


class Soak:
    def __init__(self, args, desktop, work, rng):
        self.args, self.desktop, self.work, self.rng = args, desktop, work, rng
        self.pinger = Pinger(desktop.display)
        self.history = []            # the actions, for the report of a failure
        self.leaving = False         # asked once to exit: questions are answered No
        self.peek_ends = 0           # a peek drops the input given meanwhile
        self.saves = 0
        self.resumes = self.declines = 0
        self.state = desktop.env["XDG_STATE_HOME"]  # in the work folder: the kept games
        self.started = time.monotonic()
        pieces = rng.choice((20, 30, 48, 70))
        self.puzzle = e2e.Puzzle(args, work, "soak", 640, 480, pieces, rng.randrange(1000),
                                 saved=True)
        self.log(f"puzzle of {len(self.puzzle.pieces()[0])} pieces (640 x 480)")
        self.start(self.puzzle.path)

    # -- bookkeeping

    def log(self, text):
        line = f"[{time.monotonic() - self.started:7.1f} s] {text}"
        self.history.append(line)
        print(line, flush=True)

    def start(self, path):
        """A player of the game at path, settled once it shows the game. A game kept from
        an earlier run is offered first: taken up or declined at random, the board must
        then show the kept game or the container's own."""
        kept_file = kept_game_file(self.state, path)
        kept = open(kept_file, "rb").read() if os.path.exists(kept_file) else None
        self.player = e2e.Player(self.desktop, path)
        self.window = self.player.main_window()
        question = wait_until("the title or the resume question", self.title_or_question, 20)
        shown = path  # the game the board must show
        if question is not True:
            check(kept is not None, f"a question {self.player.geometry(question)} at the "
                  f"start of {path}, which has no kept game ({kept_file})")
            if self.rng.random() < 0.5:
                self.resumes += 1
                shown = os.path.join(self.work, f"kept-{self.resumes}")
                write_with_record(path, kept, shown)
                self.log(f"resume the game kept in {kept_file}: Yes (as {shown})")
                press(self.desktop, question, self.rng.choice(("Return", "y")))
            else:
                self.declines += 1
                self.log(f"resume the game kept in {kept_file}: No")
                press(self.desktop, question, "n")
        title = self.player.wait_title(self.window, e2e.is_puzzle_title)
        self.area = e2e.window_area(self.player, self.window)
        # The board as the game starts: at least the client area and the picture, and
        # reaching past every piece. Zoomed, it is another.
        self.start_picture = title_picture_size(title)
        pieces, _ = SavedGame(shown).pieces()
        far = [piece_rect(p) for p in pieces if p["box"] == -1]
        half_cell = (pieces[0]["homeWidth"] // 2, pieces[0]["homeHeight"] // 2)
        left, top, right, bottom = self.area
        self.start_board = (
            max([right - left, self.start_picture[0]] + [r[2] + half_cell[0] for r in far]),
            max([bottom - top - 40, self.start_picture[1]] + [r[3] + half_cell[1] for r in far]))
        self.stderr_seen = 0
        self.settle()
        if question is not True:
            if shown == path:  # declined: the kept game goes, the beside player asks nothing
                wait_until(f"the kept game declined ({kept_file}) to go",
                           lambda: not os.path.exists(kept_file), 10)
            self.home_view(self.player, self.window)
            self.settle()
            self.compare_resumed(shown, self.still_shot("answered.png"))
            self.log(f"the board as {shown} draws it")

    def title_or_question(self):
        """True once the main window shows the puzzle's title; a message box that comes
        first (the resume question: the progress display of the reading has its title
        too); else None."""
        if e2e.is_puzzle_title(self.player.window_name(self.window)):
            return True
        return next((w for w, t, g in self.other_windows()
                     if t == self.player.name and (g[2], g[3]) != PROGRESS_SIZE), None)

    @property
    def client(self):
        """The board part of the main window on the screen: below the menu bar, clear of
        the scroll bars (a saved game may show them where the played one did not: its
        board reaches half a cell past the pieces)."""
        left, top, right, bottom = self.area
        return (left, top + 60, min(right - SCROLL_BAR, e2e.SCREEN_W),
                min(bottom - SCROLL_BAR, e2e.SCREEN_H))

    def random_point(self, margin=10):
        left, top, right, bottom = self.client
        return (self.rng.randrange(left + margin, right - margin),
                self.rng.randrange(top, bottom - margin))

    # -- the checks of every step

    def check_alive(self, player=None):
        player = player or self.player
        status = player.proc.poll()
        if status is not None:
            raise Failure(f"the player ended unexpectedly: {describe_status(status)}\n"
                          f"{player.stderr_text()[-3000:]}")

    def check_stderr(self, player=None):
        """Sanitizer reports fail; message boxes' texts (printed there too) are logged."""
        player = player or self.player
        text = player.stderr_text()
        for mark in SANITIZER_MARKS:
            check(mark not in text, f"a sanitizer report:\n{text[-6000:]}")
        if player is self.player:
            for line in text[self.stderr_seen:].splitlines():
                if line.strip():
                    self.log(f"stderr: {line}")
            self.stderr_seen = len(text)

    def check_answers(self):
        took = self.pinger.answers(self.window)
        if took is None:
            self.check_alive()
            raise Failure(f"the main window did not answer a ping within {PING_TIMEOUT} s"
                          f"{spin_report(self.player)}")

    def check_not_spinning(self):
        """While the player should be idle, no thread may stay busy: sampled every second
        until a second passes with every thread mostly idle, failing after SPIN_SECONDS
        busy ones in a row."""
        pid = self.player.proc.pid
        busy_for = 0
        last = e2e.thread_cpu(pid)
        for _ in range(SPIN_SECONDS + 5):
            time.sleep(1.0)
            now = e2e.thread_cpu(pid)
            busiest = max((now[t] - last.get(t, 0) for t in now), default=0)
            last = now
            if busiest < 50:  # ticks of 10 ms: under half a core
                return
            busy_for += 1
            if busy_for >= SPIN_SECONDS:
                raise Failure(f"a thread of the idle player used a core for {busy_for} s"
                              f"{spin_report(self.player)}")

    def check_not_busy(self):
        """With nothing running, the commands refused during animations work again: Create
        box brings its name dialog (or the message that all boxes are in use)."""
        end = time.monotonic() + BUSY_TIMEOUT  # the last glide of a fetch may still end
        while not self.box_dialog():
            check(time.monotonic() < end, f"Create box brought no dialog within "
                  f"{BUSY_TIMEOUT} s with no animation running: the player acts as busy")
        press(self.desktop, self.box_dialog()[0], "Escape")
        self.answer_dialogs()

    def box_dialog(self):
        """Create box asked for: its name dialog or the message that all are in use, or
        None when neither came within REACTION_TIMEOUT (the command refused)."""
        press(self.desktop, self.window, "alt+b", "c")
        end = time.monotonic() + REACTION_TIMEOUT
        while time.monotonic() < end:
            found = [(w, t) for w, t, _ in self.other_windows()
                     if t in ("Box name", self.player.name)]
            if found:
                return found[0]
            time.sleep(0.1)
        return None

    # -- dialogs

    def other_windows(self):
        found = []
        for w in self.player.windows():
            if w == self.window:
                continue
            g = self.player.geometry(w)
            if g[2] * g[3] > 0:
                found.append((w, self.player.window_name(w), g))
        return found

    def answer_dialogs(self, timeout=60):
        """Answers or closes every dialog the player shows, leaving the auto solve dialog
        and the progress display alone; fails when one will not go."""
        end = time.monotonic() + timeout * e2e.TIMEOUT_SCALE
        while True:
            self.check_alive()
            pending = [(w, t, g) for w, t, g in self.other_windows()
                       if (g[2], g[3]) not in (AUTO_SOLVE_SIZE, PROGRESS_SIZE)]
            if not pending:
                return
            check(time.monotonic() < end, f"dialogs that would not close: {pending}")
            w, title, g = pending[-1]  # the newest: a modal one's question comes after it
            self.answer(w, title, g)
            time.sleep(0.3)

    def answer(self, w, title, geometry):
        rng, d = self.rng, self.desktop
        if title == "Box name":  # the name dialog, or its warning: a name then Return
            press(d, w, "ctrl+a")
            d.xdotool("type", "--delay", "20", rng.choice(("Tray", "Edges", "Sky", "b")))
            press(d, w, "Return")
        elif title == "Get integer":
            press(d, w, "ctrl+a")
            d.xdotool("type", "--delay", "20", str(rng.choice((6, 12, 20))))
            press(d, w, "Return")
        elif title == "Save as" and geometry[2] >= 400:  # the file dialog
            if rng.random() < 0.2:
                press(d, w, "Escape")
            else:
                self.saves += 1
                press(d, w, "ctrl+a")
                d.xdotool("type", "--delay", "10", os.path.join(self.work, f"game-{self.saves}"))
                press(d, w, "Return")
        elif title == "Save as":  # replace the file?
            press(d, w, "y")
        elif title in ("Size", "Time limit") or "Color" in title or "Colour" in title:
            press(d, w, rng.choice(("Return", "Escape")))
        elif title in (self.player.name, ""):
            if geometry[2] * geometry[3] < 100 * 60:  # a menu left open
                press(d, w, "Escape")
            else:  # a message box: a question answered, else OK
                press(d, w, "n" if self.leaving else rng.choice(("n", "n", "n", "y", "Escape")))
                time.sleep(0.2)
                if any(o[0] == w for o in self.other_windows()):
                    press(d, w, "Return")
        else:
            self.log(f"an unknown window {title!r} {geometry}: Escape")
            press(d, w, "Escape")

    def auto_solve_dialog(self):
        return next((w for w, _, g in self.other_windows() if (g[2], g[3]) == AUTO_SOLVE_SIZE),
                    None)

    # -- the actions

    def pick_piece(self):
        """A click on a random point: most often a piece, which becomes the last piece."""
        x, y = self.random_point()
        self.desktop.xdotool("mousemove", str(x), str(y), "click", "1")

    def menu(self, letters, label):
        self.log(label)
        press(self.desktop, self.window, f"alt+{letters[0]}", *letters[1:])
        if label == "peek":
            self.peek_ends = time.monotonic() + PEEK_SECONDS

    def action_drag(self):
        start = self.random_point()
        if self.rng.random() < 0.3:  # towards an edge, where pieces may be pushed off
            left, top, right, bottom = self.client
            end = (self.rng.choice((left, right - 1, start[0])),
                   self.rng.choice((top, bottom - 1, start[1])))
        else:
            end = self.random_point()
        self.log(f"drag {start} -> {end}")
        e2e.drag(self.player, self.window, start, end, steps=self.rng.choice((3, 8, 15)))

    def action_click(self):
        x, y = self.random_point()
        clicks = self.rng.choice(("1", "1", "2"))
        self.log(f"click x{clicks} at {(x, y)}")
        self.desktop.xdotool("mousemove", str(x), str(y), "click", "--repeat", clicks,
                             "--delay", "80", "1")

    def action_piece_menu(self):
        x, y = self.random_point()
        item = self.rng.randrange(8)
        self.log(f"piece menu at {(x, y)}, item {item}")
        self.desktop.xdotool("mousemove", str(x), str(y), "click", "3")
        time.sleep(0.3)
        self.desktop.xdotool("key", *(["Down"] * (item + 1)), "Return")

    def action_key(self):
        key = self.rng.choice(("F5", "F6", "F7", "F5", "F6", "F7", "ctrl+s"))
        self.log(f"key {key}")
        press(self.desktop, self.window, key)

    def action_wheel(self):
        at = self.random_point()
        button, shift = self.rng.choice(("4", "5")), self.rng.random() < 0.5
        self.log(f"wheel {button} {'with shift ' if shift else ''}at {at}")
        wheel(self.desktop, self.window, at, button, self.rng.randrange(1, 6), shift)

    MENU_COMMANDS = tuple((label, letters, 1) for letters, label in (
        (("p", "l"), "rotate left"), (("p", "u"), "rotate upside"), (("p", "n"), "unlock"),
        (("p", "s"), "send to back"), (("p", "z"), "size"), (("p", "e"), "arrange at edge"),
        (("p", "g"), "arrange in grid"), (("b", "c"), "create box"), (("b", "s"), "show boxes"),
        (("b", "h"), "hide boxes"), (("b", "u"), "dump box"), (("b", "d"), "destroy box"),
        (("c", "s"), "show neighbour"), (("c", "f"), "fetch neighbour"),
        (("c", "r"), "rightway up"), (("c", "p"), "peek"), (("c", "a"), "auto solve"),
        (("v", "b"), "background colour"), (("v", "g"), "grayscale template"),
        (("v", "i"), "zoom in"), (("v", "o"), "zoom out"), (("o", "f"), "fast drag"),
        (("o", "o"), "outline of solved pieces"), (("f", "s"), "save as"),
        (("f", "r"), "restart"), (("a",), "about")))

    def action_menu(self):
        label, letters = self.weighted(self.MENU_COMMANDS)
        self.menu(letters, label)

    # What runs during an animation, with their weights: above all the commands that tear
    # down or move what the animation draws (a fetch's legs are the likeliest to suffer).
    ANIMATIONS = (("fetch neighbour", ("c", "f"), 4), ("auto solve", ("c", "a"), 2),
                  ("show neighbour", ("c", "s"), 1), ("peek", ("c", "p"), 1))
    DURING = (("restart", ("f", "r"), 3), ("zoom in", ("v", "i"), 2),
              ("zoom out", ("v", "o"), 2), ("arrange at edge", ("p", "e"), 2),
              ("arrange in grid", ("p", "g"), 2), ("exit", ("f", "x"), 2),
              ("alt+x", ("alt+x",), 1), ("size", ("p", "z"), 1),
              ("grayscale template", ("v", "g"), 1), ("rotate", ("F5",), 1),
              ("drag", None, 1), ("stop auto solve", None, 1), ("escape auto solve", None, 1))

    def weighted(self, table):
        """A random entry of a table of (name, what, weight), leaving out those avoided."""
        entries = [e for e in table if e[0] not in self.args.avoid]
        return self.rng.choices(entries, [e[2] for e in entries])[0][:2]

    def action_during_animation(self):
        animation, letters = self.weighted(self.ANIMATIONS)
        during, keys = self.weighted(self.DURING)
        delay = self.rng.choice((0.0, 0.1, 0.2, 0.4, 0.7, 1.0, 1.5))
        self.check_soon = self.rng.random() < 0.3
        self.log(f"{animation}, then after {delay} s: {during}:")
        self.pick_piece()
        time.sleep(0.2)
        self.menu(letters, animation)
        time.sleep(delay)
        if during == "drag":
            e2e.drag(self.player, self.window, self.random_point(), self.random_point())
        elif during in ("stop auto solve", "escape auto solve"):
            dialog = self.auto_solve_dialog()
            if dialog and during == "stop auto solve":  # a click on Stop
                self.desktop.xdotool("mousemove", "--window", dialog, "100", "87", "click", "1")
                self.expect_auto_solve_gone(dialog, "a click on Stop")
            elif dialog:
                press(self.desktop, dialog, "Escape")
                self.expect_auto_solve_gone(dialog, "Escape")
        else:
            if len(keys) == 1:
                press(self.desktop, self.window, *keys)
            else:
                press(self.desktop, self.window, f"alt+{keys[0]}", keys[1])
            if during in ("exit", "alt+x"):
                self.expect_exit()
                self.restart_player()

    def expect_auto_solve_gone(self, dialog, how):
        end = time.monotonic() + REACTION_TIMEOUT
        while dialog in self.player.windows():
            check(time.monotonic() < end, f"the auto solve dialog stayed open for "
                  f"{REACTION_TIMEOUT} s after {how}")
            time.sleep(0.1)

    def expect_exit(self, attempts=3):
        """The exit asked for: the question answered, the player gone with status 0. A
        peek drops the keys given meanwhile and the question may be cancelled: once the
        player is idle with no dialog, Alt+X is pressed again, a few times at most."""
        for attempt in range(attempts):
            end = time.monotonic() + 30 * e2e.TIMEOUT_SCALE
            undisturbed_since = time.monotonic()
            while self.player.proc.poll() is None and time.monotonic() < end:
                try:
                    if self.other_windows():
                        self.answer_dialogs(timeout=10)
                        undisturbed_since = time.monotonic()
                except Failure:
                    if self.player.proc.poll() is None:
                        raise
                # Longer than a peek: the key was lost, or the question cancelled.
                if time.monotonic() - undisturbed_since > 7:
                    break
                time.sleep(0.3)
            if self.player.proc.poll() is not None:
                break
            check(time.monotonic() < end, f"the player did not exit{spin_report(self.player)}")
            check(attempt + 1 < attempts, f"the player did not exit after {attempts} times Alt+X")
            self.log("still running: alt+x again")
            self.leaving = True
            press(self.desktop, self.window, "alt+x")
        self.leaving = False
        status = self.player.proc.returncode
        self.check_stderr()
        check(status == 0, f"the exit ended with {describe_status(status)}")

    def restart_player(self):
        """After an exit: the last saved game, or the puzzle if none was saved."""
        last = os.path.join(self.work, f"game-{self.saves}")
        self.start(last if self.saves and os.path.exists(last) else self.puzzle.path)
        self.log("started again")

    def create_box(self, name):
        """A box made through the menu and named: its interior on the screen, or None
        when none can be made (ten in use) or found."""
        found = self.box_dialog()
        if not found or found[1] != "Box name":
            self.answer_dialogs()
            return None
        press(self.desktop, found[0], "ctrl+a")
        self.desktop.xdotool("type", "--delay", "20", name)
        press(self.desktop, found[0], "Return")
        self.answer_dialogs()
        self.player.wait_idle()
        box = e2e.grey_box(self.desktop.screenshot(os.path.join(self.work, "box.png")),
                           self.client)
        # A new box is 50 pixels wider than a third of the client area: a grey found of
        # another width takes in other boxes too.
        width = 50 + (self.area[2] - self.area[0]) // 3
        return box if box and box[2] - box[0] + 2 == width and box[3] - box[1] > 60 else None

    def action_box_over_box(self):
        """Two new boxes, which start at the same place; the newer is moved up by its title
        bar so that its interior covers the older one's title bar. A click there, over the
        hidden close button, must leave the box behind: its lower part stays drawn."""
        self.log("a box over a box's title bar, a click over the hidden close button")
        self.settle()
        back = self.create_box("Back")
        if not back or not self.create_box("Front"):
            self.log("no two boxes to stack")
            return
        title = (back[0] + 20, back[1] - 8)
        e2e.drag(self.player, self.window, title, (title[0], title[1] - 40))
        left, top, right, bottom = back[0] - 1, back[1] - 15, back[2] + 1, back[3] + 17
        uncovered = (left, bottom - 36, right + 1, bottom + 1)  # below the front box
        before = self.desktop.screenshot(os.path.join(self.work, "boxes-before.png"))
        close_button = (right - 8, top + 7)  # columns W - 12 ... W - 3, rows 3 ... 12
        self.desktop.xdotool("mousemove", *map(str, close_button), "click", "1")
        self.player.wait_idle()
        after = self.desktop.screenshot(os.path.join(self.work, "boxes-after.png"))
        check(e2e.same_share(before.region(*uncovered), after.region(*uncovered)) >= 0.99,
              f"a click in the front box's interior at {close_button} destroyed the box behind "
              f"it (interior {back}), whose close button lies hidden there")

    ACTIONS = (("drag", action_drag, 5), ("click", action_click, 3),
               ("piece menu", action_piece_menu, 2), ("key", action_key, 2),
               ("wheel", action_wheel, 1), ("menu", action_menu, 5),
               ("during animation", action_during_animation, 6),
               ("box over box", action_box_over_box, 1))

    def step(self):
        self.weighted(self.ACTIONS)[1](self)
        self.answer_dialogs()
        self.check_alive()
        self.check_stderr()
        self.check_answers()

    # -- quiet moments and the full check

    def settle(self):
        """Lets what runs finish: dialogs answered, auto solve stopped, a peek over, the
        player idle."""
        time.sleep(max(0.0, self.peek_ends - time.monotonic()))
        self.answer_dialogs()
        dialog = self.auto_solve_dialog()
        if dialog:
            self.desktop.xdotool("mousemove", "--window", dialog, "100", "87", "click", "1")
            self.expect_auto_solve_gone(dialog, "a click on Stop")
        wait_until("the progress display to close", lambda: not any(
            (g[2], g[3]) == PROGRESS_SIZE for _, _, g in self.other_windows()), 60)
        self.answer_dialogs()
        self.player.wait_idle(quiet=1.0, timeout=60)

    def home_view(self, player, window):
        """Scrolled to the board's top-left corner; the solved notice (if any) taken away."""
        at = ((self.client[0] + self.client[2]) // 2, (self.client[1] + self.client[3]) // 2)
        wheel(self.desktop, window, at, "4", 40)
        wheel(self.desktop, window, at, "4", 40, shift=True)
        press(self.desktop, window, "shift")
        player.wait_idle()

    def still_shot(self, name):
        last = [None]

        def same_twice():
            shot = self.desktop.screenshot(os.path.join(self.work, name))
            region = e2e.board_bytes(shot, self.client)
            done = region == last[0]
            last[0] = region
            return shot if done else None
        return wait_until(f"a still board ({name})", same_twice, 30, step=0.3)

    def full_check(self):
        """With nothing running: no thread spins, the player is not stuck busy, the game
        saved through the dialog has every piece within reach, and started, it draws the
        board as it was played."""
        self.log("full check")
        self.settle()
        self.check_not_busy()  # first: the last glide of a stopped auto solve may take a while
        self.check_not_spinning()
        self.desktop.xdotool("mousemove", str(self.client[2] - 5), str(self.client[3] - 5))
        self.home_view(self.player, self.window)
        self.settle()
        played = self.still_shot("played.png")
        title = self.player.window_name(self.window)
        path = self.save_game()
        pieces, _ = SavedGame(path).pieces()
        # Zoomed since the start, the board is laid out again: its far sides are then
        # not known here.
        judge_far = title_picture_size(title) == self.start_picture
        lost = out_of_reach(pieces, *self.start_board, judge_far)
        check(not lost, f"pieces out of reach (number, x, y) on a board of at least "
              f"{self.start_board}: {lost}")
        self.compare_resumed(path, played)
        self.log(f"full check passed: saved {path}, {len(pieces)} pieces within reach, "
                 "the board as its saved game draws it")

    def save_game(self):
        """Saves the game through the Save as dialog under a new name: the path."""
        self.saves += 1
        path = os.path.join(self.work, f"game-{self.saves}")
        press(self.desktop, self.window, "ctrl+s")
        dialog = wait_until("the dialog 'Save as'", lambda: next(
            (w for w, t, g in self.other_windows() if t == "Save as"), None), 20)
        press(self.desktop, dialog, "ctrl+a")
        self.desktop.xdotool("type", "--delay", "10", path)
        press(self.desktop, dialog, "Return")
        wait_until("the saved game", lambda: os.path.exists(path), 20)
        self.answer_dialogs()
        return path

    def compare_resumed(self, path, played):
        """Starts the saved game beside the played one, with its settings (the background
        colour), and compares its board with the played board's screenshot."""
        ini = os.path.join(self.player.cwd, "puzzle.ini")
        settings = open(ini).read() if os.path.exists(ini) else None
        resumed = e2e.Player(self.desktop, path, settings)
        try:
            try:
                window = resumed.main_window()
                resumed.wait_title(window, e2e.is_puzzle_title)
            except Failure as e:
                raise Failure(f"the saved game {path} does not start: {e}\n"
                              f"{resumed.stderr_text()[-3000:]}")
            resumed.wait_idle(quiet=1.0, timeout=60)
            self.home_view(resumed, window)
            shown = self.still_shot("resumed.png")
            differing = board_differences(played, shown, self.client)
            check(not differing, f"the played board differs from its saved game's in "
                  f"{len(differing)} cells of 16 x 16 pixels, the first at {differing[:8]} "
                  "(played.png, resumed.png)")
            press(self.desktop, window, "alt+x")
            status = resumed.wait_exit(30)
            check(status == 0, f"the resumed game's exit ended with {describe_status(status)}")
            self.check_stderr(resumed)
        finally:
            if resumed.proc.poll() is None:
                os.killpg(resumed.proc.pid, signal.SIGKILL)

    def run(self, minutes):
        end = self.started + minutes * 60
        next_check = time.monotonic() + CHECK_EVERY
        steps = 0
        while True:
            self.check_soon = False
            self.step()
            steps += 1
            if time.monotonic() >= end:
                break
            # What an animation left behind may be drawn over by the next actions: now
            # and then the check follows at once.
            if time.monotonic() >= next_check or (self.check_soon and time.monotonic() >=
                                                  next_check - CHECK_EVERY / 2):
                self.full_check()
                next_check = time.monotonic() + CHECK_EVERY
        self.full_check()
        press(self.desktop, self.window, "alt+x")
        self.expect_exit()
        return steps


class SavedGame(e2e.Puzzle):
    """A game saved by the player, read as the puzzles cut for the cases are."""

    def __init__(self, path):
        self.path = path


def describe_status(status):
    if status < 0:
        return f"signal {signal.Signals(-status).name}"
    return f"exit status {status}"


def spin_report(player):
    """Which threads are busy, over one second: said with a hang."""
    if player.proc.poll() is not None:
        return ""
    before = e2e.thread_cpu(player.proc.pid)
    time.sleep(1.0)
    after = e2e.thread_cpu(player.proc.pid)
    busy = {t: after[t] - before.get(t, 0) for t in after}
    return f" (processor ticks per thread in the last second: {busy})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--minutes", type=float, default=3.0)
    parser.add_argument("--avoid", action="append", default=[], metavar="NAME",
                        help="an action, an animation or a command during one not to give "
                        "(a fault already known), e.g. 'escape auto solve'")
    parser.add_argument("--keep", help="copy the screenshots and logs here")
    args = parser.parse_args()
    args.avoid = set(args.avoid)
    args.bin = os.path.abspath(args.bin)
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 31)
    print(f"soak: seed {seed} (again: --seed {seed} --minutes {args.minutes})", flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="jigsaw-soak-")
    desktop = soak = None
    try:
        desktop = e2e.Desktop(work)
        soak = Soak(args, desktop, work, random.Random(seed))
        steps = soak.run(args.minutes)
        print(f"soak: passed: seed {seed}, {steps} actions in {args.minutes} minutes, "
              f"{soak.saves} saves, kept games resumed {soak.resumes} and declined "
              f"{soak.declines} times")
        return 0
    except (Failure, e2e.subprocess.CalledProcessError, e2e.subprocess.TimeoutExpired) as e:
        history = "\n".join(soak.history[-40:]) if soak else ""
        print(f"soak: FAILED with seed {seed}: {e}\nthe last actions:\n{history}", file=sys.stderr)
        return 1
    finally:
        if soak:
            soak.pinger.close()
        if desktop:
            desktop.close()
        if args.keep:
            shutil.copytree(work, args.keep, dirs_exist_ok=True,
                            ignore=shutil.ignore_patterns("runtime", "config"))
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
