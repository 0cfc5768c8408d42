#pragma once
// The "clickup" connector: three monitor kinds over ClickUp's REST API, its form
// (a personal API token), the sign-in test, the Workspace, space and list
// pickers, the facts beside a monitor, and the items of its rows.

#include "REST/ServiceProvider.h"
#include "Services/ClickUp/ClickUpMonitors.h"

class ClickUpProvider final : public ListingServiceProvider<ClickUpSession, ClickUpError> {
public:
    ClickUpProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                    NowFunction now = systemNow(), QTimeZone timeZone = QTimeZone::systemTimeZone());

    static const KindTable<ClickUpSession> &kinds();

    // The saved "api" setting is never read: the token only ever goes to ClickUp's own host.
    ClickUpSession session(const SignIn &signIn) const override;
    // The token's person and Workspaces (whose names are remembered under
    // the connector's name as the form gives it).
    ConnectorIdentity identity(const ClickUpSession &session) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
};
