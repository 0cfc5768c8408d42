/*
 * Thin wrappers that pass each request straight to Qt's desktop integration and keep no state of
 * their own.
 */
#include "platform/Desktop/DesktopServices.h"

#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>

namespace Trash {
std::optional<QString> move(const QString &path)
{
    QFile file(path);
    // Success is the empty optional, so a caller that tests the result as a bool sees true on
    // failure.
    if (file.moveToTrash())
        return std::nullopt;
    return QStringLiteral("%1 could not be moved to the trash: %2").arg(path, file.errorString());
}
} // namespace Trash

namespace Clipboard {
void setText(const QString &text)
{
    // The clipboard belongs to the QGuiApplication, which must exist before either clipboard
    // function is called.
    QGuiApplication::clipboard()->setText(text);
}
QString text()
{
    return QGuiApplication::clipboard()->text();
}
} // namespace Clipboard

namespace Beep {
void beep()
{
    QApplication::beep();
}
} // namespace Beep

namespace Workspace {
bool open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
} // namespace Workspace
