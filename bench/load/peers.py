#!/usr/bin/env python3
"""Runs the load benchmark and its peers on the same data file and prints the
figures: median of several runs after a warm-up, each run a fresh process.
Wall time and processor time (user + system) are both given: on a machine
shared with other work the processor time is the steadier of the two. For
pellomir, pandas and data.table they cover the work itself (not the start of
the interpreter or the program); for sqlite3, GNU sort and wc -l the whole
command. wc -l, which only counts the lines, is the floor: no parser reads the
file faster. Each peer runs in its best configuration: pandas reads only the
34 columns the viewer keeps, with their types given and no test for missing
values; sqlite3 stores the sorted rows in a table instead of printing them;
data.table (R, the strongest peer, skipped when R's data.table is not
installed) reads the same 34 columns with their types on every core.

usage: peers.py BENCH_EXE DATA_FILE RUNS

The work each tool does: read the file, keep the rows whose "Client ID" is
neither empty nor a single blank, sort them by "Meter ID" ascending, "FIELD
NAME" descending, "DATE ON" (MM/DD/YYYY, in calendar order) ascending and
"TIME ON" ascending. Standard library only.
"""
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"  # Debian's, with python3-pandas

# The columns the viewer keeps, by type: numbers, whole numbers, the rest text.
NUMBERS = ["ORIFICE SIZE", "LINE SIZE", "Temperature", "STAT PRESS", "DIFF PRESS", "Volume"]
WHOLES = ["CHART NO", "INTEG COUNT"]
TEXTS = ["Client ID", "Meter ID", "Well ID", "LSD", "FIELD NAME", "Description", "ORIFICE UNIT",
         "LINE UNIT", "DATE ON", "TIME ON", "TEMP UNIT", "FLOW TIME", "ROTATE TIME", "STAT UNIT",
         "DIFF UNIT", "VOL UNIT", "FILE NAME", "FIELD CODE", "BATTERY NAME", "BATTERY CODE",
         "POOL NAME", "POOL CODE", "GROUP NUMBER", "SYSTEM CODE", "OPERATOR CODE", "GL CODE"]

PANDAS = r'''
import json, resource, sys, time
import pandas as pd
numbers, wholes, texts = json.loads(sys.argv[1])
def cpu():
    u = resource.getrusage(resource.RUSAGE_SELF)
    return (u.ru_utime + u.ru_stime) * 1000
dtype = {**{c: "float64" for c in numbers}, **{c: "int64" for c in wholes}, **{c: str for c in texts}}
c0 = cpu()
t0 = time.perf_counter()
df = pd.read_csv(sys.argv[2], usecols=numbers + wholes + texts, dtype=dtype, na_filter=False)
df = df[(df["Client ID"] != "") & (df["Client ID"] != " ")]
df["_date"] = pd.to_datetime(df["DATE ON"], format="%m/%d/%Y")
df = df.sort_values(["Meter ID", "FIELD NAME", "_date", "TIME ON"],
                    ascending=[True, False, True, True], kind="stable")
t1 = time.perf_counter()
print("ms=%.1f cpu_ms=%.1f maxrss_kb=%d" % ((t1 - t0) * 1000, cpu() - c0,
                                           resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
if len(sys.argv) > 3:
    df["CHART NO"].to_csv(sys.argv[3], index=False, header=False)
'''

