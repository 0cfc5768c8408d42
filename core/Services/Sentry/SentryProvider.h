#pragma once
// The "sentry" connector: five monitor kinds over one Sentry organization on
// the hosted service (in its US or EU region) or a self-hosted Sentry, its
// connector form (address, organization, personal token), the sign-in test
// that finds the organization's region, the project and environment
// pickers, and the items of its alert rows.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/TokenConnectors.h"
#include "Services/Sentry/SentryMonitors.h"
#include "Support/Clock.h"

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

class SentryProvider final : public TokenConnectorProvider, public ItemDetailing, public ChoiceListing {
public:
    // `regions` is the memory copies of the provider share; a registry makes
    // a new one with each provider.
    SentryProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                   std::shared_ptr<SentryRegions> regions = std::make_shared<SentryRegions>(),
                   NowFunction now = systemNow());

    static const MonitorKind &issues();
    static const MonitorKind &regressions();
    static const MonitorKind &assigned();
    static const MonitorKind &outages();
    static const MonitorKind &releases();
    static const KindTable<SentrySession> &kinds();

    // "EU, de.sentry.io", "US, us.sentry.io", a hosted host alone, or a
    // self-hosted address's name.
    static QString region(const QUrl &root, const SentryAddress &address);

    const std::shared_ptr<SentryRegions> &regions() const { return m_regions; }

    // The client of the organization's root (saved, remembered, else found)
    // and the organization, of a saved connector (the default one without a name).
    SentrySession session(const std::optional<QString> &connector) const;
    // Where the account lives: its root's region text.
    QString place(const SentryAccount::Saved &account) const;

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

    // TokenConnectorProvider: the address and organization say where the token goes.
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    QMap<QString, QString> address(const FormValues &values) const override;
    QStringList destinationFields() const override;
    QString tokenName() const override;
    [[noreturn]] void refuse(const QString &sentence) const override;
    [[noreturn]] void noConnector(const std::optional<QString> &name, const QStringList &available) const override;
    std::optional<QString> savedProblem(const StoredConnector &connector) const override;
    std::optional<QString> detail(const StoredConnector &connector) const override;

    // ChoiceListing: "projects" and "environments".
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

    // ItemDetailing (SentryItems.cpp)
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    // The root that serves the organization: the address's own list, then on
    // the hosted service each region the user belongs to. Remembers it.
    QUrl locate(const QString &organization, const SentryAddress &address, const QString &token) const;

    std::shared_ptr<HTTPFetching> m_http;
    std::shared_ptr<SentryRegions> m_regions;
    NowFunction m_now;
};
