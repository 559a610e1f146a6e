#!/usr/bin/env python3
"""Runs the load benchmark and its peers on the same data file and prints the
figures: median of several runs after a warm-up, each run a fresh process.
Wall time and processor time (user + system) are both given: on a machine
shared with other work the processor time is the steadier of the two. For
pellomir and pandas they cover the work itself (not the start of the
interpreter or the program); for sqlite3 and GNU sort the whole command.

usage: peers.py BENCH_EXE DATA_FILE RUNS

The work each tool does: read the file, keep the rows whose "Client ID" is
neither empty nor a single blank, sort them by "Meter ID" ascending, "FIELD
NAME" descending, "DATE ON" (MM/DD/YYYY, in calendar order) ascending and
"TIME ON" ascending. Standard library only.
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"  # Debian's, with python3-pandas

PANDAS = r'''
import resource, sys, time
import pandas as pd
def cpu():
    u = resource.getrusage(resource.RUSAGE_SELF)
    return (u.ru_utime + u.ru_stime) * 1000
c0 = cpu()
t0 = time.perf_counter()
df = pd.read_csv(sys.argv[1])
df = df[df["Client ID"].notna() & (df["Client ID"] != " ")]
df["_date"] = pd.to_datetime(df["DATE ON"], format="%m/%d/%Y")
df = df.sort_values(["Meter ID", "FIELD NAME", "_date", "TIME ON"],
                    ascending=[True, False, True, True], kind="stable")
t1 = time.perf_counter()
print("ms=%.1f cpu_ms=%.1f maxrss_kb=%d" % ((t1 - t0) * 1000, cpu() - c0,
                                           resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
if len(sys.argv) > 2:
    df["CHART NO"].to_csv(sys.argv[2], index=False, header=False)
'''

SQL = ("SELECT {cols} FROM t WHERE \"Client ID\" <> '' AND \"Client ID\" <> ' ' "
       "ORDER BY \"Meter ID\" ASC, \"FIELD NAME\" DESC, "
       "substr(\"DATE ON\",7,4) || substr(\"DATE ON\",1,2) || substr(\"DATE ON\",4,2) ASC, "
       "\"TIME ON\" ASC;")

# Columns: 2 Meter ID, 5 FIELD NAME, 11 CHART NO, 12 DATE ON (MM/DD/YYYY), 13 TIME ON (HH:MM).
SORT = ("tail -n +2 {file} | grep -v -E '^ ?,' | LC_ALL=C sort -t, -s "
        "-k2,2 -k5,5r -k12.7,12.10 -k12.1,12.5 -k13,13{tail}")


def parse(out):
    return {k: float(v) for k, v in (f.split("=") for f in out.split() if "=" in f)}


def timed(cmd, shell=False):
    """Wall time (ms) and peak RSS (KiB) of a command run in a fresh process."""
    probe = ("import resource,subprocess,sys,time,json\n"
             "t=time.perf_counter()\n"
             "r=subprocess.run(json.loads(sys.argv[1]),shell=json.loads(sys.argv[2]),"
             "stdout=subprocess.DEVNULL)\n"
             "w=(time.perf_counter()-t)*1000\n"
             "u=resource.getrusage(resource.RUSAGE_CHILDREN)\n"
             "print('ms=%.1f cpu_ms=%.1f maxrss_kb=%d rc=%d'%(w,(u.ru_utime+u.ru_stime)*1000,u.ru_maxrss,"
             "r.returncode))\n")
    import json
    out = subprocess.run([PYTHON, "-c", probe, json.dumps(cmd), json.dumps(shell)],
                         capture_output=True, text=True, check=True).stdout
    figures = parse(out)
    if figures.get("rc", 0) != 0:
        raise SystemExit("failed: %s" % cmd)
    return figures


def ours(bench, data, dump=None):
    cmd = [bench] + (["--dump", dump] if dump else []) + [data]
    return parse(subprocess.run(cmd, capture_output=True, text=True, check=True).stdout)


def pandas(data, dump=None):
    cmd = [PYTHON, "-c", PANDAS, data] + ([dump] if dump else [])
    return parse(subprocess.run(cmd, capture_output=True, text=True, check=True).stdout)


def sqlite(data):
    return timed(["sqlite3", ":memory:", "-cmd", ".mode csv", "-cmd", ".import %s t" % data,
                  "-cmd", ".output /dev/null", SQL.format(cols="*")])


def gnusort(data):
    return timed(SORT.format(file=data, tail=" > /dev/null"), shell=True)


def same_order(bench, data):
    """The tools agree on the order (chart numbers in sorted order)."""
    with tempfile.TemporaryDirectory() as tmp:
        a, b, c, d = (os.path.join(tmp, n) for n in ("ours", "pandas", "sqlite", "sort"))
        ours(bench, data, a)
        pandas(data, b)
        subprocess.run(["sqlite3", ":memory:", "-cmd", ".mode csv", "-cmd", ".import %s t" % data,
                        "-cmd", ".output %s" % c, SQL.format(cols='"CHART NO"')], check=True)
        subprocess.run(SORT.format(file=data, tail=" | cut -d, -f11 > %s" % d), shell=True, check=True)
        texts = [open(p).read().split() for p in (a, b, c, d)]
        return [t == texts[0] for t in texts[1:]]


def main():
    bench, data, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    size = os.path.getsize(data)
    tools = [("pellomir", lambda: ours(bench, data)), ("pandas", lambda: pandas(data)),
             ("sqlite3", lambda: sqlite(data)), ("GNU sort", lambda: gnusort(data))]
    for _, run in tools:
        run()  # warm-up
    # Rounds of one run per tool, so that a busy moment of the machine falls on
    # every tool alike.
    figures = {name: [] for name, _ in tools}
    for _ in range(runs):
        for name, run in tools:
            figures[name].append(run())
    results = {name: (statistics.median(f["ms"] for f in runs_),
                      statistics.median(f["cpu_ms"] for f in runs_),
                      max(f["maxrss_kb"] for f in runs_))
               for name, runs_ in figures.items()}
    rows = int(ours(bench, data)["rows"])
    agree = same_order(bench, data)

    base_ms, base_cpu, _ = results["pellomir"]
    print("file %s: %.1f MiB, %d rows kept; median of %d runs after a warm-up; peak RSS: largest"
          % (os.path.basename(data), size / 2**20, rows, runs))
    print("  %-9s %10s %11s %10s %11s %13s %9s"
          % ("tool", "wall ms", "x pellomir", "cpu ms", "x pellomir", "peak RSS MiB", "RSS/file"))
    for name, (ms, cpu, kb) in results.items():
        print("  %-9s %10.1f %11.1f %10.1f %11.1f %13.1f %9.2f"
              % (name, ms, ms / base_ms, cpu, cpu / base_cpu, kb / 1024, kb * 1024 / size))
    print("  same order as pellomir: pandas %s, sqlite3 %s, GNU sort %s" % tuple(
        "yes" if a else "NO" for a in agree))
    return results, size


if __name__ == "__main__":
    main()
