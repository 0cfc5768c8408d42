#pragma once
// The HogQL monitor of a PostHog project: read-only text checked, sent to
// the project's query endpoint, and PostHog's result table made rows.

#include "Services/PostHog/PostHogClient.h"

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
