/*
 * Turns a monitor's query text into the structured GitLab forms. Each read() takes the keys,
 * repeatable words and flags from the matching monitor class and hands them to the shared
 * key-value parser, whose callback copies the parsed filters into the form. The option lists come
 * from the same monitor classes, so a form and its monitor draw on one vocabulary.
 */
#include "Services/GitLab/GitLabQueryForms.h"

#include "Services/GitLab/GitLabMonitors.h"

using namespace Qt::StringLiterals;
using namespace KeyValueQueryForms;

const QStringList &GitLabChangesForm::scopes()
{
    // The static keeps the list alive for the reference returned here; it is built on the first
    // call.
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

std::optional<GitLabChangesForm> GitLabChangesForm::read(const QString &query)
{
    // The form is read with the merge request words, scopes and states; issueScopes() and
    // issueStates() play no part here.
    const QueryWords &words = GitLabChanges::words(GitLabChanges::Kind::mergeRequests);
    return KeyValueQueryForms::fromQuery<GitLabChangesForm>(
        query, words.keys, words.repeatable, words.flags, [](const KeyValueFilters &filters, GitLabChangesForm &form) {
            // Scope and state each take one word out of a fixed list and are given a default,
            // while projects and labels arrive as lists, empty when the query names none.
            form.scope = GitLabQueryWords::one(filters, u"scope"_s, scopes(), defaultScope());
            form.state = GitLabQueryWords::one(filters, u"state"_s, mergeRequestStates(), defaultState());
            form.projects = filters.values.value(u"project"_s);
            form.labels = filters.values.value(u"label"_s);
            // The flag is looked up as the whole word, minus sign included, just as form()
            // declares it.
            form.excludesDrafts = filters.flags.contains(u"-is:draft"_s);
            return true;
        });
}

const QStringList &GitLabPipelinesForm::statuses() { return GitLabPipelines::statuses(); }

std::optional<GitLabPipelinesForm> GitLabPipelinesForm::read(const QString &query)
{
    const QueryWords &words = GitLabPipelines::words();
    return KeyValueQueryForms::fromQuery<GitLabPipelinesForm>(
        query, words.keys, words.repeatable, words.flags, [](const KeyValueFilters &filters, GitLabPipelinesForm &form) {
            form.status = GitLabQueryWords::one(filters, u"status"_s, statuses(), defaultStatus());
            form.projects = filters.values.value(u"project"_s);
            // Without a ref or source word the field is an empty string, the same as in a blank
            // form.
            form.ref = filters.first(u"ref"_s).value_or(QString());
            form.source = filters.first(u"source"_s).value_or(QString());
            return true;
        });
}

std::optional<GitLabReleasesForm> GitLabReleasesForm::read(const QString &query)
{
    const QueryWords &words = GitLabReleases::words();
    return KeyValueQueryForms::fromQuery<GitLabReleasesForm>(
        query, words.keys, words.repeatable, words.flags, [](const KeyValueFilters &filters, GitLabReleasesForm &form) {
            form.projects = filters.values.value(u"project"_s);
            form.watchesTags = filters.flags.contains(u"is:tag"_s);
            return true;
        });
}

const QStringList &GitLabTodosForm::states() { return GitLabTodos::states(); }
const QStringList &GitLabTodosForm::allActions() { return GitLabTodos::allActions(); }
const QStringList &GitLabTodosForm::allTypes()
{
    static const QStringList list = GitLabTodos::typeWords();
    return list;
}

std::optional<GitLabTodosForm> GitLabTodosForm::read(const QString &query)
{
    const QueryWords &words = GitLabTodos::words();
    return KeyValueQueryForms::fromQuery<GitLabTodosForm>(
        query, words.keys, words.repeatable, words.flags, [](const KeyValueFilters &filters, GitLabTodosForm &form) {
            // The default repeats the literal that initialises state in the header; change both
            // together, or a blank form and a query without the word would differ.
            form.state = GitLabQueryWords::one(filters, u"state"_s, states(), u"pending"_s);
            form.actions = setValue(filters, u"action"_s, allActions(), {});
            form.types = setValue(filters, u"type"_s, allTypes(), {});
            return true;
        });
}

