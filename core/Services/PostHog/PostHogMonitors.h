#pragma once
// The monitors of a PostHog project: HogQL (read-only text checked, sent to
// the project's query endpoint, PostHog's result table made rows), a saved
// insight against a limit, and new error tracking issues.

#include "Services/PostHog/PostHogClient.h"
#include "Services/PostHog/PostHogQueryForms.h"

#include <QtCore/QDateTime>

using PostHogMonitor = ServiceMonitor<PostHogClient>;

class PostHogHogQL final : public PostHogMonitor {
public:
    // PostHogError::invalid unless the text starts with SELECT or WITH.
    explicit PostHogHogQL(const QString &text);
    QString sql;

    static JSONValue query(const QString &sql);
    // PostHog's columns and rows; every row has one cell per column, and
    // repeated column names are made unique, so saved rows keep every value.
    static ResultSet rows(const QStringList &columns, const QList<QList<JSONValue>> &results, bool hasMore);
    ResultSet run(const PostHogClient &client) const override;
};

// A saved Trends insight's number (its single figure, else its latest
// point) against a limit: one row while the limit is crossed.
class PostHogInsightThreshold final : public PostHogMonitor {
public:
    struct Series {
        std::optional<QString> label;
        std::optional<QList<double>> data;
        std::optional<QStringList> labels;
        std::optional<double> aggregatedValue;
    };
    struct Reading {
        std::optional<QString> label;
        double value = 0;
        std::optional<QString> period;
    };
    // Every field read on its own: a missing, null or unreadable value
    // leaves it empty (one unreadable series empties the list).
    struct Insight {
        std::optional<qint64> id;
        std::optional<QString> shortID;
        std::optional<QString> name;
        std::optional<QString> derivedName;
        std::optional<QString> description;
        std::optional<QString> lastRefresh;
        QList<Series> series;

        static Insight decode(const JsonReader &reader);
        // PostHogError::notATrend or ::invalid when the series has no number.
        Reading reading(qint64 series) const;
        std::optional<QString> title() const;
        std::optional<QString> link(const PostHogPlace &place) const;
    };

    // The query parsed; an insight and a limit are demanded.
    explicit PostHogInsightThreshold(const QString &query);
    PostHogFilters filters;

    static const QList<ResultColumn> &columns();
    static Insight fetch(const QString &shortID, const PostHogClient &client);
    ResultSet run(const PostHogClient &client) const override;
};

// Error tracking issues of a status first seen within the lookback.
class PostHogExceptions final : public PostHogMonitor {
public:
    struct Issue {
        QString id;
        std::optional<QString> name;
        std::optional<QString> description;
        std::optional<QString> status;
        std::optional<QString> firstSeen;
        std::optional<QString> lastSeen;
        std::optional<QString> library;
        std::optional<double> occurrences;
        std::optional<double> users;
        std::optional<double> sessions;
        bool hasAggregations = false;
        std::optional<QString> eventTimestamp;
        std::optional<QString> eventProperties;
        bool hasLastEvent = false;
    };
    struct Answer {
        QList<Issue> results;
        std::optional<bool> hasMore;
    };

    PostHogExceptions(PostHogFilters filters, QDateTime now) : filters(std::move(filters)), now(std::move(now)) {}
    PostHogFilters filters;
    QDateTime now;

    static const QList<ResultColumn> &columns();
    // The ErrorTrackingQuery object: the monitor's, or one issue with its last event.
    static JSONValue query(const QString &from, const QString &status, qint64 limit,
                           const std::optional<QString> &issueID = std::nullopt, bool withLastEvent = false);
    static Answer ask(const JSONValue &query, const PostHogClient &client);
    static ResultRow row(const Issue &issue, const PostHogPlace &place);
    ResultSet run(const PostHogClient &client) const override;
};
