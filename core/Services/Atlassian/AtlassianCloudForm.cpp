/*
 * Lets a Cloud sign-in form borrow a saved Jira connector's account. reusable picks the
 * connectors, reuseField offers them as a choice, and suggestedName takes a name from the chosen
 * connector's site or else the typed one. Nothing is cached here, so the choice follows the store
 * as it stands at the call.
 */
#include "Services/Atlassian/AtlassianCloudForm.h"

using namespace Qt::StringLiterals;

QList<StoredConnector> AtlassianCloudForms::reusable(const LocalConnectorStore &store)
{
    QList<StoredConnector> list;
    for (const StoredConnector &each : store.connectors(u"jira"_s)) {
        if (each.settings.value(u"deployment"_s) == u"cloud"_s && each.settings.contains(u"email"_s))
            list.append(each);
    }
    return list;
}

std::optional<ConnectorField> AtlassianCloudForms::reuseField(const LocalConnectorStore &store, const QString &hint)
{
    const QList<StoredConnector> connectors = reusable(store);
    if (connectors.isEmpty())
        return std::nullopt;
    QList<Choice> choices;
    for (const StoredConnector &each : connectors) {
        std::optional<QString> detail;
        if (each.settings.contains(u"site"_s)) {
            const QUrl site(each.settings.value(u"site"_s), QUrl::StrictMode);
            if (site.isValid() && !site.isEmpty())
                detail = QString::fromUtf8(site.toEncoded()).mid(8);
        }
        choices.append({each.name, each.name, detail});
    }
    return ConnectorField(u"reuse"_s, u"Reuse Jira connector"_s, u"None: type them below"_s, hint,
                          ConnectorField::Kind::choice(choices), false, std::nullopt, u"Site"_s);
}

QString AtlassianCloudForms::suggestedName(const FormValues &values, const LocalConnectorStore &store)
{
    // A chosen name that is no longer reusable, or has no site, falls through to the typed site.
    if (values.contains(u"reuse"_s)) {
        for (const StoredConnector &each : reusable(store)) {
            if (each.name == values.value(u"reuse"_s) && each.settings.contains(u"site"_s))
                return AtlassianSite::suggestedName(each.settings.value(u"site"_s));
        }
    }
    if (values.contains(u"site"_s))
        return AtlassianSite::suggestedName(values.value(u"site"_s));
    return AtlassianSite::suggestedName(QString());
}
