#pragma once
// The "linear" connector: six monitor kinds over Linear's GraphQL API with a
// personal API key, the connector form with its optional workspace, the
// test that proves the key belongs to it, the runs of each kind, and the
// facts beside a monitor.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/TokenConnectors.h"
#include "Services/Linear/LinearMonitors.h"
#include "Support/Clock.h"

#include <QtCore/QTimeZone>

class LinearProvider final : public TokenConnectorProvider, public ItemDetailing, public ChoiceListing {
public:
    LinearProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now = systemNow(),
                   QTimeZone timeZone = QTimeZone::systemTimeZone());

    static const MonitorKind &issues();
    static const MonitorKind &statusChanges();
    static const MonitorKind &triage();
    static const MonitorKind &slas();
    static const MonitorKind &inbox();
    static const MonitorKind &projectUpdates();
    static const KindTable<LinearClient> &kinds();

    // A run reads at most this many pages of 50 issues.
    static constexpr int issuePages = 5;

    // The workspace URL key of a typed or pasted text, none when blank;
    // LinearError::invalid when it cannot be one.
    static std::optional<QString> workspace(const QString &text);

    // The client of a saved connector (the default one without a name).
    LinearClient client(const std::optional<QString> &connector) const;

    // ConnectorProvider
    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    QList<ConnectorField> fields() const override;
    QString suggestedName(const FormValues &values) const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    // The form read name first, then workspace, then key.
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    // The key only ever goes to Linear's one endpoint, whatever the workspace.
    FormValues keepingSecrets(const FormValues &values, const QString &connectorName) const override;

    // TokenConnectorProvider
    QMap<QString, QString> address(const FormValues &values) const override;
    QStringList destinationFields() const override;
    QString tokenName() const override;
    QString tokenField() const override;
    [[noreturn]] void refuse(const QString &sentence) const override;
    [[noreturn]] void noConnector(const std::optional<QString> &name, const QStringList &available) const override;
    std::optional<QString> detail(const StoredConnector &connector) const override;

    // ItemDetailing (LinearItems.cpp): every kind has items; the card from
    // the saved row, the detail read with one request.
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;
    // The row's id when it is letters, digits and hyphens only; otherwise
    // LinearError::invalid naming the noun.
    static QString checkedId(const std::optional<QString> &text, const QString &noun);

    // ChoiceListing (LinearChoices.cpp): "teams", "states", "labels" and
    // "projects", narrowed by the team keys under "teams" (else "team").
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;
    // The first entry of each id, in order.
    static QList<Choice> unique(const QList<Choice> &choices);

private:
    std::shared_ptr<HTTPFetching> m_http;
    NowFunction m_now;
    QTimeZone m_timeZone;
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
