#pragma once
// The "notion" connector: three monitor kinds over Notion's API (database
// rows matching a filter, recently edited pages, open comments), the token
// form, the sign-in test, the checks and the facts beside a monitor.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/NameCache.h"
#include "Connectors/TokenConnectors.h"
#include "Services/Notion/NotionMonitors.h"
#include "Support/Clock.h"

struct NotionSession {
    NotionClient client;
    QString connector;
    NameCache *names = nullptr;
};

class NotionProvider final : public TokenConnectorProvider, public ItemDetailing, public ChoiceListing {
public:
    NotionProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                   NowFunction now = systemNow());

    static const MonitorKind &rows();
    static const MonitorKind &edited();
    static const MonitorKind &comments();
    static const KindTable<NotionSession> &kinds();

    NotionSession session(const std::optional<QString> &connector) const;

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

    QMap<QString, QString> address(const FormValues &values) const override;
    QStringList destinationFields() const override;
    QString tokenName() const override;
    [[noreturn]] void refuse(const QString &sentence) const override;
    [[noreturn]] void noConnector(const std::optional<QString> &name, const QStringList &available) const override;
    std::optional<QString> detail(const StoredConnector &connector) const override;

    // ItemDetailing (NotionItems.cpp): the card of a saved row, and the page
    // read with its first blocks and its comments.
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

    // ChoiceListing (NotionChoices.cpp): "sources" and "pages" found by
    // search, "people" properties of the data source under "source".
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;
    // The shown name of a search result: its title, its title property, or "Untitled".
    static QString searchName(const std::optional<QList<NotionRichText>> &title,
                              const std::optional<NotionProperties> &properties);

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
    NowFunction m_now;
};
