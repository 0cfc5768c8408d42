#pragma once
// The "linear" connector: six monitor kinds over Linear's GraphQL API with a
// personal API key, the connector form with its optional workspace, the
// test that proves the key belongs to it, the runs of each kind, and the
// facts beside a monitor.

#include "REST/ServiceProvider.h"
#include "Services/Linear/LinearMonitors.h"

class LinearProvider final : public ListingServiceProvider<LinearClient, LinearError> {
public:
    LinearProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now = systemNow(),
                   QTimeZone timeZone = QTimeZone::systemTimeZone());

    static const KindTable<LinearClient> &kinds();

    // A run reads at most this many pages of 50 issues.
    static constexpr int issuePages = 5;

    // The workspace URL key of a typed or pasted text, none when blank;
    // LinearError::invalid when it cannot be one.
    static std::optional<QString> workspace(const QString &text);
    // The row's id when it is letters, digits and hyphens only; otherwise
    // LinearError::invalid naming the noun.
    static QString checkedId(const std::optional<QString> &text, const QString &noun);
    // The first entry of each id, in order.
    static QList<Choice> unique(const QList<Choice> &choices);

    // The workspace's key as a name, else "linear".
    QString suggestedName(const FormValues &values) const override;
    // The form read name first, then workspace, then key (the test reads it
    // so too).
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    // The key only ever goes to Linear's one endpoint, whatever the workspace.
    FormValues keepingSecrets(const FormValues &values, const QString &connectorName) const override;

    LinearClient session(const SignIn &signIn) const override;
    // The viewer, the workspace and the teams the key sees.
    ConnectorIdentity identity(const LinearClient &client) const override;
    // As identity, refusing a key of another workspace than the form's.
    ConnectorIdentity signInTest(const SignIn &form) const override;

private:
    // The pickers (LinearChoices.cpp): "teams", "states", "labels" and
    // "projects", narrowed by the team keys under "teams" (else "team").
    static QMap<QString, ServicePicker<LinearClient>> pickers();

    std::shared_ptr<HTTPFetching> m_http;
};

// The pickers' documents.
namespace LinearDocuments {
const QString &teams();
const QString &states();
const QString &labels();
const QString &projects();
} // namespace LinearDocuments

// Display words of Linear's API values.
namespace LinearWords {
QString priority(qint64 value);
QString window(const QString &text);
QString risk(const QString &text);
QString category(const QString &text);
// "commentsAndReplies" -> "Comments and replies".
QString camel(const QString &text);
} // namespace LinearWords

namespace LinearContext {
// The labelled facts of a kind's query, read through its form.
QList<ItemDetailFact> facts(const QString &kind, const QString &query);
} // namespace LinearContext

// One run of a kind on a client: the pages of an issue filter, the newest
// notifications, or the recent project updates.
class LinearRun final : public ServiceMonitor<LinearClient> {
public:
    LinearRun(LinearRequest request, QDateTime now) : request(std::move(request)), now(std::move(now)) {}
    LinearRequest request;
    QDateTime now;
    ResultSet run(const LinearClient &client) const override { return answer(client).result; }
    QueryAnswer answer(const LinearClient &client) const override;
};
