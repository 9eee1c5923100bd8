#!/usr/bin/env python3
"""The install and the Debian package, as a user meets them: builds the package with cpack
and installs into a prefix with a space in it, checks the files, the package's fields and
the desktop entry, runs lintian on the package, renders the manual pages and validates the
AppStream entry, then starts what was installed on an Xvfb desktop (tests/e2e/e2e.py):
the sample puzzle plays, the packaged player started bare says there is no puzzle, a puzzle
made with the packaged maker plays, and the desktop entry's command given a picture opens
the maker's window, whose Return makes the puzzle and starts it.

    check_package.py --build BUILD --version VERSION --app-id ID --programs FOLDER

FOLDER is where an install puts the programs; the package keeps them in games.
"""
import argparse
import gzip
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402
from e2e import check  # noqa: E402

ICON_SIZES = (16, 32, 48, 64, 128, 256)
MANUAL_PAGES = ("share/man/man6/jigsaw.6.gz", "share/man/man6/jigsaw-make.6.gz")
SAMPLE = "libexec/jigsaw/sample-puzzle"
NEEDED = ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libpulse0", "libheif1",
          "qt6-image-formats-plugins")
EMPTY_TRAILER = b"\xff\xff\xff\xff"
# The pictures "Open with Jigsaw" is offered for.
MIME_TYPES = "image/png;image/jpeg;image/webp;image/tiff;image/heic;image/avif;image/bmp;"


def expected_files(programs, app_id):
    """Every file installed, relative to the prefix, and whether it is executable; the
    programs are in the folder programs."""
    return {
        f"{programs}/jigsaw": True,
        f"{programs}/jigsaw-make": True,
        SAMPLE: True,
        f"share/applications/{app_id}.desktop": False,
        f"share/metainfo/{app_id}.metainfo.xml": False,
        **{page: False for page in MANUAL_PAGES},
        "share/doc/jigsaw/copyright": False,
        "share/doc/jigsaw/changelog.gz": False,
        **{f"share/icons/hicolor/{n}x{n}/apps/jigsaw.png": False for n in ICON_SIZES},
    }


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


