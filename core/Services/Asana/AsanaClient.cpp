#include "Services/Asana/AsanaClient.h"

using namespace Qt::StringLiterals;

QUrl AsanaNames::apiBase()
{
    return QUrl(u"https://"_s + apiHost() + u"/api/1.0"_s);
}

QString AsanaNames::consoleAddress()
{
    return u"https://"_s + webHost() + u"/0/my-apps"_s;
}

// ---------------------------------------------------------------- the error

AsanaError AsanaError::paidPlan(std::optional<QString> said)
{
    AsanaError e(Kind::paidPlan);
    e.m_said = std::move(said);
    return e;
}

AsanaError AsanaError::notAllowed(std::optional<QString> about, std::optional<QString> said)
{
    AsanaError e(Kind::notAllowed);
    e.m_about = std::move(about);
    e.m_said = std::move(said);
    return e;
}

AsanaError AsanaError::pickWorkspace(QStringList names)
{
    AsanaError e(Kind::pickWorkspace);
    e.m_available = std::move(names);
    return e;
}

const AsanaError::Rows &AsanaError::rows()
{
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        refusedRow(),
        {Kind::paidPlan, CheckErrorCategory::permission,
         [](const AsanaError &e) -> QString {
             return u"Asana answers this only on a paid plan"_s + (e.m_said ? u": "_s + *e.m_said + u"."_s : u"."_s);
         }},
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const AsanaError &e) -> QString {
             QString sentence = e.m_about ? *e.m_about + u": not allowed"_s : u"Not allowed"_s;
             sentence += u". You may have lost access to it."_s;
             if (e.m_said)
                 sentence += u" Asana says: "_s + *e.m_said + u"."_s;
             return sentence;
         }},
        failedRow(),
        {Kind::pickWorkspace, CheckErrorCategory::configuration,
         [](const AsanaError &e) -> QString {
             // Without any workspace there is nothing to pick: say so rather
             // than list an empty "()".
             if (e.m_available.isEmpty())
                 return u"You are in no Asana workspace: join or create one in Asana, then check again."_s;
             return u"You are in several Asana workspaces ("_s + e.m_available.join(u", "_s)
                    + u"): pick one in the monitor."_s;
         }},
        {Kind::unknownKind, CheckErrorCategory::configuration,
         [](const AsanaError &e) -> QString { return e.m_text + u" is not an Asana monitor type this version runs."_s; }},
        {Kind::tokenRefused, CheckErrorCategory::auth,
         [](const AsanaError &) -> QString {
             return u"The token was refused: it may be mistyped, deleted, expired, or turned off by your "_s
                    u"organization's admins. Create a new one in the Asana developer console ("_s
                    + AsanaNames::consoleAddress() + u")."_s;
         }},
        {Kind::taskGone, CheckErrorCategory::notFound,
         [](const AsanaError &) -> QString { return u"This task no longer exists in Asana, or you can no longer see it."_s; }},
    };
    return table;
}

std::optional<QString> AsanaError::message(QByteArrayView body)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return std::nullopt;
    const JSONValue *errors = root->member(u"errors");
    if (!errors || !errors->isArray() || errors->arrayValue().isEmpty())
        return std::nullopt;
    const JSONValue *message = errors->arrayValue().first().member(u"message");
    if (!message || !message->isString())
        return std::nullopt;
    return message->stringValue();
}

RESTError<AsanaError> AsanaError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                          const std::optional<QString> &said, const std::optional<QString> &about,
                                          const RESTRedactor &)
{
    switch (classified.kind()) {
    case HTTPFetchError::Kind::unauthorized:
        return tokenRefused();
    case HTTPFetchError::Kind::forbidden:
        return notAllowed(about, said);
    case HTTPFetchError::Kind::rateLimited: {
        const std::optional<QString> after = reply.header(u"retry-after");
        return HTTPFetchError::rateLimited(after ? std::optional<QString>(*after + u" s"_s) : std::nullopt);
    }
    case HTTPFetchError::Kind::notFound:
        if (about)
            return failed(*about, classified);
        return classified;
    default:
        break;
    }
    if (reply.status == 400)
        return refused(said.value_or(u"the request is not valid"_s) + u"."_s);
    if (reply.status == 402)
        return paidPlan(said);
    return classified;
}

// ---------------------------------------------------------------- records

std::optional<AsanaTask::Membership> AsanaTask::place() const
{
    if (!memberships)
        return std::nullopt;
    for (const Membership &membership : *memberships) {
        if (membership.project)
            return membership;
    }
    return std::nullopt;
}

QStringList AsanaTask::projectIDs() const
{
    QStringList ids;
    if (!memberships)
        return ids;
    for (const Membership &membership : *memberships) {
        if (membership.project)
            ids.append(membership.project->gid);
    }
    return ids;
}

// ---------------------------------------------------------------- the client

AsanaClient AsanaAPI::client(const QString &token, std::shared_ptr<HTTPFetching> http)
{
    return AsanaClient(AsanaNames::apiBase(), {{u"Authorization"_s, u"Bearer "_s + token}}, {token}, std::move(http));
}

bool AsanaAPI::isID(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return false;
    for (const QChar c : *text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}
