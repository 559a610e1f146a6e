#!/bin/sh
# Runs the image benchmarks on generated inputs.
#   bench/images/run_bench.sh [build-dir] [work-dir]
# Needs ImageMagick (Debian package imagemagick) for the overlay comparison.
set -eu
build=${1:-build}
work=${2:-$(mktemp -d)}
bench="$build/bench/images/bench_images"
convert=/usr/bin/convert
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

mkdir -p "$work"
if [ ! -f "$work/scan7200c.jpg" ]; then
    "$bench" make "$work"
fi
"$bench" screen "$work/front4000.jpg"
"$bench" zoom "$work/front4000.jpg" "$work/front4000.rs" "$work/front4000.bs" "$work/front4000.gs"
"$bench" overlay "$work/front4000.jpg" "$work/front4000.rs" "$work/front4000.bs" "$work/front4000.gs" "$convert"
"$bench" load "$work/scan7200.jpg" "$work/scan7200_g4.tif"
"$bench" first "$work/scan7200c.jpg"
"$bench" parts "$work"
# Peak memory of six overlay viewers, the image budget off and at its default.
for zoom in 42 100; do
    for budget in off default; do
        "$bench" viewers 6 "$budget" "$work" "$zoom"
    done
done
echo "inputs in $work"
