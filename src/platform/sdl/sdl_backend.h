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

// The largest whole factor by which 640 x 480 fits into the given area (at
// least 1); requested (from ZELT_SCALE) when it is a whole number from 1 up.
int chooseScale(int usableWidth, int usableHeight, const char* requested);

}  // namespace pc
