#pragma once
// The oscilloscope's reply to a waveform query, as pure functions over bytes:
// fields, numbers, samples and the checksum. The transfer feeds them from the
// serial line; the tests and the fuzzer feed them from memory.
//
// A reply: a status field, 16 header fields (the 12 of a ScopeTrace, then 4
// that are dropped), a count field N, 2 x N raw data bytes (high byte first,
// two's complement) and one checksum byte, the sum of the data bytes modulo
// 256. A field ends at CR or ",".
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/scope_trace.h"

constexpr std::size_t FIELD_LENGTH = 255;
constexpr int HEADER_FIELDS = 16;
constexpr int STORED_HEADER_FIELDS = 12;

// True for the bytes that end a field (CR, ",").
constexpr bool endsField(std::uint8_t byte) { return byte == 13 || byte == 44; }
// Appends a byte that does not end the field; bytes beyond the 255th are dropped.
void appendFieldByte(std::string& field, std::uint8_t byte);

// The status a reply's first field gives: 1 to 5 for the instrument's
// errors, 0 for everything else (accepted, or a field that means nothing).
int replyStatus(std::string_view field);
// The message of an error status 1 to 5; empty for any other.
std::string_view statusMessage(int status);

// A decimal real: leading spaces, an optional sign, digits with an optional
// decimal point, an optional exponent. A field that is not entirely such a
// number, or one beyond the range of a real, gives 0.
double parseScopeNumber(std::string_view field);
// A decimal integer: leading spaces, an optional sign, digits. Not a number,
// or beyond the 32-bit range, gives 0.
std::int32_t parseScopeCount(std::string_view field);

// Stores header field n (1 to 16) into the record: texts as received, numbers
// parsed; fields 13 to 16 are dropped.
void storeHeaderField(ScopeTrace& trace, int n, std::string_view field);

// One raw sample from its two bytes, high first.
constexpr std::int16_t rawSample(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8 | low));
}

struct ReplyBody {
    std::int32_t count = 0;         // N as the count field gave it
    std::uint8_t checksum = 0;      // computed over the data bytes read
    std::uint8_t checksumByte = 0;  // as received
    bool abandoned = false;         // the exchange stopped before its end
    bool checksumOk() const { return checksum == checksumByte; }
};

// Reads the rest of a reply after its status field: the header into the
// record, the count, the data and the checksum byte. The source gives
// readField(), receiveByte() and abandoned(); reading stops as soon as
// abandoned() is true. A count above 8192 reads all 2 x N data bytes, so the
// checksum and the next reply stay in step, and stores the first 8192; a
// count below 1 reads no data.
template <typename Source>
ReplyBody readScopeBody(ScopeTrace& trace, Source& source) {
    ReplyBody body;
    for (int n = 1; n <= HEADER_FIELDS; ++n) {
        const std::string field = source.readField();
        if (source.abandoned()) return body.abandoned = true, body;
        storeHeaderField(trace, n, field);
    }
    const std::string countField = source.readField();
    if (source.abandoned()) return body.abandoned = true, body;
    body.count = parseScopeCount(countField);
    std::uint8_t sum = 0;
    for (std::int64_t i = 1; i <= body.count; ++i) {
        const std::uint8_t high = source.receiveByte();
        sum = static_cast<std::uint8_t>(sum + high);
        if (source.abandoned()) return body.checksum = sum, body.abandoned = true, body;
        const std::uint8_t low = source.receiveByte();
        sum = static_cast<std::uint8_t>(sum + low);
        if (source.abandoned()) return body.checksum = sum, body.abandoned = true, body;
        if (i <= SCOPE_SAMPLES) trace.rawSamples[static_cast<std::size_t>(i)] = rawSample(high, low);
    }
    body.checksum = sum;
    body.checksumByte = source.receiveByte();
    if (source.abandoned()) body.abandoned = true;
    return body;
}

// A reply held in memory as a byte source; running out of bytes counts as
// the end of the exchange.
class MemoryReplySource {
public:
    explicit MemoryReplySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::string readField();
    std::uint8_t receiveByte();
    bool abandoned() const { return exhausted_; }
    std::size_t consumed() const { return pos_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool exhausted_ = false;
};

struct ParsedReply {
    int status = 0;
    ReplyBody body;
    std::size_t consumed = 0;  // bytes the reply took
};

// A whole reply from memory into the record; a status 1 to 5 ends it there.
ParsedReply parseScopeReply(std::span<const std::uint8_t> bytes, ScopeTrace& trace);
