/*
 * Gives Cloudflare's answers a meaning: it sorts failures into CloudflareError, fills a
 * PipelineRun from a Pages deployment and words the states of deployments and zones. For a failed
 * HTTP reply, failure() starts from the class of the HTTP error and refines it with the first
 * error code in the body; rows() then supplies the category and text of the error. GraphQL
 * failures take their own way through graphQLFailure(), which has only the message to go by.
 */
#include "Services/Cloudflare/CloudflareClient.h"

#include "Support/Text.h"

#include <charconv>

using namespace Qt::StringLiterals;

QString CloudflareNames::readable(const QString &word)
{
    return Text::wordsOfIdentifier(word);
}

// ---------------------------------------------------------------- the error

CloudflareError CloudflareError::tokenRefused(std::optional<QString> said)
{
    CloudflareError e(Kind::tokenRefused);
    e.m_said = std::move(said);
    return e;
}

// about names what was asked for and opens the message when present; said holds Cloudflare's own
// words, which close it.
CloudflareError CloudflareError::notAllowed(std::optional<QString> about, std::optional<QString> said)
{
    CloudflareError e(Kind::notAllowed);
    e.m_about = std::move(about);
    e.m_said = std::move(said);
    return e;
}

namespace {

// Begins with a space and ends with a full stop so it can follow a finished sentence; with nothing
// said it adds nothing.
QString cloudflareSays(const std::optional<QString> &said)
{
    return said ? u" Cloudflare says: "_s + *said + u"."_s : QString();
}

} // namespace

const CloudflareError::Rows &CloudflareError::rows()
{
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        {Kind::tokenRefused, CheckErrorCategory::auth,
         [](const CloudflareError &e) -> QString {
             return u"The API token was refused. Check it has not expired or been disabled, and that it is an API "_s
                    u"token (My Profile \u203A API Tokens), not the Global API Key."_s
                    + cloudflareSays(e.m_said);
         }},
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const CloudflareError &e) -> QString {
             return (e.m_about ? *e.m_about + u": not allowed"_s : u"Not allowed"_s)
                    + u". The token may lack the permission, or your role in the account may not include it."_s
                    + cloudflareSays(e.m_said);
         }},
        refusedRow(),
        failedRow(),
        unknownKindRow(),
    };
    return table;
}

namespace {

// Fills the place of the result type when only the errors matter. Its decode reads nothing, so no
// shape of result can make it fail.
struct CloudflareIgnored {
    static CloudflareIgnored decode(const JsonReader &) { return {}; }
};

std::optional<CloudflareEnvelope<CloudflareIgnored>> cloudflareErrorBody(QByteArrayView body)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root)
        return std::nullopt;
    // JSON of another shape makes the decode throw. That becomes nullopt, because this runs while
    // another failure is being reported and must not replace it.
    try {
        return Wire::decode<CloudflareEnvelope<CloudflareIgnored>>(JsonReader(*root));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A retry-after of whole seconds as the clock time the wait ends; any other text as it is.
std::optional<QString> cloudflareRetryTime(const HTTPReply &reply)
{
    const std::optional<QString> header = reply.header(u"retry-after");
    if (!header)
        return std::nullopt;
    const QByteArray text = header->toLatin1();
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), seconds);
    // The number must fill the whole text: "30" becomes a clock time, while "30s" stops early at
    // the s and a date does not parse, so both go on as text. If no clock time can be made, the
    // header is shown as it came.
    if (error == std::errc() && end == text.constData() + text.size() && !text.isEmpty() && text[0] != ' ')
        return RetryTime::clock(seconds, QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone()).value_or(*header);
    // This text comes from the reply and ends up in a message, so it is cleaned first, tabs
    // included.
    return LogTail::printable(*header).remove(u'\t');
}

} // namespace

std::optional<QString> CloudflareError::message(QByteArrayView body)
{
    const auto envelope = cloudflareErrorBody(body);
    // A body that cannot be read, one without errors and one with an empty error list all count as
    // nothing said; this also guards the first() below.
    if (!envelope || !envelope->errors || envelope->errors->isEmpty())
        return std::nullopt;
    return envelope->errors->first().message;
}

