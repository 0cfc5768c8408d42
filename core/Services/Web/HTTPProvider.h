#pragma once
// The HTTP / JSON connector: monitors that watch any address, a value in a
// JSON answer, the elements of a JSON list or a web page. A saved connector
// is only an optional credential for one site (a key and the header that
// carries it), sent to addresses under that site and nowhere else. Only GET
// requests are sent.

#include "REST/LocalServiceProvider.h"
#include "Services/Web/HTTPMonitors.h"
#include "Support/WebError.h"
#include "Transports/WebFetch.h"

#include <memory>

class HTTPProvider final : public LocalServiceProvider<WebClient, WebError>, public JSONSampling {
public:
    HTTPProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http);

    static const KindTable<WebClient> &kinds();

    WebClient session(const SignIn &signIn) const override;
    ConnectorIdentity identity(const WebClient &web) const override;
    QString suggestedName(const FormValues &values) const override;
    QString openTitle() const override;

    // JSONSampling
    JSONValue sample(const QString &address, const std::optional<QString> &connector) const override;

private:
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

// The items read again from the address, one per kind; a row without its
// address names none.
ItemDetail liveValue(const SavedFields &row, const LiveDetail<WebClient>::SignIn &signIn);
ItemDetail liveElement(const SavedFields &row, const LiveDetail<WebClient>::SignIn &signIn);
ItemDetail livePage(const SavedFields &row, const LiveDetail<WebClient>::SignIn &signIn);

} // namespace HTTPItems
