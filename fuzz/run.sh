#!/bin/sh
# Builds the signal-file fuzzer with clang (libFuzzer, ASan, UBSan) and runs
# it for a bounded time. Usage: fuzz/run.sh [seconds] (default 60).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${ZELT_FUZZ_DIR:-$root/build-fuzz}
seconds=${1:-60}
mkdir -p "$out/corpus"
cp "$root"/examples/*.m "$out/corpus/" 2>/dev/null || true
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root/src" \
  "$here/signal_file_fuzz.cpp" \
  "$root/src/analysis/signal_reader.cpp" \
  "$root/src/analysis/number_syntax.cpp" \
  "$root/src/platform/dos_files.cpp" \
  "$root/src/state/app_state.cpp" \
  -o "$out/signal_file_fuzz"
exec "$out/signal_file_fuzz" -max_total_time="$seconds" -max_len=300000 -timeout=10 "$out/corpus"
