/*
 * Gives the shared REST client what is particular to ClickUp: the base URL, the error sentences,
 * the reading of failed replies and the task records. ClickUpAPI::client builds the client, and
 * ClickUpAPI::tasks uses it to walk a task list page by page. A reply that fails goes through
 * ClickUpError::failure, which weighs the classified HTTP error against the body's "ECODE" and the
 * caller's `about`, a short name for the thing asked for. That name ends up in the sentences of
 * rows(), so callers should word it for a reader.
 */
#include "Services/ClickUp/ClickUpClient.h"

#include "Connectors/KeyValueFilters.h"
#include "Support/Times.h"

using namespace Qt::StringLiterals;

QUrl ClickUpNames::apiBase()
{
    return QUrl(u"https://"_s + apiHost() + u"/api/v2"_s);
}

// ---------------------------------------------------------------- the error

ClickUpError ClickUpError::workspaceNotAuthorized(std::optional<QString> about)
{
    ClickUpError e(Kind::workspaceNotAuthorized);
    e.m_about = std::move(about);
    return e;
}

ClickUpError ClickUpError::notAllowed(std::optional<QString> about, std::optional<QString> said)
{
    ClickUpError e(Kind::notAllowed);
    e.m_about = std::move(about);
    e.m_said = std::move(said);
    return e;
}

ClickUpError ClickUpError::pickWorkspace(QStringList names)
{
    ClickUpError e(Kind::pickWorkspace);
    e.m_available = std::move(names);
    return e;
}

// Pairs each kind with its category and a function that words the sentence from the error's own
// fields. The table is built on the first call and shared afterwards. A new kind in
// ClickUpErrorKind needs a row here too.
const ClickUpError::Rows &ClickUpError::rows()
{
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        {Kind::workspaceNotAuthorized, CheckErrorCategory::permission,
         [](const ClickUpError &e) -> QString {
             // With "Workspace 12" as `about` this begins "Workspace 12: not authorized for this
             // token."; without one it begins "Not authorized for this token."
             return (e.m_about ? *e.m_about + u": not"_s : u"Not"_s)
                    + u" authorized for this token. You may have left the Workspace, or its admins may not let your "_s
                      u"role use a personal API token."_s;
         }},
        refusedRow(),
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const ClickUpError &e) -> QString {
             QString sentence = (e.m_about ? *e.m_about + u": not allowed"_s : u"Not allowed"_s)
                                + u". You may have lost access to it."_s;
             // ClickUp's words get a full stop added, so "No access" ends the sentence as "ClickUp
             // says: No access."
             if (e.m_said)
                 sentence += u" ClickUp says: "_s + *e.m_said + u"."_s;
             return sentence;
         }},
        failedRow(),
        {Kind::pickWorkspace, CheckErrorCategory::configuration,
         [](const ClickUpError &e) -> QString {
             return u"You are in several Workspaces ("_s + e.m_available.join(u", "_s) + u"): pick one in the monitor."_s;
         }},
        unknownKindRow(),
        {Kind::tokenRefused, CheckErrorCategory::auth,
         [](const ClickUpError &) -> QString {
             return u"The token was refused. Regenerating it in ClickUp ends the old one: copy it again from Settings "_s
                    u"\u203A Apps \u203A API Token."_s;
         }},
        {Kind::taskGone, CheckErrorCategory::notFound,
         [](const ClickUpError &) -> QString { return u"This task no longer exists in ClickUp, or you can no longer see it."_s; }},
    };
    return table;
}

const QSet<QString> &ClickUpError::workspaceCodes()
{
    static const QSet<QString> codes = [] {
        // Three single codes and the run from 29 to 45, which is 17 more, make 20. The "OAUTH_0"
        // prefix suits two-digit numbers: 29 becomes "OAUTH_029".
        QSet<QString> made{u"OAUTH_023"_s, u"OAUTH_026"_s, u"OAUTH_027"_s};
        for (int number = 29; number <= 45; ++number)
            made.insert(u"OAUTH_0"_s + QString::number(number));
        return made;
    }();
    return codes;
}

