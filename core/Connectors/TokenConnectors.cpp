/*
 * Turns a service's form into a connector draft, guards the saved secret during edits and hands
 * out the connector and secret at sign-in. The virtual hooks supply the address, the sentences and
 * the errors, while the order of the checks is fixed here. `refuse` and `noConnector` never
 * return, so the code after them relies on the check having passed. Saved connectors and their
 * secrets are read through m_store.
 */
#include "Connectors/TokenConnectors.h"

#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

std::optional<QString> TokenConnectorProvider::detail(const StoredConnector &connector) const
{
    const auto host = connector.settings.constFind(u"host"_s);
    return host == connector.settings.cend() ? std::nullopt : std::optional<QString>(*host);
}

QList<Connector> TokenConnectorProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id()))
        list.append(Connector{id(), stored.name, detail(stored), stored.isDefault, listedProblem(stored)});
    return list;
}

QString TokenConnectorProvider::formName(const FormValues &values) const
{
    return Text::trimmedSpacesAndTabs(values.value(u"name"_s));
}

QString TokenConnectorProvider::checkedToken(const FormValues &values) const
{
    // Trimmed before the checks, so they judge the same text that is returned. The service's own
    // refusal comes second and sees just tokens that passed the common check.
    const QString token = Text::trimmedWhitespaceAndNewlines(values.value(tokenField()));
    if (auto problem = FormValueChecks::secretProblem(token, tokenName()))
        refuse(*problem);
    if (auto problem = tokenRefusal(token))
        refuse(*problem);
    return token;
}

ConnectorDraft TokenConnectorProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    // The order decides which sentence the user sees when several fields are wrong: address, then
    // secret, then name.
    QMap<QString, QString> settings = address(values);
    const std::optional<QString> secret = keepsSecret() ? std::optional<QString>(keptSecret(values)) : std::nullopt;
    // Inserting a map replaces equal keys, so a setting given beside the address wins over one of
    // the same name in it.
    settings.insert(settingsBeside(values));
    const QString name = formName(values);
    if (auto problem = LocalConnectorStore::nameProblem(name, others))
        refuse(*problem);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = name;
    draft.connector.settings = settings;
    draft.secret = secret;
    return draft;
}

FormValues TokenConnectorProvider::keepingSecrets(const FormValues &values, const QString &connectorName) const
{
    bool blank = false;
    // One blank key among several is enough to need the saved secret, and so to bring on the
    // destination checks below.
    for (const QString &field : secretFields())
        blank = blank || Text::trimmedWhitespaceAndNewlines(values.value(field)).isEmpty();
    if (!blank)
        return values;
    const auto saved = m_store.connector(id(), connectorName);
    if (!saved)
        return values;
    // The address as the form now says it, against the same settings saved:
    // a blank key keeps the secret only where it was typed for.
    const QMap<QString, QString> now = address(values);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // A setting that was never saved reads as empty text, so it differs from any non-empty
        // value in the form.
        if (saved->settings.value(it.key()) != it.value())
            refuse(retype());
    }
    // Covers destinations the loop above cannot see. With port "8443" saved and the form's port
    // now blank and left out of the address, "" differs from "8443" and the edit is refused.
    for (const QString &field : destinationFields()) {
        if (now.contains(field))
            continue;
        // A destination the address leaves out (a default port): as typed,
        // or, when the form no longer says it, not saved either.
        if (values.contains(field) ? Text::trimmedSpacesAndTabs(values.value(field)) != saved->settings.value(field)
                                   : saved->settings.contains(field))
            refuse(retype());
    }
    return LocallyStoredProvider::keepingSecrets(values, connectorName);
}

TokenConnectorProvider::SignIn TokenConnectorProvider::signIn(const std::optional<QString> &connector) const
{
    const auto stored = m_store.connector(id(), connector);
    if (!stored) {
        QStringList names;
        for (const StoredConnector &each : m_store.connectors(id()))
            names.append(each.name);
        noConnector(connector, names);
    }
    if (const auto problem = savedProblem(*stored)) {
        QString sentence = *problem;
        // The sentence follows a colon, so its first letter is lowered; an empty one has no first
        // letter to touch.
        if (!sentence.isEmpty())
            sentence[0] = sentence[0].toLower();
        refuse(name() + u" connector \""_s + stored->name + u"\": "_s + sentence);
    }
    return SignIn{*stored, savedSecret(*stored)};
}

QString TokenConnectorProvider::savedSecret(const StoredConnector &connector) const
{
    // Without a kept secret the store is not asked for one, and sign-in carries an empty token.
    return keepsSecret() ? m_store.secret(connector) : QString();
}
