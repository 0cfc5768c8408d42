/*
 * Declares one plain struct per form, whose member initialisers are the values of a blank form. In
 * each, form() ties the members to their query words for the shared form code, and read() goes
 * from query text to a filled struct, or to none. The option lists are static functions, which
 * both the declarations here and read() can use.
 */
#pragma once
// The structured forms of the GitLab monitor kinds, read from and written
// back to a monitor's query text.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// Review requests, merge requests and issues.
struct GitLabChangesForm {
    QString scope = defaultScope();
    QString state = defaultState();
    QStringList projects;
    QStringList labels;
    bool excludesDrafts = false;

    // Shared by the member initialiser above and by read(), so a blank form and a query without a
    // scope start from the same word.
    static QString defaultScope() { return QStringLiteral("assigned"); }
    static QString defaultState() { return QStringLiteral("opened"); }
    static const QStringList &scopes();
    static const QStringList &issueScopes();
    static const QStringList &mergeRequestStates();
    static const QStringList &issueStates();

    static auto form()
    {
        using F = GitLabChangesForm;
        namespace D = DeclaredForms;
        // The query words here must match the ones read() looks up: a word renamed on one side
        // only would be declared but no longer read back.
        return D::fields(D::word(u"scope", &F::scope), D::wordUnlessDefault(u"state", u"state", &F::state),
                         D::words(u"projects", u"project", &F::projects), D::words(u"labels", u"label", &F::labels),
                         D::flagWhenOn(u"excludesDrafts", u"-is:draft", &F::excludesDrafts));
    }
    static std::optional<GitLabChangesForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(GitLabChangesForm);
};

struct GitLabPipelinesForm {
    QStringList projects;
    QString ref;
    QString source;
    // A blank form starts at failed pipelines rather than at all of them.
    QString status = defaultStatus();

    static QString defaultStatus() { return QStringLiteral("failed"); }
    static const QStringList &statuses();

    static auto form()
    {
        using F = GitLabPipelinesForm;
        namespace D = DeclaredForms;
        return D::fields(D::words(u"projects", u"project", &F::projects), D::word(u"ref", &F::ref),
                         D::word(u"source", &F::source), D::wordUnlessDefault(u"status", u"status", &F::status));
    }
    static std::optional<GitLabPipelinesForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(GitLabPipelinesForm);
};

struct GitLabReleasesForm {
    QStringList projects;
    // Set by the mere presence of is:tag, so a query without that word gives false.
    bool watchesTags = false;

    static auto form()
    {
        using F = GitLabReleasesForm;
        return DeclaredForms::fields(DeclaredForms::words(u"projects", u"project", &F::projects),
                                     DeclaredForms::flagWhenOn(u"watchesTags", u"is:tag", &F::watchesTags));
    }
    static std::optional<GitLabReleasesForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(GitLabReleasesForm);
};

struct GitLabTodosForm {
    QString state = QStringLiteral("pending");
    // A set drops order and repeats, so naming an action twice in the query changes nothing.
    QSet<QString> actions;
    QSet<QString> types; // the query words (merge_request, ...)

    static const QStringList &states();
    static const QStringList &allActions();
    static const QStringList &allTypes();

    static auto form()
    {
        using F = GitLabTodosForm;
        namespace D = DeclaredForms;
        // allActions and allTypes are passed as function pointers, so this declaration does not
        // call them itself.
        return D::fields(D::word(u"state", &F::state), D::set(u"actions", u"action", &F::actions, &F::allActions),
                         D::set(u"types", u"type", &F::types, &F::allTypes));
    }
    static std::optional<GitLabTodosForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(GitLabTodosForm);
};
