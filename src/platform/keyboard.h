#pragma once
// Keyboard BIOS of our stand-in PC: the key codes a PC keyboard BIOS returns
// (scan code high, character low) and the Shift flags.
#include <cstdint>

namespace pc {

using KeyCode = std::uint16_t;

// True when a keystroke is waiting. Never waits long: when the program has
// drawn nothing since it last asked (it is idle), the platform may block
// briefly for the next event instead of spinning.
bool keyWaiting();
// Remove and return the next keystroke; waits for one when none is waiting.
KeyCode readKey();
// The keystroke waiting next, left waiting; 0 when there is none. For work
// that watches for a key between its steps (a transfer watching for Esc):
// this look never counts as idle, so it never blocks, and a key script does
// not press its next key into the work. Keys typed ahead stay in order for
// whatever asks for a key next.
KeyCode peekKeyWhileBusy();
// Either Shift key, as it was when the key being handled was pressed.
bool shiftHeld();

// A delay that sleeps (the analyser's 1 ms waits). While it waits it
// collects the window's events and presents at the frame pace, and a run of
// 1 ms delays lasts 1 ms a delay on average. delayMs(0) is a wait point
// only: events if due, and a raised exit request runs the exit path.
void delayMs(unsigned ms);

}  // namespace pc
