#!/usr/bin/env python3
"""The install and the Debian package, as a user meets them: builds the package with cpack
and installs into a prefix with a space in it, checks the files, the package's fields and
the desktop entry, then starts what was installed on an Xvfb desktop (tests/e2e/e2e.py):
the sample puzzle plays, the packaged player started bare says there is no puzzle, a puzzle
made with the packaged maker plays, and the desktop entry's command given a picture opens
the maker's window, whose Return makes the puzzle and starts it.

    check_package.py --build BUILD --version VERSION
"""
import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402
from e2e import check  # noqa: E402

ICON_SIZES = (16, 32, 48, 64, 128, 256)
# Every file installed, relative to the prefix, and whether it is executable.
FILES = {
    "bin/jigsaw": True,
    "bin/jigsaw-make": True,
    "libexec/jigsaw/sample-puzzle": True,
    "share/applications/jigsaw.desktop": False,
    **{f"share/icons/hicolor/{n}x{n}/apps/jigsaw.png": False for n in ICON_SIZES},
}
SAMPLE = "libexec/jigsaw/sample-puzzle"
NEEDED = ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libpulse0", "libheif1",
          "qt6-image-formats-plugins")
EMPTY_TRAILER = b"\xff\xff\xff\xff"
# The pictures "Open with Jigsaw" is offered for.
MIME_TYPES = "image/png;image/jpeg;image/webp;image/tiff;image/heic;image/avif;image/bmp;"


def run(*command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True,
                          **kwargs).stdout


def installed_files(root):
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = os.access(path, os.X_OK)
    return found