def validate_desktop_entry(path, programs):
    """The entry passes desktop-file-validate, opens the window of the maker in the folder
    programs on the file it is given and is offered for the pictures the maker reads."""
    result = subprocess.run(["desktop-file-validate", path], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    check(result.returncode == 0 and not result.stdout.strip(),
          f"desktop-file-validate {path}: {result.stdout.strip()}")
    command = desktop_exec(path)
    check(command == [os.path.join(programs, "jigsaw-make"), "--window", "%f"],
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


def check_stripped(folder, programs):
    """The programs carry no debug information, and the player still ends with its empty
    trailer."""
    for program in programs:
        sections = run("readelf", "-S", "-W", os.path.join(folder, program))
        check(".symtab" not in sections and ".debug_info" not in sections,
              f"{folder}/{program} is not stripped")
    with open(os.path.join(folder, "jigsaw"), "rb") as f:
        check(f.read()[-4:] == EMPTY_TRAILER, f"{folder}/jigsaw lost its empty trailer")


def check_lintian(deb):
    """Debian's checker finds no error and no warning in the package."""
    result = subprocess.run(["lintian", deb], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)
    print(f"lintian: {result.stdout.strip() or 'nothing to say'}")
    complaints = [l for l in result.stdout.splitlines() if l.startswith(("E:", "W:"))]
    check(not complaints and result.returncode == 0,
          f"lintian (status {result.returncode}): {complaints or result.stderr.strip()}")


def check_manual_pages(usr, maker):
    """The pages are compressed as Debian asks (gzip -9 without a name or time stamp),
    man renders them without a warning, and the maker's page names every option of its
    --help."""
    for page in MANUAL_PAGES:
        path = os.path.join(usr, page)
        with open(path, "rb") as f:
            head = f.read(10)
        flags, stamp, extra = head[3], struct.unpack("<I", head[4:8])[0], head[8]
        check(head[:2] == b"\x1f\x8b" and not flags & 0x08 and stamp == 0 and extra == 2,
              f"{page} is not compressed with gzip -9n")
        result = subprocess.run(
            ["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            env={**os.environ, "LC_ALL": "C", "MANROFFSEQ": "", "MANWIDTH": "80"})
        check(result.returncode == 0 and not result.stderr.strip(),
              f"man {page}: {result.stderr.strip()}")
    with gzip.open(os.path.join(usr, MANUAL_PAGES[1]), "rt") as f:
        documented = set(re.findall(r"--[a-z][a-z-]*", f.read().replace("\\-", "-")))
    helped = set(re.findall(r"^ +(--[a-z][a-z-]*)", run(maker, "--help"), re.M))
    check(helped and helped <= documented,
          f"jigsaw-make(6) lacks {sorted(helped - documented)} of its --help")
    print(f"manual pages: {', '.join(MANUAL_PAGES)} rendered without a warning")


def check_appstream(usr, app_id, version):
    """The AppStream entry validates, launches the installed desktop entry and names this
    release."""
    path = os.path.join(usr, f"share/metainfo/{app_id}.metainfo.xml")
    result = subprocess.run(["appstreamcli", "validate", "--no-net", "--strict", path],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(f"appstreamcli validate: {result.stdout.strip()}")
    check(result.returncode == 0, f"appstreamcli validate: {result.stdout.strip()}")
    component = ElementTree.parse(path).getroot()
    launchable = component.findtext("launchable[@type='desktop-id']")
    check(component.findtext("id") == app_id, f"AppStream id {component.findtext('id')}")
    check(launchable and os.path.exists(os.path.join(usr, "share/applications", launchable)),
          f"AppStream launchable {launchable} is not installed")
    release = component.find("releases/release")
    check(release is not None and release.get("version") == version,
          f"AppStream's latest release is not {version}")


def check_changelog(usr, version):
    with gzip.open(os.path.join(usr, "share/doc/jigsaw/changelog.gz"), "rt") as f:
        first = f.readline()
    check(first.startswith(f"jigsaw ({version}) "), f"changelog begins {first!r}")


def check_package(build, version, app_id, work):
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
    check(listed == expected_files("games", app_id), f"package files {sorted(listed.items())}")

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
    check_stripped(os.path.join(usr, "games"), ("jigsaw", "jigsaw-make"))
    with open(os.path.join(usr, SAMPLE), "rb") as f, \
            open(os.path.join(build, "sample-puzzle"), "rb") as g:
        check(f.read() == g.read(), "the packaged sample puzzle differs from the built one")
    validate_desktop_entry(os.path.join(usr, f"share/applications/{app_id}.desktop"),
                           "/usr/games")
    check_icons(usr)
    check_lintian(deb)
    check_manual_pages(usr, os.path.join(usr, "games", "jigsaw-make"))
    check_appstream(usr, app_id, version)
    check_changelog(usr, version)
    return usr


def check_install(build, app_id, programs, work):
    """Installs into a prefix with a space in it, and into one given relative to the
    current directory; returns the first one's desktop entry command."""
    commands = []
    for name, given in (("install root", os.path.join(work, "install root")),
                          ("relative", "relative")):
        run("cmake", "--install", build, "--prefix", given, cwd=work)
        prefix = os.path.join(work, name)
        found = installed_files(prefix)
        check(found == expected_files(programs, app_id),
              f"installed files {sorted(found.items())}")
        desktop = os.path.join(prefix, f"share/applications/{app_id}.desktop")
        commands.append(validate_desktop_entry(desktop, os.path.join(prefix, programs)))
        check_icons(prefix)
        check_stripped(os.path.join(prefix, programs), ("jigsaw",))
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

        bare = e2e.Player(desktop, os.path.join(usr, "games", "jigsaw"))
        e2e.wait_until("the message on stderr",
                       lambda: "There is no jigsaw puzzle!" in bare.stderr_text(), 15)

        made = e2e.Puzzle(argparse.Namespace(bin=os.path.join(usr, "games")), work, "made", 320,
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
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--programs", required=True)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    # A test driver's timeout sends SIGTERM: clean up as after a failure.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="jigsaw-package-")
    try:
        usr = check_package(build, args.version, args.app_id, os.path.join(work, "deb"))
        command = check_install(build, args.app_id, args.programs, work)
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
