#pragma once
// What the commands print: the one JSON writer, the failure object, the
// records of an alert, a saved connector and a monitor file check, and the
// text line of a check.

#include "Connectors/Connectors.h"
#include "Support/JSONValue.h"

#include <QtCore/QDateTime>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <optional>

struct WatchAlert;
struct WatchCheckResult;

namespace CLIOutput {

// Pretty-printed, keys sorted at every level, "/" left plain; no final line feed.
QString json(const JSONValue &value);
// The same text as UTF-8.
QByteArray jsonData(const JSONValue &value);
// {"error": message, "ok": false}
JSONValue failure(const QString &message);
// "2026-03-14T09:00:00Z"
QString dateText(const QDateTime &instant);
JSONValue dateValue(const QDateTime &instant);

// The text with every control character (C0 but tab, DEL, C1) replaced by
// U+FFFD, so text from a service cannot move the cursor or recolour the
// terminal. Line feeds are replaced too: callers split lines first.
QString terminalSafe(const QString &text);

} // namespace CLIOutput

struct AlertReport {
    struct Row {
        QString title;
        QMap<QString, QString> fields;
        bool operator==(const Row &) const = default;
    };
    struct Note {
        QDateTime date;
        QString text;
        bool operator==(const Note &) const = default;
    };

    QUuid id;
    QString monitor;
    QString monitorFile;
    std::optional<QString> kind;
    std::optional<QString> connector;
    QString status;
    QDateTime raised;
    std::optional<QDateTime> snoozedUntil;
    QString title;
    QString summary;
    QString observed;
    QList<Row> rows;
    QList<Note> notes;

    static AlertReport from(const WatchAlert &alert);
    static bool isOpen(const WatchAlert &alert);
    JSONValue toJSON() const;
    bool operator==(const AlertReport &) const = default;
};

struct ConnectorReport {
    QString name;
    QString provider;
    bool isDefault = false;

    static ConnectorReport from(const Connector &connector);
    JSONValue toJSON() const;
    bool operator==(const ConnectorReport &) const = default;
};

struct CheckReport {
    QString file;
    std::optional<QString> name;
    std::optional<QString> kind;
    std::optional<QString> connector;
    QString result;
    std::optional<QString> message;
    std::optional<qint64> line;
    std::optional<qint64> matching;
    std::optional<QStringList> warnings;
    std::optional<QString> category;
    std::optional<QString> addConnector;

    static CheckReport from(const WatchCheckResult &result);
    JSONValue toJSON() const;
    bool operator==(const CheckReport &) const = default;
};

// The one-line text of a monitor file check, without a line feed.
QString humanLine(const WatchCheckResult &result);