def desktop_exec(path):
    """The Exec line's command, unescaped as a desktop environment does: the string
    escapes first, then the quoting of arguments, then %% for a percent sign."""
    with open(path) as f:
        line = next(l for l in f.read().splitlines() if l.startswith("Exec="))
    value, i = "", len("Exec=")
    while i < len(line):
        if line[i] == "\\" and i + 1 < len(line):
            value += {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(line[i + 1], line[i + 1])
            i += 2
        else:
            value += line[i]
            i += 1
    args, current, quoted, i = [], "", False, 0
    while i < len(value):
        c = value[i]
        if quoted and c == "\\":
            current += value[i + 1]
            i += 1
        elif c == '"':
            quoted = not quoted
        elif c == " " and not quoted:
            if current:
                args.append(current)
            current = ""
        else:
            current += c
        i += 1
    args.append(current)
    return [a.replace("%%", "%") for a in args if a]


def validate_desktop_entry(path, prefix):
    """The entry passes desktop-file-validate, opens the prefix's maker's window on the
    file it is given and is offered for the pictures the maker reads."""
    result = subprocess.run(["desktop-file-validate", path], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    check(result.returncode == 0 and not result.stdout.strip(),
          f"desktop-file-validate {path}: {result.stdout.strip()}")
    command = desktop_exec(path)
    check(command == [os.path.join(prefix, "bin/jigsaw-make"), "--window", "%f"],
          f"Exec {command}")
    with open(path) as f:
        mime = [l for l in f.read().splitlines() if l.startswith("MimeType=")]
    check(mime == ["MimeType=" + MIME_TYPES], f"MimeType {mime}")
    return command


def check_icons(root):
    for n in ICON_SIZES:
        with open(os.path.join(root, f"share/icons/hicolor/{n}x{n}/apps/jigsaw.png"), "rb") as f:
            head = f.read(24)
        check(head[:8] == b"\x89PNG\r\n\x1a\n", f"the {n}x{n} icon is no PNG")
        check(struct.unpack(">II", head[16:24]) == (n, n), f"the {n}x{n} icon's size")


def check_stripped(prefix, programs):
    """The programs carry no debug information, and the player still ends with its empty
    trailer."""
    for program in programs:
        sections = run("readelf", "-S", "-W", os.path.join(prefix, "bin", program))
        check(".symtab" not in sections and ".debug_info" not in sections,
              f"{prefix}/bin/{program} is not stripped")
    with open(os.path.join(prefix, "bin", "jigsaw"), "rb") as f:
        check(f.read()[-4:] == EMPTY_TRAILER, f"{prefix}/bin/jigsaw lost its empty trailer")


def check_package(build, version, work):
    run("cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
        "-B", work)
    arch = run("dpkg", "--print-architecture").strip()
    deb = os.path.join(work, f"jigsaw_{version}_{arch}.deb")
    check(os.path.exists(deb), f"no {os.path.basename(deb)} in {os.listdir(work)}")

    listed = {}
    for line in run("dpkg-deb", "-c", deb).splitlines():
        mode, path = line.split()[0], line.split()[-1]
        if not mode.startswith("d"):
            check(path.startswith("./usr/"), f"{path} outside /usr")
            listed[path[len("./usr/"):]] = mode[3] == "x"
    check(listed == FILES, f"package files {sorted(listed.items())}")

    fields = {name: run("dpkg-deb", "-f", deb, name).strip()
              for name in ("Package", "Version", "Section", "Maintainer", "Depends", "Recommends")}
    print(f"package: {os.path.basename(deb)}, Depends: {fields['Depends']}")
    check(fields["Package"] == "jigsaw" and fields["Version"] == version, f"fields {fields}")
    check(fields["Section"] == "games" and "@" in fields["Maintainer"], f"fields {fields}")
    depends = {d.split()[0] for d in fields["Depends"].split(",")}
    check(set(NEEDED) <= depends, f"Depends lacks {set(NEEDED) - depends}")
    check(fields["Recommends"] == "qt6-wayland", f"Recommends {fields['Recommends']}")

    root = os.path.join(work, "unpacked")
    run("dpkg-deb", "-x", deb, root)
    usr = os.path.join(root, "usr")
    check_stripped(usr, ("jigsaw", "jigsaw-make"))
    with open(os.path.join(usr, SAMPLE), "rb") as f, \
            open(os.path.join(build, "sample-puzzle"), "rb") as g:
        check(f.read() == g.read(), "the packaged sample puzzle differs from the built one")
    validate_desktop_entry(os.path.join(usr, "share/applications/jigsaw.desktop"), "/usr")
    check_icons(usr)
    return usr


def check_install(build, work):
    """Installs into a prefix with a space in it, and into one given relative to the
    current directory; returns the first one's desktop entry command."""
    commands = []
    for name, given in (("install root", os.path.join(work, "install root")),
                          ("relative", "relative")):
        run("cmake", "--install", build, "--prefix", given, cwd=work)
        prefix = os.path.join(work, name)
        found = installed_files(prefix)
        check(found == FILES, f"installed files {sorted(found.items())}")
        desktop = os.path.join(prefix, "share/applications/jigsaw.desktop")
        commands.append(validate_desktop_entry(desktop, prefix))
        check_icons(prefix)
        check_stripped(prefix, ("jigsaw",))
    return commands[0]


def check_runs(command, usr, work):
    desktop = e2e.Desktop(work)
    try:
        sample = e2e.Player(desktop, os.path.join(usr, SAMPLE))
        window = sample.main_window()
        e2e.answer_fresh_puzzle(sample)
        title = sample.wait_title(window, e2e.is_puzzle_title)
        print(f"sample puzzle: title {title!r}")
        check(title.startswith(" - Puzzle 800x600; Picture "), f"title {title!r}")

        bare = e2e.Player(desktop, os.path.join(usr, "bin", "jigsaw"))
        e2e.wait_until("the message on stderr",
                       lambda: "There is no jigsaw puzzle!" in bare.stderr_text(), 15)

        made = e2e.Puzzle(argparse.Namespace(bin=os.path.join(usr, "bin")), work, "made", 320,
                          240, 20, 3, player=None)
        puzzle = e2e.Player(desktop, made.path)
        window = puzzle.main_window()
        e2e.answer_fresh_puzzle(puzzle)
        title = puzzle.wait_title(window, e2e.is_puzzle_title)
        print(f"made with the packaged maker: title {title!r}")
        check(title.startswith(" - Puzzle 320x240; Picture "), f"title {title!r}")

        check_window(command, desktop, work)
    finally:
        desktop.close()


def check_window(command, desktop, work):
    """The desktop entry's command as "Open with Jigsaw" runs it on a picture: the maker's
    window opens, and Return writes the puzzle into the puzzles folder and starts it."""
    picture = os.path.join(work, "photo.bmp")
    e2e.write_bmp(picture, 400, 300, e2e.gradient(400, 300))
    data = os.path.join(work, "data")
    maker = e2e.Player(desktop, command[0],
                       args=[a.replace("%f", picture) for a in command[1:]],
                       env={"XDG_DATA_HOME": data, "XDG_CACHE_HOME": os.path.join(work, "cache")})
    window = e2e.wait_until("the maker's window", lambda: e2e.find_window(
        maker, "Make a jigsaw puzzle - photo.bmp"), 15)
    maker.keys(window, "Return")
    status = maker.wait_exit()
    check(status == 0, f"the maker's exit status {status}: {maker.stderr_text()!r}")
    player = e2e.Started(desktop, os.path.join(data, "jigsaw", "puzzles", "photo"))
    try:
        main = player.main_window()
        e2e.answer_fresh_puzzle(player)
        title = player.wait_title(main, e2e.is_puzzle_title)
        print(f"desktop entry: {command} on a picture: the puzzle made and started, "
              f"title {title!r}")
        check(title.startswith(" - Puzzle 400x300; Picture "), f"title {title!r}")
    finally:
        player.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    # A test driver's timeout sends SIGTERM: clean up as after a failure.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="jigsaw-package-")
    try:
        usr = check_package(build, args.version, os.path.join(work, "deb"))
        command = check_install(build, work)
        check_runs(command, usr, os.path.join(work, "desktop"))
        print("package: passed")
        return 0
    except (e2e.Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
        print(f"package: FAILED: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
