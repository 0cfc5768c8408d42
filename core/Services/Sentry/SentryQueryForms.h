#pragma once
// The forms of the Sentry kinds the editor shows as controls (all but the
// free issue search): each reads a query with the check's own filters and
// accepts only the words it writes itself.

#include "Connectors/QueryForms.h"
#include "Services/Sentry/SentryMonitors.h"

#include <QtCore/QSet>

inline size_t qHash(SentryOutage outage, size_t seed = 0)
{
    return ::qHash(int(outage), seed);
}

struct SentryRegressionsForm {
    QStringList projects;
    QStringList environments;
    QSet<QString> states{QStringLiteral("regressed"), QStringLiteral("escalating")};

    // The option list of states, in the order they are written.
    static const QStringList &allStates();
    static std::optional<SentryRegressionsForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const SentryRegressionsForm &) const = default;
};

struct SentryAssignedForm {
    QStringList projects;
    QStringList environments;
    bool includesSuggested = false;

    static std::optional<SentryAssignedForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const SentryAssignedForm &) const = default;
};

struct SentryOutagesForm {
    QStringList projects;
    QStringList environments;
    QSet<SentryOutage> monitors{SentryOutage::cron, SentryOutage::uptime};

    static std::optional<SentryOutagesForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const SentryOutagesForm &) const = default;
};

struct SentryReleasesForm {
    QStringList projects;
    QStringList environments;

    static std::optional<SentryReleasesForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const SentryReleasesForm &) const = default;
};

static_assert(KeyValueQueryForm<SentryRegressionsForm>);
static_assert(KeyValueQueryForm<SentryAssignedForm>);
static_assert(KeyValueQueryForm<SentryOutagesForm>);
static_assert(KeyValueQueryForm<SentryReleasesForm>);
