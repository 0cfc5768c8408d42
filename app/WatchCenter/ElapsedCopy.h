#pragma once
// The short phrase shown beside things that happened recently: "just now",
// "5 min", "2 hr 15 min", and the same followed by "ago".

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>

namespace ElapsedCopy {

QString text(const QDateTime &since, const QDateTime &now, const QLocale &locale = QLocale());
QString ago(const QDateTime &since, const QDateTime &now, const QLocale &locale = QLocale());

} // namespace ElapsedCopy
