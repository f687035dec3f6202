#pragma once
// The main screen (drawn by drawLayout) and the chart title's editor.
#include "views/screen_layout.h"

// The title editor (menu Opzioni > Titolo).
void editTitle();
