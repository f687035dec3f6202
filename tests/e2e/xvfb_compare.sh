#!/bin/bash
# The window build under Xvfb and the headless build, fed the same keys,
# must show the same pixels; the window must also stay quiet while idle.
# Usage: xvfb_compare.sh PATH_TO_ZELT. Exit 77 (skipped) without Xvfb/xdotool.
set -u
ZELT=$(readlink -f "${1:?usage: xvfb_compare.sh PATH_TO_ZELT}")
HERE=$(dirname "$(readlink -f "$0")")
for tool in Xvfb xdotool xwd python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
. "$HERE/xvfb_lib.sh"

WORK=$(mktemp -d)
cleanup() { zelt_window_stop >/dev/null 2>&1; xvfb_stop; rm -rf "$WORK"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The keys: the menu bar, one step right to File, its pull-down opened and
# closed, the title typed in the title editor (Options > Title, with a
# capital and a blank), then the Options pull-down left open.
KEYS_X=(F10 Right Return Escape Escape alt+o t P r o v a space 1 Return alt+o)
printf 'key F10 Right Enter Esc Esc alt+o t\ntext Prova 1\nkey Enter alt+o\nscreenshot headless.png\n' >"$WORK/script.txt"
(cd "$WORK" && ZELT_SCRIPT=script.txt timeout 30 "$ZELT") || fail "headless run ended with $?"
[ -s "$WORK/headless.png" ] || fail "no headless screenshot"

xvfb_start || fail "Xvfb"
mkdir "$WORK/win"
zelt_window_start "$ZELT" "$WORK/win" || fail "window start"
zelt_keys "${KEYS_X[@]}"
sleep 0.5

# 1. What the window shows, read from the X server.
xwd -silent -id "$ZELT_WIN" -out "$WORK/window.xwd" || fail "xwd"
# 2. The backend's own capture (PrintScreen).
xdotool key Print
for i in $(seq 1 50); do
    ls "$WORK/win"/zelt-*.png >/dev/null 2>&1 && break
    sleep 0.1
done
SHOT=$(ls "$WORK/win"/zelt-*.png 2>/dev/null | head -n 1)
[ -n "$SHOT" ] || fail "PrintScreen wrote no zelt-*.png"

# Idle in an open pull-down: at most 2 % of one core.
CPU=$(idle_cpu_percent "$ZELT_PID" 3)
echo "idle CPU with a pull-down open: $CPU %"

zelt_window_stop || fail "the window build did not end with code 0 on SIGTERM"

python3 - "$WORK/headless.png" "$SHOT" "$WORK/window.xwd" <<'PY' || exit 1
import struct, sys, zlib

VGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]

def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path + ': not a PNG'
    pos, idat, palette = 8, b'', []
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
            assert (depth, ctype) == (8, 3), path + ': not 8-bit indexed'
        elif kind == b'PLTE':
            palette = [(body[i] << 16) | (body[i + 1] << 8) | body[i + 2] for i in range(0, n, 3)]
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    rows, prev, stride = [], bytearray(w), w + 1
    for y in range(h):
        f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for x in range(w):
            a = line[x - 1] if x else 0
            b = prev[x]
            c = prev[x - 1] if x else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, palette, b''.join(rows)

def read_xwd(path):
    data = open(path, 'rb').read()
    f = struct.unpack('>25I', data[:100])
    header, w, h, order, bpp, bpl, ncolors = f[0], f[4], f[5], f[7], f[11], f[12], f[19]
    rmask, gmask, bmask = f[14], f[15], f[16]
    assert bpp == 32, 'expected a 32-bit visual, got %d' % bpp
    pix = data[header + 12 * ncolors:]
    def shift(m):
        s = 0
        while m and not m & 1: m >>= 1; s += 1
        return s
    rs, gs, bs = shift(rmask), shift(gmask), shift(bmask)
    fmt = '<' if order == 0 else '>'
    index = {c: i for i, c in enumerate(VGA)}
    out = bytearray(w * h)
    for y in range(h):
        vals = struct.unpack_from(fmt + '%dI' % w, pix, y * bpl)
        for x, v in enumerate(vals):
            rgb = (((v & rmask) >> rs) << 16) | (((v & gmask) >> gs) << 8) | ((v & bmask) >> bs)
            if rgb not in index:
                sys.exit('FAIL: window pixel (%d,%d) is %06X, not a VGA colour' % (x, y, rgb))
            out[y * w + x] = index[rgb]
    return w, h, bytes(out)

hw, hh, hpal, hpix = read_png(sys.argv[1])
sw, sh, spal, spix = read_png(sys.argv[2])
ww, wh, wpix = read_xwd(sys.argv[3])
assert hpal[:16] == VGA and spal[:16] == VGA, 'palette is not the VGA palette'
def diff(a, b, w):
    d = [i for i in range(len(a)) if a[i] != b[i]]
    return '%d pixels differ, first at (%d,%d)' % (len(d), d[0] % w, d[0] // w) if d else ''
if (sw, sh) != (hw, hh) or diff(hpix, spix, hw):
    sys.exit('FAIL: PrintScreen capture differs from the headless screenshot: ' + diff(hpix, spix, hw))
if (ww, wh) != (hw, hh):
    sys.exit('FAIL: window is %dx%d, expected %dx%d at ZELT_SCALE=1' % (ww, wh, hw, hh))
if diff(hpix, wpix, hw):
    sys.exit('FAIL: the window shows other pixels than the headless screenshot: ' + diff(hpix, wpix, hw))
distinct = len(set(hpix))
if distinct < 3:
    sys.exit('FAIL: the screenshot is nearly blank (%d colours)' % distinct)
print('same pixels in the window, its PrintScreen capture and the headless screenshot (%d colours)' % distinct)
PY

awk -v c="$CPU" 'BEGIN { exit !(c <= 2.0) }' || fail "idle CPU $CPU % is above 2 %"
echo "PASS"
