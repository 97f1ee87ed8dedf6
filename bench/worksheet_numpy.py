#!/usr/bin/python3
"""A worksheet beside its peer: QXMAIN --script typing samples into the
coefficients tool and keeping the table screen (PNG, text and numbers),
against one python3 process computing the same coefficients with numpy and
printing them, each as whole processes; and the same going on to the
amplitude chart and keeping its screen (PNG, text, sound and numbers),
against numpy writing the table and a 640x350 PNG of the chart. The two
run in turn, A B A B ..., and the figures are the medians of the CPU time
(user + system) of each run and of the ratio pair by pair. Then folders of
1,000 such key scripts (tables, charts) in one QXMAIN run against one
python3 process doing the 1,000 tables (and charts).

Run: bench/worksheet_numpy.py build-test/bin/QXMAIN [RUNS]
(with /usr/bin/python3 and Debian's python3-numpy; QXDAT from data/).
  bench/worksheet_numpy.py --table SAMPLES [TABLES] is the numpy peer itself,
  --chart SAMPLES [TABLES] the one that also writes the charts.
"""
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


def Samples(count, shift):
    """The square wave of the key scripts: 1 where cos >= 0, else -1."""
    return [1.0 if math.cos(2 * math.pi * (i + shift) / count) >= 0 else -1.0 for i in range(1, count + 1)]


def Table(np, samples):
    n = len(samples)
    t = 2 * np.pi * np.arange(1, n + 1) / n
    k = np.arange(1, 11)[:, None]
    a = 2.0 / n * (samples * np.cos(k * t)).sum(axis=1)
    b = 2.0 / n * (samples * np.sin(k * t)).sum(axis=1)
    mag = np.hypot(a, b)
    ang = np.degrees(np.arctan2(-b, a))
    lines = ["   The average value is %+.3E" % samples.mean()]
    lines += ["       A( %d ) = %+.5E    B( %d ) = %+.5E" % (i + 1, a[i], i + 1, b[i]) for i in range(10)]
    lines += ["       Mag( %d ) = %+.5E  Ang( %d ) = %+.5E" % (i + 1, mag[i], i + 1, ang[i]) for i in range(10)]
    return "\n".join(lines)


def PrintTables(count, tables):
    import numpy as np

    out = [Table(np, np.array(Samples(count, shift))) for shift in range(tables)]
    sys.stdout.write("\n".join(out) + "\n")


def ChartPng(np, samples):
    """A 640x350 PNG of 16 colours: the axes and a bar for the magnitude of
    each harmonic 0 to 10, as the amplitude chart draws them."""
    import struct
    import zlib

    n = len(samples)
    t = 2 * np.pi * np.arange(1, n + 1) / n
    k = np.arange(1, 11)[:, None]
    a = 2.0 / n * (samples * np.cos(k * t)).sum(axis=1)
    b = 2.0 / n * (samples * np.sin(k * t)).sum(axis=1)
    mags = np.concatenate([[abs(samples.mean())], np.hypot(a, b)])
    image = np.zeros((350, 640), dtype=np.uint8)
    image[300, 64:600] = 15
    image[30:301, 64] = 15
    top = mags.max() or 1.0
    for h, mag in enumerate(mags):
        x = 80 + 48 * h
        image[300 - int(round(260 * mag / top)):300, x:x + 16] = 14
    raw = np.hstack([np.zeros((350, 1), dtype=np.uint8), image]).tobytes()
    palette = bytes(c for i in range(16) for c in ((i & 4) * 42, (i & 2) * 84, (i & 1) * 170))

    def Chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + Chunk(b"IHDR", struct.pack(">IIBBBBB", 640, 350, 8, 3, 0, 0, 0)) +
            Chunk(b"PLTE", palette) + Chunk(b"IDAT", zlib.compress(raw, 6)) + Chunk(b"IEND", b""))


def WriteCharts(count, tables, folder):
    """The tables, and each chart as a PNG file in folder."""
    import numpy as np

    os.makedirs(folder, exist_ok=True)
    out = []
    for shift in range(tables):
        samples = np.array(Samples(count, shift))
        out.append(Table(np, samples))
        with open(os.path.join(folder, "chart%04d.png" % shift), "wb") as f:
            f.write(ChartPng(np, samples))
    sys.stdout.write("\n".join(out) + "\n")


