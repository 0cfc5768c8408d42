#pragma once
// What a user does to an alert, applied through the alert store, keeping the
// monitor's unseen count in the watch state in step.

#include "Alerts/WatchAlert.h"

#include <optional>

class AlertStore;
class WatchStateStore;
struct MuteWindow;

struct AlertAction {
    enum class Kind { status, note, snooze, unsnooze };
    Kind kind = Kind::status;
    WatchAlert::Status status = WatchAlert::Status::acknowledged; // Kind::status
    QString note;                                                  // Kind::note
    QDateTime until;                                               // Kind::snooze

    static AlertAction setStatus(WatchAlert::Status s) { return {Kind::status, s, {}, {}}; }
    static AlertAction addNote(QString text) { return {Kind::note, WatchAlert::Status::new_, std::move(text), {}}; }
    static AlertAction snoozeUntil(QDateTime until) { return {Kind::snooze, WatchAlert::Status::new_, {}, until}; }
    static AlertAction unsnooze() { return {Kind::unsnooze, WatchAlert::Status::new_, {}, {}}; }

    bool operator==(const AlertAction &other) const;

    // One monitor's unseen count after a change, with the state store's version.
    struct Seen {
        QString watchID;
        qint64 unacknowledged = 0;
        qint64 version = 0;
        bool operator==(const Seen &) const = default;
    };
    struct Outcome {
        WatchAlert alert;
        std::optional<Seen> seen;
        bool operator==(const Outcome &) const = default;
    };
    struct Changes {
        QList<WatchAlert> alerts;
        QList<Seen> seen;
        bool operator==(const Changes &) const = default;
    };
    struct MonitorAcknowledged {
        QList<WatchAlert> changed;
        Seen seen;
    };

    // None when no alert has the id.
    std::optional<Outcome> apply(const QUuid &alertID, AlertStore &alerts, WatchStateStore &state,
                                 const QDateTime &at) const;
    static MonitorAcknowledged acknowledgeMonitor(const QString &watchID, AlertStore &alerts,
                                                  WatchStateStore &state, const QDateTime &at);
    static Changes record(const QList<WatchAlert> &fired, AlertStore &alerts, WatchStateStore &state);
    static Changes wake(AlertStore &alerts, WatchStateStore &state, const QDateTime &at,
                        const std::optional<MuteWindow> &mute);
    static QList<Seen> markUnseen(const QList<WatchAlert> &counting, WatchStateStore &state);

    // {"status":{"_0":"acknowledged"}}, {"note":{"_0":...}}, {"snooze":{"until":...}}, {"unsnooze":{}}
    JSONValue toJSON() const;
    static AlertAction decode(const JsonReader &reader);
};

// The alert change was stored, but the monitor's unseen count was not.
class UnseenCountNotSaved : public QuenlarkError {
public:
    UnseenCountNotSaved(QList<WatchAlert> alerts, QString reason)
        : alerts(std::move(alerts)), reason(std::move(reason)) {}
    QString message() const override
    {
        return QStringLiteral("The alert was changed, but its monitor's unseen count could not be saved: ") + reason;
    }
    QList<WatchAlert> alerts;
    QString reason;
};
