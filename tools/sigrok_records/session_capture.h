#pragma once
// A sigrok session file (.sr) as a capture for the tools' importers: every
// analog channel with its name and unit, the period from the session's
// sample rate.
#include <string>

#include "core/capture_format.h"

ImportResult importSessionFile(const std::string& path);
