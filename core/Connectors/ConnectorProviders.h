#pragma once
// The registry that holds one provider of each kind in catalogue order, and
// the static catalogue of facts about every kind. The catalogue order decides
// the fallback provider, the winner when two providers have a connector of
// the same name, and the order of every list of providers or connectors.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

class ConnectorProvider;
struct Connector;
struct WatchDefinition;

class ConnectorRegistry {
public:
    using ProviderPointer = std::shared_ptr<const ConnectorProvider>;

    ConnectorRegistry() = default;
    // Notes which of the providers' kinds take an empty query (EmptyQueries).
    explicit ConnectorRegistry(QList<ProviderPointer> providers);

    const QList<ProviderPointer> &providers() const { return m_providers; }

    // The first provider with exactly this id, or null.
    ProviderPointer provider(const QString &id) const;
    // Every saved connector, providers in catalogue order.
    QList<Connector> connectors() const;
    // The first provider (in catalogue order) owning a connector of that name;
    // otherwise the first provider. Null only in a registry with no providers.
    ProviderPointer providerOwning(const std::optional<QString> &connectorName) const;
    // The provider that runs the monitor: the owner of its kind, else the
    // fallback of providerOwning. Null only in a registry with no providers.
    ProviderPointer providerFor(const WatchDefinition &definition) const;

private:
    QList<ProviderPointer> m_providers;
};

enum class ProviderCategory {
    calendarAndMail,
    codeAndDeploys,
    issuesAndDocs,
    errorsAndOnCall,
    data,
    webAndScripts,
    business,
};

namespace ProviderCategories {

QString title(ProviderCategory category);
// The seven categories in the order of the picker's sections.
const QList<ProviderCategory> &allCases();

template <typename Item>
struct Group {
    ProviderCategory category;
    QList<Item> items;
    bool operator==(const Group &) const = default;
};

// Items grouped by category, categories in case order, items in input order;
// empty categories are left out.
template <typename Item>
QList<Group<Item>> grouped(const QList<Item> &items, const std::function<ProviderCategory(const Item &)> &category)
{
    QList<Group<Item>> groups;
    for (const ProviderCategory each : allCases()) {
        Group<Item> group{each, {}};
        for (const Item &item : items) {
            if (category(item) == each)
                group.items.append(item);
        }
        if (!group.items.isEmpty())
            groups.append(std::move(group));
    }
    return groups;
}

} // namespace ProviderCategories

// One row of the catalogue.
struct ProviderFacts {
    QString id;
    QString owner; // empty for kinds that belong to no company
    ProviderCategory category = ProviderCategory::data;
    quint32 chartColor = 0; // 0xRRGGBB, sRGB, opaque

    // The thirty-nine rows in catalogue order.
    static const QList<ProviderFacts> &all();
    static std::optional<ProviderFacts> named(const QString &id);
    // Every owner once, in table order, without empty names.
    static QStringList owners();
    // Whether every white-space-separated piece of the query occurs in one of
    // the texts, ignoring letter case and diacritics. An empty query matches.
    static bool matches(const QString &query, const QStringList &texts);

    bool operator==(const ProviderFacts &) const = default;
};
