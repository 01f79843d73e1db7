// The browser engine's modifier bits for host-window input: from a key message (with the keypad and left/right
// side bits) and from a mouse message's key flags.
//
// Threads: any thread (reads the process-wide key state).
#pragma once

#include <cstdint>

#include "win/Message.h"

// Modifiers of a key message: caps lock, shift, control, alt, num lock; keypad for the keypad's keys (digits,
// operators, Clear, Num Lock, Enter with the extended bit) and for the navigation keys without the extended bit;
// left or right for Shift, Control, Alt and the two Windows keys. For character messages `wParam` is a character,
// not a key, so only the state bits apply (otherwise "a" to "o" would read as keypad keys).
uint32_t KeyboardModifiers(win::WPARAM wParam, win::LPARAM lParam, bool isCharacter = false);
// Modifiers of a mouse message: caps lock, shift, control, alt, the three buttons, num lock.
uint32_t MouseModifiers(win::WPARAM wParam);