RESTError<CloudflareError> CloudflareError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                                    const std::optional<QString> &said,
                                                    const std::optional<QString> &about, const RESTRedactor &)
{
    // Stays empty when the body has no readable error. An empty optional equals no number, so the
    // comparisons below need no test of their own.
    std::optional<qint64> code;
    if (const auto envelope = cloudflareErrorBody(reply.body);
        envelope && envelope->errors && !envelope->errors->isEmpty())
        code = envelope->errors->first().code;
    switch (classified.kind()) {
    case HTTPFetchError::Kind::unauthorized:
        return tokenRefused(said);
    case HTTPFetchError::Kind::forbidden:
        // Here a 403 is about the token itself, so the user is told to check the token and not its
        // permissions. Both signs are needed: the same code with other wording falls through to
        // notAllowed.
        if (code == 9109 && said && said->contains(u"invalid"_s, Qt::CaseInsensitive))
            return tokenRefused(said);
        return notAllowed(about, said);
    case HTTPFetchError::Kind::rateLimited:
        // Built anew to carry the wait read from the reply's own header.
        return HTTPFetchError::rateLimited(cloudflareRetryTime(reply));
    case HTTPFetchError::Kind::status:
        if (reply.status == 400) {
            // These codes turn a 400 into a refused token; any other 400 is reported as a refused
            // request in Cloudflare's words, where it gave some.
            if (code == 6003 || code == 1001)
                return tokenRefused(said);
            return refused(said ? *said : u"the request is not valid."_s);
        }
        return classified;
    case HTTPFetchError::Kind::notFound:
        // Names the thing that was not found when the caller said what it asked for.
        if (about)
            return failed(*about, classified);
        return classified;
    default:
        return classified;
    }
}

// ---------------------------------------------------------------- records

PipelineRun CloudflarePagesDeployment::run(const QString &account, const QString &project) const
{
    PipelineRun run;
    run.account = account;
    // The deployment's own project name wins over the caller's. Either way project is set, which
    // the dereference in the URL below relies on.
    run.project = project_name.value_or(project);
    run.projectID = run.project;
    run.target = environment;
    if (latest_stage) {
        run.state = latest_stage->status;
        // An error text is written only when the latest stage failed and has a name; a failed
        // stage without one still sets the state.
        if (latest_stage->status == u"failure"_s && latest_stage->name)
            run.error = CloudflareNames::readable(*latest_stage->name) + u" step failed"_s;
        run.finished = ISOTime::date(latest_stage->ended_on);
    }
    if (deployment_trigger && deployment_trigger->metadata) {
        run.branch = deployment_trigger->metadata->branch;
        run.commit = deployment_trigger->metadata->commit_hash;
        run.message = deployment_trigger->metadata->commit_message;
    }
    run.created = ISOTime::date(created_on);
    // The creation time serves as the start too, so a duration counted from it includes any wait
    // before the build.
    run.started = run.created;
    run.url = u"https://"_s + CloudflareNames::dashboardHost() + u"/"_s + account + u"/pages/view/"_s + *run.project
              + u"/"_s + id;
    run.id = id;
    return run;
}

// No status gives no text, which lets a caller tell it from an unknown status: that one comes back
// in readable form with a neutral tone.
std::pair<std::optional<QString>, ItemDetail::Tone> CloudflareStates::reading(const std::optional<QString> &status)
{
    using Tone = ItemDetail::Tone;
    if (!status)
        return {std::nullopt, Tone::neutral};
    const QString &s = *status;
    if (s == u"failure"_s)
        return {u"Failed"_s, Tone::failed};
    if (s == u"success"_s)
        return {u"Deployed"_s, Tone::success};
    if (s == u"active"_s)
        return {u"Building"_s, Tone::progress};
    if (s == u"idle"_s)
        return {u"Queued"_s, Tone::progress};
    if (s == u"canceled"_s)
        return {u"Canceled"_s, Tone::neutral};
    return {CloudflareNames::readable(s), Tone::neutral};
}

// Unlike reading(), this gives a text in every case, and an unknown status gets the warning tone,
// so an unfamiliar zone state stands out.
std::pair<QString, ItemDetail::Tone> CloudflareStates::zone(const std::optional<QString> &status)
{
    using Tone = ItemDetail::Tone;
    if (!status)
        return {u"Problem"_s, Tone::neutral};
    const QString &s = *status;
    if (s == u"paused"_s)
        return {u"Paused"_s, Tone::warning};
    if (s == u"pending"_s)
        return {u"Pending nameservers"_s, Tone::warning};
    if (s == u"initializing"_s)
        return {u"Initializing"_s, Tone::progress};
    if (s == u"moved"_s)
        return {u"Moved away"_s, Tone::failed};
    if (s == u"deactivated"_s)
        return {u"Deactivated"_s, Tone::failed};
    if (s == u"active"_s)
        return {u"Active"_s, Tone::success};
    return {CloudflareNames::readable(s), Tone::warning};
}

CloudflareClient CloudflareAPI::client(const QString &token, std::shared_ptr<HTTPFetching> http, const QUrl &base)
{
    return CloudflareClient(base, {{u"Authorization"_s, u"Bearer "_s + token}}, {token}, std::move(http));
}

// Throws on both paths, so control does not come back to the caller. The wording decides: a
// message with "not authorized" or "authz", in upper or lower case, becomes notAllowed, and
// anything else, a missing message included, becomes refused.
void CloudflareAPI::graphQLFailure(const std::optional<QString> &message, const std::optional<QString> &about)
{
    const QString lower = message.value_or(QString()).toLower();
    if (lower.contains(u"not authorized"_s) || lower.contains(u"authz"_s))
        throw CloudflareError::notAllowed(about, message);
    throw CloudflareError::refused(message ? *message : u"the analytics query returned nothing."_s);
}
