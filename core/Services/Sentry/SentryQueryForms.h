#pragma once
// The forms of the Sentry kinds the editor shows as controls (all but the
// free issue search): each reads a query with the check's own filters and
// accepts only the words it writes itself.

#include "Connectors/DeclaredForms.h"
#include "Services/Sentry/SentryMonitors.h"

#include <QtCore/QSet>

inline size_t qHash(SentryOutage outage, size_t seed = 0)
{
    return ::qHash(int(outage), seed);
}

// Every Sentry form starts with its projects and environments.
#define QUENLARK_SENTRY_SCOPE(F)                                                                                   \
    DeclaredForms::words(u"projects", u"project", &F::projects),                                                   \
        DeclaredForms::words(u"environments", u"environment", &F::environments)

struct SentryRegressionsForm {
    QStringList projects;
    QStringList environments;
    QSet<QString> states{QStringLiteral("regressed"), QStringLiteral("escalating")};

    // The option list of states, in the order they are written.
    static const QStringList &allStates();
    static auto form()
    {
        using F = SentryRegressionsForm;
        return DeclaredForms::fields(QUENLARK_SENTRY_SCOPE(F),
                                     DeclaredForms::written(u"states", &F::states, &F::allStates, &stateWords));
    }
    // "is:regressed is:escalating", in the order of allStates().
    static QStringList stateWords(const QSet<QString> &states);
    static std::optional<SentryRegressionsForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(SentryRegressionsForm);
};

struct SentryAssignedForm {
    QStringList projects;
    QStringList environments;
    bool includesSuggested = false;

    static auto form()
    {
        using F = SentryAssignedForm;
        return DeclaredForms::fields(QUENLARK_SENTRY_SCOPE(F),
                                     DeclaredForms::written(u"includesSuggested", &F::includesSuggested, &searchWords));
    }
    // "assigned:me is:unresolved", or with assigned_or_suggested:me.
    static QStringList searchWords(const bool &includesSuggested);
    static std::optional<SentryAssignedForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(SentryAssignedForm);
};

struct SentryOutagesForm {
    QStringList projects;
    QStringList environments;
    QSet<SentryOutage> monitors{SentryOutage::cron, SentryOutage::uptime};

    static auto form()
    {
        using F = SentryOutagesForm;
        return DeclaredForms::fields(
            QUENLARK_SENTRY_SCOPE(F),
            DeclaredForms::edited(DeclaredForms::written(u"monitors", &F::monitors, &searchWords), &monitorWords,
                                  &monitorsOf));
    }
    // The issue search of the chosen monitors; the editor's words of them and back.
    static QStringList searchWords(const QSet<SentryOutage> &monitors);
    static QVariant monitorWords(const QSet<SentryOutage> &monitors);
    static QSet<SentryOutage> monitorsOf(const QVariant &words);
    static std::optional<SentryOutagesForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(SentryOutagesForm);
};

struct SentryReleasesForm {
    QStringList projects;
    QStringList environments;

    static auto form() { return DeclaredForms::fields(QUENLARK_SENTRY_SCOPE(SentryReleasesForm)); }
    static std::optional<SentryReleasesForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(SentryReleasesForm);
};

static_assert(KeyValueQueryForm<SentryRegressionsForm>);
static_assert(KeyValueQueryForm<SentryAssignedForm>);
static_assert(KeyValueQueryForm<SentryOutagesForm>);
static_assert(KeyValueQueryForm<SentryReleasesForm>);
