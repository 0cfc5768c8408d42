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

AsanaError AsanaError::noConnector(std::optional<QString> name, QStringList available)
{
    AsanaError e(Kind::noConnector);
    e.m_name = std::move(name);
    e.m_available = std::move(available);
    return e;
}

AsanaError AsanaError::invalid(QString sentence) { return AsanaError(Kind::invalid, std::move(sentence)); }
AsanaError AsanaError::refused(QString reason) { return AsanaError(Kind::refused, std::move(reason)); }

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

AsanaError AsanaError::failed(QString about, HTTPFetchError fetch)
{
    AsanaError e(Kind::failed, std::move(about));
    e.m_fetch = std::move(fetch);
    return e;
}

AsanaError AsanaError::pickWorkspace(QStringList names)
{
    AsanaError e(Kind::pickWorkspace);
    e.m_available = std::move(names);
    return e;
}

AsanaError AsanaError::unknownKind(QString kind) { return AsanaError(Kind::unknownKind, std::move(kind)); }
AsanaError AsanaError::tokenRefused() { return AsanaError(Kind::tokenRefused); }
AsanaError AsanaError::taskGone() { return AsanaError(Kind::taskGone); }

QString AsanaError::message() const
{
    switch (m_kind) {
    case Kind::noConnector:
        return ServiceSentences::noConnector(service(), m_name, m_available);
    case Kind::invalid:
        return m_text;
    case Kind::refused:
        return ServiceSentences::refused(service(), u"request"_s, m_text);
    case Kind::paidPlan:
        return u"Asana answers this only on a paid plan"_s + (m_said ? u": "_s + *m_said + u"."_s : u"."_s);
    case Kind::notAllowed: {
        QString sentence = m_about ? *m_about + u": not allowed"_s : u"Not allowed"_s;
        sentence += u". You may have lost access to it."_s;
        if (m_said)
            sentence += u" Asana says: "_s + *m_said + u"."_s;
        return sentence;
    }
    case Kind::failed:
        return m_text + u": "_s + (m_fetch ? m_fetch->message() : QString());
    case Kind::pickWorkspace:
        // Without any workspace there is nothing to pick: say so rather than
        // list an empty "()".
        if (m_available.isEmpty())
            return u"You are in no Asana workspace: join or create one in Asana, then check again."_s;
        return u"You are in several Asana workspaces ("_s + m_available.join(u", "_s)
               + u"): pick one in the monitor."_s;
    case Kind::unknownKind:
        return m_text + u" is not an Asana monitor type this version runs."_s;
    case Kind::tokenRefused:
        return u"The token was refused: it may be mistyped, deleted, expired, or turned off by your organization's "_s
               u"admins. Create a new one in the Asana developer console ("_s
               + AsanaNames::consoleAddress() + u")."_s;
    case Kind::taskGone:
        return u"This task no longer exists in Asana, or you can no longer see it."_s;
    }
    return QString();
}

CheckErrorCategory AsanaError::checkCategory() const
{
    switch (m_kind) {
    case Kind::noConnector:
    case Kind::invalid:
    case Kind::pickWorkspace:
    case Kind::unknownKind:
        return CheckErrorCategory::configuration;
    case Kind::refused:
        return CheckErrorCategory::query;
    case Kind::paidPlan:
    case Kind::notAllowed:
        return CheckErrorCategory::permission;
    case Kind::failed:
        return fetchCategory();
    case Kind::tokenRefused:
        return CheckErrorCategory::auth;
    case Kind::taskGone:
        return CheckErrorCategory::notFound;
    }
    return CheckErrorCategory::other;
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
