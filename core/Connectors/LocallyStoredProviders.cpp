/*
 * Adds, edits, checks and removes connectors in a local store, using the fields, store and draft
 * that a concrete provider supplies. Form values become a draft with an expiry day, and the
 * store's add or update is called only once that draft is built, so a check that throws stops the
 * save. Edits go through prepareEdit for both the check and the save. The checks turn a
 * std::exception into text for the caller, while the saves let it through. No connector list is
 * held between calls; it is read from the store when needed.
 */
#include "Connectors/LocallyStoredProviders.h"

#include "Connectors/TokenExpiry.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

namespace {

// Matches the whole name, letter case included, and takes the first hit. The result is a copy, so
// it outlives the temporary list that valuesOf passes in.
std::optional<StoredConnector> named(const QList<StoredConnector> &connectors, const QString &name)
{
    for (const StoredConnector &c : connectors) {
        if (c.name == name)
            return c;
    }
    return std::nullopt;
}

bool isSecret(const ConnectorField &field)
{
    return field.kind.type == ConnectorField::Kind::Type::secret;
}

} // namespace

ConnectorDraft LocallyStoredProvider::expiringDraft(const FormValues &values,
                                                     const QList<StoredConnector> &others) const
{
    ConnectorDraft result = draft(values, others);
    result.connector.expires = TokenExpiry::dayIn(values);
    return result;
}

std::optional<QString> LocallyStoredProvider::problemAdding(const FormValues &values) const
{
    try {
        // The draft is thrown away: what counts is whether building it throws. add builds it again
        // from a fresh list, so a name taken in between is still checked there.
        expiringDraft(values, store().connectors(id()));
    } catch (const std::exception &error) {
        return errorMessage(error);
    }
    return std::nullopt;
}

void LocallyStoredProvider::add(const FormValues &values) const
{
    const LocalConnectorStore connectorStore = store();
    // Must come before the store's add: a throw here leaves the method with nothing added.
    const ConnectorDraft prepared = expiringDraft(values, connectorStore.connectors(id()));
    connectorStore.add(prepared.connector, prepared.secret);
}

std::optional<FormValues> LocallyStoredProvider::valuesOf(const QString &connectorName) const
{
    const auto connector = named(store().connectors(id()), connectorName);
    if (!connector)
        return std::nullopt;
    FormValues result = connector->formValues();
    // Only current, non-secret form fields: settings left from fields the
    // provider no longer has stay out of the form.
    for (const ConnectorField &field : fields()) {
        // Skipped even if the settings hold an entry under this id. The user then sees an empty
        // secret field, which keepingSecrets reads as "keep the saved one".
        if (isSecret(field))
            continue;
        const auto setting = connector->settings.constFind(field.id);
        if (setting != connector->settings.constEnd())
            result.insert(field.id, *setting);
    }
    return result;
}

FormValues LocallyStoredProvider::keepingSecrets(const FormValues &values, const QString &connectorName) const
{
    QStringList blank;
    for (const ConnectorField &field : fields()) {
        // A secret made of spaces or line breaks counts as blank, so it is replaced by the saved
        // one instead of being taken as a new secret.
        if (isSecret(field) && Text::trimmedWhitespaceAndNewlines(values.value(field.id)).isEmpty())
            blank.append(field.id);
    }
    // With every secret typed in, neither the store nor the destination check is needed, so the
    // address may change freely.
    if (blank.isEmpty())
        return values;

    const LocalConnectorStore connectorStore = store();
    const auto connector = named(connectorStore.connectors(id()), connectorName);
    if (!connector)
        return values;
    // A saved secret never goes to an address typed after it was saved.
    for (const QString &field : keptSecretDestinations()) {
        // Both sides are trimmed, so a stray space around an unchanged host does not force
        // retyping. A field missing on both sides compares as equal, while one newly filled in
        // counts as a change.
        if (Text::trimmedSpacesAndTabs(values.value(field)) != Text::trimmedSpacesAndTabs(connector->settings.value(field)))
            throw MessageError(QStringLiteral("Type the secret again: it is only sent to the address it was saved for."));
    }
    // The secret is read only after the destinations have matched. If none is saved, the blank
    // stays blank and goes on to the provider's draft.
    const auto saved = connectorStore.secrets()->secret(connector->account());
    if (!saved || saved->isEmpty())
        return values;

    FormValues filled = values;
    // One secret is looked up per connector account, so each blank secret field receives that same
    // text.
    for (const QString &fieldId : blank)
        filled.insert(fieldId, *saved);
    return filled;
}

QStringList LocallyStoredProvider::keptSecretDestinations() const
{
    static const QStringList destinations = {
        QStringLiteral("host"),    QStringLiteral("port"),     QStringLiteral("url"),    QStringLiteral("account"),
        QStringLiteral("user"),    QStringLiteral("username"), QStringLiteral("email"),  QStringLiteral("address"),
        QStringLiteral("server"),  QStringLiteral("api"),      QStringLiteral("endpoint"), QStringLiteral("region"),
        QStringLiteral("tls")};
    QStringList present;
    // Going through the provider's own fields keeps their order and leaves out names it does not
    // use. A provider with a destination field under another id has to override this method, or
    // changes to that field go unnoticed.
    for (const ConnectorField &field : fields())
        if (destinations.contains(field.id))
            present.append(field.id);
    return present;
}

LocallyStoredProvider::PreparedEdit LocallyStoredProvider::prepareEdit(const QString &connectorName,
                                                                      const FormValues &values) const
{
    const LocalConnectorStore connectorStore = store();
    const QList<StoredConnector> connectors = connectorStore.connectors(id());
    const auto connector = named(connectors, connectorName);
    if (!connector)
        throw LocalConnectorError::notFound(connectorName);

    // Throws when a destination changed while a secret is blank, so problemUpdating reports that
    // sentence before any of the draft's checks.
    FormValues edited = keepingSecrets(values, connectorName);
    // An edit never renames: the connector named by the caller is the one
    // saved, whatever the form's name field says.
    edited.insert(QStringLiteral("name"), connectorName);

    // The edited connector is left out of the list; otherwise its own unchanged name would look
    // taken when the draft checks for duplicates.
    QList<StoredConnector> others;
    for (const StoredConnector &c : connectors) {
        if (c.name != connectorName)
            others.append(c);
    }
    PreparedEdit prepared{expiringDraft(edited, others), false};

    const auto saved = connectorStore.secrets()->secret(connector->account());
    // A blank secret filled from the saved one compares equal and gives false, as does a draft
    // without a secret. A newly typed one, or a first one where none is saved, gives true.
    prepared.replacesSecret = prepared.draft.secret && (!saved || *saved != *prepared.draft.secret);
    return prepared;
}

std::optional<QString> LocallyStoredProvider::problemUpdating(const QString &connectorName,
                                                              const FormValues &values) const
{
    try {
        prepareEdit(connectorName, values);
    } catch (const std::exception &error) {
        return errorMessage(error);
    }
    return std::nullopt;
}

void LocallyStoredProvider::update(const QString &connectorName, const FormValues &values) const
{
    const PreparedEdit prepared = prepareEdit(connectorName, values);
    // The store gets a secret only when it differs from the saved one; otherwise an empty optional
    // is passed.
    store().update(prepared.draft.connector,
                   prepared.replacesSecret ? prepared.draft.secret : std::optional<QString>());
}

void LocallyStoredProvider::remove(const QString &connectorName) const
{
    store().remove(id(), connectorName);
}
