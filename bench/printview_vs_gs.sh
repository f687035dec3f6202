#!/bin/sh
# zelt-printview against Ghostscript, per page: Ghostscript renders a few
# PostScript pages (text, rules, halftone grey) to 1-bit PNGs (pngmono) at a
# printer's resolution; zelt-printview draws the stream Ghostscript's driver
# made of the same pages to 1-bit PNGs at the same resolution. Rounds of
# the two alternate; the medians of the rounds are printed, with the load.
# Usage: bench/printview_vs_gs.sh [build dir] [rounds]   (default build, 7)
set -eu
build=${1:-build}
rounds=${2:-7}
pv="$build/zelt-printview"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
pages=6

cat >"$work/pages.ps" <<'PS'
%!PS
<< /PageSize [612 792] >> setpagedevice
1 1 6 {
  /n exch def
  /Helvetica findfont 14 scalefont setfont
  0 1 40 { /i exch def 54 740 i 16 mul sub moveto (Harmonic analysis of a periodic waveform, line ) show i 3 string cvs show } for
  n 10 div 0.2 add setgray 300 250 150 0 360 arc fill
  0 setgray 2 setlinewidth 54 72 moveto 558 400 lineto stroke
  54 60 504 6 rectfill
  showpage
} for
PS

now() { date +%s%N; }
median() { tr ' ' '\n' | sed '/^$/d' | sort -n | sed -n "$(((rounds + 1) / 2))p"; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
printf '%-9s %5s  %12s  %12s  %6s\n' device dpi "gs ms/page" "pv ms/page" "gs/pv"
for entry in ljet4:600 djet500:300 laserjet:300 eps9high:240x216 epson:240x72; do
  device=${entry%%:*}
  res=${entry#*:}
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE="$device" -r"$res" -sOutputFile="$work/$device.prn" "$work/pages.ps"
  gsTimes=
  pvTimes=
  for r in $(seq "$rounds"); do
    rm -rf "$work/out"
    mkdir "$work/out"
    t0=$(now)
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pngmono -r"$res" -sOutputFile="$work/out/gs-%d.png" "$work/pages.ps"
    t1=$(now)
    "$pv" -r "$res" -o "$work/out/pv-%d.png" "$work/$device.prn" >/dev/null
    t2=$(now)
    gsTimes="$gsTimes $(((t1 - t0) / 1000))"
    pvTimes="$pvTimes $(((t2 - t1) / 1000))"
  done
  gsMed=$(echo "$gsTimes" | median)
  pvMed=$(echo "$pvTimes" | median)
  awk -v d="$device" -v r="$res" -v g="$gsMed" -v p="$pvMed" -v n="$pages" \
    'BEGIN { printf "%-9s %5s  %12.2f  %12.2f  %6.1f\n", d, r, g / n / 1000, p / n / 1000, g / p }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
