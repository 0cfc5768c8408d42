#pragma once
// The "newrelic" connector: NRQL queries and open alert issues of one
// account over a User key in the US or EU region; its form, the sign-in
// test, the facts beside a monitor and the items of issue rows.

#include "REST/ServiceProvider.h"
#include "Services/NewRelic/NewRelicIssues.h"
#include "Services/NewRelic/NewRelicNRQL.h"

#include <memory>

// A signed-in New Relic connector: the key's client and the account asked about.
struct NewRelicConnection {
    NewRelicClient client;
    qint64 account = 0;
};

class NewRelicProvider final : public ServiceProvider<NewRelicConnection, NewRelicError> {
public:
    NewRelicProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now = systemNow());

    using Connection = NewRelicConnection;
    static const KindTable<Connection> &kinds();

    // The region and account are read again at every sign-in.
    Connection session(const SignIn &signIn) const override;
    // The key's user and the account, when the key reaches it.
    ConnectorIdentity identity(const Connection &connection) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
};

namespace NewRelicItems {
ItemDetail::Tone tone(const std::optional<QString> &priority, const std::optional<QString> &state);
std::optional<ItemDetail> issue(const SavedFields &row, const std::optional<QUrl> &web);
// The live issue of a row whose ID was checked, read again from New Relic.
ItemDetail issue(const SavedFields &row, const std::function<NewRelicConnection()> &signIn, const ItemClock &clock);
} // namespace NewRelicItems
