#pragma once
// One check of a Confluence monitor: the query read by its kind (CQL for
// search, updates and comments; key:value words for mentions and tasks), the
// requests each kind sends, and the three tables the kinds answer (content,
// comments, tasks), whose column names the alert items read back.

#include "Connectors/Connectors.h"
#include "Services/Confluence/ConfluenceClient.h"
#include "Services/Confluence/ConfluenceQueryForms.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QTimeZone>

namespace ConfluenceCQL {
// The ranges (start, length) of the pattern's matches outside double quotes.
QList<std::pair<qsizetype, qsizetype>> matches(const QString &text, const QString &pattern);
struct Split {
    QString filter;
    std::optional<QString> order;
};
// The CQL cut before its last unquoted "order by".
Split split(const QString &cql);
// "(filter) AND clause AND clause order by ...".
QString adding(const QStringList &clauses, const QString &cql);
} // namespace ConfluenceCQL

namespace ConfluenceRows {
const QSet<QString> &timestampColumns();
QList<ResultColumn> columns(const QStringList &names);
ResultSet content(const ConfluenceClient::Search &search, const ConfluenceClient &client);
ResultSet comments(const ConfluenceClient::Search &search, const ConfluenceClient &client, bool isComplete);
ResultSet tasks(const QList<ConfluenceTask> &tasks, const QHash<QString, ConfluencePage> &pages,
                const QHash<QString, QString> &spaceKeys, const QHash<QString, QString> &names,
                const ConfluenceClient &client, const QDateTime &now, const QTimeZone &local, bool isComplete);
} // namespace ConfluenceRows

struct ConfluenceMonitor {
    enum class Kind { search, mentions, updates, comments, tasks };
    Kind kind = Kind::search;
    QString cql;
    ConfluenceMentionsForm mentionsForm;
    ConfluenceTasksForm tasksForm;

    // Throws ConfluenceError (an empty CQL) or the form's error.
    ConfluenceMonitor(Kind kind, const QString &body);

    QueryAnswer run(const ConfluenceClient &client, const QDateTime &now, double interval,
                    const QTimeZone &local = QTimeZone::systemTimeZone()) const;

    static QueryAnswer tasks(const ConfluenceTasksForm &form, const QString &assignee, const ConfluenceClient &client,
                             const QDateTime &now, const QTimeZone &local);
    static ResultSet comments(const QString &cql, const ConfluenceClient &client);
    static QString updatesCQL(const QString &cql);
    static QString mentionsCQL(const ConfluenceMentionsForm &form);
    static QString commentsCQL(const QStringList &ids);
    static QStringList unknownSpaces(const QStringList &asked, const QList<ConfluenceSpace> &known);
    static const QStringList &contentExpansions();
};
