#!/usr/bin/env bash
# Sets up, builds, makes the sample image and runs Tenebrix on it without a dialog.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"
out="$build/demo"
mkdir -p "$out"
"$build/bin/make_sample" "$out/sample.jpg"
# Replay a recorded action without the dialog: Expert mode with slightly stronger layers.
"$build/bin/filterhost" run Tenebrix "$out/sample.jpg" "$out/sample-tenebrix.jpg" --actions Tenebrix/examples/expert.json
echo "Input:  $out/sample.jpg"
echo "Result: $out/sample-tenebrix.jpg"
