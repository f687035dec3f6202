#pragma once
// The PCL raster row encodings (ESC *b#M): 0 plain, 1 run-length pairs,
// 2 TIFF PackBits, 3 delta row and 9 compressed replacement delta row, each
// decoded onto the seed row (the row before), as the printer does.
#include <cstddef>
#include <cstdint>

namespace printview {

// Decodes one row's n data bytes in the given mode into row, which holds
// the seed row's rowLen bytes on entry and has room for capacity bytes
// (bytes past it are dropped). Returns the new row's length in bytes; the
// bytes from there to the old length are zeroed. An unknown mode returns
// the row unchanged with ok false.
struct DecodedRow {
    std::size_t length = 0;
    bool ok = true;
};
DecodedRow decodePclRow(int mode, const std::uint8_t* data, std::size_t n, std::uint8_t* row, std::size_t rowLen,
                        std::size_t capacity);

}  // namespace printview
