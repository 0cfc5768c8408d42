/*
 * Turns typed addresses and saved connector settings into checked URLs and, where allowed, one
 * credential header. Text is trimmed and parsed by the address check, which refuses it with a
 * sentence for the user or returns a URL. Saved settings pass through the same check to become a
 * site, and a credential is built only once a site stands. The key's reach is then decided by
 * comparing scheme, host, port and resolved path with that site, both when an address is accepted
 * and again when its header is built.
 */
#include "Transports/WebAccess.h"
#include "Transports/WebAccessText.h"

#include "Support/Text.h"
#include "Support/WebError.h"

#include <QtCore/QRegularExpression>

namespace WebAccessText {

const QString exampleStatusAddress = QStringLiteral("https://api.example.com/status");
const QString exampleSite = QStringLiteral("https://api.example.com");

// Trims white space and line breaks (Unicode's sense) from both ends.
QString trimmedWhitespaceAndNewlines(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end) {
        qsizetype i = start;
        if (!Text::isWhiteSpace(Text::codePointAt(text, i)))
            break;
        // Moves only once the code point has proved to be white space, so the first other
        // character stays in the result.
        start = i;
    }
    while (end > start) {
        qsizetype i = end - 1;
        // Steps back over both halves of a surrogate pair, so a character outside the 16-bit range
        // is tested whole and never cut in two.
        if (i > start && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            --i;
        qsizetype j = i;
        if (!Text::isWhiteSpace(Text::codePointAt(text, j)))
            break;
        end = i;
    }
    return text.mid(start, end - start).toString();
}

// An absent setting and one of only white space count the same, so a form field left with a stray
// space acts as empty.
bool isBlank(const std::optional<QString> &text) { return !text || trimmedWhitespaceAndNewlines(*text).isEmpty(); }

std::optional<QString> setting(const QMap<QString, QString> &map, const QString &key)
{
    const auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    return it.value();
}

// The host as the user wrote it, for sentences: QUrl lower-cases it.
QString hostAsWritten(const QString &text, const QUrl &url)
{
    const qsizetype scheme = text.indexOf(QStringLiteral("://"));
    if (scheme >= 0) {
        QString authority = text.mid(scheme + 3);
        const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
        if (end >= 0)
            authority.truncate(end);
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0)
            authority = authority.mid(at + 1);
        // An IPv6 host has colons of its own, so the port is looked for only without brackets;
        // otherwise the text between the brackets is taken.
        if (!authority.startsWith(u'[')) {
            const qsizetype colon = authority.lastIndexOf(u':');
            if (colon >= 0)
                authority.truncate(colon);
        } else {
            const qsizetype close = authority.indexOf(u']');
            if (close >= 0)
                authority = authority.mid(1, close - 1);
        }
        // The hand-cut text is used only if it names the host that QUrl found, letter case aside;
        // otherwise the sentence shows QUrl's form.
        if (authority.compare(url.host(), Qt::CaseInsensitive) == 0)
            return authority;
    }
    return url.host();
}

QString absoluteText(const QUrl &url) { return QString::fromUtf8(url.toEncoded()); }

bool isHeaderNameCharacter(QChar c)
{
    // Compares code units with ASCII ranges, so accented letters and digits of other scripts fail,
    // as does the underscore.
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

} // namespace WebAccessText

using namespace WebAccessText;

// ---------------------------------------------------------------- addresses

