/*
 * Carries out what a user does to an alert and keeps two stores in step: the alert store is
 * changed first, then the monitor's unseen count in the watch state. Counts move by the alerts'
 * entered numbers, and the new count is handed back with its version. If saving a count fails,
 * UnseenCountNotSaved carries the alerts along, because the change to them is already stored and
 * is not undone. The actions also convert to and from JSON.
 */
#include "Alerts/AlertActions.h"

#include "Alerts/AlertStore.h"
#include "Alerts/Snooze.h"
#include "Support/Times.h"
#include "Support/JSONValue.h"
#include "Watch/WatchStateStore.h"

#include <QtCore/QMap>

namespace {

// Sums of entered rows per monitor, in ascending order of monitor id.
QMap<QString, qint64> enteredByMonitor(const QList<WatchAlert> &alerts)
{
    // A missing key starts at zero. Alerts with 3 and 2 entered rows on monitor a and 4 on monitor
    // b give a 5 and b 4, so the state store is called once for each monitor.
    QMap<QString, qint64> sums;
    for (const WatchAlert &a : alerts)
        sums[a.watchID] += a.entered;
    return sums;
}

} // namespace

bool AlertAction::operator==(const AlertAction &other) const
{
    if (kind != other.kind)
        return false;
    // Compares just the field that belongs to the kind, so values left in the others make no
    // difference.
    switch (kind) {
    case Kind::status:
        return status == other.status;
    case Kind::note:
        return note == other.note;
    case Kind::snooze:
        return until == other.until;
    case Kind::unsnooze:
        return true;
    }
    return false;
}

std::optional<AlertAction::Outcome> AlertAction::apply(const QUuid &alertID, AlertStore &alerts,
                                                       WatchStateStore &state, const QDateTime &at) const
{
    // Taken before the change, because whether the count has to move depends on isNew() on both
    // sides of it.
    const auto before = alerts.alert(alertID);
    if (!before)
        return std::nullopt;
    std::optional<WatchAlert> after;
    switch (kind) {
    case Kind::status:
        after = alerts.setStatus(alertID, status, at);
        break;
    case Kind::note:
        after = alerts.addNote(alertID, note, at);
        break;
    case Kind::snooze:
        after = alerts.snooze(alertID, until);
        break;
    case Kind::unsnooze:
        after = alerts.snooze(alertID, std::nullopt);
        break;
    }
    if (!after)
        return std::nullopt;

    // The count moves when the alert stops being new or becomes new again. A change that crosses
    // neither way, such as from one handled status to another, returns an outcome without a count.
    if (before->isNew() && !after->isNew()) {
        try {
            const auto seen = state.acknowledgeAndRead(after->watchID, before->entered);
            return Outcome{*after, Seen{after->watchID, seen.unacknowledged, seen.version}};
        } catch (const std::exception &e) {
            throw UnseenCountNotSaved({*after}, errorMessage(e));
        }
    }
    if (!before->isNew() && after->isNew()) {
        const QList<Seen> seen = markUnseen({*after}, state);
        // markUnseen() was given one alert, so its list holds one monitor.
        return Outcome{*after, seen.value(0)};
    }
    return Outcome{*after, std::nullopt};
}

AlertAction::MonitorAcknowledged AlertAction::acknowledgeMonitor(const QString &watchID, AlertStore &alerts,
                                                                 WatchStateStore &state, const QDateTime &at)
{
    QList<WatchAlert> changed = alerts.acknowledgeNew(watchID, at);
    try {
        // Passes no amount instead of a sum of the changed alerts, so the request concerns the
        // monitor as a whole. It is made even when no alert changed, and the caller still gets the
        // current count.
        const auto seen = state.acknowledgeAndRead(watchID, std::nullopt);
        return {changed, Seen{watchID, seen.unacknowledged, seen.version}};
    } catch (const std::exception &e) {
        throw UnseenCountNotSaved(changed, errorMessage(e));
    }
}

