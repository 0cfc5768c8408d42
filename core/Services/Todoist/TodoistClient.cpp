#include "Services/Todoist/TodoistClient.h"

#include "Support/Times.h"

using namespace Qt::StringLiterals;

QUrl TodoistNames::apiBase()
{
    return QUrl(u"https://"_s + apiHost() + u"/api/v1"_s);
}

QString TodoistNames::taskPage(const QString &id)
{
    return u"https://"_s + webHost() + u"/app/task/"_s + id;
}

TodoistError TodoistError::notAllowed(std::optional<QString> about, std::optional<QString> said)
{
    TodoistError e(Kind::notAllowed);
    e.m_about = std::move(about);
    e.m_said = std::move(said);
    return e;
}

const TodoistError::Rows &TodoistError::rows()
{
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        refusedRow(),
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const TodoistError &e) -> QString {
             // With "project 123" as the subject this reads "project 123: not allowed. You may
             // have left the project or lost access to it."; without one it starts at "Not
             // allowed".
             QString sentence = (e.m_about ? *e.m_about + u": not allowed"_s : u"Not allowed"_s)
                                + u". You may have left the project or lost access to it."_s;
             if (e.m_said)
                 sentence += u" Todoist says: "_s + *e.m_said + u"."_s;
             return sentence;
         }},
        failedRow(),
        unknownKindRow(),
        {Kind::tokenRefused, CheckErrorCategory::auth,
         [](const TodoistError &) -> QString {
             return u"The token was refused. Copy it again from Todoist \u203A Settings \u203A Integrations \u203A "_s
                    u"Developer; resetting it there ends the old one."_s;
         }},
        {Kind::taskGone, CheckErrorCategory::notFound,
         [](const TodoistError &) -> QString { return u"This task is no longer active in Todoist: completed or deleted."_s; }},
    };
    return table;
}

std::optional<QString> TodoistError::message(QByteArrayView body)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return std::nullopt;
    // An "error" that is not a string counts as absent, like a body that is not a JSON object, so
    // callers need their own fallback wording.
    const JSONValue *error = root->member(u"error");
    return error && error->isString() ? std::optional<QString>(error->stringValue()) : std::nullopt;
}

// The body's extra details are read first, with a type check at each level, so a body of another
// shape only loses the detail. The classified kind then decides, and status 400 is looked at only
// when no case above has returned.
RESTError<TodoistError> TodoistError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                              const std::optional<QString> &said, const std::optional<QString> &about,
                                              const RESTRedactor &redacts)
{
    std::optional<qint64> retryAfter;
    std::optional<QString> argument;
    if (const std::optional<JSONValue> root = JSONValue::parse(reply.body); root && root->isObject()) {
        if (const JSONValue *extra = root->member(u"error_extra"); extra && extra->isObject()) {
            if (const JSONValue *retry = extra->member(u"retry_after"); retry && retry->isNumber()) {
                bool ok = false;
                // A number that does not convert to a 64-bit integer leaves retryAfter empty,
                // which gives the reply's header its turn below.
                const qint64 seconds = retry->numberValue().toLongLong(&ok);
                if (ok)
                    retryAfter = seconds;
            }
            if (const JSONValue *named = extra->member(u"argument"); named && named->isString())
                argument = named->stringValue();
        }
    }
    switch (classified.kind()) {
    case HTTPFetchError::Kind::unauthorized:
        return tokenRefused();
    case HTTPFetchError::Kind::forbidden:
        return notAllowed(about, said);
    case HTTPFetchError::Kind::rateLimited: {
        // The wait in the body wins over the header: a retry_after of 30 becomes "30 s" whatever
        // the header says.
        if (retryAfter)
            return HTTPFetchError::rateLimited(QString::number(*retryAfter) + u" s"_s);
        const std::optional<QString> header = reply.header(u"retry-after");
        return HTTPFetchError::rateLimited(header ? std::optional<QString>(*header + u" s"_s) : std::nullopt);
    }
    case HTTPFetchError::Kind::notFound:
        if (about)
            return failed(*about, classified);
        return classified;
    default:
        break;
    }
    // The argument is text from the reply, so it passes through the redactor before it is shown.
    // "Invalid value" with the argument "due_date" reads "Invalid value (due_date)."
    if (reply.status == 400)
        return refused(said.value_or(u"the request is not valid"_s)
                       + (argument ? u" ("_s + redacts(*argument) + u")"_s : QString()) + u"."_s);
    return classified;
}

std::optional<TaskDue> TodoistTask::taskDue(const QTimeZone &timeZone) const
{
    if (!due)
        return std::nullopt;
    const QString &text = due->date;
    if (text.contains(u'T')) {
        // A trailing Z marks a moment in UTC; without it the time is a wall clock reading in the
        // caller's zone. The day is then taken in the caller's zone, so 2025-03-01T23:30:00Z falls
        // on 2025-03-02 for someone one hour ahead of UTC.
        const QTimeZone reading = text.endsWith(u'Z') ? QTimeZone::utc() : timeZone;
        // The first 19 characters hold the date and time to the second, which drops a fraction and
        // the Z that the format below does not accept. Text that fails to parse goes to
        // TaskDue::from whole, without a moment.
        const QString head = text.left(19);
        const QDateTime instant = QDateTime::fromString(head, u"yyyy-MM-dd'T'HH:mm:ss"_s);
        if (head.size() == 19 && instant.isValid()) {
            const QDateTime at(instant.date(), instant.time(), reading);
            if (at.isValid())
                return TaskDue{DateText::formatter(u"yyyy-MM-dd"_s, timeZone).string(at), at.toUTC()};
        }
        return TaskDue::from(text, std::nullopt, timeZone);
    }
    return TaskDue::from(text, std::nullopt, timeZone);
}

std::optional<QString> TodoistTask::priorityName() const
{
    if (!priority || *priority < 1 || *priority > 4)
        return std::nullopt;
    return u"p"_s + QString::number(5 - *priority);
}

// The token is not tested here: a wrong one shows when a reply is classified as unauthorized and
// failure() answers tokenRefused.
TodoistClient TodoistAPI::client(const QString &token, std::shared_ptr<HTTPFetching> http)
{
    return TodoistClient(TodoistNames::apiBase(), {{u"Authorization"_s, u"Bearer "_s + token}}, {token},
                         std::move(http));
}
