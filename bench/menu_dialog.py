#!/usr/bin/python3
"""QXMAIN's start-up beside dialog's: each started on a pseudo-terminal of
80x25 cells (TERM=xterm-256color), once its first screen is complete (its
last text drawn and nothing more sent for a while, so it waits for a key),
the CPU time it has used so far (the scheduler's own count, in
nanoseconds, from /proc) and its peak resident memory (VmHWM). dialog shows
the main menu's six items with --menu. The two run in turn, A B A B ...;
the figures are the medians, and the median of the ratios pair by pair.

Run: bench/menu_dialog.py build-test/bin/QXMAIN [RUNS]
(with Debian's dialog installed, or installed here when run as root;
QXDAT from data/).
"""
import fcntl
import os
import pty
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ITEMS = ["Circuit Design Utilities", "Systems, Poles & Zeros", "Passive and Active Filter Design",
         "Fourier Analysis", "Switched Cap & Digital Filters", "Return to DOS"]
QUIET_S = 0.15


def EnsureDialog():
    if shutil.which("dialog"):
        return
    if os.geteuid() == 0:
        print("dialog is missing: installing it")
        subprocess.run(["apt-get", "install", "-y", "-qq", "dialog"], stdout=subprocess.DEVNULL, check=False)
    if not shutil.which("dialog"):
        sys.exit("dialog is not installed (apt-get install dialog): no peer to measure against")


def CpuNs(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])


def PeakKb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def FirstScreen(command, cwd, last_text):
    """Starts command on a pseudo-terminal; returns its CPU time (s) and
    peak memory (kB) once last_text has been sent and the program has sent
    nothing for QUIET_S seconds. The program is then ended."""
    # Started straight from this process (fork and exec in C, nothing of
    # Python run in the child), on a terminal of its own as its standard
    # input and output, so the child's CPU time is the program's alone.
    fd, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
    child = subprocess.Popen(command, cwd=cwd, env=env, stdin=slave, stdout=slave, stderr=slave,
                             start_new_session=True)
    os.close(slave)
    pid = child.pid
    seen = b""
    wanted = last_text.encode()
    last = time.monotonic()
    deadline = last + 10
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.02)
            if ready:
                try:
                    chunk = os.read(fd, 65536)
                except OSError:
                    break
                seen += chunk
                last = time.monotonic()
            elif wanted in seen and time.monotonic() - last >= QUIET_S:
                return CpuNs(pid) / 1e9, PeakKb(pid)
        raise RuntimeError("%s: no full first screen (%d bytes seen)" % (command[0], len(seen)))
    finally:
        child.kill()
        child.wait()
        os.close(fd)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    EnsureDialog()
    qxmain = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    here = os.path.dirname(os.path.abspath(__file__))
    dialog = ["dialog", "--menu", "MAIN MENU", "15", "50", "6"]
    for number, item in enumerate(ITEMS, 1):
        dialog += [str(number), item]
    with tempfile.TemporaryDirectory(prefix="qx-menu-") as folder:
        shutil.copy(os.path.join(here, "..", "data", "QXDAT"), os.path.join(folder, "QXDAT"))
        cpu = {"QXMAIN": [], "dialog": []}
        peak = {"QXMAIN": [], "dialog": []}
        cpu_ratio, peak_ratio = [], []
        for run in range(runs + 1):  # the first pair warms up and is not counted
            a_cpu, a_peak = FirstScreen([qxmain], folder, "then hit ENTER to accept.")
            b_cpu, b_peak = FirstScreen(dialog, folder, "Cancel")
            if run == 0:
                continue
            cpu["QXMAIN"].append(a_cpu)
            cpu["dialog"].append(b_cpu)
            peak["QXMAIN"].append(a_peak)
            peak["dialog"].append(b_peak)
            cpu_ratio.append(a_cpu / b_cpu)
            peak_ratio.append(a_peak / b_peak)
    print("start-up to the full first screen, CPU  QXMAIN %6.2f ms  dialog %6.2f ms  QXMAIN/dialog %.3f"
          % (statistics.median(cpu["QXMAIN"]) * 1000, statistics.median(cpu["dialog"]) * 1000,
             statistics.median(cpu_ratio)))
    print("peak resident memory at the menu       QXMAIN %6.0f kB  dialog %6.0f kB  QXMAIN/dialog %.3f"
          % (statistics.median(peak["QXMAIN"]), statistics.median(peak["dialog"]), statistics.median(peak_ratio)))
    print("(medians of %d pairs)" % runs)


if __name__ == "__main__":
    main()
