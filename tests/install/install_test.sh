#!/usr/bin/env bash
# The programs as a user gets them: installed into a prefix, or from the Debian package.
#
#   install_test.sh MODE BUILD SOURCE VERSION
#
#   prefix   `cmake --install` into a fresh prefix: bin/ holds the four programs and the emulator
#            and nothing else, the example, the manual pages and the completion files the build
#            made are there, the systemd units call the programs and the helper of this prefix,
#            no program looks into the build or source tree for a library, the installed
#            Export turns the installed example inventory into an export file, and the getting-
#            started page runs with the installed programs and examples and prints what it says
#   version  every installed program answers --version with its name and VERSION
#   deb      `cpack -G DEB` into a temporary directory: the control fields, Depends naming the
#            package of every library the programs link, the files (programs, example, manual
#            pages, completion, copyright and changelog, units calling /usr/bin), owners and
#            modes as Debian wants them, lintian's verdict (when lintian is installed: no error,
#            no warning), the Export run from the unpacked package on the packaged example, and
#            the getting-started page run with the unpacked package's programs and examples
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
    # Send's wrapper beside the units, as in the sources (the units call the package's own copy).
    [[ -x "$dir/systemd/irm-send-file" ]] || fail "$dir/systemd/irm-send-file is not executable"
}

# The manual pages and completion files come from the build: whatever it made is installed, a
# manual page compressed without name or time stamp, and there is one of each for every program.
check_manuals() {
    local dir=$1 p m
    [[ -d "$build/man" ]] || return 0
    for p in "${programs[@]}"; do
        [[ -s "$dir/$p.1.gz" ]] || fail "manual page $p.1.gz not installed in $dir"
    done
    for m in "$build"/man/*.1; do
        gzip -dc "$dir/$(basename "$m").gz" 2>/dev/null | cmp -s "$m" - ||
            fail "manual page $(basename "$m") not installed (compressed) in $dir"
    done
    for m in "$dir"/*.gz; do
        unnamed "$m" || fail "$m carries a file name or time stamp (gzip without -n)"
    done
}

# A gzip file without the original name and time stamp: flags and time stamp bytes all zero.
unnamed() {
    [[ "$(od -An -tx1 -j3 -N5 "$1" | tr -d ' \n')" == 0000000000 ]]
}

check_completions() {
    local dir=$1 p
    [[ -d "$build/completion" ]] || return 0
    for p in "${programs[@]}"; do
        cmp -s "$build/completion/$p" "$dir/$p" || fail "bash completion $p not installed in $dir"
    done
}

# The units and the web wrapper call what this installation holds: PREFIX/bin/ZEPH10IRM_* and the
# helper in PREFIX/libexec/spoolmark-irm, found under ROOT (the prefix itself, or the unpacked
# package).
check_located() {
    local root=$1 prefix=$2 examples=$3 f path called=0
    for f in systemd/zeph-irm-send.service systemd/zeph-irm-sync.service systemd/zeph-irm-send.timer \
        systemd/zeph-irm-sync.timer web/export.cgi; do
        [[ -s "$examples/$f" ]] || { fail "example $f missing from $examples"; continue; }
    done
    [[ -x "$examples/web/export.cgi" ]] || fail "$examples/web/export.cgi is not executable"
    for path in $(grep -ohE '/[^[:space:]]*/(ZEPH10IRM_[A-Za-z]+|irm-send-file)' \
        "$examples"/systemd/*.service "$examples/web/export.cgi" | sort -u); do
        called=$((called + 1))
        [[ "$path" == "$prefix"/* ]] || { fail "an example calls $path, outside $prefix"; continue; }
        [[ -x "$root${path#"$prefix"}" ]] || fail "an example calls $path, which the installation does not hold"
    done
    [[ $called -ge 4 ]] || fail "the examples call $called installed files, expected Send, Sync, Export and irm-send-file"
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

# The package's doc folder: the machine-readable copyright naming the MIT (Expat) licence, and the
# changelog, compressed, whose latest entry is the package's version.
check_doc() {
    local doc=$1 version=$2 head
    [[ "$(head -n 1 "$doc/copyright" 2>/dev/null)" == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
        fail "$doc/copyright is not in the machine-readable format"
    grep -qx 'License: Expat' "$doc/copyright" || fail "$doc/copyright names no Expat (MIT) licence"
    cmp -s <(sed -n '/^ Permission is hereby granted/,$p' "$doc/copyright" | sed -e 's/^ //' -e 's/^\.$//') \
        <(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE") ||
        fail "$doc/copyright and LICENSE give different licence texts"
    head=$(gzip -dc "$doc/changelog.Debian.gz" 2>/dev/null | head -n 1)
    [[ "$head" == "$package ($version) "* ]] ||
        fail "the changelog's latest entry is '$head', expected version $version"
    unnamed "$doc/changelog.Debian.gz" || fail "changelog.Debian.gz carries a file name or time stamp"
}

# Owners and modes as Debian wants them: everything root:root, directories 0755, programs and
# scripts 0755, every other file 0644.
check_modes() {
    local deb=$1 mode owner path
    while read -r mode owner _ _ _ path; do
        [[ "$owner" == root/root ]] || fail "$path is owned by $owner"
        case "$mode:$path" in
        d*) [[ "$mode" == drwxr-xr-x ]] || fail "directory $path has mode $mode" ;;
        *:./usr/bin/* | *:./usr/libexec/* | *.py | *.cgi | */irm-send-file)
            [[ "$mode" == -rwxr-xr-x ]] || fail "$path has mode $mode, expected -rwxr-xr-x" ;;
        *) [[ "$mode" == -rw-r--r-- ]] || fail "$path has mode $mode, expected -rw-r--r--" ;;
        esac
    done < <(dpkg-deb -c "$deb")
}

