#pragma once
// The structured forms of three GitHub monitor kinds, read from and written
// back to the monitor's query text, and the check of any GitHub query
// without a request.

#include "Connectors/QueryForms.h"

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

    static std::optional<GitHubRunsForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const GitHubRunsForm &) const = default;
};

struct GitHubReleasesForm {
    QStringList repositories;
    bool includesPrereleases = true;

    static std::optional<GitHubReleasesForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const GitHubReleasesForm &) const = default;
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

    static std::optional<GitHubSecurityForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const GitHubSecurityForm &) const = default;
};

namespace GitHubQuery {

// Nothing when the query would run, or the kind is not GitHub's; else the
// sentence that says what is wrong. Sends no request.
std::optional<QString> problem(const QString &kind, const QString &query);

} // namespace GitHubQuery
