#!/usr/bin/env bash
# The programs as a user gets them: installed into a prefix, or from the Debian package.
#
#   install_test.sh MODE BUILD SOURCE VERSION
#
#   prefix   `cmake --install` into a fresh prefix: bin/ holds the four programs and the emulator
#            and nothing else, the example and the manual pages the build made are there, no
#            program looks into the build or source tree for a library, and the installed Export
#            turns the installed example inventory into an export file
#   version  every installed program answers --version with its name and VERSION
#   deb      `cpack -G DEB` into a temporary directory: the control fields, Depends naming the
#            package of every library the programs link, the files (programs, example, manual
#            pages), and the Export run from the unpacked package on the packaged example
#
# Everything is written under a temporary directory that is removed at the end; of the build tree
# only `cmake --install` writes its install_manifest.txt there.
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
version=$4

package=spoolmark-irm
programs=(ZEPH10IRM_Export ZEPH10IRM_Reconcile ZEPH10IRM_Send ZEPH10IRM_Sync spoolmark-sim)
examples=(catalogue.json customers.map default.qxidef generate-inventory.py inventory.txt)

work=$(mktemp -d "${TMPDIR:-/tmp}/spoolmark-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

install_into() {
    if ! cmake --install "$build" --prefix "$1" >"$work/install.log" 2>&1; then
        cat "$work/install.log"
        echo "FAIL: cmake --install into $1"
        exit 1
    fi
}

# bin/ holds exactly the programs a user runs: no test program, benchmark or demonstration program.
check_bin() {
    local bin=$1 found
    found=$(cd "$bin" && ls | sort | tr '\n' ' ')
    [[ "$found" == "${programs[*]} " ]] || fail "$bin holds [$found], expected [${programs[*]} ]"
}

check_examples() {
    local dir=$1 f
    for f in "${examples[@]}"; do
        [[ -s "$dir/$f" ]] || fail "example $f missing from $dir"
    done
    [[ -x "$dir/generate-inventory.py" ]] || fail "$dir/generate-inventory.py is not executable"
    # The systemd unit runs the wrapper directly.
    [[ -x "$dir/systemd/irm-send-file" ]] || fail "$dir/systemd/irm-send-file is not executable"
}

# The manual pages come from the build: whatever it made is installed, and there is one for each
# program.
check_manuals() {
    local dir=$1 p m
    [[ -d "$build/man" ]] || return 0
    for p in "${programs[@]}"; do
        [[ -s "$dir/$p.1" ]] || fail "manual page $p.1 not installed in $dir"
    done
    for m in "$build"/man/*.1; do
        cmp -s "$m" "$dir/$(basename "$m")" || fail "manual page $(basename "$m") not installed in $dir"
    done
}

# No search path of its own, every library found, none of them in the build or source tree.
check_libraries() {
    local bin=$1 p libs
    for p in "${programs[@]}"; do
        if readelf -d "$bin/$p" | grep -qE '\((RPATH|RUNPATH)\)'; then
            fail "$p carries a library search path: $(readelf -d "$bin/$p" | grep -E 'RPATH|RUNPATH')"
        fi
        libs=$(env -i ldd "$bin/$p")
        if grep -q 'not found' <<<"$libs"; then
            fail "$p needs a library that is not there: $(grep 'not found' <<<"$libs" | tr '\n' ' ')"
        fi
        if grep -qF -e "$build" -e "$source" <<<"$libs"; then
            fail "$p loads a library from the build or source tree"
        fi
    done
}

# Runs the Export in BIN on the example in EXAMPLES, in an empty directory and environment of its
# own: return code 0 and an export file that reads back with a volume record per inventory line.
run_export() {
    local bin=$1 dir=$2 out rc volumes lines
    out=$(mktemp -d "$work/run.XXXXXX")
    set +e
    (cd "$out" && env -i PATH=/usr/bin:/bin HOME="$out" ZEPHPROGRESSDISABLE=1 \
        timeout 60 "$bin/ZEPH10IRM_Export" -d "$dir/default.qxidef" -f "$out/inventory.qxexport" \
        <"$dir/inventory.txt" >"$out/report.txt" 2>"$out/export.log")
    rc=$?
    set -e
    if [[ $rc -ne 0 ]]; then
        fail "$bin/ZEPH10IRM_Export ended with return code $rc"
        tail -n 20 "$out/export.log"
        return
    fi
    if [[ ! -s "$out/inventory.qxexport" ]]; then
        fail "$bin/ZEPH10IRM_Export wrote no export file"
        return
    fi
    if ! python3 "$source/tests/export/read_export.py" "$out/inventory.qxexport" >"$out/records.txt"; then
        fail "the export file written by $bin/ZEPH10IRM_Export does not read back"
        return
    fi
    volumes=$(grep -c '^VOLUME ' "$out/records.txt" || true)
    lines=$(grep -cE '^[0-9]{6} ' "$dir/inventory.txt" || true)
    [[ "$volumes" -eq "$lines" && "$lines" -gt 0 ]] ||
        fail "export file holds $volumes volumes for $lines inventory lines"
}

case "$mode" in
prefix)
    prefix=$work/prefix
    install_into "$prefix"
    check_bin "$prefix/bin"
    check_examples "$prefix/share/$package/examples"
    check_libraries "$prefix/bin"
    check_manuals "$prefix/share/man/man1"
    run_export "$prefix/bin" "$prefix/share/$package/examples"
    ;;
version)
    prefix=$work/prefix
    install_into "$prefix"
    for p in "${programs[@]}"; do
        set +e
        answer=$(env -i PATH=/usr/bin:/bin HOME="$work" timeout 10 "$prefix/bin/$p" --version </dev/null 2>&1)
        rc=$?
        set -e
        [[ $rc -eq 0 ]] || fail "$p --version ended with return code $rc"
        grep -qF "$p" <<<"$answer" || fail "$p --version does not name the program: $(head -n 3 <<<"$answer")"
        grep -qF "$version" <<<"$answer" || fail "$p --version does not give version $version: $(head -n 3 <<<"$answer")"
    done
    ;;
deb)
    (cd "$work" && cpack -G DEB -B "$work/pkg" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) || {
        cat "$work/cpack.log"
        echo "FAIL: cpack -G DEB"
        exit 1
    }
    shopt -s nullglob
    debs=("$work/pkg/${package}_"*.deb)
    shopt -u nullglob
    if [[ ${#debs[@]} -ne 1 ]]; then
        ls -l "$work/pkg"
        echo "FAIL: expected one ${package}_*.deb, found ${#debs[@]}"
        exit 1
    fi
    deb=${debs[0]}
    dpkg-deb -I "$deb"
    field() { dpkg-deb -f "$deb" "$1"; }
    [[ "$(field Package)" == "$package" ]] || fail "Package is '$(field Package)'"
    [[ "$(field Version)" == "$version" || "$(field Version)" == "$version"-* ]] ||
        fail "Version is '$(field Version)', expected $version"
    [[ "$(field Architecture)" == "$(dpkg --print-architecture)" ]] || fail "Architecture is '$(field Architecture)'"
    [[ "$(field Maintainer)" =~ ^.+\ \<.+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
    for f in Section Description; do
        [[ -n "$(field $f)" ]] || fail "$f is empty"
    done
    depends=$(field Depends)
    [[ -n "$depends" ]] || fail "Depends is empty"
    # Every library a program names as needed is provided by a package that Depends lists.
    root=$work/root
    dpkg-deb -x "$deb" "$root"
    declare -A wanted=()
    for p in "${programs[@]}"; do
        [[ -x "$root/usr/bin/$p" ]] || { fail "$p missing from the package"; continue; }
        for lib in $(readelf -d "$root/usr/bin/$p" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            path=$(env -i ldd "$root/usr/bin/$p" | awk -v l="$lib" '$1 == l { print $3 }')
            owner=""
            for candidate in "$path" "$(realpath -e "$path" 2>/dev/null)" "/usr$path" "${path#/usr}"; do
                [[ -n "$candidate" ]] || continue
                owner=$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1) && [[ -n "$owner" ]] && break
            done
            if [[ -z "$owner" ]]; then
                fail "$p needs $lib ($path), which no installed package provides"
            else
                wanted[$owner]="${wanted[$owner]:-} $p:$lib"
            fi
        done
    done
    listed=" $(sed -e 's/([^)]*)//g' -e 's/[|,]/ /g' <<<"$depends" | tr -s ' ') "
    for owner in "${!wanted[@]}"; do
        [[ "$listed" == *" $owner "* ]] || fail "Depends lacks $owner (needed by${wanted[$owner]})"
    done
    check_bin "$root/usr/bin"
    check_examples "$root/usr/share/$package/examples"
    check_manuals "$root/usr/share/man/man1"
    check_libraries "$root/usr/bin"
    run_export "$root/usr/bin" "$root/usr/share/$package/examples"
    ;;
*)
    echo "usage: $0 prefix|version|deb BUILD SOURCE VERSION" >&2
    exit 2
    ;;
esac

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
