#pragma once
// The "shortcut" connector: three monitor kinds over Shortcut's REST API, its
// form (an API token), the sign-in test, the workflow-state picker, the facts
// beside a monitor, and the items of its rows.

#include "REST/ServiceProvider.h"
#include "Services/Shortcut/ShortcutMonitors.h"

class ShortcutProvider final : public ListingServiceProvider<ShortcutSession, ShortcutError> {
public:
    ShortcutProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                     NowFunction now = systemNow());

    static const KindTable<ShortcutSession> &kinds();

    // Always Shortcut's own address: no settings are saved.
    ShortcutSession session(const SignIn &signIn) const override;
    // The token's member, workspace and role.
    ConnectorIdentity identity(const ShortcutSession &session) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
};
