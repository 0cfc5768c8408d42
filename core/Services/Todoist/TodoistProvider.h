#pragma once
// The "todoist" connector: three monitor kinds over Todoist's REST API, its
// form (a personal API token), the sign-in test, the project picker, the
// facts beside a monitor, and the items of its rows.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/NameCache.h"
#include "Connectors/TokenConnectors.h"
#include "Services/Todoist/TodoistMonitors.h"
#include "Support/Clock.h"

#include <QtCore/QTimeZone>

class TodoistProvider final : public TokenConnectorProvider, public ItemDetailing, public ChoiceListing {
public:
    TodoistProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                  NowFunction now = systemNow(), QTimeZone timeZone = QTimeZone::systemTimeZone());

    static const MonitorKind &filter();
    static const MonitorKind &due();
    static const MonitorKind &projectTasks();
    static const KindTable<TodoistSession> &kinds();

    // The session of a saved connector (the default one without a name).
    TodoistSession session(const std::optional<QString> &connector) const;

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

    // TokenConnectorProvider: the one "api" setting, always Todoist's own address.
    QMap<QString, QString> address(const FormValues &values) const override;
    QStringList destinationFields() const override;
    QString tokenName() const override;
    [[noreturn]] void refuse(const QString &sentence) const override;
    [[noreturn]] void noConnector(const std::optional<QString> &name, const QStringList &available) const override;
    std::optional<QString> detail(const StoredConnector &connector) const override;

    // ChoiceListing: "projects".
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

    // ItemDetailing
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
    NowFunction m_now;
    QTimeZone m_timeZone;
};
