#!/usr/bin/env bash
# Data-file load benchmark: generates data files of 200,000 and 1,000,000 rows
# (once; kept in the build folder), then times the loader against pandas,
# sqlite3, GNU sort, data.table and wc -l on the same files and prints the
# ratios; then the same month with one letter in Windows-1252 against UTF-8.
#
# usage: bench/load/run.sh [build-dir]      (RUNS=n for the number of runs, default 5;
#                                            SIZES="200000 1000000" to choose the files)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
runs=${RUNS:-5}
sizes=${SIZES:-"200000 1000000"}

# The peers come from Debian packages; data.table (R) is skipped when it cannot
# be installed.
"$root/scripts/install-packages.sh" python3-pandas sqlite3
"$root/scripts/install-packages.sh" r-cran-data.table ||
  echo "r-cran-data.table could not be installed; data.table is skipped" >&2

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target pellomir-bench-load -j2 >/dev/null
bench=$build/bench/load/pellomir-bench-load

data=$build/bench/load/data
mkdir -p "$data"
for n in $sizes; do
  file=$data/month-$n.txt
  if [[ ! -f $file ]]; then
    echo "generating $n rows" >&2
    python3 "$here/gen_data.py" "$n" "$file.tmp"
    mv "$file.tmp" "$file"
  fi
  /usr/bin/python3 "$here/peers.py" "$bench" "$file" "$runs"
  /usr/bin/python3 "$here/encodings.py" "$bench" "$file" "$runs"
done
