#pragma once
// The "airtable" connector: records of a table that match a formula, and
// records created or edited lately; the token form, the sign-in test, the
// runs and the facts beside a monitor.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/NameCache.h"
#include "Connectors/TokenConnectors.h"
#include "Services/Airtable/AirtableMonitors.h"
#include "Support/Clock.h"

struct AirtableSession {
    AirtableClient client;
    QString connector;
    NameCache *names = nullptr;
};

class AirtableProvider final : public TokenConnectorProvider, public ItemDetailing, public ChoiceListing {
public:
    AirtableProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                     NowFunction now = systemNow());

    static const MonitorKind &records();
    static const MonitorKind &changes();
    static const KindTable<AirtableSession> &kinds();

    AirtableSession session(const std::optional<QString> &connector) const;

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

    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    QMap<QString, QString> address(const FormValues &values) const override;
    QStringList destinationFields() const override;
    QString tokenName() const override;
    [[noreturn]] void refuse(const QString &sentence) const override;
    [[noreturn]] void noConnector(const std::optional<QString> &name, const QStringList &available) const override;
    std::optional<QString> detail(const StoredConnector &connector) const override;

    // ItemDetailing (AirtableItems.cpp): records and changes are items.
    bool hasItems(const QString &kind) const override;
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

    // ChoiceListing (AirtableChoices.cpp): "bases", "tables" of the base
    // under "base", "views" of the table under "table".
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;
    // "read_only-x" -> "Read only x".
    static std::optional<QString> levelWords(const std::optional<QString> &word);

private:
    QString checkedAirtableToken(const FormValues &values) const;

    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
    NowFunction m_now;
};
