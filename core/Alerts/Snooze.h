#pragma once
// Muting all alerts until a moment, and the lengths of quiet a user picks
// for snoozes and mutes.

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

#include "Alerts/WatchAlert.h"

class AlertStore;
class JSONValue;
class JsonReader;

struct MuteWindow {
    QDateTime opened;
    QDateTime until;

    MuteWindow() = default;
    // Both instants are cut to whole seconds, towards the past.
    MuteWindow(const QDateTime &opened, const QDateTime &until);

    bool isOpen(const QDateTime &at) const { return at < until; }
    std::optional<MuteWindow> ifOpen(const QDateTime &at) const;
    // Whether the alert's snooze comes from this window.
    bool holds(const WatchAlert &alert) const;
    // Re-snoozes every held alert until newEnd; gives the moved alerts.
    QList<WatchAlert> move(QList<WatchAlert> &alerts, const QDateTime &newEnd) const;

    // The window after a mute is set or extended: a running mute keeps its start.
    static MuteWindow opening(const QDateTime &newEnd, const QDateTime &now,
                              const std::optional<MuteWindow> &current);

    // The stored window, or none for a missing, unreadable or malformed file.
    // A symbolic link is never followed, and only a regular file is opened.
    static std::optional<MuteWindow> read(const QString &file);

    // The file as a change finds it: nothing there, a window, or something
    // that cannot be read (with the reason in a few words).
    struct Stored;
    static Stored load(const QString &file);
    // Stores the window atomically (0600 in a 0700 folder), or removes the file for none.
    static void write(const std::optional<MuteWindow> &window, const QString &file);

    struct Change;
    // Sets, extends, shortens or ends the mute on disk and in the alert store.
    // A stored file that cannot be read is moved aside first (see
    // StoredFile::moveAside), never replaced or deleted, and the change says so.
    static Change change(const std::optional<QDateTime> &newEnd, const QString &file, AlertStore &alerts,
                         const QDateTime &now);

    JSONValue toJSON() const;
    static MuteWindow decode(const JsonReader &reader);

    bool operator==(const MuteWindow &) const = default;
};

struct MuteWindow::Stored {
    bool exists = false;
    std::optional<MuteWindow> window;
    QString problem; // empty unless exists and no window
};

struct MuteWindow::Change {
    std::optional<MuteWindow> window;
    QList<WatchAlert> moved;
    // The sentence telling that an unreadable mute file was set aside.
    std::optional<QString> setAside;
};

struct QuietPeriod {
    enum class Kind { minutes, tomorrow };
    Kind kind = Kind::minutes;
    qint64 count = 0; // minutes

    static QuietPeriod minutes(qint64 n) { return {Kind::minutes, n}; }
    static QuietPeriod tomorrow() { return {Kind::tomorrow, 0}; }

    static const QList<QuietPeriod> &snoozes();
    static const QList<QuietPeriod> &mutes();
    static constexpr qint64 longest = 1440;

    QString title() const;
    QString shortTitle() const;
    QDateTime end(const QDateTime &start, const QTimeZone &zone) const;
    static QDateTime tomorrowMorning(const QDateTime &instant, const QTimeZone &zone);
    // "14:30", "tomorrow 9:00", "Fri 9:00": the end named for a sentence.
    static QString until(const QDateTime &end, const QDateTime &now, const QTimeZone &zone);
    // A command-line length: "30m", "4h", "tomorrow"; none when it is no length.
    static std::optional<QuietPeriod> fromArgument(QStringView text);

    bool operator==(const QuietPeriod &other) const
    {
        return kind == other.kind && (kind == Kind::tomorrow || count == other.count);
    }
};