# fread with the columns' types; the dates become day numbers through their few
# distinct values; setorderv sorts in place (radix, stable, C locale).
DATATABLE = r'''
suppressMessages(library(data.table))
setDTthreads(0)
a <- commandArgs(trailingOnly = TRUE)
numbers <- strsplit(a[1], "|", fixed = TRUE)[[1]]
wholes <- strsplit(a[2], "|", fixed = TRUE)[[1]]
texts <- strsplit(a[3], "|", fixed = TRUE)[[1]]
classes <- c(setNames(rep("numeric", length(numbers)), numbers),
             setNames(rep("integer", length(wholes)), wholes),
             setNames(rep("character", length(texts)), texts))
p0 <- proc.time()
dt <- fread(a[4], select = classes, na.strings = NULL, showProgress = FALSE)
dt <- dt[`Client ID` != "" & `Client ID` != " "]
dates <- dt[["DATE ON"]]
distinct <- unique(dates)
dt[, `_date` := as.IDate(distinct, format = "%m/%d/%Y")[chmatch(dates, distinct)]]
setorderv(dt, c("Meter ID", "FIELD NAME", "_date", "TIME ON"), order = c(1L, -1L, 1L, 1L))
p1 <- proc.time()
hwm <- grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)
cat(sprintf("ms=%.1f cpu_ms=%.1f maxrss_kb=%s\n", (p1 - p0)[["elapsed"]] * 1000,
            sum((p1 - p0)[c("user.self", "sys.self")]) * 1000, gsub("[^0-9]", "", hwm)))
if (length(a) > 4) fwrite(dt[, "CHART NO"], a[5], col.names = FALSE)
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
    cmd = [PYTHON, "-c", PANDAS, json.dumps([NUMBERS, WHOLES, TEXTS]), data] + ([dump] if dump else [])
    return parse(subprocess.run(cmd, capture_output=True, text=True, check=True).stdout)


def datatable_installed():
    return shutil.which("Rscript") is not None and subprocess.run(
        ["Rscript", "-e", "library(data.table)"], capture_output=True).returncode == 0


def datatable(data, dump=None):
    cmd = ["Rscript", "-e", DATATABLE, "|".join(NUMBERS), "|".join(WHOLES), "|".join(TEXTS), data]
    return parse(subprocess.run(cmd + ([dump] if dump else []), capture_output=True, text=True,
                                check=True).stdout)


def sqlite(data):
    """The sorted rows go into a table: sorted and kept, not printed."""
    return timed(["sqlite3", ":memory:", "-cmd", ".mode csv", "-cmd", ".import %s t" % data,
                  "CREATE TABLE s AS " + SQL.format(cols="*")])


def gnusort(data):
    return timed(SORT.format(file=data, tail=" > /dev/null"), shell=True)


def wc(data):
    return timed(["wc", "-l", data])


def same_order(bench, data, with_datatable):
    """Whether each tool gives the order pellomir gives (chart numbers in sorted order)."""
    with tempfile.TemporaryDirectory() as tmp:
        path = {n: os.path.join(tmp, "order%d" % i)
                for i, n in enumerate(("ours", "pandas", "sqlite3", "GNU sort", "data.table"))}
        ours(bench, data, path["ours"])
        pandas(data, path["pandas"])
        subprocess.run(["sqlite3", ":memory:", "-cmd", ".mode csv", "-cmd", ".import %s t" % data,
                        "-cmd", ".output %s" % path["sqlite3"], SQL.format(cols='"CHART NO"')], check=True)
        subprocess.run(SORT.format(file=data, tail=" | cut -d, -f11 > %s" % path["GNU sort"]), shell=True,
                       check=True)
        peers = ["pandas", "sqlite3", "GNU sort"]
        if with_datatable:
            datatable(data, path["data.table"])
            peers.append("data.table")
        texts = {n: open(path[n]).read().split() for n in ["ours"] + peers}
        return {n: texts[n] == texts["ours"] for n in peers}


def main():
    bench, data, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    size = os.path.getsize(data)
    with_datatable = datatable_installed()
    tools = [("pellomir", lambda: ours(bench, data)), ("pandas", lambda: pandas(data)),
             ("sqlite3", lambda: sqlite(data)), ("GNU sort", lambda: gnusort(data))]
    if with_datatable:
        tools.append(("data.table", lambda: datatable(data)))
    tools.append(("wc -l", lambda: wc(data)))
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

    base_ms, base_cpu, _ = results["pellomir"]
    mib = size / 2**20
    print("file %s: %.1f MiB, %d rows kept; median of %d runs after a warm-up; peak RSS: largest"
          % (os.path.basename(data), mib, rows, runs))
    if not with_datatable:
        print("  data.table: R's data.table is not installed (r-cran-data.table); skipped")
    print("  %-10s %9s %9s %9s %11s %10s %12s %8s"
          % ("tool", "wall ms", "MiB/s", "cpu ms", "ours/tool", "ours/tool", "peak RSS MiB", "RSS/file"))
    print("  %-10s %9s %9s %9s %11s %10s" % ("", "", "", "", "(wall)", "(cpu)"))
    for name, (ms, cpu, kb) in results.items():
        print("  %-10s %9.1f %9.1f %9.1f %11.2f %10.2f %12.1f %8.2f"
              % (name, ms, mib / (ms / 1000), cpu, base_ms / ms, base_cpu / cpu, kb / 1024, kb * 1024 / size))
    print("  ours/tool above 1: pellomir is slower than that tool; wc -l only counts lines (the floor)")
    sys.stdout.flush()
    agree = same_order(bench, data, with_datatable)
    print("  same order as pellomir: " + ", ".join(
        "%s %s" % (name, "yes" if same else "NO") for name, same in agree.items()))
    return results, size


if __name__ == "__main__":
    main()
