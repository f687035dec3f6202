#!/bin/sh
# A one-million-row two-column export read by zelt's importer and by
# pandas.read_csv, in turn, ROUNDS times (default 9) on the same file (in the
# page cache after the first read): medians and ranges of both, with the
# machine's load average before and after.
# Usage: bench/capture_import_vs_pandas.sh [build dir] [rounds]   (default build-test, 9)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-test}
rounds=${2:-9}
bench="$build/bench/capture_import_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
file="$work/export.csv"
# Debian's python3-pandas: the first python3 on the path that has it, else /usr/bin/python3.
python=python3
python3 -c 'import pandas' 2>/dev/null || python=/usr/bin/python3
"$python" -c 'import pandas' || { echo "pandas is missing: scripts/install-deps --test" >&2; exit 1; }
"$bench" --write "$file" 1000000
echo "file: $(wc -c <"$file") bytes, 1000000 rows; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/zelt"
: >"$work/pandas"
"$bench" --once "$file" >/dev/null  # both read a cached file
for i in $(seq "$rounds"); do
  "$bench" --once "$file" | cut -d' ' -f1 >>"$work/zelt"
  "$python" "$here/pandas_read.py" "$file" | cut -d' ' -f1 >>"$work/pandas"
done
stats() {
  sort -n "$1" | awk '{ v[NR] = $1 } END { printf "median %.1f ms, range %.1f to %.1f ms", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
echo "zelt importer:    $(stats "$work/zelt")"
echo "pandas.read_csv:  $(stats "$work/pandas")"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
