/*
 * Turns a pasted project address into a web host and project number, builds request addresses
 * under that project, and maps failed replies to sentences a user can act on. PostHogPlace::from
 * comes first and throws rather than return a half-read place. The client then keeps that place
 * and hands its host to the REST client, so place has to be initialised before rest. The key goes
 * out as a bearer header and is also passed on as text to redact.
 */
#include "Services/PostHog/PostHogClient.h"

#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

const PostHogError::Rows &PostHogError::rows()
{
    // Built once, on the first call. The lambdas take the error as an argument and read its text
    // when called, so one table serves each error of this type.
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const PostHogError &e) -> QString {
             // The text fills the middle of the sentence, so it carries no final stop: "the key
             // may lack a scope" gives "Not allowed: the key may lack a scope. Give the key the
             // scope it names…".
             return u"Not allowed: "_s + e.m_text
                    + u". Give the key the scope it names (Settings \u203A Personal API keys), and access to this "_s
                      u"project."_s;
         }},
        {Kind::refused, CheckErrorCategory::query,
         [](const PostHogError &e) -> QString { return u"PostHog refused the query: "_s + e.m_text; }},
        {Kind::notFound, CheckErrorCategory::notFound,
         [](const PostHogError &e) -> QString { return e.m_text + u" was not found, or this key cannot see it."_s; }},
        {Kind::notATrend, CheckErrorCategory::query,
         [](const PostHogError &e) -> QString {
             return u"Insight "_s + e.m_text + u" is not a trend with a number to watch. Pick a Trends insight."_s;
         }},
        unknownKindRow(),
        {Kind::keyRefused, CheckErrorCategory::auth,
         [](const PostHogError &) -> QString {
             return u"The personal API key was refused. Check it was not rolled or deleted, and that the address is "_s
                    u"your PostHog's (US, EU or your own)."_s;
         }},
    };
    return table;
}

namespace {

// A body that is not JSON, a root that is no object, a missing member and a member that is no
// string all give nullopt, so an HTML error page reads the same as a reply without that member.
std::optional<QString> postHogMember(QByteArrayView body, QStringView name)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return std::nullopt;
    const JSONValue *value = root->member(name);
    if (!value || !value->isString())
        return std::nullopt;
    return value->stringValue();
}

} // namespace

std::optional<QString> PostHogError::message(QByteArrayView body) { return postHogMember(body, u"detail"); }

RESTError<PostHogError> PostHogError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                              const std::optional<QString> &said, const std::optional<QString> &about,
                                              const RESTRedactor &)
{
    // The body's code is looked at before the status: "authentication_failed" under a 403 means a
    // bad key, and the switch below would report it as a missing scope.
    const auto code = postHogMember(reply.body, u"code");
    if (code == u"authentication_failed"_s || code == u"not_authenticated"_s)
        return keyRefused();
    switch (classified.kind()) {
    case HTTPFetchError::Kind::forbidden:
        return notAllowed(said.value_or(u"the key may lack a scope"_s));
    case HTTPFetchError::Kind::unauthorized:
        return keyRefused();
    case HTTPFetchError::Kind::notFound:
        // The sentence needs a subject. Without one the classified error is passed on unchanged.
        if (about)
            return notFound(*about);
        return classified;
    default:
        break;
    }
    // Tested on the raw status, and only reached by kinds the switch did not answer.
    if (reply.status == 400)
        return refused(said.value_or(u"the query is not valid"_s));
    return classified;
}

// ---------------------------------------------------------------- the place

QString PostHogHosts::usWeb() { return u"us.posthog.com"_s; }
QString PostHogHosts::euWeb() { return u"eu.posthog.com"_s; }

