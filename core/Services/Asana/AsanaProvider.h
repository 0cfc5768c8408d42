#pragma once
// The "asana" connector: four monitor kinds over Asana's REST API, its form
// (a personal access token), the sign-in test, the workspace and project
// pickers, the facts beside a monitor, and the items of its rows.

#include "REST/ServiceProvider.h"
#include "Services/Asana/AsanaMonitors.h"

#include <QtCore/QTimeZone>

class AsanaProvider final : public ListingServiceProvider<AsanaSession, AsanaError> {
public:
    AsanaProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                  NowFunction now = systemNow(), QTimeZone timeZone = QTimeZone::systemTimeZone());

    static const KindTable<AsanaSession> &kinds();

    // The saved "api" setting is never read: the token only ever goes to Asana's own host.
    AsanaSession session(const SignIn &signIn) const override;
    // The token's person and workspaces (whose names are remembered under
    // the connector's name as the form gives it).
    ConnectorIdentity identity(const AsanaSession &session) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
};
