#pragma once
// The open alert issues of one New Relic account: the query words, the
// NerdGraph document of one page, cursor paging capped at ten pages, the
// priority filter applied here, and six fixed columns.

#include "Services/NewRelic/NewRelicClient.h"

struct NewRelicIssueFilters {
    QStringList priorities; // critical, high, medium, low; empty means any
    QStringList states;     // activated, created; never empty

    explicit NewRelicIssueFilters(const QString &body);
    static const QStringList &allPriorities();
    static const QStringList &allStates();
    // "states: [ACTIVATED, CREATED]"
    QString stateFilter() const;
    bool operator==(const NewRelicIssueFilters &) const = default;
};

struct NewRelicIssue {
    QString issueId;
    std::optional<QString> priority, state;
    std::optional<QStringList> title, entityNames, entityTypes;

    // The first title that is not blank, as written.
    std::optional<QString> headline() const;
    // What tells one issue from another across pages (none without an id:
    // such issues are never taken for one another).
    std::optional<QString> identity() const
    {
        return issueId.isEmpty() ? std::nullopt : std::optional<QString>(issueId);
    }
    static NewRelicIssue decode(const JsonReader &reader);
};

struct NewRelicIssuePage {
    QList<NewRelicIssue> issues;
    std::optional<QString> nextCursor;
};

class NewRelicIssues {
public:
    explicit NewRelicIssues(NewRelicIssueFilters filters) : filters(std::move(filters)) {}
    NewRelicIssueFilters filters;

    static const QList<ResultColumn> &columns();
    static QString document(qint64 account, const QString &filter, const std::optional<QString> &cursor,
                            const QDateTime &now);
    // One page; noAccount when the answer has no account, unreadable when it has no issues list.
    static NewRelicIssuePage page(const QString &document, const NewRelicClient &client, qint64 account);
    static ResultRow row(const NewRelicIssue &issue);
    static ResultSet result(const QList<NewRelicIssue> &issues, bool complete);
    ResultSet run(const NewRelicClient &client, qint64 account, const QDateTime &now) const;
};
