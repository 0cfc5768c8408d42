#pragma once
// The forms of the PagerDuty kinds the editor shows as controls. They read
// loosely (only what fills their fields); the query itself is judged when the
// monitor is checked.

#include "Connectors/QueryForms.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

struct MonitorKind;

struct PagerDutyAssignedForm {
    QStringList services;
    QSet<QString> statuses{QStringLiteral("triggered"), QStringLiteral("acknowledged")};
    QString urgency;

    static const QStringList &allStatuses();
    static const QStringList &urgencies();
    static std::optional<PagerDutyAssignedForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const PagerDutyAssignedForm &) const = default;
};

struct PagerDutyIncidentsForm {
    QStringList services;
    QStringList teams;
    bool everyIncident = false;
    QSet<QString> statuses;
    QString urgency;
    QString older;

    static const QStringList &allStatuses();
    // The statuses a kind's query runs with when none is written.
    static QSet<QString> defaultStatuses(const MonitorKind &kind);

    bool myTeams() const;
    void setMyTeams(bool mine);
    QStringList pickedTeams() const;
    void setPickedTeams(const QStringList &teams);

    static std::optional<PagerDutyIncidentsForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const PagerDutyIncidentsForm &) const = default;
};

struct PagerDutyOnCallForm {
    QString within;
    QStringList policies;
    QStringList schedules;

    static std::optional<PagerDutyOnCallForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const PagerDutyOnCallForm &) const = default;
};

namespace PagerDutyLengths {
const QStringList &older();
const QStringList &within();
// "30 min", "1 hour", "1 day"; a word that is no length comes back unchanged.
QString label(const QString &word);
} // namespace PagerDutyLengths

static_assert(KeyValueQueryForm<PagerDutyAssignedForm>);
static_assert(KeyValueQueryForm<PagerDutyIncidentsForm>);
static_assert(KeyValueQueryForm<PagerDutyOnCallForm>);
