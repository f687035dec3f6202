#pragma once
// Start-up of the analyser, the menu tree and the status keys.
#include "ui/menus.h"

// Builds the application's menu bar, left to right, innermost records first.
Menu* buildMenuTree();
// Builds the main status line.
StatusKey* buildStatusLine();

// Every start-up step, in order, ending with the screen layout drawn.
// False when the work areas could not be allocated (the program must stop).
bool startApplication();
