#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan, in build-fuzz/) and runs each of them.
#
#   tools/fuzz.sh [SECONDS]     fuzz every target for SECONDS each (default 60), one after the other
#   tools/fuzz.sh --replay      only run each target once over its seed corpus (what CI does)
#
# FUZZ_TARGETS="fuzz_urls fuzz_version" limits the run to those targets. What a run finds is kept
# in build-fuzz/: corpus/<target>/ (inputs that reached new code; the seeds in tests/fuzz/corpus
# stay as they are), findings/<target>/ (crashing inputs), logs/<target>.log. A finding makes the
# script fail; replay one with build-fuzz/tests/fuzz/<target> <file>.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$here/build-fuzz}
arg=${1:-60}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -G Ninja -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DQUORVALE_FUZZ=ON -DQUORVALE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-$(nproc)}" --target fuzzers

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [ "$arg" = --replay ]; then
  exec ctest --test-dir "$build" -L fuzz --output-on-failure
fi
case "$arg" in
  '' | *[!0-9]*) echo "usage: $0 [SECONDS | --replay]" >&2; exit 2 ;;
esac

targets=${FUZZ_TARGETS:-$(sed -n 's/^qv_add_fuzzer(\([a-z_]*\) .*/\1/p' "$here/tests/fuzz/CMakeLists.txt")}
status=0
summary=()
for t in $targets; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/logs"
  log="$build/logs/$t.log"
  start=$(date +%s)
  rc=0
  "$build/tests/fuzz/$t" -max_total_time="$arg" -print_final_stats=1 \
    -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "$here/tests/fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
  took=$(( $(date +%s) - start ))
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  found=$(find "$build/findings/$t" -type f | wc -l)
  summary+=("$t: ${took}s, ${execs:-?} runs, exit $rc, $found finding(s), corpus $(find "$build/corpus/$t" -type f | wc -l)")
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then status=1; fi
done
printf '%s\n' "${summary[@]}"
exit $status
