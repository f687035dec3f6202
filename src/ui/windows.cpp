#include "ui/windows.h"

#include <limits>
#include <new>

#include "platform/graphics.h"


namespace {

std::size_t windowMemoryLimit = std::numeric_limits<std::size_t>::max();

std::string_view cutTitle(std::string_view title) { return title.substr(0, MAX_TITLE_LENGTH); }

}  // namespace

void setWindowMemoryLimit(std::size_t bytes) { windowMemoryLimit = bytes; }

void drawFrame(int x1, int y1, int x2, int y2, std::string_view title, int fill,
               int titleColour, int frameColour, bool hasTitle) {
    title = cutTitle(title);
    titleHeight = hasTitle ? TITLE_HEIGHT : 0;
    const int t = titleHeight;
    pc::setViewport(x1 - 1, y1 - t - 1, x2 + 3, y2 + 3, true);
    const int w = x2 - x1 + 2;
    const int h = y2 - y1 + t + 2;

    pc::setFillStyle(pc::FillStyle::Solid, fill);
    pc::bar(1, 1, w - 1, h - 1);

    pc::setColor(frameColour);
    pc::setLineStyle(pc::LineStyle::Solid);
    pc::rectangle(0, 0, w, h);

    pc::setFillStyle(pc::FillStyle::Solid, 0);
    pc::bar(w + 1, 2, w + 2, h + 2);
    pc::bar(2, h + 1, w, h + 2);

    if (hasTitle) {
        pc::setColor(frameColour);
        pc::line(1, t, w - 1, t);
        pc::setTextJustify(pc::HJustify::Centre, pc::VJustify::Centre);
        pc::setColor(titleColour);
        pc::outTextXY(w / 2, t / 2 + 1, title);
        pc::setTextJustify(pc::HJustify::Left, pc::VJustify::Top);
    }

    pc::setViewport(x1, y1, x2, y2, true);
}

void pushWindow(int x1, int y1, int x2, int y2, std::string_view title, int fill,
                int titleColour, int frameColour, bool hasTitle) {
    title = cutTitle(title);
    const int t = hasTitle ? TITLE_HEIGHT : 0;
    const int bx1 = x1 - 1, by1 = y1 - t - 1, bx2 = x2 + 3, by2 = y2 + 3;

    // Short of memory: the window is silently not opened, so nothing may be
    // drawn or saved either (closing it later pops the window below).
    const std::size_t size = pc::imageSize(bx1, by1, bx2, by2);
    if (windowMemoryLimit <= size) return;
    auto* image = new (std::nothrow) std::uint8_t[size];
    if (image == nullptr) return;
    auto* record = new (std::nothrow) WindowRecord;
    if (record == nullptr) {
        delete[] image;
        return;
    }

    titleHeight = t;
    record->link = windowTop;
    record->hasTitle = hasTitle;
    record->x1 = static_cast<std::int16_t>(x1);
    record->y1 = static_cast<std::int16_t>(y1);
    saveViewport(record->savedViewport);

    pc::setViewport(0, 0, pc::maxX(), pc::maxY(), true);
    record->imageSize = static_cast<std::uint32_t>(size);
    record->image = image;
    pc::getImage(bx1, by1, bx2, by2, image);

    drawFrame(x1, y1, x2, y2, title, fill, titleColour, frameColour, hasTitle);
    windowTop = record;
}

void popWindow() {
    if (windowTop == nullptr) return;
    WindowRecord* r = windowTop;
    titleHeight = r->hasTitle ? TITLE_HEIGHT : 0;
    pc::setViewport(0, 0, pc::maxX(), pc::maxY(), true);
    pc::putImage(r->x1 - 1, r->y1 - titleHeight - 1, r->image);
    delete[] r->image;
    windowTop = r->link;
    // The system always clips, so the saved clip flag is not consulted.
    pc::setViewport(r->savedViewport.x1, r->savedViewport.y1, r->savedViewport.x2,
                    r->savedViewport.y2, true);
    delete r;
}

void openWindow(int c1, int r1, int c2, int r2, std::string_view title, int fill,
                int titleColour) {
    pushWindow(8 * (c1 - 1) + 1, 12 * (r1 - 1) + 1, 8 * (c2 - 1) + 1, 12 * (r2 - 1) + 1, title,
               fill, titleColour, FRAME_COLOUR, true);
}

void openPlainWindow(int c1, int r1, int c2, int r2, int fill, int titleColour) {
    pushWindow(8 * (c1 - 1) + 1, 12 * (r1 - 1) + 1, 8 * (c2 - 2) + 1, 12 * (r2 - 2) + 1, "",
               fill, titleColour, FRAME_COLOUR, false);
}

void drawPanel(int c1, int r1, int c2, int r2, std::string_view title, int fill,
               int titleColour) {
    drawFrame(8 * (c1 - 1), 12 * (r1 - 1), 8 * (c2 - 1), 12 * (r2 - 1), title, fill, titleColour,
              FRAME_COLOUR, true);
}

void closeWindow() { popWindow(); }
