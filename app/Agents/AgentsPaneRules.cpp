/*
 * Decides what session rows, the figures strip, setup capsules and origin chips say. Clock, time
 * zone, locale and center come in as arguments and nothing is kept between calls, so the functions
 * need no order. Tones leave as names such as "ok" or "muted", not as colours. Missing facts
 * arrive as empty optionals, and the text either leaves them out or falls back to another wording.
 */
#include "Agents/AgentsPaneRules.h"

#include "Support/LocalTimes.h"

namespace AgentsPaneRules {

namespace {
const QString dot = QStringLiteral(" \u00B7 ");
}

QString dateText(const QDateTime &at, const QTimeZone &zone, const QLocale &locale)
{
    // Converted first, because one instant can fall on different dates in two zones.
    return LocalTimes::dateAndTime(locale, at.toTimeZone(zone));
}

QString subtitle(const AgentRecord &record, const AgentState &state, const QTimeZone &zone, const QLocale &locale)
{
    return AgentAdapters::adapter(record.kind).name() + dot + state.word() + dot + QStringLiteral("started ")
           + dateText(record.createdAt, zone, locale);
}

QString rowDetail(const AgentRecord &record, const AgentState &state, const std::optional<AgentUsage> &usage,
                  const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    // Collected as a list and joined at the end, so an absent question or token count leaves no
    // stray dot.
    QStringList parts{AgentAdapters::adapter(record.kind).name()};
    if (state.kind == AgentState::Kind::needsYou && state.question && !state.question->isEmpty())
        parts.append(*state.question);
    if (usage)
        parts.append(usage->tokensText());
    // workedFor holds the time already counted; a running session adds the time since startedAt.
    // With 90 seconds stored and a start 30 seconds ago, the row shows 120 seconds.
    double worked = record.workedFor.value_or(0);
    if (state.runs())
        worked += std::max<double>(0, record.startedAt.msecsTo(now) / 1000.0);
    // The start of this run feeds the duration, while the date below is that of the record's
    // creation.
    parts.append(AgentUsage::durationText(worked));
    parts.append(QStringLiteral("started ") + dateText(record.createdAt, zone, locale));
    return parts.join(dot);
}

// Keeps the order of the records given.
QList<AgentRecord> filtered(const QList<AgentRecord> &records, bool archived)
{
    QList<AgentRecord> kept;
    for (const AgentRecord &record : records)
        if (record.archived == archived)
            kept.append(record);
    return kept;
}

qsizetype count(const QList<AgentRecord> &records, bool archived)
{
    return filtered(records, archived).size();
}

// The active list can be empty with sessions present only if all are archived; the text is
// therefore wrong for an empty record list.
QString emptyFilterText(bool archived)
{
    return archived ? QStringLiteral("Nothing archived.") : QStringLiteral("Every session is archived.");
}

// Only a count of exactly 1 takes the singular, so 0 reads "projects". The period's title is part
// of the first label, after the comma.
QList<Figure> strip(const AgentPeriod &period)
{
    const qint64 sessions = period.sessions();
    const qint64 projects = period.projects();
    return {
        {QString::number(sessions),
         (sessions == 1 ? QStringLiteral("conversation, ") : QStringLiteral("conversations, ")) + period.title()},
        {QString::number(projects), projects == 1 ? QStringLiteral("project") : QStringLiteral("projects")},
        {AgentUsage::compact(period.usage().total()),
         period.partial() ? QStringLiteral("tokens, Cortex not counted") : QStringLiteral("tokens")},
        {QString::number(period.alerts),
         period.alerts == 1 ? QStringLiteral("alert handed over") : QStringLiteral("alerts handed over")},
    };
}

// An absent setup and any state other than the two tested read "Checking"; the last value is false
// there, so no dot is shown until the answer is known.
Capsule setupCapsule(const std::optional<AgentSetupState> &setup)
{
    if (setup && setup->kind == AgentSetupState::Kind::installed)
        return {QStringLiteral("Installed"), QStringLiteral("ok"), true};
    if (setup && setup->kind == AgentSetupState::Kind::missing)
        return {QStringLiteral("Not installed"), QStringLiteral("muted"), true};
    return {QStringLiteral("Checking"), QStringLiteral("muted"), false};
}

// Builds up to three chips in a fixed order: alert, monitor, provider. They rest on what the
// record stores, so an alert or monitor the center no longer knows still gets its chip, marked as
// deleted.
QList<Chip> origin(const AgentRecord &record, const AgentCenterViewing &center)
{
    QList<Chip> chips;
    const std::optional<QUuid> alertID = record.alertID();
    if (alertID) {
        Chip chip{Chip::Kind::alert, QStringLiteral("Alert"), QStringLiteral("bell.fill"), {}, {}, false, {}};
        if (const auto alert = center.alert(*alertID)) {
            // Tested before the status, so a new alert that is snoozed reads "Snoozed" and not
            // "New".
            if (alert->snoozed) {
                chip.status = QStringLiteral("Snoozed");
                chip.dotTone = QStringLiteral("muted");
            } else if (alert->status == WatchAlert::Status::new_) {
                chip.status = QStringLiteral("New");
                chip.dotTone = QStringLiteral("fresh");
            } else if (alert->status == WatchAlert::Status::acknowledged) {
                chip.status = QStringLiteral("Acknowledged");
                chip.dotTone = QStringLiteral("info");
            } else {
                chip.status = QStringLiteral("Resolved");
                chip.dotTone = QStringLiteral("ok");
            }
        } else {
            chip.deleted = true;
        }
        chips.append(chip);
    }
    if (record.monitorName) {
        // The provider lookup doubles as the test of existence: no answer, or no monitor ID, marks
        // the chip deleted and gives it the general symbol.
        const std::optional<QString> provider =
            record.monitorID ? center.monitorProvider(*record.monitorID) : std::nullopt;
        Chip chip{Chip::Kind::monitor, {}, {}, {}, {}, !provider.has_value(), {}};
        chip.symbol = provider ? *provider : QStringLiteral("waveform.path.ecg");
        // After an alert chip the bare name is enough; standing first, the chip says that it is a
        // monitor.
        chip.text = alertID ? *record.monitorName : QStringLiteral("Monitor \u00B7 ") + *record.monitorName;
        chips.append(chip);
    }
    if (record.provider) {
        // A provider the center cannot name is shown by its stored identifier, with a fixed colour
        // if it has none.
        const QString name = center.providerName(*record.provider).value_or(*record.provider);
        Chip chip{Chip::Kind::provider, name, *record.provider, {}, {}, false,
                  center.providerColor(*record.provider).value_or(QColor(41, 181, 232))};
        if (record.connector)
            chip.text += dot + *record.connector;
        chips.append(chip);
    }
    return chips;
}

// The stored ID is not enough: the center must still have the alert, the same test that leaves its
// chip unmarked in origin().
bool opensAlert(const AgentRecord &record, const AgentCenterViewing &center)
{
    const std::optional<QUuid> alertID = record.alertID();
    return alertID && center.alert(*alertID).has_value();
}

// Needs a monitor ID that the center still resolves to a provider, as origin() does for the
// monitor chip.
bool opensMonitor(const AgentRecord &record, const AgentCenterViewing &center)
{
    return record.monitorID && center.monitorProvider(*record.monitorID).has_value();
}

} // namespace AgentsPaneRules
