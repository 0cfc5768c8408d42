#pragma once
// The GitHub monitor queries: each one is built from a monitor's query text
// (refusing a text it cannot run with GitHubError::invalid, before any
// request) and run on a GitHub client, answering a table of rows.

#include "Connectors/KeyValueFilters.h"
#include "Connectors/Rows.h"
#include "Services/GitHub/GitHubClient.h"

#include <QtCore/QDateTime>

using GitHubMonitor = ServiceMonitor<GitHubClient>;

namespace GitHubQueryWords {

// The query's words read with the GitHub error type and the example "repo:acme/api".
KeyValueFilters parse(const QString &text, const QueryWords &words);
// The "repo:" values, each owner/name of plain names; the first that is not
// fails with "repo:<value> is not owner/name, like repo:acme/api.".
QStringList repositories(const KeyValueFilters &filters);
// owner/name with both pieces plain names.
bool isRepository(const QString &text);

} // namespace GitHubQueryWords

// "github.issues" and "github.review-requests": one GitHub search, newest first.
class GitHubIssueSearch final : public GitHubMonitor {
public:
    GitHubIssueSearch(const QString &text, bool reviewRequests);

    QString query;
    bool reviewRequests = false;

    static const QList<ResultColumn> &issueColumns();
    static const QList<ResultColumn> &reviewColumns();
    ResultSet run(const GitHubClient &client) const override;
};

// "github.workflow-runs": Actions runs of the last 7 days, failed ones unless told.
class GitHubWorkflowRuns final : public GitHubMonitor {
public:
    GitHubWorkflowRuns(const QString &text, const QDateTime &now);

    QStringList repositories;
    std::optional<QString> workflow;
    QList<URLEncoding::QueryItem> parameters;

    // The words of the query, which the kind's form reads too.
    static const QueryWords &words();
    // The 14 statuses and conclusions GitHub knows, "failure" first.
    static const QStringList &statuses();
    static const QList<ResultColumn> &columns();
    ResultSet run(const GitHubClient &client) const override;
};

// "github.releases": releases published in the last 30 days; drafts never.
class GitHubReleases final : public GitHubMonitor {
public:
    GitHubReleases(const QString &text, const QDateTime &now);

    QStringList repositories;
    bool includePrereleases = true;
    QDateTime since;

    static const QueryWords &words();
    static const QList<ResultColumn> &columns();
    ResultSet run(const GitHubClient &client) const override;
};

// "github.security-alerts": open Dependabot, code-scanning and
// secret-scanning alerts of repositories and organizations.
class GitHubSecurityAlerts final : public GitHubMonitor {
public:
    enum class Tool { dependabot, codeScanning, secretScanning };

    struct Target {
        QString path; // "repos/owner/name" or "orgs/name"
        QString name; // as written
        std::optional<QString> repository;
        bool operator==(const Target &) const = default;
    };

    explicit GitHubSecurityAlerts(const QString &text);

    QList<Target> targets;
    QList<Tool> tools;
    QStringList severities;

    static const QueryWords &words();
    static QString rawValue(Tool tool);
    static std::optional<Tool> tool(QStringView rawValue);
    static const QList<Tool> &allTools();
    static const QList<ResultColumn> &columns();
    ResultSet run(const GitHubClient &client) const override;
};
