/*
 * Turns the host a user types into an API address, builds the client that talks to it, and
 * explains failed replies in sentences that say what to change. GitHubHost::parse yields the host
 * and its API base, and GitHubAPI::client puts the token and GitHub's headers on that base. When a
 * request fails, GitHubError::failure picks the kind of error from the status, the headers and
 * GitHub's own message. It does not know which permission the request needed, so GitHubAPI::get
 * catches a cannot-read error and fills that in. The rows table then supplies the sentence and
 * check category for each kind.
 */
#include "Services/GitHub/GitHubClient.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>

using namespace Qt::StringLiterals;

QString GitHubNames::tokenPagePath()
{
    return publicHost() + u" \u203A Settings \u203A Developer settings \u203A Personal access tokens \u203A "
                          u"Fine-grained tokens"_s;
}

// ---------------------------------------------------------------- the error

GitHubError GitHubError::cannotRead(QString subject, bool visible, std::optional<QString> needs,
                                    std::optional<QString> scopes)
{
    // The subject takes the place of the error's text, so cannotReadSentence gets it back through
    // text(). The visible flag separates "the token sees it but may not do this" from "denied or
    // nonexistent", which GitHub does not tell apart in a 404.
    GitHubError e(Kind::cannotRead, std::move(subject));
    e.m_visible = visible;
    e.m_needs = std::move(needs);
    e.m_scopes = std::move(scopes);
    return e;
}

namespace {

// Runs from the most certain case to the least: visible subject, unknown permission, classic
// token, fine-grained token. The order matters, because each later sentence relies on the earlier
// cases having returned.
QString cannotReadSentence(const GitHubError &e)
{
    const QString &subject = e.text();
    const QString page = GitHubNames::tokenPagePath();
    if (e.visible())
        return u"This token can see "_s + subject + u" but not what is asked there. Give it "_s
               + (e.needs() ? QString(u"read access to "_s + *e.needs()) : u"the permission it lacks"_s) + u" ("_s + page
               + u")."_s;
    // Past this point needs is set, which the last sentence depends on when it dereferences it.
    if (!e.needs())
        return subject + u": "_s + HTTPFetchError::notFound().message();
    // A scopes value that is present but empty still selects the classic-token advice, and is
    // shown as "none".
    if (e.scopes()) {
        QStringList scopes;
        for (const QString &piece : e.scopes()->split(u',', Qt::SkipEmptyParts))
            scopes.append(piece.trimmed());
        // Whole scopes are compared after trimming, so "gist, repo" counts as having repo while
        // "public_repo" does not.
        if (scopes.contains(u"repo"_s))
            return subject + u" doesn't exist, or this token's account can't see it: the token has the repo scope, "_s
                   + u"so check the name and the account's access."_s;
        return u"This token can't read "_s + subject + u", or it doesn't exist. A classic token needs the repo scope "_s
               + u"to read a private repository; this one has "_s
               + (e.scopes()->isEmpty() ? u"none"_s : *e.scopes()) + u"."_s;
    }
    // A slash tells a repository from an organization: "acme/api" gets the repository access
    // advice, "acme" the resource owner advice.
    return u"This token can't read "_s + subject + u", or it doesn't exist. For a fine-grained token, "_s
           + (subject.contains(u'/') ? u"add the repository under Repository access"_s
                                     : u"make the organization its Resource owner"_s)
           + u" ("_s + page + u") and give it read access to "_s + *e.needs()
           + u". For a classic token, it needs the repo scope."_s;
}

} // namespace

const GitHubError::Rows &GitHubError::rows()
{
    // Holds one category and one sentence for each kind. The category given here for cannotRead
    // fits the case where the subject is not visible; checkCategory replaces it for the other.
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        {Kind::refused, CheckErrorCategory::query,
         [](const GitHubError &e) -> QString { return ServiceSentences::refused(service(), u"query"_s, e.m_text); }},
        failedRow(),
        {Kind::cannotRead, CheckErrorCategory::notFound, cannotReadSentence},
        {Kind::moved, CheckErrorCategory::notFound,
         [](const GitHubError &e) -> QString {
             return e.m_text + u" has moved (renamed or transferred). Use its new owner/name."_s;
         }},
        unknownKindRow(),
    };
    return table;
}

