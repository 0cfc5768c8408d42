#pragma once
// The "sentry" connector: five monitor kinds over one Sentry organization on
// the hosted service (in its US or EU region) or a self-hosted Sentry, its
// connector form (address, organization, personal token), the sign-in test
// that finds the organization's region, the project and environment
// pickers, and the items of its alert rows.

#include "REST/ServiceProvider.h"
#include "Services/Sentry/SentryMonitors.h"

#include <memory>

// The form's values once read and accepted.
struct SentryForm {
    SentryAddress address;
    QString organization;
    QString name;
    QString token;

    // Address, organization, name (against `existing`), token, in that order.
    static std::variant<SentryForm, SentryError> read(const FormValues &values,
                                                      const QList<StoredConnector> &existing);
};

namespace SentryAccount {
// A saved Sentry connector read back: nothing when its address or
// organization is not acceptable; a saved region that is not a root of the
// address is dropped.
struct Saved {
    SentryAddress address;
    QString organization;
    std::optional<QUrl> region;

    static std::optional<Saved> from(const StoredConnector &connector);
};
} // namespace SentryAccount

class SentryProvider final : public ListingServiceProvider<SentrySession, SentryError> {
public:
    // `regions` is the memory copies of the provider share; a registry makes
    // a new one with each provider.
    SentryProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                   std::shared_ptr<SentryRegions> regions = std::make_shared<SentryRegions>(),
                   NowFunction now = systemNow());

    static const KindTable<SentrySession> &kinds();
    static const MonitorKind &assigned() { return kinds().at(QStringLiteral("sentry.assigned")).kind(); }

    // "EU, de.sentry.io", "US, us.sentry.io", a hosted host alone, or a
    // self-hosted address's name.
    static QString region(const QUrl &root, const SentryAddress &address);

    const std::shared_ptr<SentryRegions> &regions() const { return m_regions; }

    // The client of the organization's root (saved, remembered, else found)
    // and the organization, of a saved connector (the default one without a name).
    SentrySession session(const std::optional<QString> &connector) const { return signedIn(connector).session; }
    SentrySession session(const SignIn &signIn) const override;

    // The organization's slug when it reads as a name, else "sentry".
    QString suggestedName(const FormValues &values) const override;
    // Address, organization, name, token, in that order (the test reads it
    // so too). The draft keeps the root found by a test before it.
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    std::optional<QString> savedProblem(const StoredConnector &connector) const override;

    // The user, the organization's place and the token's scopes.
    ConnectorIdentity identity(const SentrySession &session) const override;
    // As identity, asked first at the form's address; the organization is
    // then found (in another region of the hosted service) and remembered.
    ConnectorIdentity signInTest(const SignIn &form) const override;

private:
    // The root that serves the organization: the address's own list, then on
    // the hosted service each region the user belongs to. Remembers it.
    QUrl locate(const QString &organization, const SentryAddress &address, const QString &token) const;

    std::shared_ptr<HTTPFetching> m_http;
    std::shared_ptr<SentryRegions> m_regions;
};
