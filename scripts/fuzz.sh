#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60) over a copy of
# its seed corpus plus the hostile seeds made here; prints runs, coverage and findings per target.
# FUZZ_JOBS targets run at once (default half the processors); FUZZ_TARGETS picks some.
# Exits non-zero when any target finds a crash, a leak of bounds, a hang or a huge allocation.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/setup.sh
need=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if ((${#need[@]})); then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

build=${FUZZ_BUILD_DIR:-build-fuzz}
work_log=$(mktemp)
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUO_FUZZ=ON -DQUO_BUILD_TESTS=OFF -DQUO_BUILD_BENCH=OFF > "$work_log" 2>&1 ||
  { cat "$work_log"; exit 1; }
cmake --build "$build" -j"$(nproc)" --target fuzz_targets

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Hostile seeds every reader gets: a cut line, a count of 2^31, a 1 MB line, invalid UTF-8, a NUL
# inside a line.
hostile() {
  local d=$1
  printf 'Header1.0\n3\n1\n12\n4' > "$d/hostile-cut"
  printf 'Header1.0\n2147483648\n-2147483649\n99999999999999999999\n' > "$d/hostile-count"
  head -c 1048576 /dev/zero | tr '\0' '7' > "$d/hostile-longline"
  printf 'Header1.0\n\xff\xfe\xc3\x28\n"k\xe9y" = "\xed\xa0\x80";\n' > "$d/hostile-utf8"
  printf 'Header1.0\n12\x0034\n"a\x00b" = "c";\n' > "$d/hostile-nul"
  # The same faults inside each real seed of the reader, so they reach past its header.
  local f n=0
  for f in "$d"/*; do
    case ${f##*/} in hostile-*) continue ;; esac
    n=$((n + 1))
    head -c "$(( $(stat -c %s "$f") / 2 ))" "$f" > "$d/hostile-cut-$n"
    LC_ALL=C awk '/^-?[0-9]+$/ { print "2147483648"; next } { print }' "$f" > "$d/hostile-count-$n"
    { head -n 1 "$f"; head -c 1048576 /dev/zero | tr '\0' '7'; echo; tail -n +2 "$f"; } > "$d/hostile-longline-$n"
    { head -n 1 "$f"; printf '\xff\xfe\xc3\x28\n'; tail -n +2 "$f"; } > "$d/hostile-utf8-$n"
    { head -n 1 "$f"; printf '1\x002\n'; tail -n +2 "$f"; } > "$d/hostile-nul-$n"
  done
}

export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
mapfile -t targets < "$build/fuzz-targets.txt"
# FUZZ_TARGETS="fuzz_image fuzz_mask" runs only those.
if [ -n "${FUZZ_TARGETS:-}" ]; then read -ra targets <<< "$FUZZ_TARGETS"; fi
jobs=${FUZZ_JOBS:-$(( $(nproc) / 2 ))}; ((jobs > 0)) || jobs=1
run_one() {
  local t=$1 seeds=tests/fuzz/corpus/${1#fuzz_} dir=$work/$1
  mkdir -p "$dir/corpus" "$dir/findings"
  [ -d "$seeds" ] && cp -r "$seeds/." "$dir/corpus/"
  hostile "$dir/corpus"
  # Images may be as large as memory allows, which the host checks itself; what they ask beyond
  # that is a finding. Every other reader stays within 2 GB whatever its counts say.
  local malloc=2048
  case $t in fuzz_image | fuzz_mask) malloc=$memory_mb ;; esac
  # First every seed once: a crash kept in the corpus is a regression.
  if ! "$build/bin/$t" "$dir/corpus" -runs=0 -timeout=10 -rss_limit_mb=4096 -malloc_limit_mb="$malloc" \
      -max_len=1100000 > "$dir/replay.log" 2>&1; then
    printf '%-28s REGRESSION: a seed of the corpus fails\n' "$t" > "$dir/summary"
    grep -m1 -E 'ERROR|runtime error|SUMMARY' "$dir/replay.log" >> "$dir/summary" || tail -5 "$dir/replay.log" >> "$dir/summary"
    return
  fi
  "$build/bin/$t" "$dir/corpus" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -rss_limit_mb=4096 -malloc_limit_mb="$malloc" -max_len=1100000 -artifact_prefix="$dir/findings/" \
    > "$dir/log" 2>&1 || true
  local runs cov found
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*' || true)
  found=$(find "$dir/findings" -type f | wc -l)
  printf '%-28s runs %10s  cov %6s  findings %s\n' "$t" "${runs:-?}" "${cov:-?}" "$found" > "$dir/summary"
  if ((found)); then
    { grep -m1 -E 'ERROR|runtime error|SUMMARY' "$dir/log" || tail -5 "$dir/log"
      find "$dir/findings" -type f | sed 's/^/  finding: /'; } >> "$dir/summary"
    mkdir -p "findings/$t" && cp "$dir"/findings/* "findings/$t/"
  fi
}
export -f run_one hostile
memory_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
export build seconds work memory_mb
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
# A failing seed always fails the run. A new finding of this run does too, unless
# FUZZ_NEW_FINDINGS=report (CI): there it is printed and kept in findings/ for a developer to
# add to the corpus, so a short exploration cannot block everything else.
failed=0
for t in "${targets[@]}"; do
  cat "$work/$t/summary"
  if grep -q REGRESSION "$work/$t/summary"; then failed=1
  elif ! grep -q 'findings 0$' "$work/$t/summary"; then
    echo "fuzz: $t found a new input that fails, kept in findings/$t/" >&2
    [ "${FUZZ_NEW_FINDINGS:-fail}" = report ] || failed=1
  fi
done
((failed == 0)) || exit 1
