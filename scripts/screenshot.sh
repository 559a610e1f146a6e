#!/usr/bin/env bash
# Makes the README's screenshot (docs/screenshot.png): the viewer on a month of
# the sample data, a chart with its traces, on a 1600 x 1000 screen.
# Needs gui-probe (set GUI_PROBE to it when it is not on the PATH).
# Usage: scripts/screenshot.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
probe=${GUI_PROBE:-$(command -v gui-probe || echo /work/shared/tools/gui-probe)}
cmake --build "$build" --target pellomir pellomir-sample
sample="$root/sample-data"
if [[ ! -f $sample/.complete ]]; then
  "$build/tools/sample/pellomir-sample" "$sample"
  touch "$sample/.complete"
fi
# The status bar shows the chart's path: a short neutral one, not the checkout's.
shown=/tmp/Charts
ln -sfn "$sample" "$shown"
month=$(find "$shown/" -mindepth 1 -maxdepth 1 -type d | sort | head -n 1)
[[ -n $month ]] || { echo "no month in $sample" >&2; exit 1; }
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
# The viewer opens maximised, Fit on, in a profile of its own.
mkdir -p "$profile/Pellomir"
printf '[Remembered]\nViewer%%20Maximized=true\nOpen%%20Charts%%20at%%20Fit=true\n' >"$profile/Pellomir/Pellomir.conf"
"$probe" --screen 1600x1000 --wait 3 --env XDG_CONFIG_HOME="$profile" \
  --script "$root/scripts/screenshot.py" --shot "$root/docs/screenshot.png" -- "$build/pellomir" "$month"
echo "wrote docs/screenshot.png"
