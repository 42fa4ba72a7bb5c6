#!/usr/bin/env bash
# Builds what the benchmarks need (RelWithDebInfo, in build-bench) and runs them: the hot-path
# benchmarks of our own code, then quorvale-test against the bare WebKitGTK reference in the
# integration tests' throwaway environment. Needs root for the namespaces, as the GUI tests do.
# Writes bench/out/report.md, bench/out/time-to-game.svg and the raw figures beside them.
#
#   sudo bench/run.sh [--quick] [measure.py options, e.g. --only ttg --rounds 9]
#   sudo bench/run.sh --soak [soak.py options, e.g. --minutes 30]   (the soak alone)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi

soak=0
if [ "${1:-}" = "--soak" ]; then
  shift
  soak=1
fi
quick=()
if [ "${1:-}" = "--quick" ]; then
  shift
  # A smoke run of every scenario: fewer and shorter rounds, figures not fit for comparison.
  quick=(--rounds 1 --render-rounds 1 --render-seconds 4 --idle-rounds 1 --idle-seconds 10 --bridge-rounds 1)
fi

build="$here/build-bench"
out="$here/bench/out"
mkdir -p "$out"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -G Ninja -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# Two jobs at most: the benchmarks share the machine with whatever else runs on it.
cmake --build "$build" -j 2 --target bench

if [ "$soak" = 1 ]; then
  echo "== soak" >&2
  python3 "$here/bench/soak.py" --app "$build/src/app/quorvale-test" --out-dir "$out" "$@"
  if [ -f "$out/results.json" ]; then
    python3 "$here/bench/report.py" "$out/results.json" --hotpaths "$out/hotpaths.json" --out-dir "$out" >/dev/null
  fi
  exit 0
fi

rm -f "$out/hotpaths.json"
if [ -x "$build/bench/quorvale-bench-hotpaths" ]; then
  echo "== hot paths" >&2
  "$build/bench/quorvale-bench-hotpaths" --benchmark_out="$out/hotpaths.json" --benchmark_out_format=json
else
  echo "== hot paths skipped: install libbenchmark-dev and run again" >&2
fi

echo "== quorvale-test against the bare reference" >&2
python3 "$here/bench/measure.py" --app "$build/src/app/quorvale-test" --bare "$build/bench/quorvale-bench-bare" \
  --ablate "$build/bench/quorvale-bench-ablate" --out "$out/results.json" "${quick[@]}" "$@"

python3 "$here/bench/report.py" "$out/results.json" --hotpaths "$out/hotpaths.json" --out-dir "$out"
