#pragma once
// Framed windows with a drop shadow on a stack that saves and restores the
// screen under them; the same frame without saving for the panes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text_cells.h"

struct WindowRecord {
    WindowRecord* link = nullptr;
    bool hasTitle = false;
    std::int16_t x1 = 0, y1 = 0;
    Viewport savedViewport;
    std::uint32_t imageSize = 0;
    std::uint8_t* image = nullptr;
};

constexpr int TITLE_HEIGHT = 10;
constexpr int FRAME_COLOUR = 5;
constexpr std::size_t MAX_TITLE_LENGTH = 63;

// The window stack (fields of the toolkit's one record, ui/ui_state.h).
extern WindowRecord*& windowTop;
extern int& titleHeight;

void drawFrame(int x1, int y1, int x2, int y2, std::string_view title, int fill,
               int titleColour, int frameColour, bool hasTitle);
void pushWindow(int x1, int y1, int x2, int y2, std::string_view title, int fill,
                int titleColour, int frameColour, bool hasTitle);
void popWindow();

void openWindow(int c1, int r1, int c2, int r2, std::string_view title, int fill,
                int titleColour);
void openPlainWindow(int c1, int r1, int c2, int r2, int fill, int titleColour);
void drawPanel(int c1, int r1, int c2, int r2, std::string_view title, int fill,
               int titleColour);
void closeWindow();

// Largest block of memory a window may take; tests lower it to check the
// short-of-memory path. Default: no limit beyond what allocation gives.
void setWindowMemoryLimit(std::size_t bytes);
