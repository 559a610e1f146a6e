#!/usr/bin/env bash
# Sets up (packages, build) and runs every test: once in the normal build, once
# in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"
"$root/scripts/package-check.sh" "$root/build"

if [[ ${PELLOMIR_SKIP_SANITIZERS:-0} != 1 ]]; then
  "$root/scripts/setup.sh" "$root/build-asan" -DPELLOMIR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"
fi
