#pragma once
// The "statuspage" connector: public status pages that publish Statuspage's
// JSON documents. A connector is only a name (the pages are public); every
// monitor names its page, and every check reads the page's one summary.

#include "Connectors/Choices.h"
#include "REST/ServiceProvider.h"
#include "Services/StatusPage/StatusPageClient.h"

#include <memory>

class StatusPageProvider final : public ServiceProvider<WebClient, WebError>, public ChoiceListing {
public:
    StatusPageProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http);

    static const KindTable<WebClient> &kinds();
    static const MonitorKind &incidents() { return kinds().at(QStringLiteral("statuspage.incidents")).kind(); }
    static const MonitorKind &components() { return kinds().at(QStringLiteral("statuspage.components")).kind(); }
    static const MonitorKind &status() { return kinds().at(QStringLiteral("statuspage.status")).kind(); }

    // The web client of a saved connector: public, no credential, no cache.
    WebClient client(const std::optional<QString> &connector) const { return signedIn(connector).session; }
    WebClient session(const SignIn &signIn) const override;
    // Nothing to sign in to: the lines say so.
    ConnectorIdentity identity(const WebClient &client) const override;

    // ChoiceListing: "pages" (the listed services, no connector needed) and
    // "components" (of the page the form names).
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

    QString openTitle() const override;
    // A row of a kind that is not a status page's does not say which page
    // it is about (no unknown kind is named to the item view).
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
};
