#!/usr/bin/env bash
# Runs Dunelle in silent mode over every image of a folder: the example settings (Auto1 measures
# the cast of each picture, auto contrast Normal, exposure fix Enhance Shadows) in a private
# settings folder with silent mode switched on, so the user's own settings stay untouched.
# usage: Dunelle/examples/silent-batch.sh BUILD_DIR INPUT_DIR OUTPUT_DIR
set -euo pipefail
build=$1 in=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
prefs="$config/Quillon/PS13/Dunelle"
mkdir -p "$prefs" "$out"
cp "$here/Dunelle.ini" "$prefs/Dunelle.ini"
echo 111111 > "$prefs/cloak.ini"
for f in "$in"/*.jpg "$in"/*.png "$in"/*.tif; do
  [ -e "$f" ] || continue
  XDG_CONFIG_HOME="$config" "$build/bin/filterhost" run Dunelle "$f" "$out/$(basename "$f")" --no-progress
  echo "$out/$(basename "$f")"
done
