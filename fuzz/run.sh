#!/bin/sh
# Builds every libFuzzer target with clang (ASan, UBSan) and runs each for a
# bounded time on a copy of its seed corpus.
# Usage: fuzz/run.sh [seconds per target] [target ...]   (default 60, all)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${ZELT_FUZZ_DIR:-$root/build-fuzz}
seconds=${1:-60}
[ $# -gt 0 ] && shift
CXX=clang++ cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELT_FUZZ=ON \
  -DZELT_TESTS=OFF -DZELT_BENCH=OFF >/dev/null
cmake --build "$out" -j"$(nproc)" >/dev/null
targets=${*:-$(cd "$out/fuzzers" && ls)}
for t in $targets; do
  name=${t%_fuzz}
  work="$out/corpus/$name"
  mkdir -p "$work"
  [ -d "$here/corpus/$name" ] && cp "$here/corpus/$name"/* "$work/" 2>/dev/null || true
  mkdir -p "$out/findings"
  echo "== $t: $seconds s"
  rc=0
  "$out/fuzzers/$t" -max_total_time="$seconds" -max_len=300000 -timeout=10 \
    -artifact_prefix="$out/findings/$name-" -print_final_stats=1 "$work" >"$out/$name.log" 2>&1 || rc=$?
  grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE|ERROR|SUMMARY' "$out/$name.log" || true
  if [ "$rc" -ne 0 ]; then
    tail -n 40 "$out/$name.log" >&2
    echo "fuzz: $t found a failing input (see $out/findings)" >&2
    exit 1
  fi
done
