#pragma once
// The "airtable" connector: records of a table that match a formula, and
// records created or edited lately; the token form, the sign-in test, the
// runs and the facts beside a monitor.

#include "REST/ServiceProvider.h"
#include "Services/Airtable/AirtableMonitors.h"

struct AirtableSession {
    AirtableClient client;
    QString connector;
    NameCache *names = nullptr;
};

class AirtableProvider final : public ListingServiceProvider<AirtableSession, AirtableError> {
public:
    AirtableProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                     NowFunction now = systemNow());

    static const KindTable<AirtableSession> &kinds();

    // Always Airtable's own address: no settings are saved.
    AirtableSession session(const SignIn &signIn) const override;
    // The token's user and the bases it reaches.
    ConnectorIdentity identity(const AirtableSession &session) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
};

// The lists behind Airtable's pickers: "bases", "tables" and "views".
namespace AirtableChoices {
QMap<QString, ServicePicker<AirtableSession>> pickers();
} // namespace AirtableChoices
