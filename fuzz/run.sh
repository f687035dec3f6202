#!/bin/sh
# Builds every libFuzzer target with clang (ASan, UBSan) and runs each for a
# bounded time on a copy of its seed corpus.
# Usage: fuzz/run.sh [seconds per target] [target ...]   (default 60, all)
# Without ZELT_FUZZ_DIR the build is CMakePresets.json's "fuzz" (build-fuzz/).
# With it, the fuzz targets are built in that existing build as it is
# configured (CI hands over its sanitizer build): it must have ZELT_FUZZ on,
# and it is never configured again.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-60}
[ $# -gt 0 ] && shift
all=$(cd "$here" && ls *_fuzz.cpp | sed 's/\.cpp$//')
if [ -n "${ZELT_FUZZ_DIR:-}" ]; then
  out=$ZELT_FUZZ_DIR
  if ! grep -q '^ZELT_FUZZ:BOOL=ON$' "$out/CMakeCache.txt" 2>/dev/null; then
    echo "fuzz: $out is not a build configured with ZELT_FUZZ=ON" >&2
    exit 1
  fi
else
  out=$root/build-fuzz
  (cd "$root" && cmake --preset fuzz >/dev/null)
fi
targets=${*:-$all}
# shellcheck disable=SC2086
cmake --build "$out" -j"$(nproc)" --target $targets >/dev/null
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
