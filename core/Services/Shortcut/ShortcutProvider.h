#pragma once
// The "shortcut" connector: three monitor kinds over Shortcut's REST API, its
// form (an API token), the sign-in test, the workflow-state picker, the facts
// beside a monitor, and the items of its rows.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/NameCache.h"
#include "Connectors/TokenConnectors.h"
#include "Services/Shortcut/ShortcutMonitors.h"
#include "Support/Clock.h"

#include <QtCore/QTimeZone>

class ShortcutProvider final : public TokenConnectorProvider, public ItemDetailing, public ChoiceListing {
public:
    ShortcutProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                  NowFunction now = systemNow());

    static const MonitorKind &stories();
    static const MonitorKind &stateEntered();
    static const MonitorKind &iterationEnding();
    static const KindTable<ShortcutSession> &kinds();

    // The session of a saved connector (the default one without a name).
    ShortcutSession session(const std::optional<QString> &connector) const;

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

    // TokenConnectorProvider: no settings: the address is Shortcut's own.
    QMap<QString, QString> address(const FormValues &values) const override;
    QStringList destinationFields() const override;
    QString tokenName() const override;
    [[noreturn]] void refuse(const QString &sentence) const override;
    [[noreturn]] void noConnector(const std::optional<QString> &name, const QStringList &available) const override;
    std::optional<QString> detail(const StoredConnector &connector) const override;

    // ChoiceListing: "states".
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

    // ItemDetailing
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
    NowFunction m_now;
};