def KeyScript(count, shift, chart=False):
    """Fourier Analysis, the coefficients tool, the count and the samples;
    the keys run out at the table, which is kept; or, with chart, one more
    RETURN and they run out at the amplitude chart."""
    values = ["1" if v > 0 else "-1" for v in Samples(count, shift)]
    return "\n".join(["{DOWN}{DOWN}{DOWN}", "1", str(count)] + values + ([""] if chart else [])) + "\n"


def CpuSeconds(command, cwd):
    """The CPU time (user + system) of command as a whole process, started
    by posix_spawn (the child shares this process's memory until its exec,
    so nothing of Python's is counted as the child's) with its output
    thrown away."""
    here = os.getcwd()
    nowhere = os.open(os.devnull, os.O_WRONLY)
    os.chdir(cwd)
    try:
        pid = os.posix_spawn(command[0], command, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, nowhere, 1)])
    finally:
        os.chdir(here)
        os.close(nowhere)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        raise RuntimeError("%s failed (wait status %d)" % (" ".join(command), status))
    return usage.ru_utime + usage.ru_stime


def Paired(name, qxmain, peer, cwd, runs, clean):
    a, b, ratios = [], [], []
    for _ in range(runs + 1):  # the first pair warms up and is not counted
        clean()
        ta = CpuSeconds(qxmain, cwd)
        tb = CpuSeconds(peer, cwd)
        a.append(ta)
        b.append(tb)
        ratios.append(ta / tb)
    a, b, ratios = a[1:], b[1:], ratios[1:]
    print("%-40s QXMAIN %8.2f ms  numpy %8.2f ms  QXMAIN/numpy %.3f  (medians of %d pairs)"
          % (name, statistics.median(a) * 1000, statistics.median(b) * 1000, statistics.median(ratios), runs))


def Compare(qxmain, runs):
    here = os.path.dirname(os.path.abspath(__file__))
    qxmain = os.path.abspath(qxmain)
    with tempfile.TemporaryDirectory(prefix="qx-worksheet-") as folder:
        shutil.copy(os.path.join(here, "..", "data", "QXDAT"), os.path.join(folder, "QXDAT"))
        out = os.path.join(folder, "out")
        charts = os.path.join(folder, "charts")

        def clean():
            shutil.rmtree(out, ignore_errors=True)
            shutil.rmtree(charts, ignore_errors=True)

        peer = [sys.executable, os.path.abspath(__file__), "--table"]
        for count in (8, 100):
            script = os.path.join(folder, "w%d.keys" % count)
            with open(script, "w") as f:
                f.write(KeyScript(count, 0))
            Paired("one worksheet, %d samples" % count, [qxmain, "--script", script, "--out", out],
                   peer + [str(count)], folder, runs, clean)
        script = os.path.join(folder, "chart.keys")
        with open(script, "w") as f:
            f.write(KeyScript(8, 0, chart=True))
        chartPeer = [sys.executable, os.path.abspath(__file__), "--chart"]
        Paired("one chart worksheet, 8 samples", [qxmain, "--script", script, "--out", out],
               chartPeer + ["8", "1", charts], folder, runs, clean)
        for chart in (False, True):
            scripts = os.path.join(folder, "scripts-chart" if chart else "scripts")
            os.mkdir(scripts)
            for shift in range(1000):
                with open(os.path.join(scripts, "w%04d.keys" % shift), "w") as f:
                    f.write(KeyScript(8, shift, chart))
            Paired("1,000 %sworksheets in one run, 8 samples" % ("chart " if chart else ""),
                   [qxmain, "--script", scripts, "--out", out],
                   (chartPeer + ["8", "1000", charts]) if chart else (peer + ["8", "1000"]),
                   folder, max(3, runs // 4), clean)


def EnsureNumpy():
    """numpy, Debian's python3-numpy: installed when missing (as root)."""
    try:
        import numpy  # noqa: F401
        return
    except ImportError:
        pass
    if os.geteuid() == 0:
        print("python3-numpy is missing: installing it")
        subprocess.run(["apt-get", "install", "-y", "-qq", "python3-numpy"], stdout=subprocess.DEVNULL, check=False)
    try:
        import numpy  # noqa: F401,F811
    except ImportError:
        sys.exit("python3-numpy is not installed (apt-get install python3-numpy): no peer to measure against")


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "--table":
        PrintTables(int(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    elif len(sys.argv) == 5 and sys.argv[1] == "--chart":
        WriteCharts(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
    elif len(sys.argv) >= 2:
        EnsureNumpy()
        Compare(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 21)
    else:
        sys.exit(__doc__)
