#!/usr/bin/env bash
# Export of a generated Iron Mountain inventory against mawk cutting the same five fields
# (account, volume serial, media, in date, out date) from the same file, in the same run.
# For each size: wall, user and system seconds, records per second and peak memory (maximum
# resident set size of the child, from /usr/bin/time -v), best of BENCH_RUNS runs.
#
#   bash bench/export_bench.sh            # sizes 100000 and 1000000, 3 runs each
#   BENCH_SIZES="1000000" BENCH_RUNS=5 bash bench/export_bench.sh
#   EXPORT_BIN=build-x/bin/ZEPH10IRM_Export bash bench/export_bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${EXPORT_BIN:-$root/build/bin/ZEPH10IRM_Export}
definition=$root/examples/default.qxidef
sizes=${BENCH_SIZES:-"100000 1000000"}
runs=${BENCH_RUNS:-3}
[ -x "$bin" ] || { echo "build the program first ($bin not found)" >&2; exit 1; }
command -v mawk >/dev/null || { echo "mawk is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs "$@" runs times with stdin from $input; prints "wall user sys peakKB" of the fastest run.
measure() {
  local best=""
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/out.qxexport"
    /usr/bin/time -v -o "$work/time" "$@" <"$input" >/dev/null 2>"$work/log"
    local wall user sys peak
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (k = 1; k <= n; k++) s = s * 60 + p[k]; print s}' "$work/time")
    user=$(awk -F': ' '/User time/ {print $2}' "$work/time")
    sys=$(awk -F': ' '/System time/ {print $2}' "$work/time")
    peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
    if [ -z "$best" ] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN {exit !(a < b)}'; then
      best="$wall $user $sys $peak"
    fi
  done
  echo "$best"
}

printf '%-9s %-26s %8s %8s %8s %12s %9s\n' lines program wall-s user-s sys-s records/s peak-KB
for n in $sizes; do
  input=$work/inventory-$n.txt
  python3 "$root/examples/generate-inventory.py" "$n" "$input"
  mawk_result=$(measure mawk '{print substr($0,1,6), substr($0,8,20), substr($0,29,8), substr($0,164,8), substr($0,210,8)}')
  file_result=$(measure "$bin" -d "$definition" -f "$work/out.qxexport")
  null_result=$(measure "$bin" -d "$definition" -f /dev/null)
  for pair in "mawk (5 fields)|$mawk_result" "export (file on disk)|$file_result" "export (-f /dev/null)|$null_result"; do
    name=${pair%%|*}
    read -r wall user sys peak <<<"${pair#*|}"
    printf '%-9s %-26s %8.2f %8.2f %8.2f %12.0f %9s\n' "$n" "$name" "$wall" "$user" "$sys" \
      "$(awk -v n="$n" -v w="$wall" 'BEGIN {print (w > 0 ? n / w : 0)}')" "$peak"
  done
  awk -v m="${mawk_result%% *}" -v f="${file_result%% *}" -v z="${null_result%% *}" -v n="$n" 'BEGIN {
    printf "%-9s ratio of records/s, export / mawk: %.2f (file), %.2f (/dev/null)\n", n, m / f, m / z }'
done
