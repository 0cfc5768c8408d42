/*
 * Decides which addresses a Sentry token may be sent to, builds the API addresses below a root and
 * words what goes wrong. Typed text goes through SentryAddress::parse, and roots the server
 * reports through region(), which compares them with the parsed address. A SentryClient then works
 * on one root: url() builds an address, get() reads it, and nextPage() finds the one after it.
 * SentryError::failure turns HTTP errors into the connector's own errors, whose sentences and
 * categories come from rows().
 */
#include "Services/Sentry/SentryClient.h"

#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

QString SentryNames::rateLimitNote()
{
    return u"Sentry's rate limit was reached; the next check tries again."_s;
}

// ---------------------------------------------------------------- the error

SentryError SentryError::notVisible(QString organization, QStringList sees)
{
    // The organization travels as the error's text and the visible ones in m_available; the
    // notVisible sentence in rows() puts the two together.
    SentryError e(Kind::notVisible, std::move(organization));
    e.m_available = std::move(sees);
    return e;
}

const SentryError::Rows &SentryError::rows()
{
    // Each SentryErrorKind has one row here, so a new kind needs its own. The functions run when a
    // sentence is asked for and read the texts from the error passed in.
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        {Kind::refused, CheckErrorCategory::query,
         [](const SentryError &e) -> QString { return ServiceSentences::refused(service(), u"search"_s, e.m_text); }},
        {Kind::notVisible, CheckErrorCategory::configuration,
         [](const SentryError &e) -> QString {
             return u"Organization "_s + e.m_text + u" is not visible to this token. It sees: "_s
                    + (e.m_available.isEmpty() ? u"no organization"_s : e.m_available.join(u", "_s))
                    + u". Enter one of them."_s;
         }},
        unknownKindRow(),
        {Kind::merged, CheckErrorCategory::notFound,
         [](const SentryError &) -> QString { return u"This issue was merged into another one. Open it in Sentry."_s; }},
        {Kind::moved, CheckErrorCategory::notFound,
         [](const SentryError &) -> QString { return u"Sentry answered from another address: test the connector again."_s; }},
    };
    return table;
}

std::optional<QString> SentryError::message(QByteArrayView body)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return std::nullopt;
    const JSONValue *detail = root->member(u"detail");
    if (!detail)
        return std::nullopt;
    if (detail->isString())
        return detail->stringValue();
    if (!detail->isArray())
        return std::nullopt;
    QStringList pieces;
    for (const JSONValue &piece : detail->arrayValue()) {
        // One piece that is not a string drops the whole detail: ["a", 1] gives nothing, not "a".
        // An empty array gives an empty text, which failure() then treats as no detail.
        if (!piece.isString())
            return std::nullopt;
        pieces.append(piece.stringValue());
    }
    return pieces.join(u' ');
}

