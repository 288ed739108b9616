#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the four programs on the bundled example: the
# emulator serves examples/catalogue.json; Send writes the picking and distribution file,
# Reconcile and Sync read examples/inventory.txt, Export turns it into an export file.
# Everything the run produces stays in build/demo/ (logs, outputs, the catalogue after the run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# SPOOLMARK_BUILD names another build directory; with SPOOLMARK_DEMO_NOBUILD set the demo runs what
# is already built there.
build=${SPOOLMARK_BUILD:-$root/build}
if [[ -z "${SPOOLMARK_DEMO_NOBUILD:-}" ]]; then
    bash "$root/scripts/install-deps.sh"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j"$(nproc)" >/dev/null
fi
bin="$build/bin"
examples="$root/examples"
out="$build/demo"
rm -rf "$out"
mkdir -p "$out/pw"

heading() { printf '\n======== %s ========\n' "$*"; }
# The log of a run: where it is, and its errors and warnings if there are any.
show_log() {
    local log=$1
    echo "-- message log: $log ($(wc -l <"$log") lines)"
    grep -E '^ZBT[0-9]{3}[EW]-' "$log" | sed 's/^/   /' || true
}
# Runs a program if it was built; a program that is not there yet is skipped with a note.
have() {
    if [[ -x "$bin/$1" ]]; then return 0; fi
    echo "(skipped: $1 is not built in this checkout)"
    return 1
}

heading "obq_runtime_demo: a framework program's banner, options and end-of-run lines"
"$bin/obq_runtime_demo" -V 'ACME.LTO4.X*' -S 'ops@127.0.0.1:5000' 2>"$out/runtime-demo.log" || true
tail -n 12 "$out/runtime-demo.log"

heading "Starting spoolmark-sim on examples/catalogue.json"
"$bin/spoolmark-sim" --catalogue "$examples/catalogue.json" --listen 127.0.0.1:0 \
    --save "$out/catalogue-after.json" --request-log "$out/requests.jsonl" \
    >"$out/sim.address" 2>"$out/sim.log" &
sim=$!
stop_sim() {
    if kill -0 "$sim" 2>/dev/null; then
        kill -TERM "$sim"
        wait "$sim" || true
    fi
}
trap stop_sim EXIT
for _ in $(seq 100); do
    [[ -s "$out/sim.address" ]] && break
    sleep 0.1
done
address=$(head -n 1 "$out/sim.address")
if [[ -z "$address" ]]; then
    echo "spoolmark-sim did not start:"; cat "$out/sim.log"; exit 1
fi
# The demo user's password lives in a password file named after the user.
echo spoolmark >"$out/pw/batch"
export ZEPHPWPATH="$out/pw"
export ZEPHPROGRESSDISABLE=1
# Send and Sync keep a journal of their changes (for --undo): with the demo's other files.
export ZEPHJOURNALDIR="$out"
logon="batch@$address"
echo "listening on $address; programs log on with -S $logon (password file $out/pw/batch)"

heading "1. ZEPH10IRM_Send -S $logon   (picking and distribution file)"
if have ZEPH10IRM_Send; then
    set +e
    "$bin/ZEPH10IRM_Send" -S "$logon" >"$out/irm-request.txt" 2>"$out/send.log"
    rc=$?
    set -e
    cat "$out/irm-request.txt"
    echo "-- return code $rc (100: nothing to request); the file is $out/irm-request.txt"
    show_log "$out/send.log"
fi

heading "2. ZEPH10IRM_Reconcile -S $logon -m examples/customers.map -I '[0-9]*' < examples/inventory.txt   (scan file)"
if have ZEPH10IRM_Reconcile; then
    set +e
    "$bin/ZEPH10IRM_Reconcile" -S "$logon" -m "$examples/customers.map" -I '[0-9]*' \
        <"$examples/inventory.txt" >"$out/inventory.scan" 2>"$out/reconcile.log"
    rc=$?
    set -e
    cat "$out/inventory.scan"
    echo "-- return code $rc; the file is $out/inventory.scan"
    show_log "$out/reconcile.log"
fi

heading "3. ZEPH10IRM_Sync -S $logon -d examples/default.qxidef -m 5 < examples/inventory.txt   (synchronization report)"
if have ZEPH10IRM_Sync; then
    set +e
    "$bin/ZEPH10IRM_Sync" -S "$logon" -d "$examples/default.qxidef" -m 5 \
        <"$examples/inventory.txt" >"$out/sync-report.txt" 2>"$out/sync.log"
    rc=$?
    set -e
    cat "$out/sync-report.txt"
    echo "-- return code $rc; the report is $out/sync-report.txt"
    show_log "$out/sync.log"
fi

heading "4. ZEPH10IRM_Export -d examples/default.qxidef -f <build>/demo/inventory.qxexport < examples/inventory.txt   (no server)"
if have ZEPH10IRM_Export; then
    set +e
    "$bin/ZEPH10IRM_Export" -d "$examples/default.qxidef" -f "$out/inventory.qxexport" \
        <"$examples/inventory.txt" >"$out/export-report.txt" 2>"$out/export.log"
    rc=$?
    set -e
    cat "$out/export-report.txt"
    echo "-- return code $rc; export file $out/inventory.qxexport ($(wc -c <"$out/inventory.qxexport" 2>/dev/null || echo 0) bytes)"
    show_log "$out/export.log"
fi

heading "Stopping spoolmark-sim"
stop_sim
trap - EXIT
echo "requests it answered: $(wc -l <"$out/requests.jsonl") (one JSON line each in $out/requests.jsonl)"
echo "the catalogue as the programs left it: $out/catalogue-after.json"
echo "the journals of their changes (--undo takes a run back): $(ls "$out"/*-journal*.jsonl 2>/dev/null | tr '\n' ' ')"

heading "The reports on the web"
echo "The Export's report in every form (HTML, text, CSV, JSON, PDF, spreadsheets), served to a browser:"
if [[ "$build" == "$root/build" ]]; then
    echo "    bash $root/examples/web/serve-demo.sh    # then open http://127.0.0.1:8080/"
else
    echo "    SPOOLMARK_BUILD=$build bash $root/examples/web/serve-demo.sh    # then open http://127.0.0.1:8080/"
fi
