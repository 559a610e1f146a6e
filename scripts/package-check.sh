#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it: lintian reports
# no error, the AppStream metainfo and the desktop entry validate, and the
# package unpacks into a scratch root where the program answers --version.
# Usage: scripts/package-check.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
"$root/scripts/install-packages.sh" lintian appstream desktop-file-utils dpkg-dev file

appstreamcli validate --no-net "$root/packaging/com.tolvane.Pellomir.metainfo.xml"
desktop-file-validate "$root/resources/mainwnd/pellomir.desktop"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --build "$build" --target pellomir pellomir_docs
(cd "$build" && cpack -G DEB -B "$scratch/out" >/dev/null)
deb=$(ls "$scratch"/out/pellomir_*_amd64.deb)
echo "package: $(basename "$deb")"

# Errors fail the check; warnings are shown.
lintian --tag-display-limit 0 --fail-on error "$deb"

dpkg -x "$deb" "$scratch/root"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=none "$scratch/root/usr/bin/pellomir" --version)
echo "unpacked program: $version"
[[ $version == "Pellomir "* ]]
for f in usr/share/applications/pellomir.desktop usr/share/icons/hicolor/scalable/apps/pellomir.svg \
         usr/share/metainfo/com.tolvane.Pellomir.metainfo.xml usr/share/man/man1/pellomir.1.gz; do
  [[ -f $scratch/root/$f ]] || { echo "missing in the package: /$f" >&2; exit 1; }
done
echo "package checks passed"
