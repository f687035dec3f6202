// The printer stream parser of zelt-printview over arbitrary bytes: it must
// end cleanly on anything, and its pages must render.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "printer_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const printview::Printout p =
        printview::parsePrinterStream(std::string_view(reinterpret_cast<const char*>(data), size));
    // A few pages at a low resolution keep a run at thousands of inputs a second.
    std::size_t drawn = 0;
    for (const printview::Page& page : p.pages) {
        if (drawn++ == 3) break;
        const printview::Bitmap bm = printview::renderPage(page, 20);
        if (bm.pixels.size() != static_cast<std::size_t>(bm.width) * static_cast<std::size_t>(bm.height))
            __builtin_trap();
    }
    return 0;
}
