/*
 * Holds what GitLab requests share: the error type and its wording, the reading of GitLab's error
 * bodies, the check of a typed server address, the client set-up, the test for a last page and the
 * checks on query words. A failed reply passes through GitLabError::failure, which swaps a general
 * HTTP error for a GitLab one where the status or body says more. Host parsing returns its error
 * as a value, whereas the query helpers throw theirs.
 */
#include "Services/GitLab/GitLabClient.h"

#include "Services/CodeHosting/CodeHosting.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- the error

GitLabError GitLabError::missingScope(std::optional<QString> scope)
{
    // The scope may be absent; the message then leaves out the part in brackets.
    GitLabError e(Kind::missingScope);
    e.m_scope = std::move(scope);
    return e;
}

const GitLabError::Rows &GitLabError::rows()
{
    // Ties each error kind to its category and to a function that builds its text from the error
    // itself, so m_scope is read when the message is asked for. A new kind needs a row here.
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        {Kind::missingScope, CheckErrorCategory::permission,
         [](const GitLabError &e) -> QString {
             return u"The token lacks the scope this needs"_s + (e.m_scope ? u" ("_s + *e.m_scope + u")"_s : QString())
                    + u". Create one with read_api."_s;
         }},
        refusedRow(),
        failedRow(),
        unknownKindRow(),
        {Kind::tokenRefused, CheckErrorCategory::auth,
         [](const GitLabError &) -> QString {
             return u"GitLab refused the token: it may have expired or been revoked, or your administrator or group "_s
                    u"owner turned off personal access tokens. Create a new one under Edit profile \u203A Access "_s
                    u"\u203A Personal access tokens."_s;
         }},
        {Kind::redirected, CheckErrorCategory::server,
         [](const GitLabError &) -> QString {
             return u"GitLab redirected the request; not followed. Check the host is the https address."_s;
         }},
    };
    return table;
}

// Comparing m_scope as well keeps two missing-scope errors that name different scopes unequal.
bool GitLabError::operator==(const GitLabError &o) const { return sameBase(o) && m_scope == o.m_scope; }

// ---------------------------------------------------------------- GitLab's error answer

namespace {

// Takes a pointer so that a missing member and one that is not text both come out as nullopt.
std::optional<QString> gitlabText(const JSONValue *value)
{
    if (!value || !value->isString())
        return std::nullopt;
    return value->stringValue();
}

// "message" as text, or an object of field complaints read as
// "base is invalid, is locked; title can't be blank".
std::optional<QString> gitlabMessageText(const JSONValue *value)
{
    if (!value)
        return std::nullopt;
    if (value->isString())
        return value->stringValue();
    if (!value->isObject())
        return std::nullopt;
    QList<std::pair<QString, QString>> members;
    for (const JSONMember &member : value->objectValue()) {
        const QString &name = member.name;
        const JSONValue &complaints = member.value;
        // One complaint of an unexpected shape gives up the whole object, so that message() can
        // try the other fields instead of showing half a text.
        if (!complaints.isArray())
            return std::nullopt;
        QStringList texts;
        for (const JSONValue &each : complaints.arrayValue()) {
            if (!each.isString())
                return std::nullopt;
            texts.append(each.stringValue());
        }
        members.append({name, texts.join(u", "_s)});
    }
    // Sorting by field name makes the text independent of the order of members in the JSON.
    std::sort(members.begin(), members.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList rendered;
    for (const auto &[name, texts] : members)
        rendered.append(name + u' ' + texts);
    return rendered.join(u"; "_s);
}

} // namespace

// Finds GitLab's own explanation in an error body, trying "message", then "error_description",
// then "error", from which the first usable text wins. A body that is not a JSON object gives
// nullopt.
std::optional<QString> GitLabError::message(QByteArrayView body)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return std::nullopt;
    std::optional<QString> text = gitlabMessageText(root->member(u"message"));
    if (!text)
        text = gitlabText(root->member(u"error_description"));
    if (!text)
        text = gitlabText(root->member(u"error"));
    if (!text)
        return std::nullopt;
    // GitLab often starts the text with the status code, so "404 Project Not Found" becomes
    // "Project Not Found". The anchor limits this to the start, and digits later in the text stay.
    static const QRegularExpression status(u"^[0-9]{3} "_s);
    return text->remove(status);
}

