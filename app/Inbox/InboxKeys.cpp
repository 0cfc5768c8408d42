/*
 * Turns a key press into an inbox action in a fixed order: Ctrl combinations, digits, Shift+E,
 * then bare keys. Digits are read from the physical key code, the rest from Qt's key, so digits
 * work on layouts that type other characters there.
 */
#include "Inbox/InboxKeys.h"

namespace InboxKeys {

int digitOfKeyCode(quint32 keyCode)
{
    // X key codes of the evdev keyboard: 1..9 on the main row, and the
    // keypad's 1..9 (which sit in three rows of three, 7 8 9 on top).
    if (keyCode >= 10 && keyCode <= 18)
        return int(keyCode) - 9;
    switch (keyCode) {
    case 87: return 1;
    case 88: return 2;
    case 89: return 3;
    case 83: return 4;
    case 84: return 5;
    case 85: return 6;
    case 79: return 7;
    case 80: return 8;
    case 81: return 9;
    default: return 0;
    }
}

Action map(int key, quint32 keyCode, Qt::KeyboardModifiers modifiers)
{
    // Keypad keys carry their own modifier; left in, it would make keypad digits and Enter count
    // as modified.
    const Qt::KeyboardModifiers mods = modifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Z: return {Op::undo};
        case Qt::Key_W: return {Op::close};
        case Qt::Key_Period: return {Op::interrupt};
        default: return {};
        }
    }
    // Tested before the arrows, so a keypad digit answers even with Num Lock off. Shift is allowed
    // because some layouts need it to type digits.
    if (const int digit = digitOfKeyCode(keyCode)) {
        if (mods == Qt::NoModifier || mods == Qt::ShiftModifier)
            return {Op::answer, digit};
        return {};
    }
    if (key == Qt::Key_E && mods == Qt::ShiftModifier)
        return {Op::resolve};
    if (mods != Qt::NoModifier)
        return {};
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return {Op::reply};
    case Qt::Key_Escape: return {Op::close};
    case Qt::Key_Down:
    case Qt::Key_J: return {Op::down};
    case Qt::Key_Up:
    case Qt::Key_K: return {Op::up};
    case Qt::Key_E: return {Op::done};
    case Qt::Key_S: return {Op::snooze};
    case Qt::Key_R: return {Op::reply};
    case Qt::Key_F: return {Op::conversation};
    case Qt::Key_O: return {Op::open};
    default: return {};
    }
}

} // namespace InboxKeys
