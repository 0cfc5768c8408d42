#pragma once
// The structured forms of the GitLab monitor kinds, read from and written
// back to a monitor's query text.

#include "Connectors/QueryForms.h"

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

    static QString defaultScope() { return QStringLiteral("assigned"); }
    static QString defaultState() { return QStringLiteral("opened"); }
    static const QStringList &scopes();
    static const QStringList &issueScopes();
    static const QStringList &mergeRequestStates();
    static const QStringList &issueStates();

    static std::optional<GitLabChangesForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const GitLabChangesForm &) const = default;
};

struct GitLabPipelinesForm {
    QStringList projects;
    QString ref;
    QString source;
    QString status = defaultStatus();

    static QString defaultStatus() { return QStringLiteral("failed"); }
    static const QStringList &statuses();

    static std::optional<GitLabPipelinesForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const GitLabPipelinesForm &) const = default;
};

struct GitLabReleasesForm {
    QStringList projects;
    bool watchesTags = false;

    static std::optional<GitLabReleasesForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const GitLabReleasesForm &) const = default;
};

struct GitLabTodosForm {
    QString state = QStringLiteral("pending");
    QSet<QString> actions;
    QSet<QString> types; // the query words (merge_request, ...)

    static const QStringList &states();
    static const QStringList &allActions();
    static QStringList allTypes();

    static std::optional<GitLabTodosForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const GitLabTodosForm &) const = default;
};
