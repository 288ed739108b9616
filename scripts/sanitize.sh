#!/usr/bin/env bash
# The sanitizer pass: the four programs, the emulator and the framework's demo program built a
# second time, in build-asan/, with AddressSanitizer (leak checks on) and UndefinedBehaviorSanitizer
# (every report fatal); then the end-to-end tests of the programs and the demo run against that
# build. The tests are the test binaries of build/ (scripts/test.sh builds them first); they find
# the programs and the emulator through SPOOLMARK_BUILD, as the demo does.
#
# A sanitizer report fails the pass: the program stops on it, and every report is also written to
# build-asan/sanitizer/, which must stay empty whatever a test or the demo made of the exit status.
# Arguments go to ctest (e.g. -R Export to run fewer tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests_build=${SPOOLMARK_TESTS_BUILD:-$root/build}
asan=${SPOOLMARK_ASAN_BUILD:-$root/build-asan}
jobs=$(nproc)

if [[ ! -f "$tests_build/CTestTestfile.cmake" ]]; then
    echo "sanitize: no test build in $tests_build (run scripts/test.sh, or build it first)" >&2
    exit 1
fi

echo "sanitize: building the programs and the emulator with AddressSanitizer and UBSan in $asan"
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPOOLMARK_SANITIZE=ON \
    -DSPOOLMARK_TESTS=OFF -DSPOOLMARK_BENCH=OFF >/dev/null
cmake --build "$asan" -j"$jobs" --target ZEPH10IRM_Send ZEPH10IRM_Sync ZEPH10IRM_Export \
    ZEPH10IRM_Reconcile spoolmark-sim obq_runtime_demo >/dev/null

reports="$asan/sanitizer"
rm -rf "$reports"
mkdir -p "$reports"
# abort_on_error: a report ends the program with SIGABRT, never with a return code of its own
# (UBSan's and ASan's default, 1, is also the programs' failure code).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
export SPOOLMARK_BUILD="$asan"

status=0
# The areas whose tests run the built programs or the emulator: the four programs against the
# emulator (and the Export alone, and as a CGI program), the emulator itself, the programs' options
# and lifecycle, their ODBC sources and single sign-on. The other areas test the framework in
# process, which this build does not change.
echo "sanitize: end-to-end tests against the sanitized build"
ctest --test-dir "$tests_build" -L '^(send|sync|export|reconcile|sim|runtime|definitions|server|web)$' \
    --output-on-failure -j"$jobs" "$@" || status=1

echo "sanitize: the demo on the sanitized build"
if ! SPOOLMARK_DEMO_NOBUILD=1 bash "$root/scripts/demo.sh" >"$asan/demo.out" 2>&1; then
    echo "sanitize: the demo failed:"
    tail -n 40 "$asan/demo.out"
    status=1
fi

shopt -s nullglob
found=("$reports"/*)
if ((${#found[@]})); then
    echo "sanitize: ${#found[@]} sanitizer report(s):"
    for f in "${found[@]}"; do
        echo "---- $f"
        head -n 60 "$f"
    done
    status=1
fi
if ((status == 0)); then
    echo "sanitize: no sanitizer report"
fi
exit $status
