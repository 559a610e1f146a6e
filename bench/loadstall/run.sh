#!/usr/bin/env bash
# Load-stall benchmark on a month of 1,000,000 charts in random row order (the
# load benchmark's generator; the file is made once and kept in the build folder).
#
# usage: bench/loadstall/run.sh [build-dir]     (RUNS=n, default 5; ROWS=n, default 1000000)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
runs=${RUNS:-5}
rows=${ROWS:-1000000}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cmake --build "$build" --target bench_loadstall -j2 >/dev/null
data=$build/bench/load/data
mkdir -p "$data"
file=$data/month-$rows.txt
if [[ ! -f $file ]]; then
  echo "generating $rows rows" >&2
  python3 "$root/bench/load/gen_data.py" "$rows" "$file.tmp"
  mv "$file.tmp" "$file"
fi
"$build/bench/loadstall/bench_loadstall" --runs "$runs" "$file"
