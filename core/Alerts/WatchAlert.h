#pragma once
// One alert: what one check of one monitor raised, where it stands in the
// user's work, its history and its snooze. A plain value; the operations
// that change it change only the value they are called on.

#include "Connectors/Connectors.h"
#include "Connectors/Rows.h"
#include "Connectors/AlertRule.h"

#include <QtCore/QDateTime>
#include <QtCore/QUuid>

#include <optional>

class JSONValue;
class JsonReader;
struct MuteWindow;
struct WatchDefinition;
struct WatchRunOutcome;

struct WatchAlert {
    enum class Status { new_, acknowledged, resolved };

    struct Activity {
        enum class Kind { detected, status, note };
        QDateTime date;
        Kind kind = Kind::detected;
        Status status = Status::new_; // for Kind::status
        QString note;                 // for Kind::note

        bool operator==(const Activity &other) const;
    };

    QUuid id;
    QString watchID;
    QString watchName;
    QDateTime detectedAt;
    AlertRule rule;
    qint64 entered = 0;
    qint64 matching = 0;
    QList<NewRow> rows;
    std::optional<QString> kind;
    std::optional<QString> connector;
    std::optional<MonitorKind::Noun> noun;
    Status status = Status::new_;
    QList<Activity> activity;
    std::optional<QDateTime> snoozedUntil;

    // A new alert: status new, one "detected" entry at detectedAt, no snooze.
    static WatchAlert make(QUuid id, QString watchID, QString watchName, QDateTime detectedAt, AlertRule rule,
                           qint64 entered, qint64 matching, QList<NewRow> rows, std::optional<QString> kind,
                           std::optional<QString> connector, std::optional<MonitorKind::Noun> noun);

    // The alert of one check, or none for a baseline or a check that entered nothing.
    static std::optional<WatchAlert> fired(const WatchRunOutcome &outcome, const WatchDefinition &definition,
                                           QUuid id);

    WatchAlert adopting(const QString &kind, const std::optional<QString> &connector,
                        const MonitorKind::Noun &noun) const;

    void set(Status newStatus, const QDateTime &at);
    void addNote(const QString &text, const QDateTime &at);
    void snooze(const std::optional<QDateTime> &until);
    bool wake(const QDateTime &at);

    bool isSnoozed() const { return snoozedUntil.has_value(); }
    bool isLive() const { return status != Status::resolved && !isSnoozed(); }
    bool isNew() const { return status == Status::new_ && !isSnoozed(); }
    bool isDue(const QDateTime &at, const std::optional<MuteWindow> &mute) const;

    QString title() const;
    QString headline() const;
    QString ruleSummary() const;
    QString expected() const;
    QString observed() const;
    std::optional<QString> observedDetail() const;

    static QString statusText(Status status);     // "new", "acknowledged", "resolved"
    static QString statusTitle(Status status);    // "New", ...
    static std::optional<Status> statusFromText(QStringView text);
    static const QList<Status> &allStatuses();

    // The JSON form; dates as ISO-8601 text with whole seconds.
    JSONValue toJSON() const;
    static WatchAlert decode(const JsonReader &reader);

    bool operator==(const WatchAlert &) const = default;
};

// The noun's singular for exactly one, its plural otherwise.
QString nounWord(const MonitorKind::Noun &noun, qint64 count);

// Upper-case UUID text without braces, as every stored file writes it.
QString uuidText(const QUuid &id);
std::optional<QUuid> uuidFromText(QStringView text);
