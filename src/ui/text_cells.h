#pragma once
// Text cells of 8 x 12 pixels on the graphics screen, the text cursor, the
// viewport record and the keyboard as 16-bit key codes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

using KeyCode = pc::KeyCode;
using CellAttr = std::uint8_t;  // background high nibble, foreground low

struct Viewport {
    std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool clip = true;
};

// Key codes the system reacts to.
constexpr KeyCode KEY_ESC = 0x011B;
constexpr KeyCode KEY_ENTER = 0x1C0D;
constexpr KeyCode KEY_HOME = 0x4700;
constexpr KeyCode KEY_UP = 0x4800;
constexpr KeyCode KEY_PGUP = 0x4900;
constexpr KeyCode KEY_LEFT = 0x4B00;
constexpr KeyCode KEY_RIGHT = 0x4D00;
constexpr KeyCode KEY_END = 0x4F00;
constexpr KeyCode KEY_DOWN = 0x5000;
constexpr KeyCode KEY_PGDN = 0x5100;
constexpr KeyCode KEY_INS = 0x5200;
constexpr KeyCode KEY_F1 = 0x3B00;
constexpr KeyCode KEY_F2 = 0x3C00;
constexpr KeyCode KEY_F3 = 0x3D00;
constexpr KeyCode KEY_F4 = 0x3E00;
constexpr KeyCode KEY_F5 = 0x3F00;
constexpr KeyCode KEY_F6 = 0x4000;
constexpr KeyCode KEY_F7 = 0x4100;
constexpr KeyCode KEY_F8 = 0x4200;
constexpr KeyCode KEY_F10 = 0x4400;
constexpr KeyCode KEY_ALT_X = 0x2D00;

constexpr CellAttr EDIT_COLOURS = 0x1F;

// The two colours of an attribute.
constexpr int backgroundOf(CellAttr attribute) { return attribute >> 4; }
constexpr int foregroundOf(CellAttr attribute) { return attribute & 0x0F; }

// Text cursor and keyboard state (fields of the toolkit's one record, ui/ui_state.h).
extern KeyCode& lastKey;
extern std::int16_t& cursorColumn;
extern std::int16_t& cursorRow;
extern bool& insertMode;
extern bool& editing;
extern bool& cursorOff;
extern std::vector<std::uint8_t>& cursorSave;

void startGraphics();
bool pollKey();
void drawCellText(int x, int y, std::string_view text, int foreground, int background);
void writeAt(int column, int row, std::string_view text, CellAttr attribute);
void clearCells(int column, int row, int width, CellAttr attribute);
void setCursor(int column, int row);
void saveViewport(Viewport& vp);
void restoreViewport(const Viewport& vp);
void toggleCursor();
void waitKeyBlinking();
void setHardwareCursor();
// Wait for any key (pollKey until true).
void waitKey();
