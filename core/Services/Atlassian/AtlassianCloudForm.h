#pragma once
// The Cloud sign-in form a Confluence connector reads: a Cloud site, a
// connector name, and either an e-mail address and API token, or a saved
// Jira Cloud connector whose e-mail and token are reused.

#include "Connectors/Connectors.h"
#include "Connectors/LocalConnectors.h"
#include "Services/Atlassian/Atlassian.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

namespace AtlassianCloudForms {

// The saved Jira connectors with "deployment" "cloud" and an "email" setting.
QList<StoredConnector> reusable(const LocalConnectorStore &store);
// The "reuse" choice field, or none when nothing can be reused.
std::optional<ConnectorField> reuseField(const LocalConnectorStore &store, const QString &hint);
QString suggestedName(const FormValues &values, const LocalConnectorStore &store);

} // namespace AtlassianCloudForms

template <AtlassianFailure E>
struct AtlassianCloudForm {
    QUrl site;
    QString name;
    QString email;
    std::optional<QString> typedToken;
    std::optional<StoredConnector> reused;

    // What a read takes: the whole form, or only the name and where the
    // token goes (site and e-mail) when the token is judged on its own.
    enum class Part { whole, address };

    static std::variant<AtlassianCloudForm, E> read(const FormValues &values, const LocalConnectorStore &store,
                                                    const QList<StoredConnector> &among, Part part = Part::whole)
    {
        AtlassianCloudForm form;
        form.name = Text::trimmedSpacesAndTabs(values.value(QStringLiteral("name")));
        if (auto problem = LocalConnectorStore::nameProblem(form.name, among))
            return E::invalid(*problem);
        const QString reuse = values.value(QStringLiteral("reuse"));
        if (!Text::trimmedWhitespaceAndNewlines(reuse).isEmpty()) {
            for (const StoredConnector &each : AtlassianCloudForms::reusable(store)) {
                if (each.name != reuse || !each.settings.contains(QStringLiteral("site")))
                    continue;
                auto site = AtlassianSite::address<E>(each.settings.value(QStringLiteral("site")));
                if (!std::holds_alternative<QUrl>(site))
                    break;
                form.site = std::get<QUrl>(site);
                form.email = each.settings.value(QStringLiteral("email"));
                form.reused = each;
                return form;
            }
            return E::invalid(QStringLiteral("No Jira Cloud connector is named ") + reuse + u'.');
        }
        auto site = AtlassianSite::address<E>(values.value(QStringLiteral("site")));
        if (auto *error = std::get_if<E>(&site))
            return *error;
        form.site = std::get<QUrl>(site);
        if (!AtlassianSite::isCloudHost(form.site.host()))
            return E::invalid(QStringLiteral("Quenlark connects to ") + E::service()
                              + QStringLiteral(" Cloud: enter your site's address, like ")
                              + AtlassianSite::exampleCloudSite() + u'.');
        form.email = Text::trimmedWhitespaceAndNewlines(values.value(QStringLiteral("email")));
        if (form.email.isEmpty())
            return E::invalid(QStringLiteral("Enter the email of the Atlassian account the token belongs to."));
        bool shaped = form.email.contains(u'@');
        for (const QChar c : form.email)
            shaped = shaped && !c.isSpace();
        if (!shaped)
            return E::invalid(QStringLiteral("Enter the email address the token belongs to."));
        if (part == Part::address)
            return form;
        const QString token = Text::trimmedWhitespaceAndNewlines(values.value(QStringLiteral("token")));
        if (auto problem = FormValueChecks::secretProblem(token, QStringLiteral("API token")))
            return E::invalid(*problem);
        form.typedToken = token;
        return form;
    }

    // The typed token, else the reused connector's saved one.
    QString token(const LocalConnectorStore &store) const
    {
        if (typedToken)
            return *typedToken;
        if (reused)
            return store.secret(*reused);
        throw E::invalid(QStringLiteral("Paste the API token."));
    }
};
