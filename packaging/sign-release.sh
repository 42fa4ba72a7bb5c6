#!/bin/sh
# Signs the packages of one release with minisign and writes the update feed that offers them.
#
#   sign-release.sh -s <secret key> -v <version> -u <download base URL> [-n <notes file>]
#                   [-o <feed file>] <platform key>=<package file> ...
#
# Each package gets "<package>.sig" beside it, signed with "version:<version>" in its trusted
# comment: the updater refuses a package whose signature does not name exactly the version the
# feed offers, so an old signed package can never be passed off as a newer one. The feed
# (default: latest.json in the current directory) is written in its static form, one entry per
# platform key, each pointing at <download base URL>/<package file name>. docs/releasing.md
# explains the keys, the feed and the order of the upload.
#
# Example:
#   sign-release.sh -s ~/.minisign/quorvale.key -v 1.2.0 -u https://quorvale.com/download/desktop \
#     -n notes-1.2.0.txt linux-x86_64-appimage=Quorvale-1.2.0-x86_64.AppImage \
#     linux-x86_64-deb=quorvale_1.2.0_amd64.deb linux-x86_64-rpm=quorvale-1.2.0.x86_64.rpm
set -eu

usage() {
  echo "usage: $0 -s <secret key> -v <version> -u <download base URL> [-n <notes file>] [-o <feed file>] <platform key>=<package> ..." >&2
  exit 2
}

key='' version='' base='' notes='' feed=latest.json
while getopts s:v:u:n:o: opt; do
  case "$opt" in
    s) key=$OPTARG ;;
    v) version=$OPTARG ;;
    u) base=$OPTARG ;;
    n) notes=$OPTARG ;;
    o) feed=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ -n "$key" ] && [ -n "$version" ] && [ -n "$base" ] && [ "$#" -gt 0 ] || usage

# The version as the updater reads it: major.minor.patch, optional pre-release and build metadata,
# no leading "v" (the feed and the signature must spell it the same way).
if ! printf '%s\n' "$version" | grep -Eq '^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$'; then
  echo "$0: '$version' is not a semantic version such as 1.2.0" >&2
  exit 2
fi
case "$base" in
  https://*) ;;
  *) echo "$0: the download base URL must use https" >&2; exit 2 ;;
esac
[ -z "$notes" ] || [ -f "$notes" ] || { echo "$0: no such notes file: $notes" >&2; exit 1; }
[ -f "$key" ] || { echo "$0: no such secret key: $key" >&2; exit 1; }

entries=''
for arg in "$@"; do
  platform=${arg%%=*}
  package=${arg#*=}
  if [ "$platform" = "$arg" ] || [ -z "$platform" ] || [ ! -f "$package" ]; then
    echo "$0: expected <platform key>=<existing package file>, got '$arg'" >&2
    exit 2
  fi
  case "$platform" in
    linux-*) ;;
    *) echo "$0: '$platform' is not a platform key such as linux-x86_64-appimage" >&2; exit 2 ;;
  esac
  name=$(basename "$package")
  # The tab separates the trusted comment's fields; the updater reads the "version:" field.
  trusted=$(printf 'version:%s\tfile:%s' "$version" "$name")
  minisign -S -s "$key" -m "$package" -x "$package.sig" -t "$trusted" >/dev/null
  entries="$entries$platform	$base/$name	$(base64 -w0 "$package.sig")
"
done

# JSON from Python's own writer, so that notes with quotes or line breaks stay valid.
printf '%s' "$entries" | python3 -c '
import datetime, json, sys
version, notes_file, feed = sys.argv[1:4]
platforms = {}
for line in sys.stdin.read().splitlines():
    key, url, sig = line.split("\t")
    if key in platforms:
        sys.exit("sign-release.sh: platform key given twice: " + key)
    platforms[key] = {"url": url, "signature": sig}
notes = open(notes_file, encoding="utf-8").read() if notes_file else None
release = {
    "version": version,
    "notes": notes,
    "pub_date": datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0).isoformat().replace("+00:00", "Z"),
    "platforms": platforms,
}
tmp = feed + ".tmp"
with open(tmp, "w", encoding="utf-8") as f:
    json.dump(release, f, ensure_ascii=False, indent=2)
    f.write("\n")
import os
os.replace(tmp, feed)
' "$version" "$notes" "$feed"
echo "signed $# package(s) for version $version; feed written to $feed"
