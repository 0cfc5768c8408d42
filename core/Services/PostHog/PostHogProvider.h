#pragma once
// The "posthog" connector: HogQL queries, a saved insight against a limit
// and new error tracking issues of one PostHog project (cloud or
// self-hosted) over a personal API key; its form, the sign-in test with the
// key's scopes, the facts beside a monitor, the insight picker and the items
// of its rows.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"
#include "Connectors/NameCache.h"
#include "Services/PostHog/PostHogMonitors.h"
#include "Support/Clock.h"

class PostHogProvider final : public LocallyStoredProvider, public ItemDetailing, public ChoiceListing {
public:
    PostHogProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                    NowFunction now = systemNow());

    static const MonitorKind &hogql();
    static const MonitorKind &insight();
    static const MonitorKind &exceptions();
    // The personal and project API keys' prefixes.
    static QString personalKeyPrefix();
    static QString projectKeyPrefix();

    // The runnable monitor of a kind; the query's PostHogError otherwise.
    static std::unique_ptr<PostHogMonitor> monitor(const QString &kind, const QString &body, const QDateTime &now);
    // The saved connector's client (the default one without a name).
    PostHogClient client(const std::optional<QString> &name) const;

    // ConnectorProvider
    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    QList<ConnectorField> fields() const override;
    QList<Connector> connectors() const override;
    QString suggestedName(const FormValues &values) const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    // LocallyStoredProvider: a kept key only goes back to its own project address.
    LocalConnectorStore store() const override { return m_store; }
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    QStringList keptSecretDestinations() const override { return {QStringLiteral("address")}; }

    // ItemDetailing (PostHogItems.cpp)
    bool hasItems(const QString &kind) const override;
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

    // ChoiceListing: "insights", one page of saved insights.
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

private:
    LocalConnectorStore m_store;
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
    NowFunction m_now;
};

namespace PostHogItems {
struct Frame {
    std::optional<QString> filename;
    std::optional<QString> function;
    std::optional<qint64> lineno;
};
struct Exception {
    std::optional<QString> type;
    std::optional<QString> value;
    std::optional<QList<Frame>> frames; // absent when the stack trace or its frames are
};
struct EventProperties {
    std::optional<QString> currentURL;
    std::optional<QList<Exception>> exceptions;
    // Nothing unless the text is a JSON object.
    static std::optional<EventProperties> read(const QString &text);
};

std::optional<ItemDetail> crossing(const SavedFields &row);
std::optional<ItemDetail> exception(const SavedFields &row);
ItemDetail crossing(const QString &shortID, const SavedFields &row, const PostHogClient &client);
ItemDetail exception(const QString &issueID, const SavedFields &row, const PostHogClient &client);
std::pair<std::optional<QString>, ItemDetail::Tone> state(const std::optional<QString> &status);
QString title(const std::optional<QString> &name, const std::optional<QString> &description);
QStringList counts(const std::optional<QString> &occurrences, const std::optional<QString> &users);
std::optional<QString> stack(const QList<Exception> &exceptions);
std::optional<QString> table(const PostHogInsightThreshold::Series &series);
} // namespace PostHogItems
