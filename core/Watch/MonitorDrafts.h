#pragma once
// The editable form of a monitor behind the editor, the gallery and the
// recommended monitors: one field per setting, turned back into monitor file
// text on saving. What the draft does not edit is carried through: header
// values it does not show, header lines the parser did not know, and an
// unedited query body byte for byte.

#include "Connectors/AgentKind.h"
#include "Connectors/AlertRule.h"
#include "Connectors/CronExpression.h"
#include "Watch/ScheduleDraft.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <utility>
#include <variant>

struct MonitorKind;
struct WatchDefinition;

struct MonitorDraft {
    enum class IntervalUnit { seconds, minutes, hours, days };

    QString name;
    std::optional<QString> connection; // none: the provider's default connector
    QString warehouse;
    QString database;
    QString schema;
    QString sql;
    AlertRule alert;
    QString keyColumns; // as typed, comma-separated
    qint64 every = 15;
    IntervalUnit unit = IntervalUnit::minutes;
    ScheduleDraft schedule;
    bool paused = false;
    std::optional<QString> sound = QStringLiteral("Glass"); // none: silence
    QString title;
    std::optional<QString> icon;
    QString agentFolder;
    QList<AgentKind> agents;
    // Known header keys the draft does not edit ("role", "timezone").
    QMap<QString, QString> preserved;
    // Header lines the parser did not recognise, whole and in order.
    QStringList headerExtras;
    QString kind = QStringLiteral("snowflake.custom-sql");
    // The body as read from the file; none for a new monitor.
    std::optional<QString> originalBody;

    bool operator==(const MonitorDraft &) const = default;

    // A blank draft.
    MonitorDraft() = default;
    // A draft of one kind, as the gallery makes them; no rule means the
    // kind's default.
    static MonitorDraft fromKind(const MonitorKind &kind, const QString &name, const QString &query,
                                 const std::optional<AlertRule> &alert = std::nullopt);
    // A draft of an existing monitor file.
    static MonitorDraft fromDefinition(const WatchDefinition &definition);

    // The interval in seconds, held between 0 and 30 days plus one unit.
    qint64 seconds() const;
    double interval() const { return double(seconds()); }
    // The "every" header value: "15m".
    QString everyText() const;
    std::variant<Schedule, ScheduleError> parsedSchedule() const;

    // The whole monitor file.
    QString fileText() const;
    // The first thing that keeps the draft from being saved, as a sentence.
    std::optional<QString> problem() const;

    // The file name for a new monitor of that name among the existing files.
    static QString fileName(const QString &name, const QSet<QString> &existing);
    // Seconds to a count and the largest unit that divides them.
    static std::pair<qint64, IntervalUnit> split(double seconds);
    // "15m", "45s", "2h"; days are written in hours.
    static QString intervalText(qint64 seconds);

    static const QList<IntervalUnit> &allUnits();
    static QString rawValue(IntervalUnit unit);
    static std::optional<IntervalUnit> unitFromRawValue(QStringView text);
    static qint64 unitSeconds(IntervalUnit unit);
};
