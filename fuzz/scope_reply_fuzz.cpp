// The oscilloscope's reply parser fed from memory: any bytes, no crash, no
// read beyond them, and a parse that never takes more bytes than it got.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/scope_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto trace = std::make_unique<ScopeTrace>();
    const ParsedReply reply = parseScopeReply({data, size}, *trace);
    if (reply.consumed > size) std::abort();
    if (reply.status < 0 || reply.status > 5) std::abort();
    // The field parsers on the raw bytes as one field.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double v = parseScopeNumber(text);
    if (v != v) std::abort();  // never a NaN
    parseScopeCount(text);
    return 0;
}
