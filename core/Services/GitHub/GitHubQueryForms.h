#pragma once
// The structured forms of three GitHub monitor kinds, read from and written
// back to the monitor's query text, and the check of any GitHub query
// without a request.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct GitHubRunsForm {
    QStringList repositories;
    QString branch;
    QString event;
    QString workflow;
    QString actor;
    QString status = defaultStatus();

    static const QStringList &statuses();
    static QString defaultStatus() { return QStringLiteral("failure"); }

    static auto form()
    {
        using F = GitHubRunsForm;
        namespace D = DeclaredForms;
        return D::fields(D::words(u"repositories", u"repo", &F::repositories), D::word(u"branch", &F::branch),
                         D::word(u"event", &F::event), D::word(u"workflow", &F::workflow), D::word(u"actor", &F::actor),
                         D::wordUnlessDefault(u"status", u"status", &F::status));
    }
    static std::optional<GitHubRunsForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(GitHubRunsForm);
};

struct GitHubReleasesForm {
    QStringList repositories;
    bool includesPrereleases = true;

    static auto form()
    {
        using F = GitHubReleasesForm;
        return DeclaredForms::fields(DeclaredForms::words(u"repositories", u"repo", &F::repositories),
                                     DeclaredForms::flagWhenOff(u"includesPrereleases", u"-is:prerelease",
                                                                &F::includesPrereleases));
    }
    // The words of the check's vocabulary.
    static KeyValueFilters filters(const QString &query);
    QUENLARK_DECLARED_FORM(GitHubReleasesForm);
};

struct GitHubSecurityForm {
    QStringList repositories;
    QStringList organizations;
    QSet<QString> tools = defaultTools();
    QSet<QString> severities;

    static const QStringList &allTools();
    static QSet<QString> defaultTools();
    static const QStringList &allSeverities();

    // The repositories followed by the organizations, for one list field.
    QStringList targets() const;
    // Splits a new list: a repository before, or a new entry with "/" that
    // was no organization, stays a repository; the rest are organizations.
    void setTargets(const QStringList &targets);

    // The editor shows the repositories and organizations as one list of
    // targets besides (see the editor's own fields).
    static auto form()
    {
        using F = GitHubSecurityForm;
        namespace D = DeclaredForms;
        return D::fields(D::words(u"repositories", u"repo", &F::repositories),
                         D::words(u"organizations", u"org", &F::organizations),
                         D::setUnlessDefault(u"tools", u"tool", &F::tools, &F::allTools),
                         D::set(u"severities", u"severity", &F::severities, &F::allSeverities));
    }
    static KeyValueFilters filters(const QString &query);
    QUENLARK_DECLARED_FORM(GitHubSecurityForm);
};

namespace GitHubQuery {

// Nothing when the query would run, or the kind is not GitHub's; else the
// sentence that says what is wrong. Sends no request.
std::optional<QString> problem(const QString &kind, const QString &query);

} // namespace GitHubQuery
