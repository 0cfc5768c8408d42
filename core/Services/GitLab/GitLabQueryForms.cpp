#include "Services/GitLab/GitLabQueryForms.h"

#include "Services/GitLab/GitLabMonitors.h"

using namespace Qt::StringLiterals;
using namespace KeyValueQueryForms;

const QStringList &GitLabChangesForm::scopes()
{
    static const QStringList list = GitLabChanges::scopeWords(GitLabChanges::Kind::mergeRequests);
    return list;
}

const QStringList &GitLabChangesForm::issueScopes()
{
    static const QStringList list = GitLabChanges::scopeWords(GitLabChanges::Kind::issues);
    return list;
}

const QStringList &GitLabChangesForm::mergeRequestStates() { return GitLabChanges::mergeRequestStates(); }
const QStringList &GitLabChangesForm::issueStates() { return GitLabChanges::issueStates(); }

std::optional<GitLabChangesForm> GitLabChangesForm::fromQuery(const QString &query)
{
    const QueryWords &words = GitLabChanges::words(GitLabChanges::Kind::mergeRequests);
    return KeyValueQueryForms::fromQuery<GitLabChangesForm>(
        query, words.keys, words.repeatable, words.flags, [](const KeyValueFilters &filters, GitLabChangesForm &form) {
            form.scope = GitLabQueryWords::one(filters, u"scope"_s, scopes(), defaultScope());
            form.state = GitLabQueryWords::one(filters, u"state"_s, mergeRequestStates(), defaultState());
            form.projects = filters.values.value(u"project"_s);
            form.labels = filters.values.value(u"label"_s);
            form.excludesDrafts = filters.flags.contains(u"-is:draft"_s);
            return true;
        });
}

QString GitLabChangesForm::query() const
{
    Words words;
    words.add(word(u"scope"_s, scope));
    if (state != defaultState())
        words.add(word(u"state"_s, state));
    words.add(KeyValueQueryForms::words(u"project"_s, projects)).add(KeyValueQueryForms::words(u"label"_s, labels));
    if (excludesDrafts)
        words.add(std::optional<QString>(u"-is:draft"_s));
    return words.text();
}

const QStringList &GitLabPipelinesForm::statuses() { return GitLabPipelines::statuses(); }

std::optional<GitLabPipelinesForm> GitLabPipelinesForm::fromQuery(const QString &query)
{
    const QueryWords &words = GitLabPipelines::words();
    return KeyValueQueryForms::fromQuery<GitLabPipelinesForm>(
        query, words.keys, words.repeatable, words.flags, [](const KeyValueFilters &filters, GitLabPipelinesForm &form) {
            form.status = GitLabQueryWords::one(filters, u"status"_s, statuses(), defaultStatus());
            form.projects = filters.values.value(u"project"_s);
            form.ref = filters.first(u"ref"_s).value_or(QString());
            form.source = filters.first(u"source"_s).value_or(QString());
            return true;
        });
}

QString GitLabPipelinesForm::query() const
{
    Words words;
    words.add(KeyValueQueryForms::words(u"project"_s, projects)).add(word(u"ref"_s, ref)).add(word(u"source"_s, source));
    if (status != defaultStatus())
        words.add(word(u"status"_s, status));
    return words.text();
}

std::optional<GitLabReleasesForm> GitLabReleasesForm::fromQuery(const QString &query)
{
    const QueryWords &words = GitLabReleases::words();
    return KeyValueQueryForms::fromQuery<GitLabReleasesForm>(
        query, words.keys, words.repeatable, words.flags, [](const KeyValueFilters &filters, GitLabReleasesForm &form) {
            form.projects = filters.values.value(u"project"_s);
            form.watchesTags = filters.flags.contains(u"is:tag"_s);
            return true;
        });
}

QString GitLabReleasesForm::query() const
{
    Words words;
    words.add(KeyValueQueryForms::words(u"project"_s, projects));
    if (watchesTags)
        words.add(std::optional<QString>(u"is:tag"_s));
    return words.text();
}

const QStringList &GitLabTodosForm::states() { return GitLabTodos::states(); }
const QStringList &GitLabTodosForm::allActions() { return GitLabTodos::allActions(); }
QStringList GitLabTodosForm::allTypes() { return GitLabTodos::typeWords(); }

std::optional<GitLabTodosForm> GitLabTodosForm::fromQuery(const QString &query)
{
    const QueryWords &words = GitLabTodos::words();
    return KeyValueQueryForms::fromQuery<GitLabTodosForm>(
        query, words.keys, words.repeatable, words.flags, [](const KeyValueFilters &filters, GitLabTodosForm &form) {
            form.state = GitLabQueryWords::one(filters, u"state"_s, states(), u"pending"_s);
            form.actions = setValue(filters, u"action"_s, allActions(), {});
            form.types = setValue(filters, u"type"_s, allTypes(), {});
            return true;
        });
}

QString GitLabTodosForm::query() const
{
    Words words;
    words.add(word(u"state"_s, state))
        .add(setWord(u"action"_s, actions, allActions()))
        .add(setWord(u"type"_s, types, allTypes()));
    return words.text();
}
