#pragma once
// The connector-editing side of ConnectorProvider for every provider that
// keeps its connectors in the local connector store. A provider names its
// store and turns form values into a draft; the defaults here check, add,
// fill edit forms, keep blank secrets, edit and remove with one set of rules,
// steps and sentences.

#include "Connectors/Connectors.h"
#include "Connectors/LocalConnectors.h"

class LocallyStoredProvider : public ConnectorProvider {
public:
    // The store the provider's connectors live in.
    virtual LocalConnectorStore store() const = 0;
    // Checks the provider's fields, trims and checks the name with
    // LocalConnectorStore::nameProblem among `others`, and picks the secret.
    // Throws an error whose message is the sentence shown to the user. The
    // draft's isDefault and expires do not matter: the store and
    // expiringDraft set them.
    virtual ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const = 0;

    std::optional<QString> problemAdding(const FormValues &values) const override;
    void add(const FormValues &values) const override;
    std::optional<FormValues> valuesOf(const QString &connectorName) const override;
    // A blank secret is filled from the saved one only while every field
    // that says where it goes (keptSecretDestinations) still holds the saved
    // value; otherwise it fails with a sentence asking to type it again.
    FormValues keepingSecrets(const FormValues &values, const QString &connectorName) const override;
    // The form fields that say where a saved secret is sent: by default those
    // of the provider's fields named host, port, url, account, user,
    // username, email, address, server, api, endpoint, region or tls.
    virtual QStringList keptSecretDestinations() const;
    std::optional<QString> problemUpdating(const QString &connectorName, const FormValues &values) const override;
    void update(const QString &connectorName, const FormValues &values) const override;
    void remove(const QString &connectorName) const override;

    // The provider's draft with the expiry day from the form ("expires"),
    // replacing whatever the draft held. The provider's own checks come
    // first, so its sentence wins when both are wrong.
    ConnectorDraft expiringDraft(const FormValues &values, const QList<StoredConnector> &others) const;

private:
    struct PreparedEdit {
        ConnectorDraft draft;
        // The draft's secret differs from the saved one (or none is saved).
        bool replacesSecret = false;
    };
    // The steps the edit check and the edit save share, so both give the
    // same answer for the same values.
    PreparedEdit prepareEdit(const QString &connectorName, const FormValues &values) const;
};
