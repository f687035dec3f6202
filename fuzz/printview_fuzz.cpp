// The printer stream parser of zelt-printview over arbitrary bytes: it must
// end cleanly on anything, and its pages must draw, both as marks and as the
// program's packed page raster.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "page_raster.h"
#include "printer_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const printview::Printout p = printview::parsePrinterStream(bytes);
    // The raster at a resolution no stream uses (every mark through the
    // general path) and at PCL's default one (its rows copied whole).
    for (int dpi : {20, 75}) {
        int pages = 0;
        printview::PageRaster raster(dpi, dpi, [&pages](const printview::PackedPage& page) {
            if (page.stride * 8 < static_cast<std::size_t>(page.width) || page.height <= 0) __builtin_trap();
            ++pages;
        }, nullptr);
        printview::MemorySource src(bytes);
        const printview::StreamResult r = printview::printStream(src, raster);
        if (r.pages != pages || static_cast<std::size_t>(pages) != p.pages.size()) __builtin_trap();
    }
    return 0;
}
