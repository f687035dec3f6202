#pragma once
// Keys and screen set-up shared by the forms and file dialog tests.
#include <cctype>
#include <string_view>

#include "platform/backend.h"
#include "test_backend.h"
#include "test_keys.h"
#include "toolkit_reset.h"
#include "ui/text_cells.h"
#include "ui/windows.h"

namespace forms_test {

using testing_support::charKey;
using testing_support::typeText;

inline void press(KeyCode k, int times = 1) {
    for (int i = 0; i < times; ++i) pc::queueKey(k, false);
}

// A fresh screen and the toolkit at its start (no window left open by an
// earlier test that ran out of keys).
inline void freshScreen() { testing_support::resetToolkit(); }

}  // namespace forms_test