PostHogPlace PostHogPlace::from(const QString &typed)
{
    const QString address = Text::trimmedWhitespaceAndNewlines(typed);
    if (address.isEmpty())
        throw PostHogError::invalid(u"Paste the address of your project in PostHog, like https://"_s
                                    + PostHogHosts::usWeb() + u"/project/12345."_s);
    // Without a scheme QUrl would read "us.posthog.com/project/12345" as a bare path with no host,
    // so https is put in front. StrictMode rejects malformed text instead of repairing it.
    const QUrl url(address.contains(u"://"_s) ? address : u"https://"_s + address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw PostHogError::invalid(address + u" is not an address, like https://"_s + PostHogHosts::usWeb()
                                    + u"/project/12345."_s);
    const QString scheme = url.scheme().toLower();
    QString host = url.host().toLower();
    // Only these two spellings count as this computer; plain http to another address on the local
    // network is refused.
    const bool local = host == u"localhost"_s || host == u"127.0.0.1"_s;
    // The key travels in every request: plain http only to this computer,
    // and no user part that could hide the real host.
    if (!(scheme == u"https"_s || (scheme == u"http"_s && local)) || !url.userInfo().isEmpty())
        throw PostHogError::invalid(u"Use an https:// address: the key must not travel in clear."_s);
    // Empty parts are skipped, so doubled or trailing slashes do not shift the number:
    // "/project/12345/insights/" gives project, 12345, insights.
    const QStringList pieces = url.path().split(u'/', Qt::SkipEmptyParts);
    std::optional<qint64> number;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // The first such piece decides and ends the search, even when nothing usable follows it;
        // the check below then reports a missing project.
        if (pieces[i] == u"project"_s || pieces[i] == u"projects"_s) {
            if (i + 1 < pieces.size())
                number = Text::parseInteger(pieces[i + 1], true);
            break;
        }
    }
    if (!number || *number < 1)
        throw PostHogError::invalid(u"The address has no project in it. Open your project in PostHog and copy the "
                                    u"address: it contains /project/ and a number."_s);
    static const QHash<QString, QString> appHosts{{u"us.i.posthog.com"_s, PostHogHosts::usWeb()},
                                                  {u"eu.i.posthog.com"_s, PostHogHosts::euWeb()},
                                                  {u"app.posthog.com"_s, PostHogHosts::usWeb()}};
    // A host that is not in the table, such as a self-hosted one, stays as typed.
    host = appHosts.value(host, host);
    // Only scheme, host and port are carried over. Path, query and fragment are dropped, so
    // addresses copied from different pages of one project give equal places.
    QUrl base;
    base.setScheme(scheme);
    base.setHost(host);
    // port() is -1 when none was typed, which leaves the port unset here too.
    base.setPort(url.port());
    if (!base.isValid())
        throw PostHogError::invalid(address + u" is not an address."_s);
    return PostHogPlace{base, QString::number(*number)};
}

QString PostHogPlace::detail() const
{
    // The fields are public and can be filled without from(), so a URL with no host falls back to
    // its full text.
    return (host.host().isEmpty() ? host.toString(QUrl::FullyEncoded) : host.host()) + u" \u00B7 project "_s + project;
}

QString PostHogPlace::page(const QString &path) const
{
    QString text = host.toString(QUrl::FullyEncoded);
    // Trailing slashes go first, so that joining "/project/" cannot double one.
    while (text.endsWith(u'/'))
        text.chop(1);
    return text + u"/project/"_s + project + u'/' + path;
}

// ---------------------------------------------------------------- the client

PostHogClient::PostHogClient(PostHogPlace where, const QString &key, std::shared_ptr<HTTPFetching> http)
    : place(std::move(where)), rest(place.host, HTTPHeaders{{u"Authorization"_s, u"Bearer "_s + key}}, {key}, std::move(http))
{
}

QUrl PostHogClient::url(const QString &path, const QList<URLEncoding::QueryItem> &query) const
{
    // With project 12345, "query" becomes "api/projects/12345/query", while a path starting with
    // "api/" is taken from the host as it is.
    const QString full = path.startsWith(u"api/"_s) ? path : u"api/projects/"_s + place.project + u'/' + path;
    // The slash has to be added before the query string, or it would end up inside the last value.
    QString text = rest.url(full).toString(QUrl::FullyEncoded) + u'/';
    if (!query.isEmpty()) {
        const auto encoded = URLEncoding::query(query);
        if (!encoded)
            throw PostHogError::invalid(path + u" cannot be sent to PostHog as written."_s);
        text += u'?' + *encoded;
    }
    // The query is already encoded, so the address is joined as text and parsed again strictly; a
    // bad character throws here, before a request is sent.
    const QUrl made(text, QUrl::StrictMode);
    if (!made.isValid())
        throw PostHogError::invalid(path + u" cannot be sent to PostHog as written."_s);
    return made;
}
