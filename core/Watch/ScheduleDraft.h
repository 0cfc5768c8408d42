#pragma once
// The editable form of a monitor's schedule behind the editor. It keeps the
// fields of all three forms at once, so switching forms loses nothing.

#include "Connectors/Schedule.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <utility>

struct ScheduleDraft {
    enum class Mode { repeating, times, once };

    Mode mode = Mode::repeating;
    bool limited = false;                  // repeating: only inside the window
    QSet<int> days{1, 2, 3, 4, 5};         // the window's days, or the set times' days (empty: every day)
    int start = 540;
    int end = 1080;
    QList<int> times{540};                 // minutes after midnight
    bool usesCron = false;
    QString cron;                          // one or more expressions separated by ";"
    std::optional<LocalDateTime> once;

    bool operator==(const ScheduleDraft &) const = default;

    static ScheduleDraft fromSchedule(const Schedule &schedule);

    // The schedule this draft stands for, with `every` as the monitor's
    // interval text. Throws ScheduleError with a sentence for the editor.
    Schedule schedule(const QString &every) const;

    struct Header {
        std::optional<QString> active;
        std::optional<QString> at;
        std::optional<QString> once;
        bool operator==(const Header &) const = default;
    };
    Header header() const;

    // The chosen days and times as cron text: "0 9,17 * * mon-fri".
    QString builtCron() const;

    // Days and times that show the expressions exactly, when they can.
    static std::optional<std::pair<QSet<int>, QList<int>>> setTimes(const QList<CronExpression> &expressions);

    static const QList<Mode> &allModes();
    static QString rawValue(Mode mode);
    static QString title(Mode mode);
    static std::optional<Mode> modeFromRawValue(QStringView text);
};