namespace {

// Reads one text member from the top level of a reply body. A body that is not JSON, a root that
// is not an object, and a member that is missing or not a string all give nothing, so an HTML
// error page does no harm here.
std::optional<QString> clickUpMember(QByteArrayView body, QStringView key)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return std::nullopt;
    const JSONValue *value = root->member(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->stringValue();
}

// A number and nothing else: no blank before or after, no sign of a locale.
std::optional<double> clickUpResetNumber(const std::optional<QString> &text)
{
    if (!text || text->isEmpty() || text->front().isSpace() || text->back().isSpace())
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> ClickUpError::message(QByteArrayView body)
{
    return clickUpMember(body, u"err");
}

RESTError<ClickUpError> ClickUpError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                              const std::optional<QString> &said, const std::optional<QString> &about,
                                              const RESTRedactor &)
{
    // The clock and the zone are read here, which leaves the other overload dependent on its
    // arguments alone.
    return failure(reply, classified, said, about, QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
}

RESTError<ClickUpError> ClickUpError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                              const std::optional<QString> &said, const std::optional<QString> &about,
                                              const QDateTime &now, const QTimeZone &timeZone)
{
    // A missing code becomes an empty string, which is not in the set, so the reply then counts as
    // an ordinary failure.
    const QString code = clickUpMember(reply.body, u"ECODE").value_or(QString());
    const bool workspaceCode = workspaceCodes().contains(code);
    switch (classified.kind()) {
    case HTTPFetchError::Kind::unauthorized:
        // A 401 does not by itself mean a bad token: with "OAUTH_027" it concerns the Workspace,
        // and with no listed code the token was refused.
        return workspaceCode ? workspaceNotAuthorized(about) : tokenRefused();
    case HTTPFetchError::Kind::forbidden:
        return workspaceCode ? workspaceNotAuthorized(about) : notAllowed(about, said);
    case HTTPFetchError::Kind::rateLimited: {
        // The reset header is tried first and told as a clock time in the given zone. When it is
        // missing or unusable, the text of "retry-after" is passed on as it came, and that may be
        // absent too.
        std::optional<QString> retry =
            RetryTime::clock(clickUpResetNumber(reply.header(u"x-ratelimit-reset")), now, timeZone);
        if (!retry)
            retry = reply.header(u"retry-after");
        return HTTPFetchError::rateLimited(retry);
    }
    case HTTPFetchError::Kind::notFound:
        // Wrapping the 404 as a failed error keeps the HTTP error inside it. ClickUpItems::task
        // relies on that pair, kind failed with a notFound fetch, to report a task that is gone.
        if (about)
            return failed(*about, classified);
        return classified;
    default:
        break;
    }
    // Reached by the kinds the switch leaves alone. With "err" of "Bad date" and the code "X_1"
    // the text is "Bad date (X_1)."; with neither it is "the request is not valid."
    if (reply.status == 400)
        return refused(said.value_or(u"the request is not valid"_s)
                       + (code.isEmpty() ? u"."_s : u" ("_s + code + u")."_s));
    return classified;
}

// ---------------------------------------------------------------- records

QString ClickUpUser::shownName() const
{
    if (username)
        return *username;
    if (email)
        return *email;
    return u"User "_s + id.value;
}

ClickUpPriority ClickUpPriority::decode(const JsonReader &reader)
{
    ClickUpPriority priority;
    if (!reader.isPresent())
        return priority;
    const JSONValue &value = reader.value();
    if (value.isNumber()) {
        // The position in this list plus one is ClickUp's number, so the order matters: 2 gives
        // "high", while 5 matches nothing and leaves the priority without a name.
        static const QStringList names{u"urgent"_s, u"high"_s, u"normal"_s, u"low"_s};
        const QString &digits = value.numberValue();
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (digits == QString::number(i + 1))
                priority.name = names[i];
        }
        return priority;
    }
    // Lower case is needed because clickUpRead compares the name with "urgent" and "high" exactly.
    if (const JSONValue *name = value.member(u"priority"); name && name->isString())
        priority.name = name->stringValue().toLower();
    return priority;
}

