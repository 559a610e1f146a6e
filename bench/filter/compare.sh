#!/bin/bash
# Find box through the real widgets: this build against an earlier release, in
# one alternating run on the same made-up month.
#
#   bench/filter/compare.sh [commit (069da0d)] [runs (3)] [rows (1000000)] [build dir (build)]
#
# The earlier release is unpacked with git archive and built beside this
# build's folder (ccache makes a second run cheap).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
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
cmake --build "$build" --target bench_filter_view -j2 >/dev/null

export QT_QPA_PLATFORM=offscreen
uptime
for ((i = 1; i <= runs; ++i)); do
    for side in now base; do
        if [ $side = now ]; then exe="$build/bench/filter/bench_filter_view"; else exe="$work/build/bench_filter_view_baseline"; fi
        /usr/bin/time -f "$side run $i: %e s wall, %U s user, %S s sys, %M KiB peak" "$exe" "$rows" >"$work/$side-$i.txt" 2>"$work/$side-$i.time"
        echo "$side ($([ $side = now ] && git -C "$here" rev-parse --short HEAD || echo "$base")) run $i: $(grep -h -E "RESULT|fold was" "$work/$side-$i.txt" | tr "\n" " ")"
        tail -1 "$work/$side-$i.time"
    done
done
echo "per-key tables: $work/{now,base}-N.txt"
uptime
