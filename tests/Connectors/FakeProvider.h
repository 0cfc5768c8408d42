/*
 * Stands in for a real connector provider, answering from memory alone. The id, name, query
 * language and connector list are fixed on construction, while the form questions give neutral
 * answers such as no problem or the values unchanged. Adding, updating, removing or testing a
 * connector throws, so a test that strays into those calls fails loudly. Tests read the public
 * counters afterwards to see which calls reached this provider.
 */
#pragma once
// A provider for registry tests: an id, a name and a list of saved
// connectors; it counts how often its connectors are read.

#include "Connectors/Connectors.h"
#include "Connectors/WatchDefinition.h"

#include <atomic>
#include <memory>

class FakeProvider : public ConnectorProvider {
public:
    // The name falls back to m_id rather than to the parameter id, which has been moved from by
    // then; this relies on m_id being declared before m_name.
    FakeProvider(QString id, QStringList connectorNames = {}, QString name = {}, QString language = {})
        : m_id(std::move(id)), m_name(name.isEmpty() ? m_id : std::move(name)), m_language(std::move(language))
    {
        // Only the first name gets true for the fourth value: "work", "oss" gives true for work
        // and false for oss.
        for (qsizetype i = 0; i < connectorNames.size(); ++i)
            m_connectors.append(Connector{m_id, connectorNames[i], std::nullopt, i == 0, std::nullopt});
    }

    QString id() const override { return m_id; }
    QString name() const override { return m_name; }
    QString queryLanguage() const override { return m_language; }
    QList<MonitorKind> monitorKinds() const override { return {}; }
    QList<ConnectorField> fields() const override { return m_fields; }
    QList<Connector> connectors() const override
    {
        // Counted on every call, even when the list is empty, so a provider without connectors
        // still shows that it was asked.
        ++reads;
        return m_connectors;
    }
    QString suggestedName(const FormValues &) const override { return m_id; }
    std::optional<QString> problemAdding(const FormValues &) const override { return std::nullopt; }
    void add(const FormValues &) const override { unused(); }
    std::optional<FormValues> valuesOf(const QString &) const override { return std::nullopt; }
    FormValues keepingSecrets(const FormValues &values, const QString &) const override { return values; }
    std::optional<QString> problemUpdating(const QString &, const FormValues &) const override { return std::nullopt; }
    void update(const QString &, const FormValues &) const override { unused(); }
    void remove(const QString &) const override { unused(); }
    ConnectorIdentity test(const FormValues &) const override { unused(); }
    QueryAnswer run(const WatchDefinition &definition, const QString &) const override
    {
        // The ownership check comes before the count, so a definition it refuses by throwing is
        // not counted as a run.
        refuseUnlessOwning(definition);
        ++runs;
        return {};
    }
    QList<ItemDetailFact> context(const WatchDefinition &) const override { return {}; }

    QList<ConnectorField> m_fields;
    // Mutable because the const overrides have to count.
    mutable std::atomic<int> reads{0};
    mutable std::atomic<int> runs{0};

private:
    // Being noreturn lets test() end in this call without making up a ConnectorIdentity to return.
    [[noreturn]] static void unused() { throw MessageError(QStringLiteral("Not offered by the test provider.")); }

    QString m_id;
    QString m_name;
    QString m_language;
    QList<Connector> m_connectors;
};

// Builds the least a lookup needs: a fixed id, the kind and perhaps a connector name. The other
// members keep their defaults, and leaving out connection means that no connector is named.
inline WatchDefinition definitionOfKind(const QString &kind, std::optional<QString> connection = std::nullopt)
{
    WatchDefinition definition;
    definition.id = QStringLiteral("test.sql");
    definition.kind = kind;
    definition.connection = std::move(connection);
    return definition;
}