AlertAction::Changes AlertAction::record(const QList<WatchAlert> &fired, AlertStore &alerts, WatchStateStore &state)
{
    // Storing comes first: if this throws, the checks are not settled and no count is touched.
    alerts.record(fired);
    // The checks that raised them no longer wait for them. Should this note
    // not be saved, the next start finds the alerts stored all the same.
    QList<QUuid> stored;
    for (const WatchAlert &a : fired)
        stored.append(a.id);
    try {
        state.settle(stored);
    } catch (const std::exception &) {
    }
    // Alerts that arrive already snoozed are not to show as unseen, so their entered rows are
    // acknowledged straight away.
    QList<WatchAlert> snoozed;
    for (const WatchAlert &a : fired)
        if (a.snoozedUntil)
            snoozed.append(a);
    // Holds all fired alerts, but counts just for monitors that had a snoozed one among them.
    Changes changes{fired, {}};
    const auto sums = enteredByMonitor(snoozed);
    for (auto it = sums.constBegin(); it != sums.constEnd(); ++it) {
        try {
            const auto seen = state.acknowledgeAndRead(it.key(), it.value());
            changes.seen.append(Seen{it.key(), seen.unacknowledged, seen.version});
        } catch (const std::exception &e) {
            // Stops at the first monitor that fails; those before it in id order are already
            // saved. The error carries all fired alerts, as all were stored.
            throw UnseenCountNotSaved(fired, errorMessage(e));
        }
    }
    return changes;
}

AlertAction::Changes AlertAction::wake(AlertStore &alerts, WatchStateStore &state, const QDateTime &at,
                                       const std::optional<MuteWindow> &mute)
{
    // The store decides which snoozes end, given the time and the mute window; the rows of the
    // alerts it returns then count as unseen again.
    QList<WatchAlert> woken = alerts.wake(at, mute);
    QList<Seen> seen = markUnseen(woken, state);
    return {woken, seen};
}

// Gives the alerts' rows back to their monitors' unseen counts, the reverse of acknowledging them.
// On a failure the monitors earlier in id order keep their new counts.
QList<AlertAction::Seen> AlertAction::markUnseen(const QList<WatchAlert> &counting, WatchStateStore &state)
{
    QList<Seen> result;
    const auto sums = enteredByMonitor(counting);
    for (auto it = sums.constBegin(); it != sums.constEnd(); ++it) {
        try {
            const auto seen = state.unacknowledgeAndRead(it.key(), it.value());
            result.append(Seen{it.key(), seen.unacknowledged, seen.version});
        } catch (const std::exception &e) {
            throw UnseenCountNotSaved(counting, errorMessage(e));
        }
    }
    return result;
}

JSONValue AlertAction::toJSON() const
{
    // Values without a name of their own go under "_0", and decode() looks for the same keys.
    switch (kind) {
    case Kind::status:
        return JSONValue::fromObject({{QStringLiteral("status"),
            JSONValue::fromObject({{QStringLiteral("_0"), JSONValue::fromString(WatchAlert::statusText(status))}})}});
    case Kind::note:
        return JSONValue::fromObject({{QStringLiteral("note"),
            JSONValue::fromObject({{QStringLiteral("_0"), JSONValue::fromString(note)}})}});
    case Kind::snooze:
        return JSONValue::fromObject({{QStringLiteral("snooze"),
            JSONValue::fromObject({{QStringLiteral("until"), JSONValue::fromString(ISOTime::text(until))}})}});
    case Kind::unsnooze:
        // The empty object is needed, since decode() requires an object under the name of the
        // case.
        return JSONValue::fromObject({{QStringLiteral("unsnooze"), JSONValue::fromObject({})}});
    }
    return {};
}

AlertAction AlertAction::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    static const char16_t *const names[] = {u"status", u"note", u"snooze", u"unsnooze"};
    // Index of the one case found. Exactly one of the four names must be present; members with
    // other names are ignored.
    int found = -1;
    for (int i = 0; i < 4; ++i) {
        if (reader.member(names[i]).isPresent()) {
            if (found >= 0)
                reader.fail(JSONDecodingError::Kind::dataCorrupted, QStringLiteral("An action names more than one case."));
            found = i;
        }
    }
    // The code below relies on fail() not returning: with found still at -1, names[found] would
    // read before the array.
    if (found < 0)
        reader.fail(JSONDecodingError::Kind::dataCorrupted, QStringLiteral("An action names no case."));
    const JsonReader inner = reader.member(names[found]);
    inner.requireKind(JSONValue::Kind::object, u"an object");
    switch (found) {
    case 0: {
        const JsonReader text = inner.member(u"_0");
        const auto status = WatchAlert::statusFromText(text.string());
        if (!status)
            text.fail(JSONDecodingError::Kind::dataCorrupted, QStringLiteral("Unknown alert status."));
        return setStatus(*status);
    }
    case 1:
        return addNote(inner.member(u"_0").string());
    case 2: {
        const JsonReader date = inner.member(u"until");
        const auto until = ISOTime::readWhole(date.string());
        if (!until)
            date.fail(JSONDecodingError::Kind::dataCorrupted, QStringLiteral("Expected an ISO-8601 date."));
        return snoozeUntil(*until);
    }
    // Index 3, unsnooze. A name added to the list needs its own case here, and the loop bound
    // above has to grow with it.
    default:
        return unsnooze();
    }
}