// Chooses the error to report for a failed reply. The classified error is the default; said adds
// GitLab's own words, and about, when given, turns a 403 or 404 into a failure that names what was
// asked for.
RESTError<GitLabError> GitLabError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                            const std::optional<QString> &said, const std::optional<QString> &about,
                                            const RESTRedactor &)
{
    // The reply is already redacted: the scope, like every text of it,
    // carries no secret.
    switch (classified.kind()) {
    case HTTPFetchError::Kind::forbidden: {
        if (const std::optional<JSONValue> root = JSONValue::parse(reply.body); root && root->isObject()) {
            // A 403 can mean a token without the needed scope or a user without access. Only the
            // exact word "insufficient_scope" selects the first, and the scope is then named if
            // GitLab gave it as text.
            if (gitlabText(root->member(u"error")) == u"insufficient_scope"_s)
                return missingScope(gitlabText(root->member(u"scope")));
        }
        // The inner error is made without said because failed() receives that text separately.
        if (about)
            return failed(*about, HTTPFetchError::forbidden(), said);
        return HTTPFetchError::forbidden(said);
    }
    case HTTPFetchError::Kind::status:
        switch (classified.code()) {
        // Redirects get their own error because its text tells the user to check the host, which a
        // bare status code would not.
        case 301:
        case 302:
        case 307:
        case 308:
            return redirected();
        case 400:
            return refused(said.value_or(u"the request is not valid."_s));
        default:
            return classified;
        }
    case HTTPFetchError::Kind::unauthorized:
        return tokenRefused();
    case HTTPFetchError::Kind::notFound:
        if (about)
            return failed(*about, classified, said);
        return classified;
    // Listing these kinds instead of using a default case lets a compiler point out a newly added
    // kind; the return after the switch covers values outside the enumerators.
    case HTTPFetchError::Kind::rateLimited:
    case HTTPFetchError::Kind::unreadable:
        return classified;
    }
    return classified;
}

// ---------------------------------------------------------------- hosts

const GitLabHost &GitLabHost::dotCom()
{
    static const GitLabHost host{GitLabNames::publicHost(), QUrl(u"https://"_s + GitLabNames::publicHost() + u"/api/v4"_s)};
    return host;
}

// Reads a typed address into a host, step by step: trim, drop the scheme, the trailing slashes and
// a trailing API path, then split at the first slash. "Git/Tools/api/v4/" ends up as host "git"
// and path "/Tools". Empty or absent input means the public host. Anything that does not fit comes
// back as an error value.
std::variant<GitLabHost, GitLabError> GitLabHost::parse(const std::optional<QString> &raw)
{
    QString text = Text::trimmedWhitespaceAndNewlines(raw.value_or(QString()));
    if (text.startsWith(u"http://"_s, Qt::CaseInsensitive))
        return GitLabError::invalid(u"Use https: the token is only ever sent over an encrypted connection."_s);
    if (text.startsWith(u"https://"_s, Qt::CaseInsensitive))
        text.remove(0, 8);
    // The slashes have to go before the next test, or "/api/v4/" would not match its ending.
    while (text.endsWith(u'/'))
        text.chop(1);
    if (text.endsWith(u"/api/v4"_s, Qt::CaseInsensitive))
        text.chop(7);
    const qsizetype slash = text.indexOf(u'/');
    // Only the host is lowered, because host names ignore case while paths may not.
    const QString host = (slash < 0 ? text : text.left(slash)).toLower();
    const QString path = slash < 0 ? QString() : text.mid(slash);
    const QString publicHost = GitLabNames::publicHost();
    // The public host counts only without a path; with one, it goes through the checks below like
    // any other host.
    if (path.isEmpty() && (host.isEmpty() || host == publicHost || host == u"www."_s + publicHost))
        return dotCom();

    const GitLabError refused = GitLabError::invalid(u"Enter the GitLab address, like "_s + publicHost + u" or https://"_s
                                                     + GitLabNames::exampleServer() + u"."_s);
    // Letters, digits, dots and hyphens, starting and ending with a letter or digit, then an
    // optional port. Characters such as "@", "?" and "#" cannot pass, so the text cannot shift
    // which part of the URL is the host.
    static const QRegularExpression hostShape(u"^[a-z0-9]([a-z0-9.-]*[a-z0-9])?(:[0-9]{1,5})?$"_s);
    // Each slash must be followed by at least one allowed character, so a doubled slash is
    // refused.
    static const QRegularExpression pathShape(u"^(/[A-Za-z0-9._~-]+)+$"_s);
    if (!hostShape.match(host).hasMatch())
        return refused;
    if (!path.isEmpty()) {
        if (!pathShape.match(path).hasMatch())
            return refused;
        // GitLab puts a "-" segment in the addresses of pages inside a project, and "api" belongs
        // to the API path added below. Either one means the text is not the base address of a
        // server.
        for (const QString &segment : path.split(u'/', Qt::SkipEmptyParts)) {
            if (segment == u"-"_s || segment == u"api"_s)
                return refused;
        }
    }
    GitLabHost made;
    made.name = host + path;
    made.api = QUrl(u"https://"_s + made.name + u"/api/v4"_s, QUrl::StrictMode);
    // Catches what the patterns let through: port 99999 has five digits but exceeds 65535, so QUrl
    // reports the address as invalid.
    if (!made.api.isValid() || made.api.host().isEmpty())
        return refused;
    return made;
}

