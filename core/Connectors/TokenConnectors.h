#pragma once
// The connector side every hosted service signed in with a token or keys
// shares: the form's checks in their order (the address, then the token or
// keys, then the name), the draft the store saves, the kept-secret rule of an
// edit, the connector listing, and sign-in from a saved connector.
//
// A service gives its address hook (the settings its address fields make,
// or its own sentence) and its sentences; the rest is here. A service whose
// several keys are kept as one secret gives how its key fields make that
// secret (keptSecret) and which fields hold keys (secretFields).
//
// The kept-secret rule: an edit that leaves a key blank keeps the saved
// secret only while the fields that say where it goes (host, site, URL,
// account, port) make the same settings as before. Otherwise the edit is
// refused with the service's retype sentence ("Type the token again: it is
// only sent to the address it was saved for."), so a saved secret never
// reaches an address it was not typed for.

#include "Connectors/LocallyStoredProviders.h"

#include <QtCore/QMap>

class TokenConnectorProvider : public LocallyStoredProvider {
public:
    explicit TokenConnectorProvider(LocalConnectorStore store) : m_store(std::move(store)) {}

    // ---- what a service gives

    // The settings saved for the form's address fields (the destination of
    // the token), or the service's own error with its sentence.
    virtual QMap<QString, QString> address(const FormValues &values) const = 0;
    // The form fields that say where the token goes, by id.
    virtual QStringList destinationFields() const = 0;
    // The token's name in sentences ("personal access token").
    virtual QString tokenName() const = 0;
    // The field id of the token; "token" unless told.
    virtual QString tokenField() const { return QStringLiteral("token"); }
    // Throws the service's invalid error carrying the sentence.
    [[noreturn]] virtual void refuse(const QString &sentence) const = 0;
    // Throws the service's no-connector error.
    [[noreturn]] virtual void noConnector(const std::optional<QString> &name, const QStringList &available) const = 0;
    // Why a token that passed the common checks is still refused (a legacy
    // kind of key, say), in the service's sentence; none unless told.
    virtual std::optional<QString> tokenRefusal(const QString &) const { return std::nullopt; }
    // Why a saved connector cannot be used (its settings are broken), if it cannot.
    virtual std::optional<QString> savedProblem(const StoredConnector &) const { return std::nullopt; }
    // The listing's problem of a saved connector: savedProblem unless told
    // (a service whose session words its own sign-in sentences).
    virtual std::optional<QString> listedProblem(const StoredConnector &connector) const
    {
        return savedProblem(connector);
    }
    // The one secret the form's key fields make; the checked token unless told.
    virtual QString keptSecret(const FormValues &values) const { return checkedToken(values); }
    // The form fields holding keys: the token field unless told.
    virtual QStringList secretFields() const { return {tokenField()}; }
    // The form's connector name, trimmed of spaces and tabs unless told.
    virtual QString formName(const FormValues &values) const;
    // The sentence refusing a kept secret for another address.
    virtual QString retype() const { return retypeSentence(); }
    // The listing's detail of a saved connector: its "host" setting unless told.
    virtual std::optional<QString> detail(const StoredConnector &connector) const;
    // Whether a connector keeps a secret; a public one is only its name and
    // settings: no token is asked for, kept or read at sign-in.
    virtual bool keepsSecret() const { return true; }
    // Settings saved beside the address that do not say where the secret
    // goes (a default warehouse or database): read after the secret, and
    // changed without typing the secret again. None unless told.
    virtual QMap<QString, QString> settingsBeside(const FormValues &) const { return {}; }
    // The secret sign-in reads for a saved connector: the store's checked
    // secret where connectors keep one, else none.
    virtual QString savedSecret(const StoredConnector &connector) const;

    // ---- what the base gives

    LocalConnectorStore store() const override { return m_store; }
    QList<Connector> connectors() const override;
    // address, then token or keys, then the settings beside, then name; the
    // secret and the settings.
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    FormValues keepingSecrets(const FormValues &values, const QString &connectorName) const override;
    // The token's own address check above stands in for the general one.
    QStringList keptSecretDestinations() const override { return {}; }

    // The form's token, trimmed and checked, or the service's invalid error.
    QString checkedToken(const FormValues &values) const;

    struct SignIn {
        StoredConnector connector;
        QString token;
    };
    // The saved connector (the default one without a name) and its token;
    // the service's no-connector error, or its invalid error with
    // `<Service> connector "<name>": <problem>` when its settings are broken.
    SignIn signIn(const std::optional<QString> &connector) const;

    static QString retypeSentence()
    {
        return QStringLiteral("Type the token again: it is only sent to the address it was saved for.");
    }

private:
    LocalConnectorStore m_store;
};
