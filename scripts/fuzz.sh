#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 3),
# replaying its kept corpus under fuzz/corpus/<target> first. New inputs go
# to build/fuzz/corpus-<target>; with KEEP=1 they are added to the kept
# corpus instead. Any crash or sanitizer report fails the run.
set -eu
seconds=${1:-3}
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/fuzz"
mkdir -p "$build"
if ! { CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRIMBO_FUZZ=ON &&
       cmake --build "$build" -j "$(nproc)"; } >"$build/build.log" 2>&1; then
  echo "fuzz: the fuzz build failed" >&2
  grep -E "error|Error" "$build/build.log" | head -20 >&2
  exit 1
fi
status=0
for target in $(find "$build" -maxdepth 1 -type f -name '*_fuzzer' -perm -u+x | sort); do
  name=$(basename "$target")
  kept="$top/fuzz/corpus/$name"
  fresh="$build/corpus-$name"
  mkdir -p "$kept" "$fresh"
  if [ "${KEEP:-0}" = 1 ]; then dirs=("$kept"); else dirs=("$fresh" "$kept"); fi
  log="$build/$name.log"
  if (cd "$build" && "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/$name-" "${dirs[@]}" >"$log" 2>&1); then
    runs=$(grep -Eo 'Done [0-9]+ runs' "$log" | grep -Eo '[0-9]+' || echo "?")
    echo "fuzz: $name: $runs runs, no crash"
  else
    echo "fuzz: $name FAILED; see $log" >&2
    tail -30 "$log" >&2
    status=1
  fi
done
exit $status
