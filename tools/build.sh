#!/usr/bin/env bash
# Configures and builds one tree: tools/build.sh DIR [extra cmake arguments...]
# With ORVANE_TARGETS set (e.g. "orvane orvane-demo-db"), builds only those targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
for t in ${ORVANE_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
