#!/usr/bin/env python3
"""Times the load of a data file in Windows-1252 against the same file in UTF-8.
From a month's file (plain ASCII, as gen_data.py writes it) it makes four
copies whose "Description" gets one accented letter (e with acute): in the
first chart row or in the last one, encoded as UTF-8 (two bytes) or as
Windows-1252 (the one byte 0xE9, which is not UTF-8). Each load is a fresh
process of the load benchmark; rounds of one run per file after a warm-up, the
median of RUNS. Prints each median, wall and processor time (the steadier on a
busy machine), and the Windows-1252 / UTF-8 ratios for the letter at the top
and at the bottom. Standard library only.

usage: encodings.py BENCH_EXE DATA_FILE RUNS
"""
import csv
import io
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from gen_data import quote  # noqa: E402

DESCRIPTION = 5  # column of "Description"
ACCENT = " (entr\u00e9e)"


def with_accent(row, encoding):
    """One CRLF-less chart row (ASCII bytes) with the accented text added to its description."""
    fields = next(csv.reader(io.StringIO(row.decode("ascii"))))
    fields[DESCRIPTION] += ACCENT
    return ",".join(quote(f) for f in fields).encode(encoding)


def variant(data, where, encoding, out):
    """Writes data with the accent in the first ("top") or the last ("last") chart row."""
    header_end = data.index(b"\r\n") + 2
    if where == "top":
        start = header_end
        end = data.index(b"\r\n", start)
    else:
        end = len(data.rstrip(b"\r\n"))
        start = data.rindex(b"\r\n", 0, end) + 2
    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data[:start])
        f.write(with_accent(data[start:end], encoding))
        f.write(data[end:])
    os.replace(tmp, out)


def files_for(data_file):
    """The four copies, made once next to the data file: {(where, encoding): path}."""
    stem, ext = os.path.splitext(data_file)
    wanted = {(w, e): "%s.%s-%s%s" % (stem, e, w, ext)
              for w in ("top", "last") for e in ("utf-8", "cp1252")}
    if not all(os.path.exists(p) for p in wanted.values()):
        with open(data_file, "rb") as f:
            data = f.read()
        for (where, encoding), path in wanted.items():
            if not os.path.exists(path):
                variant(data, where, encoding, path)
    return wanted


def load(bench, path):
    out = subprocess.run([bench, path], capture_output=True, text=True, check=True).stdout
    return {k: float(v) for k, v in (f.split("=") for f in out.split() if "=" in f)}


def main():
    bench, data_file, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    files = files_for(data_file)
    for path in files.values():
        load(bench, path)  # warm-up
    times = {key: [] for key in files}
    cpus = {key: [] for key in files}
    rows = {}
    for _ in range(runs):
        for key, path in files.items():
            figures = load(bench, path)
            times[key].append(figures["ms"])
            cpus[key].append(figures["cpu_ms"])
            rows[key] = int(figures["rows"])
    if len(set(rows.values())) != 1:
        raise SystemExit("the copies loaded different row counts: %s" % rows)
    med = {key: statistics.median(t) for key, t in times.items()}
    cpu = {key: statistics.median(t) for key, t in cpus.items()}
    print("encodings of %s: one accented letter, %d rows; median of %d runs after a warm-up"
          % (os.path.basename(data_file), next(iter(rows.values())), runs))
    print("  %-21s %13s %13s %6s %13s %13s %6s" % ("letter in", "UTF-8 ms", "1252 ms", "ratio",
                                                  "UTF-8 cpu ms", "1252 cpu ms", "ratio"))
    for where, label in (("top", "the first chart row"), ("last", "the last chart row")):
        u, w = (where, "utf-8"), (where, "cp1252")
        print("  %-21s %13.1f %13.1f %6.2f %13.1f %13.1f %6.2f  (goal <= 1.1)"
              % (label, med[u], med[w], med[w] / med[u], cpu[u], cpu[w], cpu[w] / cpu[u]))


if __name__ == "__main__":
    main()
