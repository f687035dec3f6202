#pragma once
// The command numbers carried by the menu items and the status keys: the one
// list, below the dispatcher, the zooms and every other layer that names one.
#include "ui/menus.h"

constexpr CommandId CMD_NONE = 0;
constexpr CommandId CMD_EXIT = 1;
constexpr CommandId CMD_HARMONICS_FORM = 2;
constexpr CommandId CMD_LOAD_SIGNAL = 4;
constexpr CommandId CMD_SYSTEM_MENU = 5;
constexpr CommandId CMD_ANALYSE = 7;
constexpr CommandId CMD_RECONSTRUCT = 8;
constexpr CommandId CMD_ZOOM_SPECTRUM = 9;
constexpr CommandId CMD_OPTIONS_FORM = 10;
constexpr CommandId CMD_PRINT_REPORT = 11;
constexpr CommandId CMD_PRINT_SPECTRUM = 12;
constexpr CommandId CMD_LOAD_ANALYSIS = 13;
constexpr CommandId CMD_SAVE_ANALYSIS = 14;
constexpr CommandId CMD_ZOOM_SIGNAL = 15;
constexpr CommandId CMD_ZOOM_DATA = 16;
constexpr CommandId CMD_PRINT_SIGNAL = 17;
constexpr CommandId CMD_EDIT_TITLE = 18;
constexpr CommandId CMD_CURSOR = 19;
constexpr CommandId CMD_LOAD_SCOPE = 20;
constexpr CommandId CMD_CHANNELS_FORM = 21;
constexpr CommandId CMD_CLEAR_MARKS = 22;

// The answers of the message boxes' status keys, apart from the menus' numbers.
constexpr CommandId MSG_RETRY = 100;
constexpr CommandId MSG_EXIT = 101;
constexpr CommandId MSG_HELP = 102;
