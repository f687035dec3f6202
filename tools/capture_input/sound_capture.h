#pragma once
// Sound files (WAV, FLAC, and what else libsndfile reads) as captures: the
// sample period from the rate, the values as full-scale fractions times a
// scale in volts.
#include <string_view>

#include "core/capture_format.h"

// Read from memory; scale: the volts of full scale.
ImportResult importSoundFile(std::string_view bytes, double scale, const ImportOptions& options);