QUrl WebAddress::url(const QString &typed)
{
    const QString text = trimmedWhitespaceAndNewlines(typed);
    if (text.isEmpty())
        throw WebError::invalid(QStringLiteral("Write an address, like ") + exampleStatusAddress + u'.');

    const QUrl url(text, QUrl::TolerantMode);
    // Both parts are needed: "example.com/x" parses as a bare path without a scheme, and
    // "localhost:8080" takes "localhost" for the scheme and has no host.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw WebError::invalid(text + QStringLiteral(" is not a web address: write it whole, starting with https://."));
    if (!url.userName().isEmpty() || !url.password().isEmpty() || text.section(u'#', 0, 0).section(u'?', 0, 0).section(u'/', 0, 2).contains(u'@'))
        throw WebError::invalid(QStringLiteral("Leave the user and password out of the address: give them to the connector."));

    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return url;
    if (scheme == u"http") {
        if (isLocal(url.host()))
            return url;
        throw WebError::invalid(QStringLiteral("Use https:// for ") + hostAsWritten(text, url)
                                + QStringLiteral(": plain http is only for this computer (localhost)."));
    }
    throw WebError::invalid(scheme + QStringLiteral(": addresses cannot be read; use https://."));
}

QString WebAddress::display(const QUrl &url)
{
    QString text = url.host();
    // QUrl gives -1 when the address names no port, so only a written port is shown.
    if (url.port() != -1)
        text += u':' + QString::number(url.port());
    const QString path = url.path();
    if (path != u"/")
        text += path;
    return text;
}

bool WebAddress::isLocal(QStringView host)
{
    QString h = host.toString().toLower();
    while (h.startsWith(u'['))
        h.remove(0, 1);
    while (h.endsWith(u']'))
        h.chop(1);
    // The dot in ".localhost" matters: "api.localhost" is local, "mylocalhost" is not. Other
    // 127.x.x.x addresses do not count.
    return h == u"localhost" || h.endsWith(QStringLiteral(".localhost")) || h == u"127.0.0.1" || h == u"::1";
}

bool WebAddress::carriesCredentialsSafely(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && isLocal(address.host()));
}

