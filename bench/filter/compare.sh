#!/bin/bash
# Find box through the real widgets: this build against another, in one
# alternating run on the same month.
#
#   bench/filter/compare.sh [commit (069da0d)] [runs (3)] [rows (1000000)] [build dir (build)]
#       a made-up month of `rows` charts, built in table order; the earlier
#       release is unpacked with git archive and built beside this build's
#       folder (ccache makes a second run cheap).
#   bench/filter/compare.sh --file FILE OTHER_BUILD [runs (3)] [build dir (build)]
#       a month loaded from the data file FILE (its rows stored as read: an
#       unsorted file makes the table's order differ from the stored one),
#       against the bench_filter_view already built in OTHER_BUILD (a build
#       of another commit that has --file).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
if [ "${1:-}" = "--file" ]; then
    file=$(realpath "$2")
    other=$(cd "$3" && pwd)
    runs=${4:-3}
    build=$(cd "${5:-$here/build}" && pwd)
    base=$(git -C "$other" rev-parse --short HEAD 2>/dev/null || echo "$other")
    work="$build/filter-compare-file"
    mkdir -p "$work"
    baseExe="$other/bench/filter/bench_filter_view"
    args=(--file "$file")
else
    base=${1:-069da0d}
    runs=${2:-3}
    rows=${3:-1000000}
    build=$(cd "${4:-$here/build}" && pwd)
    work="$build/filter-baseline-$base"
    mkdir -p "$work/source"
    if [ ! -f "$work/source/CMakeLists.txt" ]; then
        git -C "$here" archive "$base" | tar -x -C "$work/source"
    fi
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$here/bench/filter/baseline" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPELLOMIR_BASELINE_SOURCE="$work/source" "${launcher[@]}" >/dev/null
    cmake --build "$work/build" --target bench_filter_view_baseline -j2 >/dev/null
    baseExe="$work/build/bench_filter_view_baseline"
    args=("$rows")
fi
cmake --build "$build" --target bench_filter_view -j2 >/dev/null

export QT_QPA_PLATFORM=offscreen
uptime
for ((i = 1; i <= runs; ++i)); do
    for side in now base; do
        if [ $side = now ]; then exe="$build/bench/filter/bench_filter_view"; else exe="$baseExe"; fi
        /usr/bin/time -f "$side run $i: %e s wall, %U s user, %S s sys, %M KiB peak" "$exe" "${args[@]}" >"$work/$side-$i.txt" 2>"$work/$side-$i.time"
        echo "$side ($([ $side = now ] && git -C "$here" rev-parse --short HEAD || echo "$base")) run $i: $(grep -h -E "RESULT|fold was" "$work/$side-$i.txt" | tr "\n" " ")"
        tail -1 "$work/$side-$i.time"
    done
done
echo "per-key tables: $work/{now,base}-N.txt"
uptime
