#pragma once
// One check of a Notion monitor: the query read from its first line of
// words and its JSON filter, the filter sent to a data source query, the
// rows of a database or of recently edited pages, and the open comments of
// chosen pages.

#include "Services/Notion/NotionClient.h"

#include <QtCore/QDateTime>

struct NotionQuery {
    enum class Kind { rows, edited, comments };
    Kind kind = Kind::rows;
    QString source;
    std::optional<QString> person;
    std::optional<QString> within;
    bool othersOnly = false;
    QStringList pages;
    QString filter;

    // Each kind's id, what it reads and its keys.
    struct Words {
        QString kind;
        Kind reads;
        QStringList keys;
    };
    static const Words &rows();
    static const Words &edited();
    static const Words &comments();

    static const QStringList &windows();
    // The words read, without the final checks (the forms use it).
    static NotionQuery reading(const QString &text, const Words &kind);
    // Read and checked: what every check runs with.
    static NotionQuery checked(const Words &kind, const QString &body);
    // NotionError::unknownKind for a kind other than the three.
    static NotionQuery checked(const QString &kind, const QString &body);
    static JSONObject object(const QString &text);
    static bool isID(const QString &text);
    // The filter of a data source query; none without any condition.
    std::optional<JSONObject> notionFilter(const QDateTime &now) const;

    bool operator==(const NotionQuery &) const = default;
};

namespace NotionRows {
const QList<ResultColumn> &rowColumns();
const QList<ResultColumn> &commentColumns();
ResultRow row(const NotionPage &page, const NotionDataSource &source);
std::optional<std::pair<QString, QString>> status(const NotionPage &page);
std::optional<QString> summary(const NotionPage &page, const std::optional<QString> &leaving);
} // namespace NotionRows

namespace NotionChecks {
struct Rows {
    ResultSet result;
    NotionDataSource source;
    QStringList warnings;
};
Rows rows(const NotionClient &client, const NotionQuery &query, const QDateTime &now);
QueryAnswer comments(const NotionClient &client, const NotionQuery &query);
} // namespace NotionChecks
