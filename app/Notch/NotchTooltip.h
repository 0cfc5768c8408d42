#pragma once
// What a cell's hover card says: its title, plan and mark, then either its
// status text or its measured rows, gathered into the groups they are listed
// under (only neighbours merge), the list of sessions and alert rows under
// it with the actions each row offers, and the link it offers.

#include "Agents/ActivitySummary.h"
#include "Notch/NotchCell.h"
#include "Notch/NotchLook.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace NotchTooltip {

struct Group {
    QString id;
    std::optional<QString> title;
    QList<NotchRow> rows;
    bool operator==(const Group &) const = default;
};
QList<Group> groupedWindows(const QList<NotchRow> &windows);

// How a window row is drawn, as the card's height counts it: "compact" (one
// line: label and value), "money" (label, bar, amounts, detail) or "plain"
// (label and value, bar, detail).
QString rowKind(const NotchRow &row);
// A money row's amounts line: what was used and what is left.
QString moneyText(const NotchRow &row);

// Agent sessions first, in their order; then the alert rows, the one that
// waits first, then working, complete and idle, the latest first within a
// state, unless the cell keeps their order.
QList<AgentSession> ordered(const QList<AgentSession> &sessions, bool keepsOrder);

// Which row actions the island can carry out at all (the presenter's
// handlers); a row offers an action only when the island can.
struct Handlers {
    bool askAgent = false;
    bool snooze = false;
    bool openLink = false;
    bool operator==(const Handlers &) const = default;
};

// One row of the list as it is drawn.
struct SessionRow {
    QString id;
    QString name;
    QString status;        // its label, else its state's word
    QString tint;          // the state's tint name (NotchInk.of)
    std::optional<QString> agent; // an agent session's kind: a mark, not a ring
    bool busy = false;     // the agent's mark shimmers
    QString detail;        // second line: what it waits for, else its detail
    QString trailing;      // second line, right: its trailing detail, else the time since
    // What the row offers while the pointer is over it.
    bool offersSnooze = false;
    std::optional<QString> linkTitle;
    QStringList agents;    // raw agent kinds to hand it to
    bool operator==(const SessionRow &) const = default;
};

struct SessionList {
    QList<SessionRow> rows;
    int hidden = 0;
    QString more; // "and 3 more", empty when none is hidden
    bool operator==(const SessionList &) const = default;
};

SessionList sessionList(const QList<AgentSession> &sessions, int cap, bool keepsOrder, const QDateTime &now,
                        const Handlers &handlers, const QLocale &locale = QLocale());

// The state's tint: working in the primary ink, waiting in watch, complete
// in ample, idle in the secondary ink.
QString stateTint(AgentSession::State state);

} // namespace NotchTooltip
