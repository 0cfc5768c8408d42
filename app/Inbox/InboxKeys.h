#pragma once
// The inbox window's keys: one pure map from a key press (the key, its X
// key code and its modifiers) to an inbox operation. The digits are read by
// key code, so Shift+1 (which arrives as "!") still answers 1, whatever the
// keyboard layout.

#include <QtCore/Qt>

namespace InboxKeys {

enum class Op { none, undo, close, interrupt, answer, resolve, reply, down, up, done, snooze, conversation, open };

struct Action {
    Op op = Op::none;
    int digit = 0; // 1..9 for Op::answer
    bool operator==(const Action &) const = default;
};

// The digit 1..9 of a main-row or keypad key code, or 0.
int digitOfKeyCode(quint32 keyCode);

// `key` is Qt's key (letters upper case, whatever Shift); `keyCode` the X key
// code (QKeyEvent::nativeScanCode on xcb). Keypad and lock states never count.
Action map(int key, quint32 keyCode, Qt::KeyboardModifiers modifiers);

} // namespace InboxKeys
