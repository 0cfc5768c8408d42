#pragma once
// The HTTP / JSON connector: monitors that watch any address, a value in a
// JSON answer, the elements of a JSON list or a web page. A saved connector
// is only an optional credential for one site (a key and the header that
// carries it), sent to addresses under that site and nowhere else. Only GET
// requests are sent.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"
#include "Services/Web/HTTPMonitors.h"

#include <memory>

class HTTPFetching;
class SavedFields;
struct WebClient;

class HTTPProvider final : public LocallyStoredProvider, public ItemDetailing, public JSONSampling {
public:
    HTTPProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http);

    static MonitorKind value();
    static MonitorKind items();
    static MonitorKind page();

    // The web client of the named connector, or of the default one; throws
    // WebError::noConnector, or the keyring's error.
    WebClient client(const std::optional<QString> &name) const;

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

    // LocallyStoredProvider
    LocalConnectorStore store() const override;
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    // JSONSampling
    JSONValue sample(const QString &address, const std::optional<QString> &connector) const override;

    // ItemDetailing (HTTPItems.cpp)
    QString openTitle() const override;
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    // The items body rebuilt from a saved row.
    static QString itemsQuery(const SavedFields &row);

    LocalConnectorStore m_store;
    std::shared_ptr<HTTPFetching> m_http;
};

// The items of HTTP monitor rows: built from the saved row alone, or with
// what a fresh fetch found.
namespace HTTPItems {

struct Now {
    int status = 0;
    std::optional<JSONValue> value; // the fresh value or element
    std::optional<QString> body;    // the fresh page text
    std::optional<QString> type;    // the fresh content type
};

std::optional<ItemDetail> value(const SavedFields &row, const std::optional<Now> &now);
std::optional<ItemDetail> element(const SavedFields &row, const std::optional<Now> &now);
std::optional<ItemDetail> page(const SavedFields &row, const std::optional<Now> &now);
QString reference(const SavedFields &row);

} // namespace HTTPItems
