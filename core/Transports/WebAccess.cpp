#include "Transports/WebAccess.h"

#include "Connectors/LocalConnectors.h"
#include "Support/Text.h"
#include "Transports/WebError.h"

#include <QtCore/QRegularExpression>

namespace {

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
        start = i;
    }
    while (end > start) {
        qsizetype i = end - 1;
        if (i > start && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            --i;
        qsizetype j = i;
        if (!Text::isWhiteSpace(Text::codePointAt(text, j)))
            break;
        end = i;
    }
    return text.mid(start, end - start).toString();
}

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
        if (!authority.startsWith(u'[')) {
            const qsizetype colon = authority.lastIndexOf(u':');
            if (colon >= 0)
                authority.truncate(colon);
        } else {
            const qsizetype close = authority.indexOf(u']');
            if (close >= 0)
                authority = authority.mid(1, close - 1);
        }
        if (authority.compare(url.host(), Qt::CaseInsensitive) == 0)
            return authority;
    }
    return url.host();
}

QString absoluteText(const QUrl &url) { return QString::fromUtf8(url.toEncoded()); }

bool isHeaderNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

} // namespace

// ---------------------------------------------------------------- addresses

QUrl WebAddress::url(const QString &typed)
{
    const QString text = trimmedWhitespaceAndNewlines(typed);
    if (text.isEmpty())
        throw WebError::invalid(QStringLiteral("Write an address, like ") + exampleStatusAddress + u'.');

    const QUrl url(text, QUrl::TolerantMode);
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

    QString sitePath = site.path(QUrl::FullyEncoded);
    if (sitePath.endsWith(u'/'))
        sitePath.chop(1);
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
    if (!pieces.isEmpty())
        pieces.removeFirst();
    QStringList resolved;
    for (const QString &piece : std::as_const(pieces)) {
        if (piece == u".")
            continue;
        if (piece == u"..") {
            if (!resolved.isEmpty())
                resolved.removeLast();
            continue;
        }
        resolved.append(piece);
    }
    const QString resolvedPath = u'/' + resolved.join(u'/');
    return resolvedPath == sitePath || resolvedPath.startsWith(sitePath + u'/');
}

// ---------------------------------------------------------------- access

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
    if (!secret || secret->isEmpty() || !access.site)
        return access;

    const auto username = setting(settings, QStringLiteral("username"));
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
    if (value && site && !WebAddress::isUnder(url, *site))
        throw WebError::invalid(WebAddress::display(url) + QStringLiteral(" is not under ") + WebAddress::display(*site)
                                + QStringLiteral(", the only site this connector's key is sent to. Use another connector for it."));
    return url;
}

HTTPHeaders WebAccess::headers(const QUrl &url) const
{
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

ConnectorDraft WebConnectorSettings::draft(const QString &provider, const QMap<QString, QString> &values,
                                           const QList<StoredConnector> &among)
{
    const QString name = Text::trimmedSpacesAndTabs(setting(values, QStringLiteral("name")).value_or(QString()));
    if (const auto problem = LocalConnectorStore::nameProblem(name, among))
        throw WebError::invalid(*problem);

    std::optional<QString> secret;
    if (const QString s = trimmedWhitespaceAndNewlines(setting(values, QStringLiteral("secret")).value_or(QString())); !s.isEmpty())
        secret = s;
    std::optional<QString> siteText = setting(values, QStringLiteral("site"));
    if (isBlank(siteText))
        siteText.reset();
    auto spacesTrimmed = [&](const QString &key) -> std::optional<QString> {
        const auto v = setting(values, key);
        if (isBlank(v))
            return std::nullopt;
        return Text::trimmedSpacesAndTabs(*v);
    };
    const std::optional<QString> headerText = spacesTrimmed(QStringLiteral("header"));
    const std::optional<QString> username = spacesTrimmed(QStringLiteral("username"));

    QMap<QString, QString> settings;
    if (siteText) {
        const QUrl site = WebAddress::url(*siteText);
        if (site.hasQuery() || site.hasFragment())
            throw WebError::invalid(QStringLiteral("The site is where the key may go, like ") + exampleSite
                                    + QStringLiteral(": leave out anything after ? or #."));
        settings.insert(QStringLiteral("site"), absoluteText(site));
        if (secret) {
            for (const QChar c : std::as_const(*secret)) {
                if (Text::isLineBreak(c.unicode()))
                    throw WebError::invalid(QStringLiteral("The key cannot contain line breaks."));
            }
            if (headerText) {
                const QString headerName = header(headerText).name;
                if (headerName.isEmpty() || !std::all_of(headerName.cbegin(), headerName.cend(), isHeaderNameCharacter))
                    throw WebError::invalid(QStringLiteral(
                        "Write the header as its name, then optionally a colon and a prefix: Authorization: Bearer, or X-API-Key."));
                settings.insert(QStringLiteral("header"), *headerText);
            }
            if (username) {
                if (headerText)
                    throw WebError::invalid(QStringLiteral("Give a user name or a header, not both."));
                if (username->contains(u':'))
                    throw WebError::invalid(QStringLiteral("A user name cannot contain a colon."));
                settings.insert(QStringLiteral("username"), *username);
            }
        }
    } else if (secret) {
        throw WebError::invalid(QStringLiteral("Give the site the key is for, like ") + exampleSite
                                + QStringLiteral(": it is sent there and nowhere else."));
    }
    if (!secret) {
        if (headerText)
            throw WebError::invalid(QStringLiteral("A header carries the key: add the key, or leave the header empty."));
        if (username)
            throw WebError::invalid(QStringLiteral("A user name needs its password."));
    }

    ConnectorDraft draft;
    draft.connector.provider = provider;
    draft.connector.name = name;
    draft.connector.settings = settings;
    draft.connector.isDefault = false;
    draft.secret = siteText ? secret : std::nullopt;
    return draft;
}

QString WebConnectorSettings::suggestedName(const std::optional<QString> &site, const QString &otherwise)
{
    if (isBlank(site))
        return otherwise;
    QUrl url;
    try {
        url = WebAddress::url(*site);
    } catch (const WebError &) {
        return otherwise;
    }
    if (url.host().isEmpty())
        return otherwise;
    static const QStringList dropped = {QStringLiteral("www"), QStringLiteral("com"), QStringLiteral("org"),
                                        QStringLiteral("net"), QStringLiteral("io"),  QStringLiteral("dev"),
                                        QStringLiteral("app")};
    QStringList labels;
    for (const QString &label : url.host().toLower().split(u'.', Qt::SkipEmptyParts)) {
        if (!dropped.contains(label))
            labels.append(label);
    }
    QString name;
    // Connector names are ASCII, so only ASCII letters and digits are kept.
    for (const QChar c : labels.join(u'-')) {
        if (isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-')
            name.append(c);
    }
    if (name.isEmpty() || !isAsciiLetter(name.front()))
        return otherwise;
    return name;
}
