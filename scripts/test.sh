#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs all tests (fuzzers for a few seconds each),
# then the sanitizer pass (scripts/sanitize.sh): the programs built with AddressSanitizer and
# UBSan, their end-to-end tests and the demo run against them. Arguments go to the first ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)"
status=0
(cd "$root/build" && ctest --output-on-failure -j"$(nproc)" "$@") || status=1
bash "$root/scripts/sanitize.sh" || status=1
exit $status
