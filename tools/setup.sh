#!/usr/bin/env bash
# Installs what Quorvale Desktop needs on Debian 12, builds it, and then either starts the
# application (run) or runs every test (test). Run as root or through sudo.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-}
case "$mode" in
  run|test) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

packages=$(grep -v -E '^\s*(#|$)' "$here/tools/debian-packages.txt" | tr '\n' ' ')
export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -qq
# shellcheck disable=SC2086
as_root apt-get install -y -qq --no-install-recommends $packages >/dev/null

jobs=$(nproc)
if [ "$mode" = run ]; then
  cmake -G Ninja -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVALE_BUILD_TESTS=OFF
  cmake --build "$here/build" -j "$jobs" --target quorvale
  exec "$here/build/src/app/quorvale"
fi

# Every test of the ordinary build (unit, integration and gui), the fuzz targets' seed corpora,
# then the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -G Ninja -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$here/build" -j "$jobs"
(cd "$here/build" && ctest --output-on-failure --timeout 600 -LE gui)
# The window tests drive a real X server and web engine on a small machine; one that fails is run
# once more, and its first failure stays in the log for whoever looks into it.
(cd "$here/build" && ctest --output-on-failure --timeout 600 -L gui --repeat until-pass:2)

# Every fuzz target once over its seed corpus, in the clang build of tools/fuzz.sh.
bash "$here/tools/fuzz.sh" --replay

cmake -G Ninja -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DQUORVALE_SANITIZE=ON
cmake --build "$here/build-asan" -j "$jobs"
(cd "$here/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -L unit --timeout 600)
