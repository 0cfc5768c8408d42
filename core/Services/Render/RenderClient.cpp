#include "Services/Render/RenderClient.h"

#include "Support/Text.h"

using namespace Qt::StringLiterals;

QString RenderNames::readable(const QString &word)
{
    return Text::wordsOfIdentifier(word);
}

// ---------------------------------------------------------------- the error

RenderError RenderError::noConnector(std::optional<QString> name, QStringList available)
{
    RenderError e(Kind::noConnector);
    e.m_name = std::move(name);
    e.m_available = std::move(available);
    return e;
}

RenderError RenderError::invalid(QString sentence) { return RenderError(Kind::invalid, std::move(sentence)); }

RenderError RenderError::notAllowed(std::optional<QString> about, std::optional<QString> said)
{
    RenderError e(Kind::notAllowed);
    e.m_about = std::move(about);
    e.m_said = std::move(said);
    return e;
}

RenderError RenderError::refused(QString text) { return RenderError(Kind::refused, std::move(text)); }

RenderError RenderError::failed(QString about, HTTPFetchError fetch)
{
    RenderError e(Kind::failed, std::move(about));
    e.m_fetch = std::move(fetch);
    return e;
}

RenderError RenderError::gone(QString sentence) { return RenderError(Kind::gone, std::move(sentence)); }
RenderError RenderError::unknownKind(QString kind) { return RenderError(Kind::unknownKind, std::move(kind)); }
RenderError RenderError::keyRefused() { return RenderError(Kind::keyRefused); }

QString RenderError::message() const
{
    switch (m_kind) {
    case Kind::noConnector:
        return ServiceSentences::noConnector(service(), m_name, m_available);
    case Kind::invalid:
    case Kind::gone:
        return m_text;
    case Kind::notAllowed:
        return (m_about ? *m_about + u": not allowed"_s : u"Not allowed"_s)
               + u". The workspace may require two-factor authentication, Google sign-in or SAML SSO for API keys, "_s
                 u"or your role may not include it."_s
               + (m_said ? u" Render says: "_s + *m_said + u"."_s : QString());
    case Kind::refused:
        return u"Render refused the request: "_s + m_text;
    case Kind::failed:
        return m_text + u": "_s + (m_fetch ? m_fetch->message() : QString());
    case Kind::unknownKind:
        return ServiceSentences::unknownKind(service(), m_text);
    case Kind::keyRefused:
        return u"The API key was refused. Check it has not been revoked, and create a new one under Account "_s
               u"Settings \u203A API Keys."_s;
    }
    return QString();
}

CheckErrorCategory RenderError::checkCategory() const
{
    switch (m_kind) {
    case Kind::noConnector:
    case Kind::invalid:
    case Kind::unknownKind:
        return CheckErrorCategory::configuration;
    case Kind::notAllowed:
        return CheckErrorCategory::permission;
    case Kind::refused:
        return CheckErrorCategory::query;
    case Kind::gone:
        return CheckErrorCategory::notFound;
    case Kind::keyRefused:
        return CheckErrorCategory::auth;
    case Kind::failed:
        return fetchCategory();
    }
    return CheckErrorCategory::other;
}

RESTError<RenderError> RenderError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                            const std::optional<QString> &said, const std::optional<QString> &about,
                                            const RESTRedactor &)
{
    switch (classified.kind()) {
    case HTTPFetchError::Kind::unauthorized:
        return keyRefused();
    case HTTPFetchError::Kind::forbidden:
        return notAllowed(about, said);
    case HTTPFetchError::Kind::rateLimited:
        // Render says when its window resets when it gives no retry time.
        if (!classified.retryAfter()) {
            if (const auto reset = reply.header(u"ratelimit-reset"))
                return HTTPFetchError::rateLimited(LogTail::printable(*reset).remove(u'\t'));
        }
        return classified;
    case HTTPFetchError::Kind::notFound:
        if (about)
            return failed(*about, classified);
        return classified;
    case HTTPFetchError::Kind::status:
        if (reply.status == 400)
            return refused(said ? *said : u"the request is not valid."_s);
        if (reply.status == 410) {
            if (about)
                return failed(*about, HTTPFetchError::notFound());
            return HTTPFetchError::notFound();
        }
        return classified;
    default:
        return classified;
    }
}

// ---------------------------------------------------------------- records

PipelineRun RenderDeploy::run(const RenderService &service) const
{
    PipelineRun run;
    run.account = service.ownerId;
    run.project = service.name;
    run.projectID = service.id;
    if (service.type)
        run.target = RenderNames::readable(*service.type);
    run.state = status;
    run.branch = service.branch;
    if (commit) {
        run.commit = commit->id;
        run.message = commit->message;
    }
    run.created = ISOTime::date(createdAt);
    run.started = ISOTime::date(startedAt);
    run.finished = ISOTime::date(finishedAt);
    if (service.dashboardUrl)
        run.url = *service.dashboardUrl + u"/deploys/"_s + id;
    run.id = id;
    return run;
}

const QStringList &RenderStates::failed()
{
    static const QStringList list{u"build_failed"_s, u"update_failed"_s, u"pre_deploy_failed"_s};
    return list;
}

std::pair<std::optional<QString>, ItemDetail::Tone> RenderStates::reading(const std::optional<QString> &status)
{
    using Tone = ItemDetail::Tone;
    if (!status)
        return {std::nullopt, Tone::neutral};
    const QString &s = *status;
    if (s == u"build_failed"_s)
        return {u"Build failed"_s, Tone::failed};
    if (s == u"update_failed"_s)
        return {u"Update failed"_s, Tone::failed};
    if (s == u"pre_deploy_failed"_s)
        return {u"Pre-deploy failed"_s, Tone::failed};
    if (s == u"live"_s)
        return {u"Live"_s, Tone::success};
    if (s == u"canceled"_s)
        return {u"Canceled"_s, Tone::neutral};
    if (s == u"deactivated"_s)
        return {u"Deactivated"_s, Tone::neutral};
    static const QStringList moving{u"created"_s, u"queued"_s, u"build_in_progress"_s, u"update_in_progress"_s,
                                    u"pre_deploy_in_progress"_s};
    return {RenderNames::readable(s), moving.contains(s) ? Tone::progress : Tone::neutral};
}

RenderClient RenderAPI::client(const QString &key, std::shared_ptr<HTTPFetching> http, const QUrl &base)
{
    return RenderClient(base, {{u"Authorization"_s, u"Bearer "_s + key}}, {key}, std::move(http));
}
