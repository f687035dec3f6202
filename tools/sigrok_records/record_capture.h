#pragma once
// A record from libsigrok as a capture, so the one way from a capture to a
// signal file (channels, one period, the file's text) serves it too.
#include <string>

#include "core/capture_format.h"
#include "instruments/sigrok_acquisition.h"

// layout: what the record came from ("Demo device", "sigrok session").
Capture captureOf(AnalogRecord record, const std::string& layout);
