#pragma once
// The three panes where the normal screen puts them, taken from the layout
// code itself (header only: it needs the views layer).
#include "platform/graphics.h"
#include "state/app_state.h"
#include "views/screen_layout.h"

namespace testing_support {

// Sets app.signalView, app.dataView and app.spectrumView as drawLayout
// records them, then gives the test a clean screen again.
inline void usePaneViewportsOfTheLayout() {
    drawLayout();
    pc::initGraphics();
}

}  // namespace testing_support
