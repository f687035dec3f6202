#include "pcl_rows.h"

#include <algorithm>
#include <cstring>

namespace printview {

namespace {

// Writes into the row, dropping what falls past its capacity.
struct RowWriter {
    std::uint8_t* row;
    std::size_t capacity;
    std::size_t pos = 0;
    std::size_t end = 0;  // one past the furthest byte written

    void put(std::uint8_t b) {
        if (pos < capacity) row[pos] = b;
        ++pos;
        end = std::max(end, std::min(pos, capacity));
    }
    void repeat(std::uint8_t b, std::size_t count) {
        if (pos < capacity) std::memset(row + pos, b, std::min(count, capacity - pos));
        pos += count;
        end = std::max(end, std::min(pos, capacity));
    }
};

// Offsets and counts longer than their field go on in bytes that add up
// while each is 255.
std::size_t extended(std::size_t value, std::size_t fieldMax, const std::uint8_t* data, std::size_t n, std::size_t& i) {
    if (value != fieldMax) return value;
    while (i < n) {
        const std::uint8_t b = data[i++];
        value += b;
        if (b != 255) break;
    }
    return value;
}

}  // namespace

DecodedRow decodePclRow(int mode, const std::uint8_t* data, std::size_t n, std::uint8_t* row, std::size_t rowLen,
                        std::size_t capacity) {
    RowWriter w{row, capacity};
    rowLen = std::min(rowLen, capacity);
    std::size_t i = 0;
    switch (mode) {
        case 0:
            for (; i < n; ++i) w.put(data[i]);
            break;
        case 1:
            for (; i + 1 < n; i += 2) w.repeat(data[i + 1], static_cast<std::size_t>(data[i]) + 1);
            break;
        case 2:
            while (i < n) {
                const auto c = static_cast<std::int8_t>(data[i++]);
                if (c >= 0) {
                    for (int k = 0; k <= c && i < n; ++k) w.put(data[i++]);
                } else if (c != -128 && i < n) {
                    w.repeat(data[i++], static_cast<std::size_t>(1 - c));
                }
            }
            break;
        case 3:
            w.end = rowLen;
            while (i < n) {
                const std::uint8_t c = data[i++];
                const std::size_t count = (c >> 5) + 1u;
                w.pos += extended(c & 0x1Fu, 31, data, n, i);
                for (std::size_t k = 0; k < count && i < n; ++k) w.put(data[i++]);
            }
            return {std::max(w.end, rowLen), true};
        case 9:
            w.end = rowLen;
            while (i < n) {
                const std::uint8_t c = data[i++];
                if (c & 0x80) {  // a run of one byte
                    w.pos += extended((c >> 5) & 3u, 3, data, n, i);
                    const std::size_t count = extended(c & 0x1Fu, 31, data, n, i) + 2;
                    if (i < n) w.repeat(data[i++], count);
                } else {  // literal bytes
                    w.pos += extended((c >> 3) & 0x0Fu, 15, data, n, i);
                    const std::size_t count = extended(c & 7u, 7, data, n, i) + 1;
                    for (std::size_t k = 0; k < count && i < n; ++k) w.put(data[i++]);
                }
            }
            return {std::max(w.end, rowLen), true};
        default:
            return {rowLen, false};
    }
    // The whole-row modes replace the seed: what the new row does not reach
    // is blank.
    if (w.end < rowLen) std::memset(row + w.end, 0, rowLen - w.end);
    return {w.end, true};
}

}  // namespace printview
