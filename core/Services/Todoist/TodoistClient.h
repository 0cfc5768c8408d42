#pragma once
// The bottom of the Todoist connector: Todoist's fixed hosts, the error class
// with its sentences and categories, the Todoist flavour of the REST client
// (a Bearer header, Todoist's mapping of a failed reply), cursor paging, and
// the task and project records with a task's due.

#include "Connectors/TaskDue.h"
#include "REST/ServiceErrors.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>

#include <optional>

namespace TodoistNames {
// Constants: no saved setting ever points a client (and its token) elsewhere.
inline QString apiHost() { return QStringLiteral("api.todoist.com"); }
inline QString webHost() { return QStringLiteral("app.todoist.com"); }
// "https://api.todoist.com/api/v1"
QUrl apiBase();
// "https://app.todoist.com/app/task/<id>"
QString taskPage(const QString &id);
inline QString exampleProject() { return QStringLiteral("6XGgm6PHrGgMpCFX"); }
} // namespace TodoistNames

enum class TodoistErrorKind { noConnector, invalid, refused, notAllowed, failed, unknownKind, tokenRefused, taskGone };

class TodoistError : public ServiceErrorTable<TodoistError, TodoistErrorKind> {
public:
    using Kind = TodoistErrorKind;

    static TodoistError notAllowed(std::optional<QString> about, std::optional<QString> said);
    static TodoistError tokenRefused() { return of(Kind::tokenRefused); }
    static TodoistError taskGone() { return of(Kind::taskGone); }

    static const Rows &rows();
    bool operator==(const TodoistError &other) const { return sameBase(other) && m_about == other.m_about; }

    static QString service() { return QStringLiteral("Todoist"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    using ServiceErrorTable::message;
    // The body's "error".
    static std::optional<QString> message(QByteArrayView body);
    static RESTError<TodoistError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                           const std::optional<QString> &said, const std::optional<QString> &about,
                                           const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
    std::optional<QString> m_about;
};

struct TodoistTask : Wire::Record<TodoistTask> {
    struct Due : Wire::Record<Due> {
        QString date;
        std::optional<QString> string;
        std::optional<bool> isRecurring;
        std::optional<QString> timezone;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"date", &Due::date), Wire::field(u"string", &Due::string),
                                Wire::field(u"is_recurring", &Due::isRecurring),
                                Wire::field(u"timezone", &Due::timezone));
        }
    };
    struct Deadline : Wire::Record<Deadline> {
        std::optional<QString> date;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"date", &Deadline::date)); }
    };

    QString id;
    QString content;
    std::optional<QString> description, projectId, sectionId;
    std::optional<QStringList> labels;
    std::optional<qint64> priority;
    std::optional<Due> due;
    std::optional<Deadline> deadline;
    std::optional<QString> addedAt, responsibleUid;
    std::optional<bool> checked;

    static constexpr auto wire()
    {
        return Wire::fields(
            Wire::field(u"id", &TodoistTask::id), Wire::field(u"content", &TodoistTask::content),
            Wire::field(u"description", &TodoistTask::description), Wire::field(u"project_id", &TodoistTask::projectId),
            Wire::field(u"section_id", &TodoistTask::sectionId), Wire::field(u"labels", &TodoistTask::labels),
            Wire::field(u"priority", &TodoistTask::priority), Wire::field(u"due", &TodoistTask::due),
            Wire::field(u"deadline", &TodoistTask::deadline), Wire::field(u"added_at", &TodoistTask::addedAt),
            Wire::field(u"responsible_uid", &TodoistTask::responsibleUid),
            Wire::field(u"checked", &TodoistTask::checked));
    }

    // The due day, and its moment for a due with a time of day.
    std::optional<TaskDue> taskDue(const QTimeZone &timeZone) const;
    // "p1" for Todoist's 4 down to "p4" for 1; nothing outside 1 to 4.
    std::optional<QString> priorityName() const;
};

struct TodoistProject : Wire::Record<TodoistProject> {
    QString id;
    QString name;
    std::optional<bool> isShared;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &TodoistProject::id), Wire::field(u"name", &TodoistProject::name),
                            Wire::field(u"is_shared", &TodoistProject::isShared));
    }
};

using TodoistClient = RESTClient<TodoistError>;

namespace TodoistAPI {

TodoistClient client(const QString &token, std::shared_ptr<HTTPFetching> http);

template <typename T>
struct Page : Wire::Record<Page<T>> {
    QList<T> results;
    std::optional<QString> nextCursor;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"results", &Page::results), Wire::field(u"next_cursor", &Page::nextCursor));
    }
};

// At most ten pages of 200: the caller's items, then "limit", then "cursor"
// from the second page on. No cursor (null, missing or empty) ends the list.
template <typename T>
Paging::Pages<T> pages(const TodoistClient &client, const QString &path, QList<URLEncoding::QueryItem> query,
                       const std::optional<QString> &about)
{
    using P = Page<T>;
    query.append({QStringLiteral("limit"), QStringLiteral("200")});
    return Paging::collect<T, P>(
        client.url(path, query), [&](const QUrl &url) { return client.get(url, about); },
        [](const HTTPReply &reply) { return TodoistClient::decode<P>(reply); },
        [](P &page) { return std::move(page.results); },
        Paging::byCursor<P>(QStringLiteral("cursor"), [](const P &page) { return page.nextCursor; }));
}

} // namespace TodoistAPI