CheckErrorCategory GitHubError::checkCategory() const
{
    // The table can hold just one category per kind, so the visible case has to be answered before
    // the lookup.
    if (m_kind == Kind::cannotRead && m_visible)
        return CheckErrorCategory::permission;
    return ServiceErrorTable::checkCategory();
}

bool GitHubError::operator==(const GitHubError &o) const
{
    return sameBase(o) && m_visible == o.m_visible && m_needs == o.m_needs && m_scopes == o.m_scopes;
}

// ---------------------------------------------------------------- failed replies

namespace {

// The text of a 422 answer: its errors' messages, else its message.
std::optional<QString> refusalText(const QByteArray &body)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return std::nullopt;
    // For errors with the messages "a" and "b" the result is "a b". Entries without a string
    // message are skipped, and if none has one the top-level message is used instead.
    QStringList messages;
    if (const JSONValue *errors = root->member(u"errors"); errors && errors->isArray()) {
        for (const JSONValue &entry : errors->arrayValue()) {
            if (const JSONValue *message = entry.member(u"message"); message && message->isString())
                messages.append(message->stringValue());
        }
    }
    if (!messages.isEmpty())
        return messages.join(u' ');
    if (const JSONValue *message = root->member(u"message"); message && message->isString())
        return message->stringValue();
    return std::nullopt;
}

bool isRedirect(int status)
{
    // Any other status, 303 for example, stays a plain status error in failure and is not reported
    // as a move.
    return status == 301 || status == 302 || status == 307 || status == 308;
}

} // namespace

RESTError<GitHubError> GitHubError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                            const std::optional<QString> &said, const std::optional<QString> &about,
                                            const RESTRedactor &redacts)
{
    // Handled before the subject is looked at, so a rejected query gives GitHub's reason even when
    // the caller named no subject. The text is taken straight from the body here, so it goes
    // through the redactor before it enters the error.
    if (reply.status == 422) {
        const std::optional<QString> text = refusalText(reply.body);
        return refused(text ? redacts(*text) : u"the request is not valid."_s);
    }
    HTTPFetchError fetch = classified;
    // A 403 has several causes, and the first match wins: a wait, single sign-on, a missing
    // permission, then whatever else GitHub said. All but the third replace fetch and go on to the
    // subject handling below.
    if (fetch.kind() == HTTPFetchError::Kind::forbidden) {
        const std::optional<QString> sso = reply.header(u"x-github-sso");
        // With this header a 403 is a request to wait. Changing the kind to rate limited sends it
        // to the default case of the switch, so it is not reported as a lack of access.
        if (const auto retry = reply.header(u"retry-after")) {
            fetch = HTTPFetchError::rateLimited(*retry);
        } else if (sso && sso->startsWith(u"required"_s)) {
            fetch = HTTPFetchError::forbidden(
                u"the organization uses single sign-on; authorize the token for it on GitHub"_s);
        } else if (about && said && said->startsWith(u"Resource not accessible by"_s)) {
            // GitHub uses this wording when the token reaches the resource but lacks the
            // permission, hence visible. The permission stays empty until GitHubAPI::get adds it.
            return cannotRead(*about, true, std::nullopt, std::nullopt);
        } else {
            // A message "Denied" with an accepted-permissions header "issues=read" becomes
            // "Denied; it needs issues=read". With neither present the error carries no detail.
            QStringList parts;
            if (said)
                parts.append(*said);
            if (const auto permissions = reply.header(u"x-accepted-github-permissions"))
                parts.append(u"it needs "_s + *permissions);
            fetch = HTTPFetchError::forbidden(parts.isEmpty() ? std::nullopt : std::optional(parts.join(u"; "_s)));
        }
    }
    // The kinds below name their subject, so without one the classified error is returned as it
    // is, including a plain 404.
    if (!about)
        return fetch;
    switch (fetch.kind()) {
    case HTTPFetchError::Kind::forbidden:
        return failed(*about, fetch);
    case HTTPFetchError::Kind::notFound:
        // A 404 that says something other than the stock "Not Found" keeps its own words. The
        // stock text, or no text, is ambiguous between missing and hidden, and becomes a
        // cannot-read error.
        if (said && said->compare(u"Not Found"_s, Qt::CaseInsensitive) != 0)
            return failed(*about, fetch, said);
        return cannotRead(*about, false, std::nullopt, reply.header(u"x-oauth-scopes"));
    case HTTPFetchError::Kind::status:
        if (isRedirect(fetch.code()))
            return moved(*about);
        return fetch;
    default:
        return fetch;
    }
}

