#pragma once
// The Sentry monitor queries: the "project:" and "environment:" words every
// query shares, the issue searches of four kinds (issues, regressions,
// assigned, outages) and the releases of the last 30 days. Each is built from
// a monitor's query text (refusing a text it cannot run before any request)
// and run on one organization.

#include "Services/Sentry/SentryClient.h"
#include "Services/Sentry/SentryRecords.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>

#include <memory>
#include <mutex>

// What one provider (and its copies) remembers between checks: the API root
// of each organization, and the numeric ids of the projects named by slug.
class SentryRegions {
public:
    std::optional<QUrl> root(const SentryAddress &address, const QString &organization) const;
    // Stores the root; none removes the entry.
    void setRoot(const SentryAddress &address, const QString &organization, const std::optional<QUrl> &root);

    std::optional<QString> projectID(const QUrl &root, const QString &organization, const QString &slug) const;
    void setProjectID(const QUrl &root, const QString &organization, const QString &slug, const QString &id);

private:
    mutable std::mutex m_lock;
    QHash<QString, QUrl> m_roots;
    QHash<QString, QString> m_projects;
};

enum class SentryOutage { cron, uptime, metric };

namespace SentryOutages {
const QList<SentryOutage> &allCases();
QString rawValue(SentryOutage outage);
std::optional<SentryOutage> fromRawValue(QStringView text);
// "Cron", "Uptime", "Metric".
QString word(SentryOutage outage);
} // namespace SentryOutages

// The organization a monitor runs in, with its web pages.
struct SentryOrganization {
    QString slug;
    SentryAddress address;

    // The address, "organizations/", the slug, then each path piece
    // (percent-encoded as one component) and a final "/".
    QString page(const QStringList &path) const;
    bool operator==(const SentryOrganization &) const = default;
};

// What a monitor runs on: the client of the organization's root, the
// organization, and the provider's memory of project ids.
struct SentrySession {
    SentryClient client;
    SentryOrganization organization;
    std::shared_ptr<SentryRegions> memory;
};

using SentryMonitor = ServiceMonitor<SentrySession>;

// The words of a query, split at every run of white space and line breaks.
QStringList sentryWords(const QString &text);

struct SentryFilters {
    QStringList projects;
    QStringList environments;
    QStringList words;

    // Throws SentryError::invalid on the first bad "project:" or "environment:" word.
    explicit SentryFilters(const QString &text);
    SentryFilters() = default;

    // One "project" per named project (by its numeric id, which Sentry's
    // searches take) then one "environment" per environment.
    QList<URLEncoding::QueryItem> parameters(const SentrySession &session) const;
    bool operator==(const SentryFilters &) const = default;
};

// The numeric ids of project slugs: from the memory, else from one read of
// the organization's project list. A slug the list lacks is refused.
QStringList sentryProjectIDs(const SentrySession &session, const QStringList &slugs);

// An issue kind's searches from its words, and whether its items show the
// assignee (an unassigned issue's as suggested).
struct SentryIssueQuery {
    QString kind;
    QStringList (*searches)(const SentryFilters &filters);
    bool assigned = false;

    static const SentryIssueQuery &issues();
    static const SentryIssueQuery &regressions();
    static const SentryIssueQuery &assignedToMe();
    static const SentryIssueQuery &outages();
    // The query of `kind`; SentryError::unknownKind for a kind that is not an issue search.
    static const SentryIssueQuery &of(const QString &kind);
};

class SentryIssueSearch final : public SentryMonitor {
public:
    SentryIssueSearch(const QString &text, const SentryIssueQuery &query);
    SentryIssueSearch(const QString &text, const QString &kind);

    SentryFilters filters;
    QStringList searches;

    static QString outages(const QList<SentryOutage> &kinds);
    static const QList<ResultColumn> &columns();
    static ResultRow row(const SentryIssue &issue, const SentryOrganization &organization);

    ResultSet run(const SentrySession &session) const override;
    QueryAnswer answer(const SentrySession &session) const override;
};

class SentryReleases final : public SentryMonitor {
public:
    SentryReleases(const QString &text, const QDateTime &now);

    SentryFilters filters;
    QDateTime since;

    static const QList<ResultColumn> &columns();

    ResultSet run(const SentrySession &session) const override;
    QueryAnswer answer(const SentrySession &session) const override;
};
