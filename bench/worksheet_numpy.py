#!/usr/bin/python3
"""A worksheet beside its peer: QXMAIN --script typing samples into the
coefficients tool and keeping the table screen (PNG and text), against one
python3 process computing the same coefficients with numpy and printing
them, each as whole processes. The two run in turn, A B A B ..., and the
figures are the medians of the CPU time (user + system) of each run and of
the ratio pair by pair. Then a folder of 1,000 such key scripts in one
QXMAIN run against one python3 process doing the 1,000 tables.

Run: bench/worksheet_numpy.py build-test/bin/QXMAIN [RUNS]
(with /usr/bin/python3 and Debian's python3-numpy; QXDAT from data/).
  bench/worksheet_numpy.py --table SAMPLES [TABLES] is the numpy peer itself.
"""
import math
import os
import resource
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


def KeyScript(count, shift):
    """Fourier Analysis, the coefficients tool, the count and the samples;
    the keys run out at the table, which is kept."""
    values = ["1" if v > 0 else "-1" for v in Samples(count, shift)]
    return "\n".join(["{DOWN}{DOWN}{DOWN}", "1", str(count)] + values) + "\n"


def CpuSeconds(command, cwd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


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

        def clean():
            shutil.rmtree(out, ignore_errors=True)

        peer = [sys.executable, os.path.abspath(__file__), "--table"]
        for count in (8, 100):
            script = os.path.join(folder, "w%d.keys" % count)
            with open(script, "w") as f:
                f.write(KeyScript(count, 0))
            Paired("one worksheet, %d samples" % count, [qxmain, "--script", script, "--out", out],
                   peer + [str(count)], folder, runs, clean)
        scripts = os.path.join(folder, "scripts")
        os.mkdir(scripts)
        for shift in range(1000):
            with open(os.path.join(scripts, "w%04d.keys" % shift), "w") as f:
                f.write(KeyScript(8, shift))
        Paired("1,000 worksheets in one run, 8 samples", [qxmain, "--script", scripts, "--out", out],
               peer + ["8", "1000"], folder, max(3, runs // 4), clean)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "--table":
        PrintTables(int(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    elif len(sys.argv) >= 2:
        Compare(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 21)
    else:
        sys.exit(__doc__)
