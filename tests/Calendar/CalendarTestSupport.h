#pragma once
// Shared helpers of the calendar tests: fixture corpora and instants.

#include "Calendar/ICSParser.h"
#include "Calendar/ICSRecurrence.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QTimeZone>

namespace CalendarTest {

inline QString fixturePath(const QString &name)
{
    return QStringLiteral(QUENLARK_TEST_FIXTURES "/calendar/") + name;
}

inline QString corpus(const QString &name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Seconds since 1970 of an ISO text with a zone ("2024-01-15T09:00:00Z").
inline qint64 at(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch();
}

// The reading of "yyyy-MM-ddTHH:mm:ss" as wall seconds.
inline qint64 wall(const char *iso)
{
    QDateTime time = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    time.setTimeZone(QTimeZone::utc());
    return time.toSecsSinceEpoch();
}

inline ICSExpansion expansionOf(const QString &text, const QTimeZone &local = QTimeZone("America/New_York"))
{
    return ICSExpansion{std::make_shared<const ICSCalendar>(ICSCalendar::read(text)), local,
                        QStringLiteral("cal"), QStringLiteral("Calendar"), QStringLiteral("Feed · example.org")};
}

} // namespace CalendarTest