namespace {

// Strips dots, spaces and line breaks from both ends but not from the middle, so that failure()
// can go on after the text with "; ". "No access." becomes "No access".
QString sentryTrimmedDots(QString text)
{
    const auto strip = [](QChar c) { return c == u'.' || c == u' ' || c == u'\n'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && strip(text.at(start)))
        ++start;
    while (end > start && strip(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

RESTError<SentryError> SentryError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                            const std::optional<QString> &, const std::optional<QString> &,
                                            const RESTRedactor &redacts)
{
    // The body is already redacted; the detail is trimmed of white space only.
    std::optional<QString> detail = message(reply.body);
    if (detail) {
        *detail = Text::trimmedWhitespaceAndNewlines(*detail);
        // An empty detail counts as none, so that the fallback sentence of a 400 is used instead
        // of a blank one.
        if (detail->isEmpty())
            detail.reset();
        else
            *detail = redacts(*detail);
    }
    switch (classified.kind()) {
    case HTTPFetchError::Kind::forbidden: {
        // Sentry names its own remaining-requests header.
        if (reply.header(u"x-sentry-rate-limit-remaining") == u"0"_s)
            return HTTPFetchError::rateLimited(reply.header(u"retry-after"));
        const QString hint = u"it needs Read on Organization, Project and Issue & Event, or your organization may "
                             u"not allow personal tokens (ask an owner)"_s;
        const QString said = detail ? sentryTrimmedDots(*detail) : QString();
        // Sentry's own words come first, as in "No access; it needs Read on...". With no words
        // left after trimming, the hint stands alone.
        return HTTPFetchError::forbidden(said.isEmpty() ? hint : said + u"; "_s + hint);
    }
    case HTTPFetchError::Kind::status:
        switch (classified.code()) {
        // These redirects mean the server lives at another address, so the user is asked to test
        // the connector again. Other codes, 303 among them, keep their classified error.
        case 301:
        case 302:
        case 307:
        case 308:
            return moved();
        case 400:
            // A 400 becomes an error of the query category, as Sentry did not accept the search.
            return refused(detail.value_or(u"the request is not valid."_s));
        default:
            return classified;
        }
    default:
        return classified;
    }
}

// ---------------------------------------------------------------- the address

const SentryAddress &SentryAddress::cloud()
{
    static const SentryAddress address{QUrl(u"https://"_s + SentryNames::cloudHost())};
    return address;
}

namespace {

// The host is the hosted service's or one of its sub-domains, by whole labels.
bool sentryInCloud(const QString &host)
{
    const QString cloud = SentryNames::cloudHost();
    // The added dot makes this a match of whole labels: a host with "eu." before the cloud host
    // passes, one with "my" glued to its front does not.
    return host == cloud || host.endsWith(u'.' + cloud);
}

} // namespace

std::variant<SentryAddress, SentryError> SentryAddress::parse(const std::optional<QString> &raw)
{
    QString text = Text::trimmedWhitespaceAndNewlines(raw.value_or(QString()));
    // The lower-cased copy serves only to find the scheme in any case; text keeps its capitals for
    // the path.
    const QString lower = text.toLower();
    if (lower.startsWith(u"http://"_s))
        return SentryError::invalid(u"Use https: the token is only ever sent over an encrypted connection."_s);
    if (lower.startsWith(u"https://"_s))
        text.remove(0, 8);
    while (text.endsWith(u'/'))
        text.chop(1);
    const qsizetype slash = text.indexOf(u'/');
    // Only the host is lower-cased, since paths may tell capitals apart: "Example.com/Sentry/"
    // gives the host "example.com" and the path "/Sentry".
    const QString hostPart = (slash < 0 ? text : text.left(slash)).toLower();
    const QString pathPart = slash < 0 ? QString() : text.mid(slash);
    if (hostPart.isEmpty())
        return cloud();
    const QString hostName = hostPart.section(u':', 0, 0);
    // The port was cut off for this test, and a port or path typed after a cloud host is dropped:
    // each such text gives the one cloud address.
    if (sentryInCloud(hostName))
        return cloud();
    const SentryError problem = SentryError::invalid(u"Enter "_s + SentryNames::cloudHost()
                                                     + u", or your Sentry's address, like "_s
                                                     + SentryNames::exampleServer() + u"."_s);
    // The host must begin and end with a letter or digit, which also keeps out "@" and so user
    // information. The port, if written, has one to five digits.
    static const QRegularExpression shape(u"^[a-z0-9]([a-z0-9.-]*[a-z0-9])?(:[0-9]{1,5})?$"_s);
    if (!shape.match(hostPart).hasMatch())
        return problem;
    for (const QChar c : pathPart) {
        // A "?" or "#" would start a query or fragment, which is no part of a server's address.
        if (c.unicode() > 0x7F || c.isSpace() || c == u'?' || c == u'#')
            return problem;
    }
    // The pattern only counts digits, so ":0" and ":70000" get this far and are refused by the
    // range.
    if (const qsizetype colon = hostPart.indexOf(u':'); colon >= 0) {
        bool ok = false;
        const int port = hostPart.mid(colon + 1).toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return problem;
    }
    const QUrl url(u"https://"_s + hostPart + pathPart, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return problem;
    return SentryAddress{url};
}

QString SentryAddress::name() const
{
    QString text = url.host();
    // QUrl answers -1 when no port was written, so a port shows only if it was typed.
    if (url.port() >= 0)
        text += u':' + QString::number(url.port());
    return text + url.path();
}

std::optional<QUrl> SentryAddress::region(const std::optional<QString> &text) const
{
    if (!text)
        return std::nullopt;
    const QUrl root(*text, QUrl::StrictMode);
    // A relative address has no scheme or host to compare.
    if (!root.isValid() || root.isRelative())
        return std::nullopt;
    if (root.scheme().toLower() != u"https"_s)
        return std::nullopt;
    const QString host = root.host().toLower();
    // Any user information at all: a password with an empty user name too.
    if (host.isEmpty() || root.hasQuery() || root.hasFragment() || !root.userInfo().isEmpty()
        || text->section(u"://"_s, 1).section(u'/', 0, 0).contains(u'@'))
        return std::nullopt;
    if (isCloud()) {
        // Any written port is refused here, even 443.
        if (!sentryInCloud(host) || root.port() >= 0)
            return std::nullopt;
        return root;
    }
    // Ports are compared as written: an address without one does not match a root that spells out
    // 443. The path is not compared.
    if (host != url.host().toLower() || root.port() != url.port())
        return std::nullopt;
    return root;
}

// ---------------------------------------------------------------- the client

SentryClient::SentryClient(QUrl root, const QString &token, std::shared_ptr<HTTPFetching> http)
    : m_root(root), m_rest(std::move(root), HTTPHeaders{{u"Authorization"_s, u"Bearer "_s + token}}, {token},
                           std::move(http))
{
}

QString SentryClient::description() const
{
    return u"SentryClient("_s + QString::fromUtf8(m_root.toEncoded()) + u")"_s;
}

QString SentryClient::segment(const QString &piece)
{
    // A slash would split the piece into several path components, and "." or ".." would be taken
    // as a step within the path, so the request would reach another address.
    if (piece.isEmpty() || piece == u"."_s || piece == u".."_s || piece.contains(u'/') || piece.contains(u'\\'))
        throw SentryError::invalid(piece + u" cannot be sent to Sentry as written."_s);
    return piece;
}

QUrl SentryClient::url(const QStringList &components, const QList<URLEncoding::QueryItem> &query) const
{
    const SentryError unsendable = SentryError::invalid(u"The request cannot be sent to Sentry as written."_s);
    // The trailing slashes go so that "/api/0/" joins cleanly, while a self-hosted server's own
    // path stays: the root path "/sentry" with "organizations" and "acme" gives
    // "/sentry/api/0/organizations/acme/".
    QString text = QString::fromUtf8(m_root.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment));
    while (text.endsWith(u'/'))
        text.chop(1);
    text += u"/api/0/"_s;
    for (const QString &component : components) {
        const std::optional<QString> encoded = URLEncoding::encode(component);
        // An empty component would leave a double slash and shift the meaning of the path.
        if (!encoded || component.isEmpty())
            throw unsendable;
        text += *encoded + u'/';
    }
    if (!query.isEmpty()) {
        const std::optional<QString> items = URLEncoding::query(query);
        if (!items)
            throw unsendable;
        text += u'?' + *items;
    }
    // Strict mode refuses a malformed address, where the tolerant one would quietly repair it into
    // another.
    const QUrl made(text, QUrl::StrictMode);
    if (!made.isValid() || made.host().isEmpty())
        throw unsendable;
    return made;
}

HTTPReply SentryClient::get(const QUrl &url) const
{
    return m_rest.get(url, std::nullopt);
}

std::optional<QUrl> SentryClient::nextPage(const HTTPReply &reply, const QUrl &current) const
{
    // Sentry names a next page even on the last one and marks it results="false"; asking for the
    // "true" mark is what ends the paging.
    std::optional<QUrl> next = LinkHeader::next(reply, current, SentryError::service(), {u"results=\"true\""_s});
    // User information in the link is refused even when the host is the same.
    if (next && !next->userInfo().isEmpty())
        throw HTTPFetchError::unreadable(u"Sentry pointed the next page away from "_s + current.host());
    return next;
}
