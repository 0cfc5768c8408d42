#pragma once
// The texts of the Agents pane and its session pages: a row's detail, the
// header subtitle of a session's page, the filter's counts and messages,
// the figures of the recent strip, the setup capsules of the empty state and
// the chips of a session's origin line.

#include "Agents/AgentCenterViewing.h"
#include "Agents/AgentHubViewing.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

namespace AgentsPaneRules {

// Abbreviated date and short time: "17 Dec 2026, 10:05".
QString dateText(const QDateTime &at, const QTimeZone &zone, const QLocale &locale);

// "Claude Code · Working · started 17 Dec 2026, 10:05".
QString subtitle(const AgentRecord &record, const AgentState &state, const QTimeZone &zone, const QLocale &locale);
// The kind's name, the question, the tokens, the time worked and the start.
QString rowDetail(const AgentRecord &record, const AgentState &state, const std::optional<AgentUsage> &usage,
                  const QDateTime &now, const QTimeZone &zone, const QLocale &locale);

// Records whose archived flag equals `archived`, in the hub's order.
QList<AgentRecord> filtered(const QList<AgentRecord> &records, bool archived);
qsizetype count(const QList<AgentRecord> &records, bool archived);
// "Nothing archived." or "Every session is archived.".
QString emptyFilterText(bool archived);

struct Figure {
    QString value;
    QString label;
    bool operator==(const Figure &) const = default;
};
QList<Figure> strip(const AgentPeriod &period);

struct Capsule {
    QString text;
    QString tone; // "ok", "muted"
    bool dot = true;
    bool operator==(const Capsule &) const = default;
};
Capsule setupCapsule(const std::optional<AgentSetupState> &setup);

struct Chip {
    enum class Kind { alert, monitor, provider };
    Kind kind = Kind::alert;
    QString text;
    QString symbol;   // "bell.fill", "waveform.path.ecg", or a provider's glyph
    QString dotTone;  // the alert's status tone: "muted", "fresh", "info", "ok"
    QString status;   // "Snoozed", "New", "Acknowledged", "Resolved"
    bool deleted = false;
    QColor color;     // the provider's colour
    bool operator==(const Chip &) const = default;
};
QList<Chip> origin(const AgentRecord &record, const AgentCenterViewing &center);
// Whether "Open Alert" and "Open Monitor" show.
bool opensAlert(const AgentRecord &record, const AgentCenterViewing &center);
bool opensMonitor(const AgentRecord &record, const AgentCenterViewing &center);

} // namespace AgentsPaneRules