// ---------------------------------------------------------------- hosts

const GitHubHost &GitHubHost::dotCom()
{
    static const GitHubHost host{GitHubNames::publicHost(), QUrl(u"https://api."_s + GitHubNames::publicHost())};
    return host;
}

std::variant<GitHubHost, GitHubError> GitHubHost::parse(const std::optional<QString> &raw)
{
    const QString hostSentence = u"Enter a host name, like "_s + GitHubNames::publicHost() + u" or "_s
                                 + GitHubNames::exampleServer() + u"."_s;
    QString text = raw.value_or(QString()).trimmed().toLower();
    // An http address is refused, not silently upgraded, and this has to come before the shape
    // check, which would answer with the less helpful host sentence.
    if (text.startsWith(u"http://"_s))
        return GitHubError::invalid(u"Use https: the token is only ever sent over an encrypted connection."_s);
    if (text.startsWith(u"https://"_s))
        text.remove(0, 8);
    // Trailing slashes go first so that "/api/v3/" is recognised as the suffix below.
    while (text.endsWith(u'/'))
        text.chop(1);
    if (text.endsWith(u"/api/v3"_s))
        text.chop(7);
    const QString publicHost = GitHubNames::publicHost();
    if (text.isEmpty() || text == publicHost || text == u"www."_s + publicHost || text == u"api."_s + publicHost)
        return dotCom();
    // Letters, digits, dots and hyphens with an optional port; a path, a user name or an
    // underscore fails, so none of them can end up in the API address.
    static const QRegularExpression shape(u"^[a-z0-9]([a-z0-9.-]*[a-z0-9])?(:[0-9]{1,5})?$"_s);
    if (!shape.match(text).hasMatch())
        return GitHubError::invalid(hostSentence);
    GitHubHost host;
    const QString residency = u"."_s + GitHubNames::residencyDomain();
    // The port is left out of the comparison, so "acme.ghe.com:443" still counts as data
    // residency. The leading dot in residency keeps "notghe.com" from matching.
    const QString bare = text.section(u':', 0, 0);
    if (bare.endsWith(residency)) {
        if (text.startsWith(u"api."_s))
            text.remove(0, 4);
        host.name = text;
        host.api = QUrl(u"https://api."_s + text, QUrl::StrictMode);
    } else {
        host.name = text;
        host.api = QUrl(u"https://"_s + text + u"/api/v3"_s, QUrl::StrictMode);
    }
    // The pattern accepts any port of up to five digits, such as 99999, so QUrl has to reject the
    // ones out of range.
    if (!host.api.isValid() || host.api.host().isEmpty())
        return GitHubError::invalid(hostSentence);
    return host;
}

// ---------------------------------------------------------------- the client

GitHubClient GitHubAPI::client(const QUrl &api, const QString &token, std::shared_ptr<HTTPFetching> http)
{
    // The API version is pinned so that replies keep the shape the wire records expect.
    HTTPHeaders headers{
        {u"Authorization"_s, u"Bearer "_s + token},
        {u"Accept"_s, u"application/vnd.github+json"_s},
        {u"X-GitHub-Api-Version"_s, u"2022-11-28"_s},
    };
    return GitHubClient(api, std::move(headers), {token}, std::move(http));
}

HTTPReply GitHubAPI::get(const GitHubClient &client, const QUrl &url, const std::optional<QString> &about,
                         const std::optional<QString> &reading, const HTTPHeaders &extra)
{
    try {
        return client.get(url, about, extra);
    } catch (const GitHubError &error) {
        // Other kinds are rethrown unchanged. A cannot-read error is rebuilt with the same
        // subject, visibility and scopes plus the permission; when reading is empty the sentence
        // falls back to general wording.
        if (error.kind() != GitHubError::Kind::cannotRead)
            throw;
        throw GitHubError::cannotRead(error.text(), error.visible(), reading, error.scopes());
    }
}

bool GitHubAPI::continuesFromCursor(const QUrl &url)
{
    if (!url.isValid() || !url.hasQuery())
        return false;
    const QUrlQuery query(url);
    // "?after=abc" continues from a cursor, while "?page=2" and an empty "?after=" do not, so
    // pagesOf stops at those when numbered pages are not to be followed.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if ((name == u"after"_s || name == u"before"_s) && !value.isEmpty())
            return true;
    }
    return false;
}
