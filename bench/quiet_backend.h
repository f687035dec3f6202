#pragma once
// The benchmarks' display: nothing to show and no keys, so a measurement
// sees only the work it times.
#include "platform/backend.h"

class QuietBackend : public pc::DisplayBackend {
public:
    void pumpEvents(int, bool) override {}
    void present() override {}
};
