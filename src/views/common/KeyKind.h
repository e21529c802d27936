#pragma once

#include <Qt>

namespace stillwick {

// What a key from the keyboard does to a window that takes the keys unasked, and to the focus
// ring: the one place that says which keys move the focus and which answer.
enum class KeyKind {
    // Shift, Ctrl, Alt, Super or a lock on its own: it types nothing.
    modifier,
    // Tab, Shift+Tab and the arrows: they move the focus or the choice, and show the ring.
    move,
    // Return, Enter, Space and Escape: they act on the focused control or answer the window.
    answer,
    // Anything else, and any of the above with Ctrl, Alt or Super: a chord types.
    typing,
};

KeyKind keyKind(int key, Qt::KeyboardModifiers modifiers);
// A modifier on its own, or a lock.
bool isModifierKey(int key);
// The keys that move the keyboard's focus around a window, with or without modifiers: the moves,
// and Home, End, Page Up and Page Down, which move the current row of a list.
bool navigatesFocus(int key);

} // namespace stillwick