std::optional<TaskDue> ClickUpTask::taskDue(const QTimeZone &timeZone) const
{
    const std::optional<QDateTime> instant =
        EpochMilliseconds::date(dueDate ? std::optional<QString>(dueDate->value) : std::nullopt);
    if (!instant)
        return std::nullopt;
    // The day depends on the zone: 1700000000000 falls on 2023-11-14 in UTC but on 2023-11-15 at
    // UTC+2.
    const QString day = DateText::formatter(u"yyyy-MM-dd"_s, timeZone).string(*instant);
    // An explicit false means the due date is a day without a time. A missing flag keeps the
    // moment.
    if (dueDateTime == false)
        return TaskDue::from(day, std::nullopt, timeZone);
    return TaskDue{day, instant};
}

// ---------------------------------------------------------------- the client

ClickUpClient ClickUpAPI::client(const QString &token, std::shared_ptr<HTTPFetching> http)
{
    return ClickUpClient(ClickUpNames::apiBase(), {{u"Authorization"_s, token}}, {token}, std::move(http));
}

namespace {

struct ClickUpTaskPage : Wire::Record<ClickUpTaskPage> {
    QList<ClickUpTask> tasks;
    std::optional<bool> lastPage;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"tasks", &ClickUpTaskPage::tasks),
                            Wire::field(u"last_page", &ClickUpTaskPage::lastPage));
    }
};

} // namespace

Paging::Pages<ClickUpTask> ClickUpAPI::tasks(const ClickUpClient &client, const QString &path,
                                             const QList<URLEncoding::QueryItem> &query,
                                             const std::optional<QString> &about)
{
    QList<URLEncoding::QueryItem> first = query;
    // The first page is asked for by number as well, so the caller's query must not hold a "page"
    // item of its own.
    first.append({u"page"_s, u"0"_s});
    const Paging::Rule<ClickUpTaskPage> rule = [](const Paging::Seen &seen, const ClickUpTaskPage &page) {
        // A full page of 100 not marked last leads to the next number. A list of exactly 200 with
        // no such mark therefore costs a third request, whose empty page ends it.
        if (page.lastPage == true || seen.pageItems < 100)
            return Paging::Next::end();
        const auto next = Paging::withQueryItem(seen.url, u"page"_s, QString::number(seen.pageIndex + 1));
        return next ? Paging::Next::follow(*next) : Paging::Next::stop();
    };
    // Five pages of 100 allow for 500 tasks. The item callback moves page.tasks out, so the rule
    // goes by seen.pageItems instead of the size of that list.
    return Paging::collect<ClickUpTask, ClickUpTaskPage>(
        client.url(path, first), [&](const QUrl &url) { return client.get(url, about); },
        [](const HTTPReply &reply) { return ClickUpClient::decode<ClickUpTaskPage>(reply); },
        [](ClickUpTaskPage &page) { return std::move(page.tasks); }, rule, taskPages);
}

bool ClickUpAPI::isID(const std::optional<QString> &text)
{
    return text && KeyValueFilters::isName(*text);
}

QString ClickUpAPI::checkedID(const QString &id, const QString &what)
{
    // Guards IDs that come from a reply and are about to become part of a path, where a "/" would
    // change which address is asked. A good ID is returned unchanged.
    if (!isID(id))
        throw ClickUpError::invalid(u"ClickUp's answer holds a "_s + what
                                    + u" ID that is not a plain ID, so nothing is asked with it."_s);
    return id;
}