# lintian, where it is installed, finds no error and no warning (overrides carry their reasons in
# the package); its whole answer is shown.
run_lintian() {
    local deb=$1 rc
    if ! command -v lintian >/dev/null; then
        # Under CI the package lists have installed it: missing there, the check fails.
        if [[ "${CI:-}" == true ]]; then
            fail "lintian is not installed (package lintian; CI=true: the package lists should have installed it)"
        else
            echo "lintian is not installed: the package is not checked against Debian's policy"
        fi
        return
    fi
    set +e
    lintian --fail-on error,warning --pedantic --info "$deb" >"$work/lintian.txt" 2>&1
    rc=$?
    set -e
    echo "lintian $(lintian --print-version) --pedantic --info:"
    sed 's/^/    /' "$work/lintian.txt"
    echo "overridden in the package (usr/share/lintian/overrides/$package):"
    dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/lintian/overrides/$package" | sed 's/^/    /'
    [[ $rc -eq 0 ]] || fail "lintian found errors or warnings (return code $rc)"
}

# Runs the Export in BIN on the example in EXAMPLES, in an empty directory and environment of its
# own: return code 0 and an export file that reads back with a volume record per inventory line.
# docs/getting-started.md, every command of it, run with an installation's programs and examples
# by the test that runs it from the built tree (it takes the installation from SPOOLMARK_INSTALLED).
run_getting_started() {
    local prefix=$1 log
    log=$(mktemp "$work/getting-started.XXXXXX")
    if ! SPOOLMARK_INSTALLED="$prefix" timeout 300 "$build/bin/runtime_tests" \
        --gtest_filter='GettingStarted.*' --gtest_brief=1 >"$log" 2>&1; then
        fail "the getting-started page does not run as it says with the programs installed in $prefix"
        tail -n 40 "$log"
    fi
}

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
    check_completions "$prefix/share/bash-completion/completions"
    check_located "$prefix" "$prefix" "$prefix/share/$package/examples"
    run_export "$prefix/bin" "$prefix/share/$package/examples"
    run_getting_started "$prefix"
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
    check_completions "$root/usr/share/bash-completion/completions"
    check_located "$root/usr" /usr "$root/usr/share/$package/examples"
    check_doc "$root/usr/share/doc/$package" "$(field Version)"
    check_modes "$deb"
    run_lintian "$deb"
    check_libraries "$root/usr/bin"
    run_export "$root/usr/bin" "$root/usr/share/$package/examples"
    run_getting_started "$root/usr"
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