bool WebAddress::isUnder(const QUrl &address, const QUrl &site)
{
    if (address.scheme().isEmpty() != site.scheme().isEmpty()
        || address.scheme().compare(site.scheme(), Qt::CaseInsensitive) != 0)
        return false;
    if (address.host().isEmpty() != site.host().isEmpty() || address.host().compare(site.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (address.port() != site.port())
        return false;

    // The encoded form keeps "%2F" visible for the check below; full decoding would turn it into
    // an ordinary slash.
    QString sitePath = site.path(QUrl::FullyEncoded);
    if (sitePath.endsWith(u'/'))
        sitePath.chop(1);
    // A site without a path covers its whole host, so the path checks below are not needed.
    if (sitePath.isEmpty())
        return true;

    QString path = address.path(QUrl::FullyEncoded);
    // "..%2F" is one segment here and two on many servers: such an address is
    // never trusted with a key.
    if (path.contains(QStringLiteral("%2F"), Qt::CaseInsensitive) || path.contains(QStringLiteral("%5C"), Qt::CaseInsensitive)
        || path.contains(u'\\'))
        return false;
    // A server decodes "%2e%2e" to "..", so it is resolved as one.
    path.replace(QStringLiteral("%2E"), QStringLiteral("."), Qt::CaseInsensitive);

    QStringList pieces = path.split(u'/');
    // The path starts with a slash, so the first piece of the split is empty and is dropped; the
    // slash is put back after resolving.
    if (!pieces.isEmpty())
        pieces.removeFirst();
    QStringList resolved;
    for (const QString &piece : std::as_const(pieces)) {
        if (piece == u".")
            continue;
        if (piece == u"..") {
            // A ".." at the root has nothing to remove and is ignored. With site path "/v1",
            // "/v1/%2e%2e/admin" resolves to "/admin" and is refused.
            if (!resolved.isEmpty())
                resolved.removeLast();
            continue;
        }
        resolved.append(piece);
    }
    const QString resolvedPath = u'/' + resolved.join(u'/');
    // The added slash keeps the match on whole segments: "/v1" covers "/v1/items" but not "/v10".
    return resolvedPath == sitePath || resolvedPath.startsWith(sitePath + u'/');
}

// ---------------------------------------------------------------- access

bool WebAccess::sendsSecret(const QMap<QString, QString> &settings)
{
    // Passing no secret makes the call stop after the site check, so the answer needs settings
    // alone.
    return fromSettings(settings, std::nullopt).site.has_value();
}

WebAccess WebAccess::fromSettings(const QMap<QString, QString> &settings, const std::optional<QString> &secret)
{
    WebAccess access;
    const auto siteSetting = setting(settings, QStringLiteral("site"));
    if (!isBlank(siteSetting)) {
        try {
            access.site = WebAddress::url(*siteSetting);
        } catch (const WebError &) {
            // A stored site that no longer passes is no site: the key goes nowhere.
        }
    }
    // Returns with the site kept but no credential; past this point header, value and secret are
    // all set, which keeps them together.
    if (!secret || secret->isEmpty() || !access.site)
        return access;

    const auto username = setting(settings, QStringLiteral("username"));
    // A user name wins over the "header" setting, which is then not read. User "ann" with password
    // "pw" gives "ann:pw", sent as "Basic YW5uOnB3".
    if (!isBlank(username)) {
        access.header = QStringLiteral("Authorization");
        const QByteArray pair = username->toUtf8() + ':' + secret->toUtf8();
        access.value = AccessToken(QStringLiteral("Basic ") + QString::fromLatin1(pair.toBase64()));
    } else {
        const auto headerSetting = WebConnectorSettings::header(setting(settings, QStringLiteral("header")));
        access.header = headerSetting.name;
        access.value = AccessToken(headerSetting.prefix ? *headerSetting.prefix + u' ' + *secret : *secret);
    }
    access.secret = AccessToken(*secret);
    return access;
}

QUrl WebAccess::address(const QString &typed) const
{
    const QString text = trimmedWhitespaceAndNewlines(typed);
    QUrl url;
    if (text.startsWith(u'/')) {
        if (!site)
            throw WebError::invalid(text + QStringLiteral(" is a path: give the whole address, or pick a connector with a site."));
        QString base = absoluteText(*site);
        if (base.endsWith(u'/'))
            base.chop(1);
        url = WebAddress::url(base + text);
    } else {
        url = WebAddress::url(text);
    }
    // Also catches a typed path that climbs out, such as "/../admin". Without a credential there
    // is no key to protect, so the address may lie elsewhere.
    if (value && site && !WebAddress::isUnder(url, *site))
        throw WebError::invalid(WebAddress::display(url) + QStringLiteral(" is not under ") + WebAddress::display(*site)
                                + QStringLiteral(", the only site this connector's key is sent to. Use another connector for it."));
    return url;
}

HTTPHeaders WebAccess::headers(const QUrl &url) const
{
    // Repeats the site check, so the header does not depend on the URL having come through
    // address().
    if (!header || !value || !site || !WebAddress::isUnder(url, *site) || !WebAddress::carriesCredentialsSafely(url))
        return {};
    return {{*header, value->secret}};
}

QString WebAccess::description() const
{
    return QStringLiteral("WebAccess(") + (site ? WebAddress::display(*site) : QStringLiteral("any site")) + u')';
}

// ---------------------------------------------------------------- connector form

WebConnectorSettings::HeaderSetting WebConnectorSettings::header(const std::optional<QString> &setting)
{
    if (isBlank(setting))
        return {QStringLiteral("Authorization"), QStringLiteral("Bearer")};
    QStringView text = *setting;
    while (text.startsWith(u':'))
        text = text.mid(1);
    // The first colon left after the leading ones divides name from prefix: "X-Key: a:b" gives
    // prefix "a:b". With nothing after the colon the prefix stays unset and the secret is sent
    // bare.
    const qsizetype colon = text.indexOf(u':');
    HeaderSetting result;
    result.name = Text::trimmedSpacesAndTabs(colon >= 0 ? text.left(colon) : text);
    if (colon >= 0) {
        const QString prefix = trimmedWhitespaceAndNewlines(text.mid(colon + 1));
        if (!prefix.isEmpty())
            result.prefix = prefix;
    }
    return result;
}

