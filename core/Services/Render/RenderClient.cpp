/*
 * Translates between Render's API and the program's shared types. A failed reply becomes a
 * RenderError whose sentence and log category come from one table, a deploy joined with its
 * service becomes a PipelineRun, and a raw state word becomes a label with a tone. The list of
 * failed states is shared with the deploys monitor, which both asks for those states and checks
 * the answer against them.
 */
#include "Services/Render/RenderClient.h"

#include "Support/Text.h"

using namespace Qt::StringLiterals;

QString RenderNames::readable(const QString &word)
{
    return Text::wordsOfIdentifier(word);
}

// ---------------------------------------------------------------- the error

RenderError RenderError::notAllowed(std::optional<QString> about, std::optional<QString> said)
{
    // Both texts are optional and used only when the table builds the sentence; `about` also
    // counts when two errors are compared.
    RenderError e(Kind::notAllowed);
    e.m_about = std::move(about);
    e.m_said = std::move(said);
    return e;
}

const RenderError::Rows &RenderError::rows()
{
    // Each RenderErrorKind has one row here, so a new kind needs its own.
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        {Kind::gone, CheckErrorCategory::notFound, textSentence},
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const RenderError &e) -> QString {
             // With about "service srv-1" and said "no access", the sentence starts "service
             // srv-1: not allowed." and ends "Render says: no access." Without them it starts "Not
             // allowed" and ends after the advice.
             return (e.m_about ? *e.m_about + u": not allowed"_s : u"Not allowed"_s)
                    + u". The workspace may require two-factor authentication, Google sign-in or SAML SSO for API "_s
                      u"keys, or your role may not include it."_s
                    + (e.m_said ? u" Render says: "_s + *e.m_said + u"."_s : QString());
         }},
        refusedRow(),
        failedRow(),
        unknownKindRow(),
        {Kind::keyRefused, CheckErrorCategory::auth,
         [](const RenderError &) -> QString {
             return u"The API key was refused. Check it has not been revoked, and create a new one under Account "_s
                    u"Settings \u203A API Keys."_s;
         }},
    };
    return table;
}

RESTError<RenderError> RenderError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                            const std::optional<QString> &said, const std::optional<QString> &about,
                                            const RESTRedactor &)
{
    // Render says when its window resets when it gives no retry time.
    if (classified.kind() == HTTPFetchError::Kind::rateLimited && !classified.retryAfter()) {
        // The header is text from the server, so it is made printable and stripped of tabs before
        // it enters the error.
        if (const auto reset = reply.header(u"ratelimit-reset"))
            return HTTPFetchError::rateLimited(LogTail::printable(*reset).remove(u'\t'));
    }
    return usualFailure(reply, classified, said, about);
}

// ---------------------------------------------------------------- records

PipelineRun RenderDeploy::run(const RenderService &service) const
{
    // The service supplies owner, name, type and branch, the deploy supplies state, commit and
    // times. The state stays Render's raw word; RenderStates::reading words it for display.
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
    // Without a dashboard address the run has no link, as the deploy's page is built from it.
    if (service.dashboardUrl)
        run.url = *service.dashboardUrl + u"/deploys/"_s + id;
    run.id = id;
    return run;
}

const QStringList &RenderStates::failed()
{
    // A state added here is also requested and let through by the deploys monitor, and needs its
    // own label and failed tone in reading(), or it would show as neutral.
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
    // This list decides only the tone. "build_in_progress" reads "Build in progress" with the
    // progress tone, while a state unknown here still gets a readable label but a neutral tone.
    static const QStringList moving{u"created"_s, u"queued"_s, u"build_in_progress"_s, u"update_in_progress"_s,
                                    u"pre_deploy_in_progress"_s};
    return {RenderNames::readable(s), moving.contains(s) ? Tone::progress : Tone::neutral};
}

RenderClient RenderAPI::client(const QString &key, std::shared_ptr<HTTPFetching> http, const QUrl &base)
{
    // The key is handed over twice, in the header that signs each request and in the client's list
    // of secrets; a change to one has to keep the other.
    return RenderClient(base, {{u"Authorization"_s, u"Bearer "_s + key}}, {key}, std::move(http));
}
