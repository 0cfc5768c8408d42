/*
 * Supplies what a web connector needs: how its draft, key and display line are obtained, how a
 * client is made and how it is tested. The site setting decides most of it: it is shown as the
 * connector's detail, and without it a test sends no request.
 */
#include "Services/Web/WebConnector.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Connectors/WebConnectorSettings.h"
#include "Support/WebError.h"
#include "Transports/WebAccess.h"

using namespace Qt::StringLiterals;

LocalConnector WebConnector::shape(const QString &provider, const QString &publicDetail)
{
    LocalConnector shape;
    // The provider id is captured by value because the function outlives this call.
    shape.draft = [provider](const FormValues &values, const QList<StoredConnector> &others) {
        return WebConnectorSettings::draft(provider, values, others);
    };
    shape.secret = [](const LocalConnectorStore &store, const StoredConnector &connector) {
        // The settings are asked first, so the secret storage is not touched when no key would be
        // sent. A missing or empty key ends here as well, before the store's own reading.
        if (!WebAccess::sendsSecret(connector.settings)
            || store.secrets()->secret(connector.account()).value_or(QString()).isEmpty())
            return QString();
        // Read through the store, which holds a key to the site it was first used with.
        return store.secret(connector);
    };
    // The key is sent only under the site: another site asks for it again.
    shape.keptFor = {u"site"_s};
    shape.shown = [publicDetail](const StoredConnector &connector) -> std::optional<QString> {
        // A site that is absent or cannot be parsed falls through to the public text.
        if (const auto site = connector.settings.constFind(u"site"_s); site != connector.settings.constEnd()) {
            try {
                return WebAddress::display(WebAddress::url(*site));
            } catch (const WebError &) {
            }
        }
        return publicDetail;
    };
    return shape;
}

WebClient WebConnector::client(std::shared_ptr<HTTPFetching> http, const QMap<QString, QString> &settings,
                               const QString &secret, std::shared_ptr<WebCache> cache)
{
    // An empty secret is passed on as no secret at all, so the access settings never receive a
    // blank key.
    return WebClient{std::move(http),
                     WebAccess::fromSettings(settings, secret.isEmpty() ? std::nullopt : std::optional(secret)),
                     std::move(cache)};
}

ConnectorIdentity WebConnector::test(const WebClient &web, const QStringList &publicLines, const QString &accept,
                                     const std::function<QString(bool)> &second)
{
    if (!web.access.site)
        return {publicLines, std::nullopt};
    const HTTPReply reply = web.fetch(*web.access.site, accept);
    // Only 401 and 403 are handed to the client's status check. Other statuses are reported as an
    // answer, so a site whose root gives 404 still shows "answered HTTP 404".
    if (reply.status == 401 || reply.status == 403)
        web.check(reply, *web.access.site);
    return {{WebAddress::display(*web.access.site) + u" answered HTTP "_s + QString::number(reply.status),
             second(web.access.value.has_value())},
            std::nullopt};
}
