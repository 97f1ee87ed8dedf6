#!/usr/bin/python3
"""Checks results.json files of QX replays: each against the JSON Schema,
and every tool's answers against answers computed here, independently of
the program: numpy for the Fourier coefficients and the plotted series,
math.gcd for the GCD, fractions for the continued fraction. The program
computes in single precision, so its singles are compared with what this
computes in double precision to within single precision; whole numbers and
fractions are compared exactly.

Run: results_check.py SCHEMA FILE... (Debian's python3-jsonschema and
python3-numpy). Prints what differs and exits 1 when anything does.
"""
import fractions
import json
import math
import sys

import jsonschema
import numpy as np

problems = []


def Near(what, got, expected, relative=2e-6, absolute=2e-6):
    if not abs(got - expected) <= max(absolute, relative * abs(expected)):
        problems.append("%s: %r, computed %r" % (what, got, expected))


def Equal(what, got, expected):
    if got != expected:
        problems.append("%s: %r, computed %r" % (what, got, expected))


def Single(value):
    return float(np.float32(value))


def CheckCoefficients(where, typed, answered):
    samples = np.array(typed["samples"], dtype=np.float64)
    n = len(samples)
    Equal(where + " N", typed["N"], n)
    t = 2 * np.pi * np.arange(1, n + 1) / n
    Near(where + " average", answered["average"], samples.mean(), 1e-5, 1e-6)
    scale = max(1.0, float(np.abs(samples).max()))
    for harmonic in answered["harmonics"]:
        k = harmonic["harmonic"]
        a = 2.0 / n * float((samples * np.cos(k * t)).sum())
        b = 2.0 / n * float((samples * np.sin(k * t)).sum())
        # The program prints coefficients below 0.0009 in size as 0.
        a = 0.0 if abs(a) < 0.0009 else a
        b = 0.0 if abs(b) < 0.0009 else b
        name = "%s harmonic %d" % (where, k)
        Near(name + " a", harmonic["a"], a, 1e-5, 1e-5 * scale)
        Near(name + " b", harmonic["b"], b, 1e-5, 1e-5 * scale)
        magnitude = math.hypot(harmonic["a"], harmonic["b"])
        Near(name + " magnitude", harmonic["magnitude"], magnitude, 1e-5, 1e-6)
        if magnitude > 1e-3:
            angle = math.degrees(math.atan2(-harmonic["b"], harmonic["a"]))
            if angle <= -180:
                angle += 360
            Near(name + " angle", harmonic["angle"], angle, 1e-5, 1e-3)


def SeriesExtremes(average, terms):
    """f(t) at t = 0, 0.05, ... while t < 2 pi, as the plot takes it."""
    values = []
    t = np.float32(0)
    while t < np.float32(2 * math.pi):
        value = average
        for term in terms:
            n = term["harmonic"]
            value += term["a"] * math.cos(n * float(t)) + term["b"] * math.sin(n * float(t))
        values.append(value)
        t = np.float32(t + np.float32(0.05))
    return min(values + [average]), max(values + [average])


def CheckPlotter(where, typed, answered):
    terms = answered["terms"]
    Equal(where + " count of terms", len(terms), int(typed["harmonics"]))
    for pair, term in zip(typed["pairs"], terms):
        if typed["form"] < 2:
            angle = math.radians(pair["second"])
            a, b = pair["first"] * math.cos(angle), pair["first"] * math.sin(angle)
        else:
            a, b = pair["first"], pair["second"]
        Near("%s term %d a" % (where, term["harmonic"]), term["a"], a, 1e-6, 1e-6)
        Near("%s term %d b" % (where, term["harmonic"]), term["b"], b, 1e-6, 1e-6)
    if "Fmin" in answered:
        low, high = SeriesExtremes(typed["average"], terms)
        scale = max(1.0, abs(low), abs(high))
        Near(where + " Fmin", answered["Fmin"], low, 1e-5, 1e-5 * scale)
        Near(where + " Fmax", answered["Fmax"], high, 1e-5, 1e-5 * scale)


def CheckGcd(where, typed, answered):
    a, b = int(typed["A"]), int(typed["B"])
    divisor = math.gcd(a, b)
    Equal(where + " GCD", answered["GCD"], divisor)
    if "multipleOfA" in answered:
        Equal(where + " A / GCD", answered["multipleOfA"], a // divisor)
        Equal(where + " B / GCD", answered["multipleOfB"], b // divisor)
    if "period" in answered:
        fundamental = divisor if typed["units"] < 2 else divisor / (2 * math.pi)
        Near(where + " fundamental", answered["fundamentalHz"], fundamental)
        Near(where + " period", answered["period"], 1 / fundamental)


def CheckRational(where, typed, answered):
    number = abs(typed["number"])
    Equal(where + " number", answered["number"], number)
    # The continued fraction of the decimal number typed (the shortest
    # decimal of the double the program holds), in exact arithmetic.
    x = fractions.Fraction(repr(number))
    coefficients = []
    for _ in range(int(answered["order"])):
        whole = math.floor(x)
        coefficients.append(whole)
        if x == whole:
            break
        x = 1 / (x - whole)
    Equal(where + " coefficients", [int(c) for c in answered["coefficients"]], coefficients[: len(answered["coefficients"])])
    for entry in answered["orders"]:
        k = entry["order"]
        value = fractions.Fraction(coefficients[k - 1])
        for c in reversed(coefficients[: k - 1]):
            value = c + 1 / value
        name = "%s order %d" % (where, k)
        Equal(name + " numerator", entry["numerator"], value.numerator)
        Equal(name + " denominator", entry["denominator"], value.denominator)
        Equal(name + " ratio", entry["ratio"], value.numerator / value.denominator)
        # A single: the text reads back as it.
        Equal(name + " error", Single(entry["error"]), Single(value.numerator / value.denominator - number))


CHECKS = {"coefficients": CheckCoefficients, "plotter": CheckPlotter, "gcd": CheckGcd, "rational": CheckRational}


def CheckSession(where, session):
    for i, run in enumerate(session["runs"]):
        if run["outcome"] == "answered":
            CHECKS[run["tool"]]("%s run %d (%s)" % (where, i + 1, run["tool"]), run["typed"], run["answered"])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        validator = jsonschema.Draft202012Validator(json.load(f))
    for name in sys.argv[2:]:
        with open(name) as f:
            results = json.load(f)
        for error in validator.iter_errors(results):
            problems.append("%s: %s at %s" % (name, error.message[:300], "/".join(map(str, error.absolute_path))))
        if "scripts" in results:
            for script in results["scripts"]:
                if script["results"] is not None:
                    CheckSession(name + " " + script["name"], script["results"])
        elif "runs" in results:
            CheckSession(name, results)
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
