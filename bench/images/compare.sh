#!/bin/sh
# Runs the real viewer's image bench (bench_images viewer) of several builds in
# turns on the same inputs, so that all see the same load on the machine.
#   bench/images/compare.sh <dir> <rounds> <build-dir>...
# Each round runs every build once (3 clicks of each kind); the load average
# is printed before each run. Inputs: bench_images make <dir>.
set -eu
dir=$1
rounds=$2
shift 2
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
i=1
while [ "$i" -le "$rounds" ]; do
    for build in "$@"; do
        echo "== round $i: $build, $(uptime | sed 's/.*load/load/')"
        "$build/bench/images/bench_images" viewer "$dir" 3 2>/dev/null | sed -n '/^medians/,$p'
    done
    i=$((i + 1))
done
