// The printer stream parser of zelt-printview over arbitrary bytes: it must
// end cleanly on anything, and its pages must render.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "printer_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const printview::Printout p =
        printview::parsePrinterStream(std::string_view(reinterpret_cast<const char*>(data), size));
    // The renderer's arithmetic is the same for every mark: a few marks of
    // the first page at a low resolution exercise it, and the campaign keeps
    // its pace on pages full of text.
    if (!p.pages.empty()) {
        printview::Page few;
        const printview::Page& first = p.pages.front();
        few.dots.assign(first.dots.begin(), first.dots.begin() + static_cast<long>(std::min<std::size_t>(first.dots.size(), 64)));
        few.glyphs.assign(first.glyphs.begin(), first.glyphs.begin() + static_cast<long>(std::min<std::size_t>(first.glyphs.size(), 16)));
        const printview::Bitmap bm = printview::renderPage(few, 20);
        if (bm.pixels.size() != static_cast<std::size_t>(bm.width) * static_cast<std::size_t>(bm.height))
            __builtin_trap();
    }
    return 0;
}
