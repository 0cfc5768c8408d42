#pragma once
// The "langfuse" connector: LLM errors, cost and latency over a limit, low
// evaluation scores and negative feedback of one Langfuse project, over its
// key pair on a cloud region or a self-hosted address; its form, the sign-in
// test, the facts beside a monitor and the items of its rows.

#include "Connectors/NameCache.h"
#include "REST/ServiceProvider.h"
#include "Services/Langfuse/LangfuseMonitors.h"

#include <memory>

class LangfuseProvider final : public ServiceProvider<LangfuseClient, LangfuseError> {
public:
    LangfuseProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                     NowFunction now = systemNow());

    static const KindTable<LangfuseClient> &kinds();

    // The place is read again at every sign-in, so a stored address edited
    // by hand to plain http elsewhere never receives the keys.
    LangfuseClient session(const SignIn &signIn) const override;
    // The project the keys belong to, remembered by its public key.
    ConnectorIdentity identity(const LangfuseClient &client) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
};

namespace LangfuseItems {
std::optional<ItemDetail> error(const SavedFields &row);
std::optional<ItemDetail> crossing(const SavedFields &row);
std::optional<ItemDetail> score(const SavedFields &row, bool feedback);
ItemDetail error(const QString &id, const QString &trace, const SavedFields &row, const LangfuseClient &client);
// With a missing value the crossing keeps its warning: only a value seen
// under the limit is "Back under".
ItemDetail crossing(const LangfuseMetric &metric, const SavedFields &row, const LangfuseClient &client);
ItemDetail score(const QString &id, const SavedFields &row, bool feedback, const LangfuseClient &client);
// The live items of the kind table: the row checked before signing in.
using SignIn = std::function<LangfuseClient()>;
ItemDetail error(const SavedFields &row, const SignIn &signIn);
ItemDetail crossing(LangfuseMetric::Measure measure, const LangfuseQuery &query, const SavedFields &row,
                    const SignIn &signIn, const ItemClock &clock);
ItemDetail score(bool feedback, const SavedFields &row, const SignIn &signIn);
} // namespace LangfuseItems
