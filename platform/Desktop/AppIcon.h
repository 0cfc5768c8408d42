#pragma once
// The application's icon in the user's icon theme, so its application-menu
// entry shows our own mark: the drawing itself as the scalable icon, and
// pictures of it at the usual sizes of the hicolor theme.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace AppIcon {

// The icon's name in the theme (the desktop entry's Icon key).
QString name();
// The sizes written besides the scalable drawing.
const QList<int> &sizes();

// Writes $dataHome/icons/hicolor/scalable/apps/<name>.svg and
// <size>x<size>/apps/<name>.png for each size, each only when missing or
// different, every file atomically. Answers the problem sentence, or none.
std::optional<QString> install(const QString &dataHome, const QByteArray &svg);

} // namespace AppIcon
