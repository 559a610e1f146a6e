#!/usr/bin/env bash
# Sets up (packages, build), writes the sample data root when it is missing, and
# starts Pellomir on it with a settings profile of its own.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" "$root/build"
sample="$root/sample-data"
if [[ -x $root/build/tools/sample/pellomir-sample && ! -f $sample/.complete ]]; then
  "$root/build/tools/sample/pellomir-sample" "$sample"
  touch "$sample/.complete"
fi
profile="$root/build/run-profile"
conf="$profile/Pellomir/Pellomir.conf"
if [[ ! -f $conf && -d $sample ]]; then
  mkdir -p "$(dirname "$conf")"
  printf '[Data]\nData%%20Location=%s/\n' "$sample" >"$conf"
fi
export XDG_CONFIG_HOME="$profile"
exec "$root/build/pellomir" "$@"
