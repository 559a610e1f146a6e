#!/usr/bin/env bash
# Sets up (packages, build) and runs every test: once in the normal build, once
# in a build with AddressSanitizer and UndefinedBehaviorSanitizer; then the
# tests of the program's own threads in a build with ThreadSanitizer.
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

  if [[ ! -f $root/build-tsan/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLOMIR_TSAN=ON \
      -DPELLOMIR_BENCHMARKS=OFF >/dev/null
  fi
  cmake --build "$root/build-tsan" -j"$jobs" --target pellomir_thread_tests
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizer/tsan.supp"
  # The sanitizer needs a narrower address layout than some kernels randomise;
  # without randomisation where the machine allows it.
  norandom=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
  "${norandom[@]}" ctest --test-dir "$root/build-tsan" --output-on-failure -j"$jobs" -L threads
fi
