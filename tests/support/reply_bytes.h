#pragma once
// Builds an instrument reply byte for byte, for the reply and transfer tests.
#include <cstdint>
#include <string>
#include <vector>

struct ReplyPlan {
    std::string status = "0";
    double offset = 0;
    double scale = 1;
    double interval = 1e-3;
    std::string count;  // empty: the number of samples
    std::vector<std::int16_t> samples;
    int checksumDelta = 0;  // added to the true checksum
};

inline std::vector<std::uint8_t> replyBytes(const ReplyPlan& r) {
    auto num = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6E", v);
        return std::string(buf);
    };
    std::string text = r.status + "\r";
    text += "CH1,PM3382A,V," + num(r.offset) + ",0," + num(r.scale) + "," + num(r.interval) +
            ",0,S,LIN,1,0,0,0,0,0,";
    text += (r.count.empty() ? std::to_string(r.samples.size()) : r.count) + "\r";
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    std::uint8_t sum = 0;
    for (const std::int16_t s : r.samples) {
        const auto u = static_cast<std::uint16_t>(s);
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        sum = static_cast<std::uint8_t>(sum + (u >> 8) + (u & 0xFF));
    }
    bytes.push_back(static_cast<std::uint8_t>(sum + r.checksumDelta));
    return bytes;
}
