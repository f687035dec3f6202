#!/bin/sh
# Time of a 2048-sample transfer from zelt-scope-sim at line speed (38400
# bit/s), against the floor the 1 ms step before every byte read sets: one
# millisecond for each byte of the reply.
# Usage: bench/scope_transfer.sh [build dir] [runs]   (default build-test, 5)
set -eu
build=${1:-build-test}
runs=${2:-5}
sim="$build/zelt-scope-sim"
zelt="$build/zelt"
work=$(mktemp -d)
simpid=
cleanup() {
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null && wait "$simpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

bytes=$("$sim" --dump-reply 1 | wc -c)
"$sim" >"$work/port" &
simpid=$!
while [ ! -s "$work/port" ]; do sleep 0.05; done
port=$(head -n 1 "$work/port")
printf 'key F7\n' >"$work/f7.txt"
: >"$work/empty.txt"

ms() {
  start=$(date +%s%N)
  ZELT_COM2=$port ZELT_SCRIPT=$1 "$zelt" 2>/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

results=
for i in $(seq "$runs"); do
  base=$(ms "$work/empty.txt")
  full=$(ms "$work/f7.txt")
  results="$results $((full - base))"
done
median=$(echo "$results" | tr ' ' '\n' | sed '/^$/d' | sort -n | sed -n "$(((runs + 1) / 2))p")
echo "reply: $bytes bytes; floor: $bytes ms"
echo "transfer (start-up and exit taken off), $runs runs:$results ms"
awk -v t="$median" -v f="$bytes" 'BEGIN { printf "median: %d ms = %.3f x the floor\n", t, t / f }'
