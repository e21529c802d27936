/*
 * Sorts a key press into a kind by testing in a fixed order: lone modifier, chord, move, answer,
 * and typing for what is left. The small switch tables hold the key sets, and the move set also
 * serves navigatesFocus().
 */
#include "KeyKind.h"

namespace stillwick {
namespace {

bool isMoveKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

bool isAnswerKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

} // namespace

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

KeyKind keyKind(int key, Qt::KeyboardModifiers modifiers)
{
    // Comes before the chord test, as a Ctrl press may carry the Ctrl modifier itself and would
    // then count as typing.
    if (isModifierKey(key))
        return KeyKind::modifier;
    // Shift+Tab moves back; with Ctrl, Alt or Super any key is a chord, which types.
    if ((modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != 0)
        return KeyKind::typing;
    if (isMoveKey(key))
        return KeyKind::move;
    // Keypad Enter and Shift+Return get here too, because the mask above drops those two
    // modifiers.
    if (isAnswerKey(key))
        return KeyKind::answer;
    return KeyKind::typing;
}

// Wider than KeyKind::move: Home is typing to keyKind() but navigates here, and so does Tab with
// Ctrl held.
bool navigatesFocus(int key)
{
    switch (key) {
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return isMoveKey(key);
    }
}

} // namespace stillwick
