#!/usr/bin/env bash
# Open benchmark: times OK-to-tree against the bare load on months of 200,000
# and 1,000,000 charts in random row order (the load benchmark's files, made
# once and kept in the build folder).
#
# usage: bench/open/run.sh [build-dir]     (RUNS=n for the number of runs, default 5;
#                                           SIZES="200000 1000000" to choose the files)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
runs=${RUNS:-5}
sizes=${SIZES:-"200000 1000000"}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target bench_open -j2 >/dev/null

data=$build/bench/load/data
mkdir -p "$data"
for n in $sizes; do
  file=$data/month-$n.txt
  if [[ ! -f $file ]]; then
    echo "generating $n rows" >&2
    python3 "$root/bench/load/gen_data.py" "$n" "$file.tmp"
    mv "$file.tmp" "$file"
  fi
  "$build/bench/open/bench_open" --runs "$runs" "$file"
done
