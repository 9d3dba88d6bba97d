#!/usr/bin/env python3
# linear_bench.py: costs that must grow linearly with the input, measured on
# the tvl program end to end, with the wall time and the peak resident set
# of each run.
#
#   1. Long lines: one line of 100 KB, 200 KB and 1 MB at -w 1000000, laid
#      out left to right (-L) and right to left (-R). "letters" is one
#      letter repeated (no break point); "words" are random words of one to
#      nine letters between single spaces, so the line is also broken at its
#      spaces.
#   2. Control files: a file of a million mappings (one stage of number
#      lines, each mapping a code of its own above the text's codes to a
#      target of its own, so that every character is looked up against all
#      of them and none applies),
#      against no control file and against the shipped one-line upper.tvc.
#      Per input character: the difference between two text sizes, so that
#      start-up, reading the file and building the index drop out. Build:
#      one character against none (nothing is looked up without input).
#
# Usage:
#     bench/linear_bench.py --tvl build/tvl [--before old/tvl] [--rounds N]
# --before names a tvl built from an older tree; every case then also runs
# it, checks that both print the same bytes, and prints both figures side by
# side. Slow cases of the older program can take minutes (--before-rounds,
# default 1, and --timeout, default 900 s per run; a run that times out shows
# as ">").
#
# Timing rules as in bench_common.h: a verifying run first, then the rounds,
# each running every program once in turn; the median of the rounds is
# shown. Benchmarks assert nothing; this script fails only when two programs
# disagree about the output or a run fails.
import argparse
import hashlib
import os
import random
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = os.path.join(os.path.dirname(HERE), "fonts")


class Run:
    def __init__(self, seconds, rss_kb, digest, timedout=False):
        self.seconds, self.rss_kb, self.digest, self.timedout = seconds, rss_kb, digest, timedout


# The peak resident set comes from GNU time, which runs the program as a
# child of its own: a child forked from this interpreter would report the
# interpreter's resident set as its own, since the peak is kept across exec.
TIME = "/usr/bin/time"


def run(tvl, args, inputpath, timeout):
    """One run of tvl with its standard input from inputpath: wall seconds,
    peak RSS in KB and the SHA-256 of what it printed."""
    with open(inputpath, "rb") as stdin, tempfile.TemporaryFile() as out, \
            tempfile.NamedTemporaryFile("r") as usage:
        command = [TIME, "-f", "%M", "-o", usage.name, tvl, "-d", FONTS] + args
        start = time.monotonic()
        try:
            proc = subprocess.run(command, stdin=stdin, stdout=out, stderr=subprocess.PIPE,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            return Run(timeout, 0, None, timedout=True)
        seconds = time.monotonic() - start
        if proc.returncode != 0:
            sys.exit(f"{tvl} {' '.join(args)} < {inputpath}: exit status {proc.returncode}: "
                     f"{proc.stderr.decode(errors='replace')}")
        rss_kb = int(usage.read().split()[-1])
        out.seek(0)
        digest = hashlib.sha256(out.read()).hexdigest()
        return Run(seconds, rss_kb, digest)


def median(values):
    s = sorted(values)
    n = len(s)
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2


class Program:
    def __init__(self, name, path, rounds):
        self.name, self.path, self.rounds = name, path, rounds


def measure(programs, args, inputpath, timeout):
    """Every program on one case: a verifying run, then its rounds, in
    turn. Returns {program name: (median seconds, median RSS KB, timed out)}
    and fails when two programs print different bytes."""
    first = {p.name: run(p.path, args, inputpath, timeout) for p in programs}
    digests = {r.digest for r in first.values() if not r.timedout}
    if len(digests) > 1:
        sys.exit(f"the programs print different bytes for {' '.join(args)} < {inputpath}")
    times = {p.name: [first[p.name]] for p in programs}
    for i in range(max(p.rounds for p in programs)):
        for p in programs:
            if i < p.rounds and not first[p.name].timedout:
                r = run(p.path, args, inputpath, timeout)
                if r.digest != first[p.name].digest:
                    sys.exit(f"{p.path} printed other bytes on a second run")
                times[p.name].append(r)
    result = {}
    for p in programs:
        rs = times[p.name][1:] or times[p.name]
        result[p.name] = (median([r.seconds for r in rs]), median([r.rss_kb for r in rs]),
                          first[p.name].timedout)
    return result


def cell(value, timedout, fmt):
    return (">" + fmt % value) if timedout else fmt % value


# ---- The inputs ----

def letters(n):
    return "a" * n + "\n"


def words(n, rng):
    out, size = [], 0
    while size < n:
        w = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(1, 9)))
        out.append(w)
        size += len(w) + 1
    return " ".join(out)[:n] + "\n"


def text(n, rng):
    """n bytes of words in lines of about 60 characters, as a page reads."""
    lines, size = [], 0
    while size < n:
        line = words(60, rng)
        lines.append(line)
        size += len(line)
    return "".join(lines)[:n - 1] + "\n"


def write(directory, name, content):
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write(content)
    return path


# ---- 1. Long lines ----

