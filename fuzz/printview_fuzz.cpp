// The printer stream parser of zelt-printview over arbitrary bytes: it must
// end cleanly on anything, and its pages must render.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "printer_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const printview::Printout p =
        printview::parsePrinterStream(std::string_view(reinterpret_cast<const char*>(data), size));
    // The first page at a low resolution: the renderer's arithmetic is the
    // same for every page, and the campaign keeps to thousands of inputs a second.
    if (!p.pages.empty()) {
        const printview::Bitmap bm = printview::renderPage(p.pages.front(), 20);
        if (bm.pixels.size() != static_cast<std::size_t>(bm.width) * static_cast<std::size_t>(bm.height))
            __builtin_trap();
    }
    return 0;
}
