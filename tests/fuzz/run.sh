#!/usr/bin/env bash
# Builds every libFuzzer harness with clang (AddressSanitizer and UBSan) and runs each one for a
# bounded time over its seed corpus, then replays every input kept in regressions/<name>/.
# Any sanitizer report, undefined behaviour included, fails the run.
# FUZZ_SECONDS sets the time per harness (default 15; run longer by hand).
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
build="$src/build-fuzz"
seconds=${FUZZ_SECONDS:-15}
shopt -s nullglob
harnesses=("$src"/tests/fuzz/*_fuzz.cpp)
if [ ${#harnesses[@]} -eq 0 ]; then echo "no fuzz harnesses"; exit 0; fi
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DSPOOLMARK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
status=0
export LSAN_OPTIONS="suppressions=$src/tests/fuzz/lsan.supp:print_suppressions=0"
# Undefined behaviour stops a harness like any other fault (UBSan recovers by default, and a run
# that only printed "runtime error" would pass); the stack says where.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for h in "${harnesses[@]}"; do
  name=$(basename "$h" .cpp)
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$src/tests/fuzz/seeds/$name" ] && seeds+=("$src/tests/fuzz/seeds/$name")
  if [ -d "$src/tests/fuzz/regressions/$name" ]; then
    for r in "$src/tests/fuzz/regressions/$name"/*; do
      "$build/bin/$name" "$r" >/dev/null 2>&1 || { echo "regression input $r fails"; status=1; }
    done
  fi
  echo "fuzzing $name for ${seconds}s"
  if ! "$build/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/" "$corpus" "${seeds[@]}" >"$build/$name.log" 2>&1; then
    echo "$name found a failure:"; tail -n 40 "$build/$name.log"; status=1
  fi
done
exit $status
