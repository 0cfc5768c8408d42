#pragma once
// Whether a window has the keyboard focus now, as the X server has it. Qt
// learns of a focus change only once it has read the events queued before
// it, so a global key press handled in the same batch would still see the
// window that was active before. Outside X11, Qt's own view.

class QWindow;

namespace InputFocus {
bool holds(QWindow *window);
}
