#!/usr/bin/env python3
"""flashfs.exe at a Windows console, as a Japanese engineer sees it.

Each case runs `wine cmd /c ...` inside its own tmux server with a Japanese
locale, waits for the command's exit code, and reads the screen with
capture-pane (-e keeps the colours Wine's console gave the cells). One case
runs flashfs.exe from another folder beside a planted olvaneif.dll.

usage: flashfs_console_test.py CASE FLASHFS_EXE SIMULATOR_DLL MKIMAGE_EXE DEMO_TXT
CASE: names | errors | colours | library
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

CASE = sys.argv[1]
FLASHFS, SIMDLL, MKIMAGE, DEMO_TXT = (os.path.abspath(a) for a in sys.argv[2:6])
JAPANESE = dict(os.environ, LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8")
# The simulator's settings from outside must not change what it serves.
for key in list(JAPANESE):
    if key.startswith("TOBRIN_SIM_"):
        del JAPANESE[key]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, flush=True)


def console(work, command, colours=False, rows=100, cols=200):
    """The screen after `wine cmd /c COMMAND` in WORK, and its exit code."""
    sock = "flashfs-console-%d-%d" % (os.getpid(), int(time.monotonic() * 1000))
    rc_file = os.path.join(work, "rc.txt")
    if os.path.exists(rc_file):
        os.remove(rc_file)
    shell = 'wine cmd /c "%s" ; echo $? > rc.txt ; sleep 600' % command
    subprocess.run(["tmux", "-L", sock, "-f", "/dev/null", "new-session", "-d", "-x", str(cols),
                    "-y", str(rows), "-c", work, shell], env=JAPANESE, check=True)
    try:
        deadline = time.monotonic() + 60
        while not os.path.exists(rc_file) or os.path.getsize(rc_file) == 0:
            if time.monotonic() > deadline:
                raise SystemExit("no exit code within 60 s: " + command)
            time.sleep(0.1)
        with open(rc_file) as f:
            rc = int(f.read().strip())
        args = ["tmux", "-L", sock, "capture-pane", "-p", "-J"] + (["-e"] if colours else [])
        screen = subprocess.run(args, capture_output=True, check=True).stdout.decode("utf-8", "replace")
    finally:
        subprocess.run(["tmux", "-L", sock, "kill-server"], capture_output=True)
    return screen, rc


def demo_names():
    """The live entries' names, from the description: a `live N 0x00` line
    deletes entry N."""
    with open(DEMO_TXT, encoding="utf-8") as f:
        text = f.read()
    deleted = {int(n) for n in re.findall(r"^live\s+(\d+)\s+0(?:x00)?\s*$", text, re.M)}
    return [name for n, name in re.findall(r'^file\s+(\d+)\s+"([^"]+)"', text, re.M)
            if int(n) not in deleted]


def make_work():
    work = tempfile.mkdtemp(prefix="flashfs-console-")
    shutil.copy(FLASHFS, os.path.join(work, "flashfs.exe"))
    with open(DEMO_TXT, encoding="utf-8") as f:
        text = f.read().encode("cp932")
    with open(os.path.join(work, "demo.txt"), "wb") as f:
        f.write(text)
    r = subprocess.run(["wine", MKIMAGE, "demo.txt", "demo.img"], cwd=work, env=JAPANESE,
                       capture_output=True)
    if r.returncode != 0:
        raise SystemExit("mkimage failed: " + r.stderr.decode("utf-8", "replace"))
    return work


def case_names(work):
    names = demo_names()
    check(any(ord(c) > 0x7F for n in names for c in n), "the demo image holds Japanese names")
    for setup in ("", "chcp 65001 >nul & "):
        for command in ("flashfs.exe ls demo.img", "flashfs.exe map demo.img --select 2 --color=never"):
            screen, rc = console(work, setup + command)
            check(rc == 0, "%s%s: exit %d\n%s" % (setup, command, rc, screen))
            check("cannot write" not in screen, "%s%s: a failed write\n%s" % (setup, command, screen))
            shown = names if command.startswith("flashfs.exe ls") else names[2:3]
            for n in shown:
                check(n in screen, "%s%s: %r not shown whole\n%s" % (setup, command, n, screen))
    screen, rc = console(work, "flashfs.exe ls demo.img --raw")
    check(rc == 0 and "cannot write" not in screen, "ls --raw: exit %d\n%s" % (rc, screen))


def case_errors(work):
    screen, rc = console(work, "flashfs.exe ls 設定.img")
    check(rc == 2, "ls of a missing Japanese name: exit %d" % rc)
    check("flashfs: ls: 設定.img: cannot open" in screen, "the error keeps its Japanese part\n" + screen)
    # A path of the output, through the writer's own messages.
    screen, rc = console(work, "flashfs.exe report demo.img -o 無い\\x.html")
    check(rc == 2 and "無い" in screen, "the output's Japanese path in the error: exit %d\n%s" % (rc, screen))


# The 16 console colours as Wine's console on a terminal shows them: the
# background SGR code for each map letter, worked out from the cell colours
# by hand (yellow, red, light blue, light cyan, light green, grey, light grey).
BACKGROUND = {"U": "103", "E": "101", "F": "104", "S": "106", "Y": "102", "X": "100", "-": "47"}


def case_colours(work):
    screen, rc = console(work, "flashfs.exe map demo.img --select 3", colours=True)
    check(rc == 0, "map in colour: exit %d" % rc)
    check("\x1b[48;2;" not in screen, "no raw 24-bit escape reaches the screen")
    cells = re.findall(r"\x1b\[(\d+)m\x1b\[(\d+)m +([0-9]+|[A-Z-])(?=\x1b|\n|$)", screen)
    check(len(cells) == 496, "496 coloured cells on the screen, found %d" % len(cells))
    states = set()
    for fg, bg, text in cells:
        letter = "S" if text.isdigit() else text
        states.add(letter)
        check(fg == "30", "black text on the cell %r, SGR %s" % (text, fg))
        check(BACKGROUND.get(letter) == bg, "cell %r has background SGR %s" % (text, bg))
    check({"F", "S", "Y", "X", "-"} <= states, "the demo's states all shown: %s" % sorted(states))
    for command in ("flashfs.exe map demo.img --color=never", "set NO_COLOR=1& flashfs.exe map demo.img"):
        screen, rc = console(work, command, colours=True)
        check(rc == 0 and "\x1b[104m" not in screen and " F F F" in screen,
              "%s: letters without colour\n%s" % (command, screen[:400]))


def case_library(work):
    # flashfs.exe in app\, run from work\ where someone left an olvaneif.dll.
    app = os.path.join(work, "app")
    os.mkdir(app)
    shutil.move(os.path.join(work, "flashfs.exe"), os.path.join(app, "flashfs.exe"))
    shutil.copy(SIMDLL, os.path.join(work, "olvaneif.dll"))

    def run(*args):
        r = subprocess.run(["wine", os.path.join("app", "flashfs.exe")] + list(args), cwd=work,
                           env=JAPANESE, capture_output=True, timeout=60)
        return r.returncode, r.stdout.decode("cp932", "replace"), r.stderr.decode("cp932", "replace")

    rc, out, err = run("ls", "--device")
    check(rc == 2 and "olvaneif.dll not found beside flashfs.exe" in err,
          "a library in the working folder is never loaded: exit %d, %r" % (rc, err))
    check("README.TXT" not in out, "nothing was read from the planted library")
    # Named on purpose, by a path relative to the working folder, it is used.
    rc, out, err = run("ls", "--device", "--library", "olvaneif.dll")
    check(rc == 0 and "README.TXT" in out, "--library loads the library it names: %d %r" % (rc, err))
    rc, out, err = run("ls", "--device", "--library", "nothere.dll")
    check(rc == 2 and "--library" in err and "nothere.dll" in err,
          "a missing --library says so: %d %r" % (rc, err))
    shutil.copy(SIMDLL, os.path.join(app, "olvaneif.dll"))
    rc, out, err = run("ls", "--device")
    check(rc == 0 and "README.TXT" in out, "the library beside flashfs.exe is used: %d %r" % (rc, err))


locales = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
if not any(l.lower() in ("ja_jp.utf8", "ja_jp.utf-8") for l in locales):
    print("skipped: no ja_JP.UTF-8 locale on this machine (scripts/test makes it)")
    sys.exit(77)
work = make_work()
try:
    {"names": case_names, "errors": case_errors, "colours": case_colours,
     "library": case_library}[CASE](work)
finally:
    shutil.rmtree(work, ignore_errors=True)
print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
sys.exit(1 if failures else 0)
