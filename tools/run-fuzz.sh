#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (in build-fuzz/) and runs each for a bounded time
# on a scratch copy of its seed corpus; fails when any target crashes or breaks one of its
# properties. The input that did it stays in build-fuzz/findings/<target>/ to replay:
#   build-fuzz/fuzz/fuzz_<target> build-fuzz/findings/<target>/crash-...
#
#   tools/run-fuzz.sh [seconds per target, default 30] [target...]   (targets as in fuzz/corpus/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-30}
shift $(($# > 0 ? 1 : 0))
dir=build-fuzz

cmake -S "$root" -B "$dir" -DORVANE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANE_WERROR=ON >/dev/null
cmake --build "$dir" --target orvane_fuzzers -j"$(nproc)"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for d in fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi

failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for t in "${targets[@]}"; do
  # libFuzzer adds what it finds to its first corpus folder: the checked-in seeds stay as they are.
  cp -r "fuzz/corpus/$t" "$scratch/$t"
  findings="$dir/findings/$t"
  mkdir -p "$findings"
  # A fixed seed by default, so that a failure in CI replays the same way; set ORVANE_FUZZ_SEED=0 for
  # a fresh one each run.
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -seed="${ORVANE_FUZZ_SEED:-1}" -artifact_prefix="$findings/")
  [ -f "fuzz/$t.dict" ] && args+=(-dict="fuzz/$t.dict")
  if "$dir/fuzz/fuzz_$t" "${args[@]}" "$scratch/$t" >"$scratch/$t.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$t.log")
    echo "fuzz_$t: ${runs:-?} runs in ${seconds} s, no failure"
  else
    echo "fuzz_$t FAILED; the input is in $findings/:"
    grep -A4 -E 'property failed|ERROR:|runtime error|terminate called' "$scratch/$t.log" | head -20 || true
    failed=$((failed + 1))
  fi
done
echo "fuzz: $((${#targets[@]} - failed)) passed, $failed failed"
((failed == 0))
