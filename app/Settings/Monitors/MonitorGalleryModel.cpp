/*
 * Turns the connector registry and the example catalogue into lists of maps that QML can draw when
 * a new monitor is chosen. Nothing is cached: the list getters read the pane's registry, and where
 * needed its current provider, on each call. The pane and the search text are the only state, and
 * one changed signal stands for all the lists, so a new pane, a route change in it or a new search
 * makes bindings read everything again. Without a pane the getters answer empty.
 */
#include "Settings/Monitors/MonitorGalleryModel.h"

#include "Settings/Monitors/MonitorExamples.h"
#include "Settings/Monitors/MonitorsPaneModel.h"

#include "Connectors/ConnectorProviders.h"

#include <QtCore/QSet>

MonitorGalleryModel::MonitorGalleryModel(QObject *parent) : QObject(parent) {}

void MonitorGalleryModel::setPane(MonitorsPaneModel *pane)
{
    if (m_pane == pane)
        return;
    // The old pane has to be let go first, or its route changes would go on raising changed here
    // after the swap.
    if (m_pane)
        disconnect(m_pane, nullptr, this, nullptr);
    m_pane = pane;
    // providerName, kinds and examples read the pane's provider, so a route change is passed on as
    // this model's own signal.
    if (m_pane)
        connect(m_pane, &MonitorsPaneModel::routeChanged, this, &MonitorGalleryModel::changed);
    Q_EMIT changed();
}

void MonitorGalleryModel::setSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    Q_EMIT changed();
}

QVariantList MonitorGalleryModel::providerGroups() const
{
    if (!m_pane)
        return {};
    const ConnectorRegistry registry = m_pane->registry();
    QSet<QString> mine;
    // Two connectors of one provider leave one entry in the set.
    for (const Connector &connector : registry.connectors())
        mine.insert(connector.provider);

    struct Entry {
        QVariantMap map;
        ProviderCategory category;
        bool mine;
    };
    QList<Entry> entries;
    for (const auto &provider : registry.providers()) {
        QStringList kindTitles;
        for (const MonitorKind &kind : provider->monitorKinds())
            kindTitles.append(kind.title);
        const auto facts = ProviderFacts::named(provider->id());
        // A provider without facts counts as data, both for the search words and for the grouping
        // below.
        const ProviderCategory category = facts ? facts->category : ProviderCategory::data;
        // A provider can be found by its name, by the title of a kind it monitors or by the title
        // of its category.
        QStringList texts = kindTitles;
        texts.append(provider->name());
        texts.append(ProviderCategories::title(category));
        if (!ProviderFacts::matches(m_search, texts))
            continue;
        const bool isMine = mine.contains(provider->id());
        entries.append({QVariantMap{{QStringLiteral("id"), provider->id()},
                                    {QStringLiteral("name"), provider->name()},
                                    {QStringLiteral("kinds"), kindTitles.join(QStringLiteral(" \u00B7 "))},
                                    {QStringLiteral("note"), isMine ? QString() : QStringLiteral("Add a connector first")},
                                    {QStringLiteral("enabled"), true},
                                    {QStringLiteral("mine"), isMine}},
                        category, isMine});
    }
    // The entries are collected once and then dealt into groups. A provider with a connector goes
    // to the first group and is left out of its category below: with a connector for one of three
    // matching providers, the first group holds one entry and the categories share the other two.
    // Empty groups are skipped, so a search without hits gives an empty list.
    QVariantList groups;
    QVariantList yours;
    for (const Entry &entry : entries)
        if (entry.mine)
            yours.append(entry.map);
    if (!yours.isEmpty())
        groups.append(QVariantMap{{QStringLiteral("title"), QStringLiteral("Your connectors")},
                                  {QStringLiteral("entries"), yours}});
    for (const ProviderCategory category : ProviderCategories::allCases()) {
        QVariantList others;
        for (const Entry &entry : entries)
            if (!entry.mine && entry.category == category)
                others.append(entry.map);
        if (!others.isEmpty())
            groups.append(QVariantMap{{QStringLiteral("title"), ProviderCategories::title(category)},
                                      {QStringLiteral("entries"), others}});
    }
    return groups;
}

QString MonitorGalleryModel::providerName() const
{
    if (!m_pane)
        return {};
    const auto provider = m_pane->registry().provider(m_pane->provider());
    // An id the registry does not know is shown as it is.
    return provider ? provider->name() : m_pane->provider();
}

QVariantList MonitorGalleryModel::kinds() const
{
    if (!m_pane)
        return {};
    const auto provider = m_pane->registry().provider(m_pane->provider());
    QVariantList list;
    if (!provider)
        return list;
    for (const MonitorKind &kind : provider->monitorKinds())
        list.append(QVariantMap{{QStringLiteral("id"), kind.id},
                                {QStringLiteral("title"), kind.title},
                                {QStringLiteral("subtitle"), kind.subtitle},
                                {QStringLiteral("symbol"), kind.symbol}});
    return list;
}

QVariantList MonitorGalleryModel::examples() const
{
    if (!m_pane)
        return {};
    QVariantList list;
    for (const auto &[example, kind] : MonitorExample::available(m_pane->registry())) {
        if (example.provider() != m_pane->provider())
            continue;
        // An example without a summary shows its query as the subtitle.
        list.append(QVariantMap{{QStringLiteral("id"), example.id()},
                                {QStringLiteral("kind"), kind.id},
                                {QStringLiteral("title"), example.title},
                                {QStringLiteral("subtitle"), example.summary.value_or(example.query)},
                                {QStringLiteral("kindTitle"), kind.title},
                                {QStringLiteral("symbol"), kind.symbol}});
    }
    return list;
}

QVariantList MonitorGalleryModel::templates() const
{
    if (!m_pane)
        return {};
    const ConnectorRegistry registry = m_pane->registry();
    QVariantList list;
    // The pane's provider plays no part here. The cards can span providers, so each one carries
    // its provider's id and name as well.
    for (const auto &[example, kind] : MonitorExample::templates(registry)) {
        const auto provider = registry.provider(example.provider());
        list.append(QVariantMap{{QStringLiteral("id"), example.id()},
                                {QStringLiteral("kind"), kind.id},
                                {QStringLiteral("title"), example.title},
                                {QStringLiteral("kindTitle"), kind.title},
                                {QStringLiteral("provider"), example.provider()},
                                {QStringLiteral("providerName"), provider ? provider->name() : example.provider()}});
    }
    return list;
}

#include "moc_MonitorGalleryModel.cpp"
