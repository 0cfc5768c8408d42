/*
 * Turns Vercel's failed replies into errors with a sentence and a category, and builds the client
 * and small records the other Vercel code uses. A failed reply reaches VercelError::failure(),
 * which looks at the kind of HTTP failure, the flags in the JSON body and the message Vercel sent,
 * and picks the most specific error. Whatever has no special case goes to the shared
 * usualFailure(). The sentence a user reads comes from the rows() table, keyed by error kind.
 */
#include "Services/Vercel/VercelClient.h"

#include "Connectors/PipelineRuns.h"
#include "REST/SaidText.h"
#include "Support/Text.h"

using namespace Qt::StringLiterals;

QString VercelNames::readable(const QString &word)
{
    // Lowercasing comes first, so the word splitter gets "build_failed" and not a run of capitals.
    return Text::wordsOfIdentifier(word.toLower());
}

// ---------------------------------------------------------------- the error

VercelError VercelError::notAllowed(std::optional<QString> about, std::optional<QString> said)
{
    VercelError e(Kind::notAllowed);
    e.m_about = std::move(about);
    e.m_said = std::move(said);
    return e;
}

// The domain is kept as the error's base text and the project in its own member; the domainGone
// row needs both to form its sentence.
VercelError VercelError::domainGone(QString domain, QString project)
{
    VercelError e(Kind::domainGone, std::move(domain));
    e.m_project = std::move(project);
    return e;
}

QString VercelError::samlSentence()
{
    return u"The team requires SAML single sign-on: sign in to Vercel through SSO, then create the token again."_s;
}

QString VercelError::twoFactorSentence()
{
    return u"The team requires two-factor authentication; enable it on your Vercel account."_s;
}

// Holds one row for each VercelErrorKind, in the order of the enum. A new kind needs its row here
// to have a category and a sentence.
const VercelError::Rows &VercelError::rows()
{
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        refusedRow(),
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const VercelError &e) -> QString {
             // Both parts are optional. With "Deployments" as the subject and "No access" as
             // Vercel's message it starts "Deployments: not allowed." and ends "Vercel says: No
             // access."; with neither it starts "Not allowed." and ends after the advice.
             return (e.m_about ? *e.m_about + u": not allowed"_s : u"Not allowed"_s)
                    + u". The token's scope may not include it, or you left the team."_s
                    + (e.m_said ? u" Vercel says: "_s + *e.m_said + u"."_s : QString());
         }},
        {Kind::teamPolicy, CheckErrorCategory::permission, textSentence},
        failedRow(),
        {Kind::domainGone, CheckErrorCategory::notFound,
         [](const VercelError &e) -> QString { return e.m_text + u" is no longer on project "_s + e.m_project + u"."_s; }},
        unknownKindRow(),
        {Kind::tokenRefused, CheckErrorCategory::auth,
         [](const VercelError &) -> QString {
             return u"The token was refused. Check it has not expired or been revoked. Create a new one at "_s
                    + VercelNames::tokenPage() + u"."_s;
         }},
        {Kind::deploymentGone, CheckErrorCategory::notFound,
         [](const VercelError &) -> QString {
             return u"This deployment no longer exists on Vercel (deleted or removed by the project's retention "_s
                    u"policy)."_s;
         }},
        {Kind::redirected, CheckErrorCategory::server,
         [](const VercelError &) -> QString { return u"Vercel redirected the request; not followed."_s; }},
    };
    return table;
}

