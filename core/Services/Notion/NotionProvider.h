#pragma once
// The "notion" connector: three monitor kinds over Notion's API (database
// rows matching a filter, recently edited pages, open comments), the token
// form, the sign-in test, the checks and the facts beside a monitor.

#include "REST/ServiceProvider.h"
#include "Services/Notion/NotionMonitors.h"

struct NotionSession {
    NotionClient client;
    QString connector;
    NameCache *names = nullptr;
};

class NotionProvider final : public ListingServiceProvider<NotionSession, NotionError> {
public:
    NotionProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                   NowFunction now = systemNow());

    static const KindTable<NotionSession> &kinds();

    // Always Notion's own address: no settings are saved.
    NotionSession session(const SignIn &signIn) const override;
    // The token's person or integration, its workspace and the databases it sees.
    ConnectorIdentity identity(const NotionSession &session) const override;

    // The shown name of a search result: its title, its title property, or "Untitled".
    static QString searchName(const std::optional<QList<NotionRichText>> &title,
                              const std::optional<NotionProperties> &properties);

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
};

// The lists behind Notion's pickers (NotionChoices.cpp): "sources" and
// "pages" found by search, "people" properties of the data source under
// "source".
namespace NotionChoices {
QMap<QString, ServicePicker<NotionSession>> pickers();
} // namespace NotionChoices
