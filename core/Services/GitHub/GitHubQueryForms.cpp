#include "Services/GitHub/GitHubQueryForms.h"

#include "Connectors/Connectors.h"
#include "Services/GitHub/GitHubMonitors.h"
#include "Services/GitHub/GitHubProvider.h"

using namespace Qt::StringLiterals;
using namespace KeyValueQueryForms;

const QStringList &GitHubRunsForm::statuses()
{
    return GitHubWorkflowRuns::statuses();
}

std::optional<GitHubRunsForm> GitHubRunsForm::fromQuery(const QString &query)
{
    return KeyValueQueryForms::fromQuery<GitHubRunsForm>(
        query, GitHubWorkflowRuns::words().keys, GitHubWorkflowRuns::words().repeatable,
        GitHubWorkflowRuns::words().flags,
        [](const KeyValueFilters &filters, GitHubRunsForm &form) {
            form.status = filters.first(u"status"_s).value_or(defaultStatus()).toLower();
            if (!statuses().contains(form.status))
                return false;
            form.repositories = filters.values.value(u"repo"_s);
            form.branch = filters.first(u"branch"_s).value_or(QString());
            form.event = filters.first(u"event"_s).value_or(QString());
            form.workflow = filters.first(u"workflow"_s).value_or(QString());
            form.actor = filters.first(u"actor"_s).value_or(QString());
            return true;
        });
}

QString GitHubRunsForm::query() const
{
    Words words;
    words.add(KeyValueQueryForms::words(u"repo"_s, repositories))
        .add(word(u"branch"_s, branch))
        .add(word(u"event"_s, event))
        .add(word(u"workflow"_s, workflow))
        .add(word(u"actor"_s, actor));
    if (status != defaultStatus())
        words.add(word(u"status"_s, status));
    return words.text();
}

std::optional<GitHubReleasesForm> GitHubReleasesForm::fromQuery(const QString &query)
{
    return KeyValueQueryForms::fromQuery<GitHubReleasesForm>(
        query, GitHubReleases::words().keys, GitHubReleases::words().repeatable, GitHubReleases::words().flags,
        [](const KeyValueFilters &filters, GitHubReleasesForm &form) {
            form.repositories = filters.values.value(u"repo"_s);
            form.includesPrereleases = !filters.flags.contains(u"-is:prerelease"_s);
            return true;
        });
}

QString GitHubReleasesForm::query() const
{
    Words words;
    words.add(KeyValueQueryForms::words(u"repo"_s, repositories));
    if (!includesPrereleases)
        words.add(std::optional(u"-is:prerelease"_s));
    return words.text();
}

const QStringList &GitHubSecurityForm::allTools()
{
    static const QStringList tools{u"dependabot"_s, u"code-scanning"_s, u"secret-scanning"_s};
    return tools;
}

QSet<QString> GitHubSecurityForm::defaultTools()
{
    return {u"dependabot"_s, u"code-scanning"_s};
}

const QStringList &GitHubSecurityForm::allSeverities()
{
    static const QStringList severities{u"critical"_s, u"high"_s, u"medium"_s, u"low"_s};
    return severities;
}

QStringList GitHubSecurityForm::targets() const
{
    return repositories + organizations;
}

void GitHubSecurityForm::setTargets(const QStringList &targets)
{
    QStringList newRepositories;
    QStringList newOrganizations;
    for (const QString &target : targets) {
        const bool repository = repositories.contains(target) || (!organizations.contains(target) && target.contains(u'/'));
        (repository ? newRepositories : newOrganizations).append(target);
    }
    repositories = newRepositories;
    organizations = newOrganizations;
}

std::optional<GitHubSecurityForm> GitHubSecurityForm::fromQuery(const QString &query)
{
    return KeyValueQueryForms::fromQuery<GitHubSecurityForm>(
        query, GitHubSecurityAlerts::words().keys, GitHubSecurityAlerts::words().repeatable,
        GitHubSecurityAlerts::words().flags,
        [](const KeyValueFilters &filters, GitHubSecurityForm &form) {
            form.repositories = filters.values.value(u"repo"_s);
            form.organizations = filters.values.value(u"org"_s);
            form.tools = setValue(filters, u"tool"_s, allTools(), defaultTools());
            const QStringList severities = filters.items(u"severity"_s, allSeverities());
            form.severities = QSet<QString>(severities.cbegin(), severities.cend());
            return true;
        });
}

QString GitHubSecurityForm::query() const
{
    Words words;
    words.add(KeyValueQueryForms::words(u"repo"_s, repositories))
        .add(KeyValueQueryForms::words(u"org"_s, organizations));
    if (tools != defaultTools())
        words.add(setWord(u"tool"_s, tools, allTools()));
    words.add(setWord(u"severity"_s, severities, allSeverities()));
    return words.text();
}

std::optional<QString> GitHubQuery::problem(const QString &kind, const QString &query)
{
    if (MonitorKind::providerOfKind(kind) != u"github"_s)
        return std::nullopt;
    return GitHubProvider::kinds().problem(kind, query, QDateTime::currentDateTimeUtc());
}
