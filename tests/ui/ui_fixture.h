#pragma once
#include <string>
// Shared set-up of the toolkit tests: a fresh screen, the toolkit's globals
// back at their start values, and helpers to read the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/graphics.h"
#include "screen_text.h"
#include "test_backend.h"
#include "test_keys.h"
#include "toolkit_reset.h"
#include "ui/menus.h"
#include "ui/message_box.h"
#include "ui/text_cells.h"
#include "ui/windows.h"

using testing_support::resetToolkit;

inline std::vector<std::uint8_t> screenCopy() { return testing_support::screenSnapshot(); }

// Fills the whole screen with a pattern no drawing of the toolkit produces,
// so that anything left behind shows.
inline void paintBackdrop() {
    pc::setViewport(0, 0, pc::maxX(), pc::maxY(), true);
    for (int y = 0; y <= pc::maxY(); ++y)
        for (int x = 0; x <= pc::maxX(); ++x) pc::putPixel(x, y, (x / 3 + y / 5) % 16);
}

inline int countDifferences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

inline bool sameViewport(const pc::ViewportSettings& v, int x1, int y1, int x2, int y2) {
    return v.x1 == x1 && v.y1 == y1 && v.x2 == x2 && v.y2 == y2 && v.clip;
}

// A letter key as the keyboard gives it (scan code high, character low),
// and Alt with a letter: the platform's key table.
inline KeyCode letterKey(char c) { return testing_support::charKey(c); }
using testing_support::altKey;

// A readable test-case name from a case's description: letters and digits
// kept, everything else an underscore.
inline std::string caseName(const char* what) {
    std::string n;
    for (const char* p = what; *p; ++p) {
        const char ch = *p;
        n += (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ? ch : '_';
    }
    return n;
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { resetToolkit(); }
    void TearDown() override {
        while (windowTop != nullptr) popWindow();
        setWindowMemoryLimit(std::numeric_limits<std::size_t>::max());
        for (Menu* m : bars_) releaseMenuBar(m);
        for (StatusKey* k : statusLines_) releaseStatusLine(k);
        for (MenuItem* i : items_) releaseMenuItems(i);
    }
    Menu* keep(Menu* bar) {
        bars_.push_back(bar);
        return bar;
    }
    StatusKey* keep(StatusKey* keys) {
        statusLines_.push_back(keys);
        return keys;
    }
    MenuItem* keep(MenuItem* items) {
        items_.push_back(items);
        return items;
    }

private:
    std::vector<Menu*> bars_;
    std::vector<StatusKey*> statusLines_;
    std::vector<MenuItem*> items_;
};
