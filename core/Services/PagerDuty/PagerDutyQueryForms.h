#pragma once
// The forms of the PagerDuty kinds the editor shows as controls. They read
// loosely (only what fills their fields); the query itself is judged when the
// monitor is checked.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

struct MonitorKind;

struct PagerDutyAssignedForm {
    QStringList services;
    QSet<QString> statuses{QStringLiteral("triggered"), QStringLiteral("acknowledged")};
    QString urgency;

    static const QStringList &allStatuses();
    static const QStringList &urgencies();
    static auto form()
    {
        using F = PagerDutyAssignedForm;
        namespace D = DeclaredForms;
        return D::fields(D::words(u"services", u"service", &F::services),
                         D::written(u"statuses", &F::statuses, &F::allStatuses, &statusWords),
                         D::word(u"urgency", &F::urgency));
    }
    // "status:triggered,acknowledged", in the order of every status PagerDuty has.
    static QStringList statusWords(const QSet<QString> &statuses);
    static std::optional<PagerDutyAssignedForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(PagerDutyAssignedForm);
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

    // The editor shows the teams as "my teams" and the teams picked (see the
    // editor's own fields); the declaration writes the query.
    static auto form()
    {
        using F = PagerDutyIncidentsForm;
        namespace D = DeclaredForms;
        return D::fields(D::word(u"older", &F::older), D::words(u"services", u"service", &F::services),
                         D::words(u"teams", u"team", &F::teams),
                         D::flagWhenOn(u"everyIncident", u"scope:all", &F::everyIncident),
                         D::written(u"statuses", &F::statuses, &F::allStatuses, &PagerDutyAssignedForm::statusWords),
                         D::word(u"urgency", &F::urgency));
    }
    static std::optional<PagerDutyIncidentsForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(PagerDutyIncidentsForm);
};

struct PagerDutyOnCallForm {
    QString within;
    QStringList policies;
    QStringList schedules;

    static auto form()
    {
        using F = PagerDutyOnCallForm;
        namespace D = DeclaredForms;
        return D::fields(D::word(u"within", &F::within), D::fixed<F>(u"user:me"),
                         D::words(u"policies", u"policy", &F::policies),
                         D::words(u"schedules", u"schedule", &F::schedules));
    }
    static std::optional<PagerDutyOnCallForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(PagerDutyOnCallForm);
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
