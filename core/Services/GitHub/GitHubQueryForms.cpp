/*
 * Reads the query text of the runs, releases and security monitors into the words and fields
 * behind their editor forms. Each reader takes its vocabulary from the monitor class that runs
 * such queries, so form and monitor accept the same words. The problem check takes another path,
 * through the provider's kind table, and yields a sentence instead of a form.
 */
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

std::optional<GitHubRunsForm> GitHubRunsForm::read(const QString &query)
{
    const QueryWords &words = GitHubWorkflowRuns::words();
    const KeyValueFilters filters = KeyValueQueryForms::filters(query, words.keys, words.repeatable, words.flags);
    GitHubRunsForm form;
    // No status word gives "failure", and "status:FAILURE" is lowered to the same value before it
    // is compared with the list. A status outside the list gives no form at all, so the editor is
    // not handed a value it can't show.
    form.status = filters.first(u"status"_s).value_or(defaultStatus()).toLower();
    if (!statuses().contains(form.status))
        return std::nullopt;
    form.repositories = filters.values.value(u"repo"_s);
    form.branch = filters.first(u"branch"_s).value_or(QString());
    form.event = filters.first(u"event"_s).value_or(QString());
    form.workflow = filters.first(u"workflow"_s).value_or(QString());
    form.actor = filters.first(u"actor"_s).value_or(QString());
    return form;
}

KeyValueFilters GitHubReleasesForm::filters(const QString &query)
{
    const QueryWords &words = GitHubReleases::words();
    return KeyValueQueryForms::filters(query, words.keys, words.repeatable, words.flags);
}

const QStringList &GitHubSecurityForm::allTools()
{
    // These spellings have to match GitHubSecurityAlerts::rawValue, which the monitor compares the
    // tool words with.
    static const QStringList tools{u"dependabot"_s, u"code-scanning"_s, u"secret-scanning"_s};
    return tools;
}

QSet<QString> GitHubSecurityForm::defaultTools()
{
    // Must stay the same pair that GitHubSecurityAlerts picks when a query names no tool, because
    // the form treats this set as its default.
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
        // What an entry was before outranks its looks: the slash decides for new entries only. The
        // old lists must stay untouched until the loop ends, since every entry is looked up in
        // them.
        const bool repository = repositories.contains(target) || (!organizations.contains(target) && target.contains(u'/'));
        (repository ? newRepositories : newOrganizations).append(target);
    }
    repositories = newRepositories;
    organizations = newOrganizations;
}

KeyValueFilters GitHubSecurityForm::filters(const QString &query)
{
    const QueryWords &words = GitHubSecurityAlerts::words();
    return KeyValueQueryForms::filters(query, words.keys, words.repeatable, words.flags);
}

std::optional<QString> GitHubQuery::problem(const QString &kind, const QString &query)
{
    if (MonitorKind::providerOfKind(kind) != u"github"_s)
        return std::nullopt;
    return GitHubProvider::kinds().problem(kind, query, QDateTime::currentDateTimeUtc());
}
