#pragma once
// sigrok session files (.sr, as sigrok-cli and PulseView save them), read
// through libsigrok's own session loading: their analog channels as a record.
#include <string>
#include <string_view>
#include <vector>

#include "instruments/sigrok_acquisition.h"

struct SessionRead {
    std::string error;  // one line, in the library's words where it gave any; empty on success
    AnalogRecord record;
};

// channels: analog channels by name ("A1", "CH2") or by number among the
// analog channels ("2"); none takes the first analog channel.
SessionRead readSessionFile(const std::string& path, const std::vector<std::string>& channels);
// Every analog channel of the session, in its order.
SessionRead readWholeSession(const std::string& path);

