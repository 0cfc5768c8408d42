#pragma once
// Small services of the desktop that views call: the trash, the clipboard,
// the system beep, and opening a folder or a link with the user's programs.

#include <QtCore/QString>

#include <optional>

class QUrl;

namespace Trash {
// Moves a file to the trash; answers the problem sentence, or none.
std::optional<QString> move(const QString &path);
}

namespace Clipboard {
void setText(const QString &text);
QString text();
}

namespace Beep {
void beep();
}

namespace Workspace {
// Opens a folder in the file manager or a link in the user's browser or mail
// program; false when nothing could open it.
bool open(const QUrl &url);
}
