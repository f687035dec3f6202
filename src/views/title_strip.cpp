#include "views/title_strip.h"

#include "state/app_state.h"
#include "platform/graphics.h"

void drawTitleStrip() {
    restoreViewport(app.spectrumView);
    const int w = app.spectrumView.x2 - app.spectrumView.x1;
    pc::setFillStyle(pc::FillStyle::Solid, 7);
    pc::bar(TITLE_STRIP_LEFT, TITLE_STRIP_TOP, w - TITLE_STRIP_RIGHT_MARGIN, TITLE_STRIP_BOTTOM);
    pc::setColor(0);
    pc::setFillStyle(pc::FillStyle::Solid, 0);
    pc::setTextDirection(pc::TextDirection::Horizontal);
    pc::setTextJustify(pc::HJustify::Centre, pc::VJustify::Top);
    pc::outTextXY(w / 2, TITLE_STRIP_TOP, app.title);
    pc::setTextJustify(pc::HJustify::Left, pc::VJustify::Top);
}
