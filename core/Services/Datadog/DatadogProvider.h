#pragma once
// The "datadog" connector: monitors alerting, incidents and a metric
// threshold over an API key and an application key on one of Datadog's
// sites; its form, the sign-in test, the facts beside a monitor and the
// items of its rows.

#include "REST/ServiceProvider.h"
#include "Services/Datadog/DatadogMonitors.h"

#include <memory>

class DatadogProvider final : public ServiceProvider<DatadogClient, DatadogError> {
public:
    DatadogProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now = systemNow());

    static const KindTable<DatadogClient> &kinds();
    static const MonitorKind &monitors();
    static const MonitorKind &incidents();
    static const MonitorKind &metric();

    // The saved connector's client (the default one without a name).
    DatadogClient client(const std::optional<QString> &name) const { return signedIn(name).session; }

    // The keys go to the site saved with them, read again at every sign-in.
    DatadogClient session(const SignIn &signIn) const override;
    // Validates the keys, then names the user (a scoped key may not).
    ConnectorIdentity identity(const DatadogClient &client) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
};

namespace DatadogItems {
ItemDetail::Tone tone(const std::optional<QString> &state);
ItemDetail::Tone tone(const std::optional<QString> &severity, const std::optional<QString> &state);
std::optional<ItemDetail> monitor(const SavedFields &row);
std::optional<ItemDetail> incident(const SavedFields &row);
std::optional<ItemDetail> series(const SavedFields &row);
ItemDetail monitor(qint64 id, const SavedFields &row, const DatadogClient &client);
ItemDetail incident(const QString &id, const DatadogClient &client);
ItemDetail series(const SavedFields &row, const DatadogMetric &metric, const DatadogClient &client,
                  const QDateTime &now);
// The live items of the kind table: the row's id or metric checked before signing in.
using SignIn = std::function<DatadogClient()>;
ItemDetail monitor(const SavedFields &row, const SignIn &signIn);
ItemDetail incident(const SavedFields &row, const SignIn &signIn);
ItemDetail series(const SavedFields &row, const SignIn &signIn, const ItemClock &clock);
} // namespace DatadogItems
