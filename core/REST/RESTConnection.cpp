/*
 * Turns a base address, headers and secrets into the requests a typed client sends and the text
 * its errors may quote. The constructor fills the header and redaction lists once, and the const
 * methods below only read them. A call goes from url(), which builds the address, through
 * addressProblem(), which vets it, to get() or post(). These two send whatever address they are
 * handed, so the caller must run addressProblem() first. A failed reply then passes through
 * redacted() and said() before an error quotes it.
 */
#include "REST/RESTConnection.h"

#include "Support/JSONValue.h"
#include "Support/Redaction.h"

#include <QtCore/QStringDecoder>

#include <arpa/inet.h>

#include <algorithm>

namespace {

// RFC 3986 unreserved characters and "@", kept as they are in a path.
std::optional<QString> encodeComponent(const QString &component)
{
    const std::optional<QString> encoded = URLEncoding::encode(component);
    if (!encoded)
        return std::nullopt;
    QString out = *encoded;
    // Only an "@" of the component itself comes back here. A component that already holds the text
    // "%40" is encoded as "%2540", which this replacement does not match.
    out.replace(QStringLiteral("%40"), QStringLiteral("@"));
    return out;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    // Parsed here rather than through the network library, which a command
    // would otherwise load (with its Kerberos and proxy stacks) at start.
    QByteArray text = host.toLatin1();
    // inet_pton takes no zone suffix, so "::1%lo0" is cut to "::1" before it is parsed.
    if (const qsizetype zone = text.indexOf('%'); zone >= 0)
        text.truncate(zone);
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    // An IPv4 address written in its IPv6 form (::ffff:127.0.0.1).
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

int effectivePort(const QUrl &url)
{
    return url.port(url.scheme() == u"http" ? 80 : 443);
}

} // namespace

RESTConnection::RESTConnection(QUrl base, HTTPHeaders headers, const QStringList &secrets,
                               std::shared_ptr<HTTPFetching> http)
    : m_base(std::move(base)), m_headers(std::move(headers)), m_http(std::move(http))
{
    if (!m_headers.contains(QStringLiteral("Accept")))
        m_headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    if (!m_headers.contains(QStringLiteral("User-Agent")))
        m_headers.insert(QStringLiteral("User-Agent"), QStringLiteral("Quenlark"));
    for (const QString &secret : secrets) {
        if (!secret.isEmpty()) {
            // Two lists are kept in step: the wrapped tokens that secrets() hands out, and the
            // plain texts that redact() searches for.
            m_secrets.append(AccessToken(secret));
            m_redactions.append(secret);
        }
    }
    // A Basic header carries its user and password as Base64, which contains
    // neither secret as written: that form is redacted too.
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
        const QString &value = it.value();
        if (!value.startsWith(QStringLiteral("Basic "), Qt::CaseInsensitive))
            continue;
        // 6 is the length of "Basic ", the prefix just matched in any letter case.
        const QString credentials = value.mid(6).trimmed();
        if (credentials.isEmpty())
            continue;
        m_redactions.append(credentials);
        // The decoded form is the whole "user:password" pair, so a reply that quotes the pair
        // loses the user name along with the password.
        const QByteArray decoded = QByteArray::fromBase64(credentials.toLatin1());
        if (!decoded.isEmpty())
            m_redactions.append(QString::fromUtf8(decoded));
    }
}

QString RESTConnection::baseText() const
{
    return QString::fromUtf8(m_base.toEncoded());
}

QStringList RESTConnection::pathComponents(QStringView path)
{
    QStringList components;
    for (const QStringView piece : path.split(u'/', Qt::SkipEmptyParts))
        components.append(piece.toString());
    return components;
}

