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

// What a count field says of the block that follows.
enum class CountFault {
    None,            // 0 to 8192 samples
    Malformed,       // not a number, negative, or beyond the 32-bit range: read as
                     // parseScopeCount gives it (no data), and said so
    BeyondCapacity,  // more samples than the record's 8192: not read at all
};
CountFault countFault(std::string_view field);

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
    // What the count field says; a field cut off by a timeout is never
    // Malformed (the timeout was reported).
    CountFault countFault = CountFault::None;
    bool checksumOk() const { return checksum == checksumByte; }
};

// A byte source of the reply readers gives receiveByte(); failed(), true
// when the last byte did not come (a timeout, the end of the bytes); and
// abandoned(), true once the exchange is given up. Reading stops as soon as
// abandoned() is true.

// One field: bytes up to CR or ",", or up to a byte that did not come,
// which ends the field with what was read so far.
template <typename Source>
std::string readReplyField(Source& source) {
    std::string field;
    for (;;) {
        const std::uint8_t byte = source.receiveByte();
        if (source.failed() || endsField(byte)) return field;
        appendFieldByte(field, byte);
    }
}

// The status field. The instrument ends each reply with a CR (some set-ups
// with CR LF), which nothing reads after the checksum: line ends before the
// status are that last reply's end and are skipped, so the status is this
// reply's first character. A reply without them reads as it always did.
template <typename Source>
std::string readStatusField(Source& source) {
    std::string field;
    bool started = false;
    for (;;) {
        const std::uint8_t byte = source.receiveByte();
        if (source.failed()) return field;
        if (!started && (byte == 13 || byte == 10)) continue;
        started = true;
        if (endsField(byte)) return field;
        appendFieldByte(field, byte);
    }
}

// Reads the rest of a reply after its status field: the header into the
// record, the count, the data and the checksum byte. A count field beyond
// the record's capacity ends the reading there, before any data byte (its
// block is refused, not read); a count below 1 reads no data.
template <typename Source>
ReplyBody readScopeBody(ScopeTrace& trace, Source& source) {
    ReplyBody body;
    for (int n = 1; n <= HEADER_FIELDS; ++n) {
        const std::string field = readReplyField(source);
        if (source.abandoned()) return body.abandoned = true, body;
        storeHeaderField(trace, n, field);
    }
    const std::string countField = readReplyField(source);
    if (source.abandoned()) return body.abandoned = true, body;
    body.count = parseScopeCount(countField);
    body.countFault = countFault(countField);
    // A field cut off by a timeout was reported by the timeout; what it left
    // is read as it reads. A count beyond the record is refused all the same.
    if (source.failed() && body.countFault == CountFault::Malformed) body.countFault = CountFault::None;
    if (body.countFault == CountFault::BeyondCapacity) return body;
    std::uint8_t sum = 0;
    for (std::int32_t i = 1; i <= body.count; ++i) {
        const std::uint8_t high = source.receiveByte();
        sum = static_cast<std::uint8_t>(sum + high);
        if (source.abandoned()) return body.checksum = sum, body.abandoned = true, body;
        const std::uint8_t low = source.receiveByte();
        sum = static_cast<std::uint8_t>(sum + low);
        if (source.abandoned()) return body.checksum = sum, body.abandoned = true, body;
        trace.rawSamples[static_cast<std::size_t>(i)] = rawSample(high, low);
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
    std::string readField() { return readReplyField(*this); }
    std::uint8_t receiveByte();
    bool failed() const { return exhausted_; }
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

// A whole reply from memory into the record (line ends before its status
// skipped); a status 1 to 5 ends it there.
ParsedReply parseScopeReply(std::span<const std::uint8_t> bytes, ScopeTrace& trace);
