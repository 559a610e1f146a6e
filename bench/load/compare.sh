#!/usr/bin/env bash
# Load speed against earlier commits: builds each given commit's load bench in
# a worktree beside this one (once; ccache makes it cheap), writes an unsorted
# month with pellomir-sample, then runs this tree's bench and each earlier one
# in turns on the same file and prints medians of wall and processor time,
# MiB/s, peak memory per file size and each side's ratio to this tree.
#
# usage: bench/load/compare.sh [COMMIT ...]     (default: ed9a779)
#   ROWS=n  rows of the month (default 1000000)      RUNS=n  turns (default 5)
#   BUILD=dir  this tree's build (default build)     BENCH=open  times bench_open instead
#   AT=prefix  the earlier commits' worktrees are PREFIX-at-SHA (default: this
#              tree's path), so that one set of them can serve several trees
#   RT=1       runs the benches at real-time priority (chrt -f 10; needs the
#              right to), so that on a machine others keep busy both sides get
#              the cores as on an idle one
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD:-$root/build}
rows=${ROWS:-1000000}
runs=${RUNS:-5}
bench=${BENCH:-load}
commits=("$@")
[[ ${#commits[@]} -gt 0 ]] || commits=(ed9a779)

target=pellomir-bench-load; binary=bench/load/pellomir-bench-load
if [[ $bench == open ]]; then target=bench_open; binary=bench/open/bench_open; fi

cmake --build "$build" --target "$target" pellomir-sample -j2 >/dev/null
names=(this); bins=("$build/$binary")
for c in "${commits[@]}"; do
  sha=$(git -C "$root" rev-parse --short "$c")
  wt=${AT:-$root/../$(basename "$root")}-at-$sha
  if [[ ! -d $wt ]]; then
    git -C "$root" worktree add --detach "$wt" "$sha" >/dev/null
  fi
  if [[ ! -f $wt/build/CMakeCache.txt ]]; then
    cmake -S "$wt" -B "$wt/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
  fi
  cmake --build "$wt/build" --target "$target" -j2 >/dev/null
  names+=("$sha"); bins+=("$wt/build/$binary")
done

data=$build/bench/load/data
mkdir -p "$data"
file=$data/unsorted-$rows.txt
if [[ ! -f $file ]]; then
  echo "writing $rows rows to $file" >&2
  "$build/tools/sample/pellomir-sample" --data-file "$file.tmp" --rows "$rows" >/dev/null
  mv "$file.tmp" "$file"
fi
prio=()
if [[ ${RT:-0} == 1 ]]; then prio=(chrt -f 10); fi
echo "file: $file ($(( $(stat -c %s "$file") / 1048576 )) MiB), $runs turns${prio:+ at real-time priority}, load: $(cut -d' ' -f1-3 /proc/loadavg)"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((r = 0; r < runs; ++r)); do
  for i in "${!bins[@]}"; do
    if [[ $bench == open ]]; then
      QT_QPA_PLATFORM=offscreen "${prio[@]}" "${bins[$i]}" --runs 1 "$file" >>"$out/$i" 2>&1 || true
    else
      "${prio[@]}" "${bins[$i]}" "$file" >>"$out/$i" || true
    fi
  done
done
if [[ $bench == open ]]; then
  for i in "${!bins[@]}"; do echo "== ${names[$i]}"; cat "$out/$i"; done
  # Medians of the time from OK to the tree on screen, and each side's ratio to
  # this tree; a side with turns that printed no time (a failed load, a tree
  # never laid out) shows how many turns it has, or no figure at all.
  python3 - "$out" "$runs" "${names[@]}" <<'PY'
import os, re, statistics, sys
out, runs, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
timed = re.compile(r'^\s*OK to tree\s+([0-9.]+)\s+([0-9.]+)\s*$')
rows = []
for i, name in enumerate(names):
    times = [m.groups() for m in map(timed.match, open(os.path.join(out, str(i)))) if m]
    if times:
        rows.append((name, len(times), statistics.median(float(w) for w, _ in times),
                     statistics.median(float(c) for _, c in times)))
    else:
        rows.append((name, 0, None, None))
base = rows[0][2]
print(f"{'build':>10} {'turns':>7} {'OK to tree ms':>13} {'cpu ms':>8} {'wall vs this':>12}")
for name, n, wall, cpu in rows:
    if wall is None:
        print(f"{name:>10} {n:>3}/{runs:<3} {'no result':>13}")
        continue
    ratio = f"{wall / base:>11.2f}x" if base else f"{'-':>12}"
    print(f"{name:>10} {n:>3}/{runs:<3} {wall:>13.1f} {cpu:>8.1f} {ratio}")
PY
  exit 0
fi
python3 - "$file" "$out" "$runs" "${names[@]}" <<'PY'
import os, re, statistics, sys
path, out, turns, names = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
mib = os.path.getsize(path) / 2**20
rows = []
for i, name in enumerate(names):
    runs = [dict(re.findall(r'(\w+)=([0-9.]+)', l)) for l in open(os.path.join(out, str(i))) if 'ms=' in l]
    med = lambda k: statistics.median(float(r[k]) for r in runs)
    if runs:
        rows.append((name, len(runs), med('ms'), med('cpu_ms'),
                     max(int(r['maxrss_kb']) for r in runs) / 1024 / mib, runs[0]['rows']))
    else:
        rows.append((name, 0, None, None, None, '-'))
base = rows[0]
print(f"{'build':>10} {'turns':>7} {'rows':>8} {'wall ms':>8} {'cpu ms':>8} {'MiB/s':>7} {'peak/file':>9} {'wall vs this':>12} {'cpu vs this':>11}")
for name, k, ms, cpu, peak, n in rows:
    if ms is None:
        print(f"{name:>10} {k:>3}/{turns:<3} {'no result':>8}")
        continue
    ratios = (f"{ms / base[2]:>11.2f}x {cpu / base[3]:>10.2f}x" if base[2] else f"{'-':>12} {'-':>11}")
    print(f"{name:>10} {k:>3}/{turns:<3} {n:>8} {ms:>8.0f} {cpu:>8.0f} {mib / ms * 1000:>7.0f} {peak:>9.2f} {ratios}")
PY
