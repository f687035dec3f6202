#pragma once
// The SDL2 window backend: the framebuffer in a window titled "ZELT",
// scaled by a whole factor, keys translated to PC key codes.
#include <memory>
#include <string>

#include "platform/backend.h"

namespace pc {

// Opens the window; nothing, with the reason in error, when no display can
// be opened. ZELT_SCALE (a whole number) overrides the scale factor.
std::unique_ptr<DisplayBackend> makeSdlBackend(std::string& error);

// The scale of the window: the largest whole factor by which 640 x 480 fits
// into the given area (at least 1), or the one ZELT_SCALE requests when it
// fits. A request that does not fit, or is no whole number from 1 to 16,
// gives the largest that fits and a one-line note for stderr saying so.
struct ScaleChoice {
    int scale = 1;
    std::string note;  // empty when the request was used as given, or there was none
};
ScaleChoice chooseScale(int usableWidth, int usableHeight, const char* requested);

}  // namespace pc