std::optional<QUrl> RESTConnection::url(const QStringList &components,
                                        const QList<URLEncoding::QueryItem> &query) const
{
    QStringList encoded;
    encoded.reserve(components.size());
    for (const QString &component : components) {
        // Dot segments are refused because resolving them would move the request to another path:
        // "/v1/a/../b" means "/v1/b". An empty component would leave a double slash.
        if (component.isEmpty() || component == u"." || component == u"..")
            return std::nullopt;
        const std::optional<QString> piece = encodeComponent(component);
        if (!piece)
            return std::nullopt;
        encoded.append(*piece);
    }
    QString text = baseText();
    while (text.endsWith(u'/'))
        text.chop(1);
    text += u'/' + encoded.join(u'/');
    if (!query.isEmpty()) {
        const std::optional<QString> items = URLEncoding::query(query);
        if (!items)
            return std::nullopt;
        text += u'?' + *items;
    }
    // Strict mode rejects a malformed text where the default mode would try to repair it, so the
    // address sent is the one built here.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> RESTConnection::addressProblem(const QUrl &url, const QString &service,
                                                      const QStringList &allowedHosts) const
{
    const QString baseScheme = m_base.scheme().toLower();
    // The base is judged before the address. A plain-http base on another machine therefore
    // refuses every request, even one to its own host.
    if (baseScheme != u"https" && !(baseScheme == u"http" && isLoopbackHost(m_base.host())))
        return service + QStringLiteral(" is set up with an address that is not https; the token is only ever sent "
                                        "over an encrypted connection.");
    const bool sameOrigin = url.scheme().toLower() == baseScheme
                            && url.host().compare(m_base.host(), Qt::CaseInsensitive) == 0
                            && effectivePort(url) == effectivePort(m_base);
    // An allowed host must be reached over https even when the base itself is plain http on
    // loopback.
    const bool allowed = url.scheme().toLower() == u"https"
                         && std::any_of(allowedHosts.cbegin(), allowedHosts.cend(), [&](const QString &host) {
                                return url.host().compare(host, Qt::CaseInsensitive) == 0;
                            });
    if (sameOrigin || allowed)
        return std::nullopt;
    // An address without a host is quoted in full, minus user info and query, since either could
    // carry credentials.
    const QString host = url.host().isEmpty() ? url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) : url.host();
    return QStringLiteral("The request to ") + host + QStringLiteral(" was not sent: it is not ") + service
           + QStringLiteral("'s API address, and the token goes only there.");
}

namespace {

[[noreturn]] void tooLarge(const QString &service, qint64 limit)
{
    throw HTTPFetchError::unreadable(service + QStringLiteral("'s answer is larger than ")
                                     + QString::number(limit / (1024 * 1024)) + QStringLiteral(" MB"));
}

} // namespace

HTTPReply RESTConnection::get(const QUrl &url, const HTTPHeaders &extra, const QString &service) const
{
    HTTPHeaders headers = m_headers;
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        headers.insert(it.key(), it.value());
    try {
        return m_http->get(url, headers, limits);
    } catch (const HTTPBodyTooLarge &) {
        // tooLarge() never returns, which is why no return statement follows the catch. The
        // default cap of 32 * 1024 * 1024 bytes reads as "32 MB" in its message.
        tooLarge(service, limits.bodyBytes);
    }
}

HTTPReply RESTConnection::post(const QUrl &url, const QByteArray &json, const QString &service) const
{
    HTTPHeaders headers = m_headers;
    // Inserted last, so it replaces a client header of the same name.
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    try {
        return m_http->post(url, headers, json, limits);
    } catch (const HTTPBodyTooLarge &) {
        tooLarge(service, limits.bodyBytes);
    }
}

QString RESTConnection::redact(QString text) const
{
    // Each secret as written and in the forms a server echoes it in
    // (percent-encoded, Base64, case changed, reversed), as every other
    // layer that prints a server's words redacts it.
    // Longest first: a secret that stands inside another (a password inside
    // Basic credentials) must not break the longer one before it is found.
    QStringList longestFirst = m_redactions;
    std::stable_sort(longestFirst.begin(), longestFirst.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : std::as_const(longestFirst))
        text = Redaction::redacted(text, secret);
    return text;
}

HTTPReply RESTConnection::redacted(const HTTPReply &reply) const
{
    if (m_redactions.isEmpty())
        return reply;
    HTTPReply out = reply;
    for (auto it = out.headers.begin(); it != out.headers.end(); ++it)
        it.value() = redact(it.value());
    // The body read as text when it is UTF-8, so the encoded forms are found
    // too; bytes that are not text lose only the secret as written.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() works lazily and runs when its result becomes a QString. The explicit type matters:
    // hasError() below is meaningful only after that conversion.
    const QString text = decoder.decode(out.body);
    if (!decoder.hasError()) {
        out.body = redact(text).toUtf8();
        return out;
    }
    for (const QString &secret : m_redactions)
        out.body.replace(secret.toUtf8(), QByteArrayLiteral("<redacted>"));
    return out;
}

std::optional<QString> RESTConnection::said(const std::optional<QString> &message) const
{
    if (!message)
        return std::nullopt;
    // Redaction comes before trimming, so a secret that begins or ends with a full stop is still
    // whole when it is searched for.
    const QString text = redact(*message);
    const auto strip = [](QChar c) { return c == u'.' || c == u' ' || c == u'\n'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && strip(text[start]))
        ++start;
    while (end > start && strip(text[end - 1]))
        --end;
    // A message made only of stripped characters, such as "...", counts as nothing said. "Not
    // found.\n" becomes "Not found".
    if (start == end)
        return std::nullopt;
    return text.mid(start, end - start);
}

std::optional<QString> RESTConnection::defaultMessage(QByteArrayView body)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return std::nullopt;
    const JSONValue *message = root->member(u"message");
    // A "message" that is a number, list or object also yields nothing, so stringValue() is only
    // asked of a string.
    if (!message || message->isNull() || !message->isString())
        return std::nullopt;
    return message->stringValue();
}
