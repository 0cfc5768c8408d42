/*
 * Turns the typed fields of a web connector's form into a draft for the connector store, and
 * derives a connector name from a site's address. Fields are trimmed first and blank ones count as
 * absent; then they are checked against one another, because a key needs a site, and a header or
 * user name needs a key. The first broken rule throws, so a draft comes back only when all checks
 * pass. Deriving a name is lenient instead: an address that cannot be used gives the caller's
 * fallback.
 */
#include "Connectors/WebConnectorSettings.h"

#include "Connectors/LocalConnectors.h"
#include "Support/Text.h"
#include "Support/WebError.h"
#include "Transports/WebAccessText.h"

using namespace Qt::StringLiterals;
using namespace WebAccessText;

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
    // A blank field comes back absent rather than as an empty string, so the checks below need
    // only ask whether it was given.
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
            // The ends of the key were trimmed above, so this catches breaks inside it. A line
            // break would end an HTTP header value early.
            for (const QChar c : std::as_const(*secret)) {
                if (Text::isLineBreak(c.unicode()))
                    throw WebError::invalid(QStringLiteral("The key cannot contain line breaks."));
            }
            if (headerText) {
                const QString headerName = header(headerText).name;
                // all_of is true for an empty range, so an empty name needs its own test.
                if (headerName.isEmpty() || !std::all_of(headerName.cbegin(), headerName.cend(), isHeaderNameCharacter))
                    throw WebError::invalid(QStringLiteral(
                        "Write the header as its name, then optionally a colon and a prefix: Authorization: Bearer, or X-API-Key."));
                // The whole text is stored, not just the checked name, so a prefix such as Bearer
                // is kept too.
                settings.insert(QStringLiteral("header"), *headerText);
            }
            if (username) {
                if (headerText)
                    throw WebError::invalid(QStringLiteral("Give a user name or a header, not both."));
                // HTTP Basic credentials are split at their first colon, so one in the user name
                // would shift part of it into the password.
                if (username->contains(u':'))
                    throw WebError::invalid(QStringLiteral("A user name cannot contain a colon."));
                settings.insert(QStringLiteral("username"), *username);
            }
        }
    } else if (secret) {
        throw WebError::invalid(QStringLiteral("Give the site the key is for, like ") + exampleSite
                                + QStringLiteral(": it is sent there and nowhere else."));
    }
    // This runs with or without a site, so a header or user name left over without a key is
    // refused rather than silently dropped.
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
        if (WebAccessText::isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-')
            name.append(c);
    }
    if (name.isEmpty() || !WebAccessText::isAsciiLetter(name.front()))
        return otherwise;
    return name;
}