// ---------------------------------------------------------------- the client

GitLabClient GitLabAPI::client(const QUrl &api, const QString &token, std::shared_ptr<HTTPFetching> http)
{
    // GitLab reads a personal access token from the PRIVATE-TOKEN header.
    return GitLabClient(api, HTTPHeaders{{u"PRIVATE-TOKEN"_s, token}}, {token}, std::move(http));
}

// Tells whether a reply ends its list. Next page "2" with 100 items at 100 per page means more to
// come; the same header with 40 items does not.
bool GitLabAPI::pageComplete(const HTTPReply &reply, qsizetype count, int perPage)
{
    const std::optional<QString> next = reply.header(u"x-next-page"_s);
    if (!next)
        return true;
    bool isNumber = false;
    // On the last page GitLab sends this header empty, which fails to parse as a number and so
    // counts as complete.
    const qint64 number = next->trimmed().toLongLong(&isNumber);
    // A short page is the whole list whatever the header says (GitLab's tag
    // lists may name a next page that holds nothing).
    return !(isNumber && number > 0 && count >= perPage);
}

// ---------------------------------------------------------------- query words

KeyValueFilters GitLabQueryWords::parse(const QString &text, const QueryWords &words)
{
    return KeyValueFilters::parse<GitLabError>(text, words.keys, words.repeatable, words.flags, u"project:acme/api"_s);
}

// A project path needs a group and a name, so "acme" alone fails, while "acme/web/shop" with its
// subgroup passes. Each part is checked by itself.
bool GitLabQueryWords::isProject(const QString &text)
{
    const QStringList parts = text.split(u'/');
    if (parts.size() < 2)
        return false;
    for (const QString &part : parts) {
        if (!KeyValueFilters::isName(part))
            return false;
    }
    return true;
}

// Checks all values before returning, so the caller gets a fully checked list or an exception.
// Without a project word the list is empty.
QStringList GitLabQueryWords::projects(const KeyValueFilters &filters)
{
    const QStringList values = filters.values.value(u"project"_s);
    for (const QString &value : values) {
        if (!isProject(value))
            throw GitLabError::invalid(u"project:"_s + value
                                       + u" is not a project path, like project:acme/api or project:acme/web/shop."_s);
    }
    return values;
}

// Reads a key that takes one word from a fixed list. The input is lowered first, so "Opened" is
// accepted and returned as "opened", which lets callers compare with lower-case words. The
// fallback is returned without being checked against the allowed words.
QString GitLabQueryWords::one(const KeyValueFilters &filters, const QString &key, const QStringList &allowed,
                              const QString &fallback)
{
    const std::optional<QString> value = filters.first(key);
    if (!value)
        return fallback;
    const QString word = value->toLower();
    if (!allowed.contains(word))
        throw GitLabError::invalid(key + u':' + word + u" is not one of "_s + KeyValueFilters::list(allowed) + u'.');
    return word;
}

QString GitLabQueryWords::readable(const QString &word)
{
    return CodeHosting::humanized(word);
}
