#pragma once
// The bottom of the ClickUp connector: ClickUp's fixed hosts, the connector's
// one error class with its sentences and categories, the ClickUp flavour of
// the REST client (the token as the whole Authorization header, ClickUp's
// mapping of a failed reply with its Workspace codes), the page-numbered task
// lists, and the task records. ClickUp calls a Workspace a team on the wire.

#include "Connectors/TaskDue.h"
#include "REST/ServiceErrors.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>

#include <optional>

namespace ClickUpNames {
// Constants: no saved setting ever points a client (and its token) elsewhere.
inline QString apiHost() { return QStringLiteral("api.clickup.com"); }
inline QString webDomain() { return QStringLiteral("app.clickup.com"); }
// "https://api.clickup.com/api/v2"
QUrl apiBase();
// The personal API tokens' prefix, for the form's placeholder.
inline QString tokenPrefix() { return QStringLiteral("pk_"); }
inline QString exampleID() { return QStringLiteral("901412345"); }
} // namespace ClickUpNames

enum class ClickUpErrorKind {
    noConnector,
    invalid,
    workspaceNotAuthorized,
    refused,
    notAllowed,
    failed,
    pickWorkspace,
    unknownKind,
    tokenRefused,
    taskGone
};

class ClickUpError : public ServiceErrorTable<ClickUpError, ClickUpErrorKind> {
public:
    using Kind = ClickUpErrorKind;

    static ClickUpError workspaceNotAuthorized(std::optional<QString> about);
    static ClickUpError notAllowed(std::optional<QString> about, std::optional<QString> said);
    static ClickUpError pickWorkspace(QStringList names);
    static ClickUpError tokenRefused() { return of(Kind::tokenRefused); }
    static ClickUpError taskGone() { return of(Kind::taskGone); }

    const std::optional<QString> &about() const { return m_about; }

    static const Rows &rows();
    bool operator==(const ClickUpError &other) const { return sameBase(other) && m_about == other.m_about; }

    // The 20 "ECODE"s that mean the token may not use the Workspace asked about.
    static const QSet<QString> &workspaceCodes();

    // What the REST layer reads of the error class.
    static QString service() { return QStringLiteral("ClickUp"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    using ServiceErrorTable::message;
    // The body's "err".
    static std::optional<QString> message(QByteArrayView body);
    static RESTError<ClickUpError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                           const std::optional<QString> &said, const std::optional<QString> &about,
                                           const RESTRedactor &redacts);
    // The same, with the clock and zone the reset time is told in.
    static RESTError<ClickUpError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                           const std::optional<QString> &said, const std::optional<QString> &about,
                                           const QDateTime &now, const QTimeZone &timeZone);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;

    std::optional<QString> m_about;
};

// A user inside ClickUp's answers.
struct ClickUpUser : Wire::Record<ClickUpUser> {
    LooseText id;
    std::optional<QString> username, email;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &ClickUpUser::id), Wire::field(u"username", &ClickUpUser::username),
                            Wire::field(u"email", &ClickUpUser::email));
    }
    // The username when present (even empty), else the address, else "User <id>".
    QString shownName() const;
};

// "priority": a number 1 to 4, or an object with a "priority" name; any
// other value has no name and never fails the task.
struct ClickUpPriority {
    std::optional<QString> name;
    static ClickUpPriority decode(const JsonReader &reader);
    bool operator==(const ClickUpPriority &) const = default;
};

struct ClickUpTask : Wire::Record<ClickUpTask> {
    struct Status : Wire::Record<Status> {
        std::optional<QString> status, type;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"status", &Status::status), Wire::field(u"type", &Status::type));
        }
    };
    struct Named : Wire::Record<Named> {
        std::optional<LooseText> id;
        std::optional<QString> name;
        std::optional<bool> hidden;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &Named::id), Wire::field(u"name", &Named::name),
                                Wire::field(u"hidden", &Named::hidden));
        }
    };
    struct Tag : Wire::Record<Tag> {
        std::optional<QString> name;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"name", &Tag::name)); }
    };

    QString id;
    std::optional<QString> customId;
    QString name;
    std::optional<QString> textContent, markdownDescription;
    std::optional<Status> status;
    std::optional<ClickUpPriority> priority;
    std::optional<LooseText> dateCreated, dateUpdated, dueDate;
    std::optional<bool> dueDateTime;
    std::optional<QList<ClickUpUser>> assignees;
    std::optional<ClickUpUser> creator;
    std::optional<QList<Tag>> tags;
    std::optional<QString> url;
    std::optional<Named> list, folder, space;
    std::optional<QString> teamId;

    static constexpr auto wire()
    {
        return Wire::fields(
            Wire::field(u"id", &ClickUpTask::id), Wire::field(u"custom_id", &ClickUpTask::customId),
            Wire::field(u"name", &ClickUpTask::name), Wire::field(u"text_content", &ClickUpTask::textContent),
            Wire::field(u"markdown_description", &ClickUpTask::markdownDescription),
            Wire::field(u"status", &ClickUpTask::status), Wire::field(u"priority", &ClickUpTask::priority),
            Wire::field(u"date_created", &ClickUpTask::dateCreated),
            Wire::field(u"date_updated", &ClickUpTask::dateUpdated), Wire::field(u"due_date", &ClickUpTask::dueDate),
            Wire::field(u"due_date_time", &ClickUpTask::dueDateTime),
            Wire::field(u"assignees", &ClickUpTask::assignees), Wire::field(u"creator", &ClickUpTask::creator),
            Wire::field(u"tags", &ClickUpTask::tags), Wire::field(u"url", &ClickUpTask::url),
            Wire::field(u"list", &ClickUpTask::list), Wire::field(u"folder", &ClickUpTask::folder),
            Wire::field(u"space", &ClickUpTask::space), Wire::field(u"team_id", &ClickUpTask::teamId));
    }

    // The due day, with the moment unless "due_date_time" is false.
    std::optional<TaskDue> taskDue(const QTimeZone &timeZone) const;
};

using ClickUpClient = RESTClient<ClickUpError>;

namespace ClickUpAPI {

// A client of the fixed API base: "Authorization: <token>", the token as the one secret.
ClickUpClient client(const QString &token, std::shared_ptr<HTTPFetching> http);

// At most five pages of a task list: the caller's items, then "page" from
// 0. A page marked last, or of fewer than 100 tasks, ends the list.
constexpr int taskPages = 5;
Paging::Pages<ClickUpTask> tasks(const ClickUpClient &client, const QString &path,
                                 const QList<URLEncoding::QueryItem> &query, const std::optional<QString> &about);

// A ClickUp id, typed or read from a reply, before it enters a path: not
// empty, not "." or "..", ASCII letters, digits, "-", "_" and "." only.
bool isID(const std::optional<QString> &text);
// The id, or the invalid error saying ClickUp's answer holds an unusable `what` id.
QString checkedID(const QString &id, const QString &what);

} // namespace ClickUpAPI
