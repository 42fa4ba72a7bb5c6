#!/usr/bin/env bash
# Installs what Quorvale Desktop needs on Debian 12, builds it, and then either starts the
# application (run) or runs every test (test).
#
#   ./tools/setup.sh run    as yourself: sudo is asked for apt-get only; the build and the game
#                           run as you (through sudo, the build and the game run as the user
#                           who called sudo, never as root)
#   ./tools/setup.sh test   as root, which the tests need for namespaces, mounts and a clean
#                           root: it asks for root through sudo itself when it is not root already
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-}
case "$mode" in
  run|test) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

# Root for one command: as it is when already root (a container, CI, a fresh minimal install
# without sudo), through sudo otherwise.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "setup.sh: $1 needs root, and sudo is not installed: run this as root" >&2
    exit 1
  fi
}

if [ "$mode" = test ] && [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup.sh: the tests need root (namespaces, mounts), and sudo is not installed: run this as root" >&2
    exit 1
  fi
  exec sudo -- "$0" test
fi

packages=$(grep -v -E '^\s*(#|$)' "$here/tools/debian-packages.txt" | tr '\n' ' ')
# shellcheck disable=SC2086
as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $packages >/dev/null

jobs=$(nproc)
if [ "$mode" = run ]; then
  # The game never runs as root: under sudo, go back to the user who called it. Plain root (a
  # container, CI) has no one to go back to and keeps going as root.
  as_user=()
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    # sudo left root's HOME and no session variables: give the game the user's own.
    user_home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
    uid=$(id -u "$SUDO_USER")
    as_user=(runuser -u "$SUDO_USER" -- env HOME="$user_home" USER="$SUDO_USER" LOGNAME="$SUDO_USER")
    if [ -d "/run/user/$uid" ]; then as_user+=(XDG_RUNTIME_DIR="/run/user/$uid"); fi
  elif [ "$(id -u)" -eq 0 ]; then
    echo "setup.sh: running the game as root; better run this as an ordinary user" >&2
  fi
  # A build folder of its own, so one made by the (root) test command cannot get in the way.
  build="$here/build-run"
  "${as_user[@]}" cmake -G Ninja -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVALE_BUILD_TESTS=OFF
  "${as_user[@]}" cmake --build "$build" -j "$jobs" --target quorvale
  exec "${as_user[@]}" "$build/src/app/quorvale"
fi

# Every test of the ordinary build (unit, integration, package and gui), the fuzz targets' seed
# corpora, then the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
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
