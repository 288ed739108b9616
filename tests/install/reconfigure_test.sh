#!/usr/bin/env bash
# A second configure of the same tree with the same options changes no build rule: the README's
# two commands (scripts/test.sh, then scripts/demo.sh) each configure build/, and a compile flag
# that came out different the second time recompiled everything that uses it.
#
#   reconfigure_test.sh SOURCE
#
# Configures SOURCE twice into a temporary build directory, as the scripts do, and compares every
# file of compile and link flags the two configures wrote.
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/spoolmark-reconfigure.XXXXXX")
trap 'rm -rf "$work"' EXIT
build=$work/build

configure() {
    if ! cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/configure.log" 2>&1; then
        cat "$work/configure.log"
        echo "FAIL: configure"
        exit 1
    fi
}
rules() {
    (cd "$build" && find . \( -name flags.make -o -name link.txt -o -name 'includes_*.rsp' \) -print | sort |
        while read -r f; do echo "== $f"; cat "$f"; done)
}

configure
rules >"$work/first.txt"
configure
rules >"$work/second.txt"
files=$(grep -c '^== ' "$work/first.txt")
if ! diff -u "$work/first.txt" "$work/second.txt"; then
    echo "FAIL: the second configure changed the rules above: every object they compile would be rebuilt"
    exit 1
fi
echo "all checks passed: $files rule files the same after a second configure"