namespace {

struct VercelErrorDetail {
    bool invalidToken = false;
    bool missingToken = false;
    std::optional<double> reset;
};

// Reads the error object leniently: a body that is empty, not JSON or of another shape gives the
// defaults, so failure() can call this on every reply before it knows what it holds.
VercelErrorDetail vercelErrorDetail(const QByteArray &body)
{
    VercelErrorDetail detail;
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return detail;
    const JSONValue *error = root->member(u"error");
    if (!error || !error->isObject())
        return detail;
    const auto flag = [&](QStringView key) {
        const JSONValue *value = error->member(key);
        // Only a JSON true sets the flag; a missing member, a string "true" or a number leaves it
        // false.
        return value && value->isBool() && value->boolValue();
    };
    detail.invalidToken = flag(u"invalidToken");
    detail.missingToken = flag(u"missingToken");
    if (const JSONValue *limit = error->member(u"limit"); limit && limit->isObject()) {
        // A reset time sent as anything but a number is passed over, which leaves failure() to try
        // the header.
        if (const JSONValue *reset = limit->member(u"reset"); reset && reset->isNumber())
            detail.reset = reset->numberValue().toDouble();
    }
    return detail;
}

std::optional<double> vercelWholeNumber(const std::optional<QString> &text)
{
    if (!text || text->isEmpty() || text->front().isSpace())
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

std::optional<QString> VercelError::message(QByteArrayView body)
{
    return SaidText::at(body, {u"error", u"message"});
}

RESTError<VercelError> VercelError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                            const std::optional<QString> &said, const std::optional<QString> &about,
                                            const RESTRedactor &)
{
    const VercelErrorDetail detail = vercelErrorDetail(reply.body);
    switch (classified.kind()) {
    case HTTPFetchError::Kind::forbidden: {
        // The token flags are tested before the wording, since they state outright that the token
        // was refused. A 403 without them is a matter of team policy or of scope, and the user has
        // to do something different for each.
        if (detail.invalidToken || detail.missingToken)
            return tokenRefused();
        // Vercel's message is the only sign of a team policy here, so it is searched in lower
        // case: "SAML" and "Single Sign-On" both lead to the SAML sentence. A message with none of
        // these words falls through to notAllowed(), which quotes it.
        const QString lower = said.value_or(QString()).toLower();
        if (lower.contains(u"saml"_s) || lower.contains(u"single sign-on"_s))
            return teamPolicy(samlSentence());
        if (lower.contains(u"two-factor"_s) || lower.contains(u"2fa"_s))
            return teamPolicy(twoFactorSentence());
        return notAllowed(about, said);
    }
    case HTTPFetchError::Kind::rateLimited: {
        // The reset time in the body wins, and the header is read only when the body has none.
        std::optional<double> number = detail.reset;
        if (!number)
            number = vercelWholeNumber(reply.header(u"x-ratelimit-reset"));
        std::optional<QString> retry;
        // Zero or a negative number is no usable reset time and leaves retry unset, so the
        // retry-after header below gets its turn.
        if (number && *number > 0)
            retry = RetryTime::clock(*number, QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
        if (!retry) {
            if (const auto header = reply.header(u"retry-after"))
                retry = LogTail::printable(*header).remove(u'\t');
        }
        return HTTPFetchError::rateLimited(retry);
    }
    case HTTPFetchError::Kind::status: {
        const int code = classified.code();
        // Redirects arrive here as plain status failures because they are not followed, and get
        // their own sentence so the user does not take them for a server fault.
        if (code == 301 || code == 302 || code == 307 || code == 308)
            return redirected();
        // Vercel says when the token itself is what it refused, at 400 too:
        // that is the sign-in failing, not the query.
        if (code == 400 && (detail.invalidToken || detail.missingToken))
            return tokenRefused();
        // A 410 reads as a 404.
        if (code == 410)
            return usualFailure(reply, HTTPFetchError::notFound(), said, about);
        // A 400 without token flags ends up here with its status intact, as do the remaining
        // codes.
        return usualFailure(reply, classified, said, about);
    }
    case HTTPFetchError::Kind::notFound:
        return usualFailure(reply, HTTPFetchError::notFound(), said, about);
    default:
        return usualFailure(reply, classified, said, about);
    }
}

// ---------------------------------------------------------------- records

VercelMeta VercelMeta::decode(const JsonReader &reader)
{
    // Metadata that is not an object fails the decoding, whereas a single odd member inside it is
    // merely skipped.
    reader.requireKind(JSONValue::Kind::object, u"an object");
    VercelMeta meta;
    for (const QString &key : reader.memberNames()) {
        // The key comes from the reader's own list of members, so value() always has something to
        // return.
        const JSONValue &value = reader.member(key).value();
        if (value.isString())
            meta.values.insert(key, value.stringValue());
    }
    return meta;
}

std::optional<QString> VercelMeta::git(const QString &suffix) const
{
    for (const QString &provider : {u"github"_s, u"gitlab"_s, u"bitbucket"_s}) {
        // QMap::value() gives an empty string for a missing key, so one test covers both a missing
        // and an empty entry. For the suffix "CommitRef" the keys tried are githubCommitRef,
        // gitlabCommitRef and bitbucketCommitRef.
        const QString value = values.value(provider + suffix);
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

VercelClient VercelAPI::client(const QString &token, std::shared_ptr<HTTPFetching> http, const QUrl &base)
{
    return VercelClient(base, {{u"Authorization"_s, u"Bearer "_s + token}}, {token}, std::move(http));
}

QList<URLEncoding::QueryItem> VercelAPI::team(const std::optional<QString> &team)
{
    // An empty team counts as no team, so a blank setting does not send an empty slug.
    if (!team || team->isEmpty())
        return {};
    // The prefix alone decides: "team_abc" is sent as teamId and "acme" as slug.
    return {{team->startsWith(u"team_"_s) ? u"teamId"_s : u"slug"_s, *team}};
}