def longlines(programs, directory, rounds_note, timeout):
    rng = random.Random(22)
    sizes = [("100 KB", 100_000), ("200 KB", 200_000), ("1 MB", 1_000_000)]
    print(f"\n1. One long line through tvl -w 1000000, font standard "
          f"(median of {rounds_note}; seconds, peak RSS MB)")
    header = f"  {'input':<16} {'dir':<4}"
    for p in programs:
        header += f" {p.name + ' s':>12} {p.name + ' MB':>10}"
    print(header)
    for kind in ("letters", "words"):
        for label, n in sizes:
            content = letters(n) if kind == "letters" else words(n, rng)
            path = write(directory, f"{kind}-{n}.txt", content)
            for direction in ("-L", "-R"):
                r = measure(programs, ["-w", "1000000", direction], path, timeout)
                row = f"  {kind + ' ' + label:<16} {direction:<4}"
                for p in programs:
                    s, rss, to = r[p.name]
                    row += f" {cell(s, to, '%.3f'):>12} {('-' if to else '%.1f' % (rss / 1024)):>10}"
                print(row, flush=True)


# ---- 2. Control files ----

def bigcontrol(directory, n):
    """n number lines, one stage, each mapping a code no text here uses to
    a target of its own (so that no two neighbours join in the index)."""
    path = os.path.join(directory, "million.tvc")
    with open(path, "w") as f:
        f.write("# %d mappings of codes above the text's\n" % n)
        for i in range(n):
            f.write("%d %d\n" % (0x10000 + i, 0x200000 + (i * 7919) % n))
    return path


def controlfiles(programs, directory, rounds_note, timeout, mappings):
    rng = random.Random(5)
    big = bigcontrol(directory, mappings)
    bigsize = os.path.getsize(big)
    empty = write(directory, "empty.txt", "")
    one = write(directory, "one.txt", "a")
    # Text sizes for the per-character difference: a list walk of a million
    # nodes takes about a millisecond per character, so the older program
    # gets the smaller pair.
    smallpair = (1_000, 3_000)
    largepair = (200_000, 2_000_000)
    texts = {}
    for n in set(smallpair + largepair):
        texts[n] = write(directory, f"text-{n}.txt", text(n, rng))
    configs = [("none", []), ("upper.tvc", ["-C", "upper"]),
               (f"{mappings} mappings", ["-C", big[:-4]])]

    print(f"\n2. Control files, tvl at width 80, font standard (median of {rounds_note})")
    print(f"   the file of {mappings} mappings: {bigsize / 1e6:.1f} MB")
    for p in programs:
        print(f"\n  {p.name}:")
        print(f"  {'control file':<20} {'empty input':>14} {'1 char':>12} {'build':>10}"
              f" {'per char':>12} {'text pair':>18}")
        for name, args in configs:
            r0 = measure([p], args, empty, timeout)[p.name]
            r1 = measure([p], args, one, timeout)[p.name]
            pair = largepair
            if name != "none" and name != "upper.tvc":
                probe = measure([p], args, texts[smallpair[1]], timeout)[p.name]
                if probe[2] or probe[0] - r1[0] > 1.0:
                    pair = smallpair
            ra = measure([p], args, texts[pair[0]], timeout)[p.name]
            rb = measure([p], args, texts[pair[1]], timeout)[p.name]
            timedout = ra[2] or rb[2]
            perchar = (rb[0] - ra[0]) / (pair[1] - pair[0])
            print(f"  {name:<20} {'%.3f s' % r0[0]:>14} {'%.3f s' % r1[0]:>12}"
                  f" {'%.3f s' % (r1[0] - r0[0]):>10}"
                  f" {cell(perchar * 1e6, timedout, '%.3f') + ' us':>12}"
                  f" {'%d..%d chars' % pair:>18}")
            print(f"  {'':<20} {'%.1f MB' % (r0[1] / 1024):>14} {'%.1f MB' % (r1[1] / 1024):>12}"
                  f" {'%+.1f MB' % ((r1[1] - r0[1]) / 1024):>10}"
                  f" {'peak RSS %.1f MB' % (rb[1] / 1024):>31}", flush=True)
    # The same output whatever the program: checked on the larger text with
    # the small control file and on the smaller with the large one.
    if len(programs) > 1:
        measure(programs, ["-C", "upper"], texts[largepair[0]], timeout)
        measure(programs, ["-C", big[:-4]], texts[smallpair[0]], timeout)
        print("\n  every program printed the same bytes")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--tvl", required=True, help="the tvl program to measure")
    ap.add_argument("--before", help="a tvl program from an older tree, to compare")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--before-rounds", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=900)
    ap.add_argument("--mappings", type=int, default=1_000_000)
    ap.add_argument("--only", choices=["lines", "control"])
    opt = ap.parse_args()

    programs = [Program("after", os.path.abspath(opt.tvl), opt.rounds)]
    note = f"{opt.rounds} rounds"
    if opt.before:
        programs.insert(0, Program("before", os.path.abspath(opt.before), opt.before_rounds))
        note = f"{opt.before_rounds} round(s) before, {opt.rounds} after"
    with tempfile.TemporaryDirectory(prefix="tvl-linear-") as directory:
        if opt.only in (None, "lines"):
            longlines(programs, directory, note, opt.timeout)
        if opt.only in (None, "control"):
            controlfiles(programs, directory, note, opt.timeout, opt.mappings)
    return 0


if __name__ == "__main__":
    sys.exit(main())
