#pragma once
// The check log as the dashboards read it: of each check, only its start and
// how it ended (an error or not, and the error's category), packed in eight
// bytes and grouped by monitor, with each monitor's provider and connector as
// its newest check names them. A month of a few hundred monitors checked
// every five minutes fits in some tens of megabytes, where the records
// themselves take hundreds.

#include "Watch/CheckLog.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <limits>
#include <optional>
#include <vector>

struct CheckDigest {
    struct Monitor {
        QString provider;                 // of its newest check (of equal starts, the later line)
        std::optional<QString> connector; // of its newest check
        qint64 newest = std::numeric_limits<qint64>::min(); // its newest start, in seconds
        std::vector<quint64> checks;      // packed, by start (equal starts in log order) once sorted
    };
    QHash<QString, Monitor> monitors;
    qint64 count = 0;
    std::optional<qint64> earliest; // the earliest start, in seconds

    static quint64 pack(qint64 startSeconds, bool error, CheckErrorCategory category);
    static qint64 startOf(quint64 check) { return qint64(check) >> 8; }
    static bool isError(quint64 check) { return (check & 0x80) != 0; }
    static CheckErrorCategory categoryOf(quint64 check);

    void add(const CheckRecord &record);
    // One line of a day file, read as CheckRecord::fromJSONLine reads it
    // (a line it refuses adds nothing); false when nothing was added.
    bool addLine(QByteArrayView line);
    // Puts each monitor's checks in start order, equal starts as they came,
    // each list no larger than it needs.
    void sort();

    // The records as one digest, sorted.
    static CheckDigest of(const QList<CheckRecord> &records);

private:
    void add(const QString &watchID, const QString &provider, const std::optional<QString> &connector,
             qint64 start, bool error, CheckErrorCategory category);
    // The last monitor a line named, so a run of lines of one monitor looks
    // it up once. A copy starts without it (it points into this digest).
    struct Last {
        QByteArray watch;
        Monitor *monitor = nullptr;
        Last() = default;
        Last(const Last &) {}
        Last &operator=(const Last &)
        {
            watch.clear();
            monitor = nullptr;
            return *this;
        }
    };
    Last m_last;
};
