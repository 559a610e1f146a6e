#!/usr/bin/env bash
# Installs the Debian packages Pellomir needs (only those missing) and builds it.
# Usage: scripts/setup.sh [build-dir [extra cmake arguments...]]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
shift || true

packages=(cmake g++ make pkg-config qt6-base-dev qt6-image-formats-plugins qt6-svg-dev qt6-charts-dev libqt6opengl6-dev libgl-dev zlib1g-dev libjpeg-dev
          fonts-dejavu-core python3)
"$root/scripts/install-packages.sh" "${packages[@]}"

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
