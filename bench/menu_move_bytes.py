#!/usr/bin/env python3
"""Bytes of one highlight move in QXMAIN's main menu beside dialog --menu
with the same six items, in one run, in the same terminal profile (TERM,
an 80x25 window, the UTF-8 locale): Down, Down, Up, each counted from the
key to the moment the program has been quiet for a while. QXMAIN leaves
the cursor on the highlighted item's text, as a screen reader needs.

    bench/menu_move_bytes.py [QXMAIN] [TERM]   (default: build/bin/QXMAIN, xterm-256color)

dialog is Debian's package dialog: it is installed when missing and this
is run as root, otherwise the run says so and measures QXMAIN alone.
"""
import fcntl
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ITEMS = ["Circuit Design Utilities", "Systems, Poles & Zeros", "Passive and Active Filter Design",
         "Fourier Analysis", "Switched Cap & Digital Filters", "Return to DOS"]
ROUNDS = 5
QUIET_S = 0.25


def read_until_quiet(fd, quiet=QUIET_S, limit=10.0):
    got = b""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    return got


def moves(argv, env, cwd, keys):
    """The bytes written after each key, in a fresh 80x25 pseudo-terminal."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execve(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.kill(pid, signal.SIGWINCH)
    first = read_until_quiet(fd, quiet=0.6)
    # The program asks the terminal about itself at start: a played xterm
    # answers the device attributes, so nothing waits for them.
    if b"\x1b[c" in first:
        os.write(fd, b"\x1b[?62;c")
        read_until_quiet(fd)
    sizes = []
    for key in keys:
        os.write(fd, key)
        sizes.append(len(read_until_quiet(fd)))
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(fd)
    return sizes


def main():
    qxmain = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin/QXMAIN")
    term = sys.argv[2] if len(sys.argv) > 2 else "xterm-256color"
    if not os.access(qxmain, os.X_OK):
        sys.exit(f"menu_move_bytes: {qxmain} is not built")
    down = subprocess.run(["tput", "-T", term, "kcud1"], capture_output=True).stdout or b"\x1b[B"
    up = subprocess.run(["tput", "-T", term, "kcuu1"], capture_output=True).stdout or b"\x1b[A"
    keys = [down, down, up]
    env = {"PATH": "/usr/bin:/bin", "TERM": term, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "HOME": "/tmp",
           "QX_GRAPHICS": "text"}
    work = tempfile.mkdtemp()
    with open(os.path.join(work, "QXDAT"), "wb") as f:
        f.write(b"1\r\n7\r\n1\r\n14\r\n4\r\n9\r\n")

    dialog = shutil.which("dialog")
    if dialog is None and os.geteuid() == 0:
        subprocess.run(["apt-get", "install", "-y", "-q", "dialog"], capture_output=True)
        dialog = shutil.which("dialog")
    dialog_argv = None
    if dialog is None:
        print("menu_move_bytes: dialog is missing (apt-get install dialog): QXMAIN alone")
    else:
        dialog_argv = [dialog, "--menu", "MAIN MENU", "20", "50", "6"]
        for number, item in enumerate(ITEMS, 1):
            dialog_argv += [str(number), item]

    qx_sizes, dialog_sizes = [], []
    for _ in range(ROUNDS):
        qx_sizes.append(moves([qxmain], env, work, keys))
        if dialog_argv:
            dialog_sizes.append(moves(dialog_argv, env, work, keys))
    shutil.rmtree(work)

    names = ["Down", "Down", "Up"]
    print(f"terminal {term}, 80x25, median of {ROUNDS} runs, bytes per move")
    print(f"{'move':<6}{'QXMAIN':>8}{'dialog':>8}{'ratio':>8}")
    qx_all, dialog_all = [], []
    for i, name in enumerate(names):
        qx = statistics.median(run[i] for run in qx_sizes)
        qx_all.append(qx)
        if dialog_argv:
            other = statistics.median(run[i] for run in dialog_sizes)
            dialog_all.append(other)
            print(f"{name:<6}{qx:>8.0f}{other:>8.0f}{qx / other:>8.2f}")
        else:
            print(f"{name:<6}{qx:>8.0f}")
    if dialog_argv:
        print(f"{'all':<6}{sum(qx_all):>8.0f}{sum(dialog_all):>8.0f}{sum(qx_all) / sum(dialog_all):>8.2f}")


if __name__ == "__main__":
    main()
