#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the demonstration.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" >/dev/null
bin="$root/build/bin"
echo "=== obq_runtime_demo: a framework program's banner, options and end-of-run lines ==="
"$bin/obq_runtime_demo" -V 'ACME.LTO4.X*' -S 'ops@127.0.0.1:5000' || true
