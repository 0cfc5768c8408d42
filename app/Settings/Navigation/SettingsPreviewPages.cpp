/*
 * Builds a lookup from preview names to settings pages, partly from a fixed list and partly from
 * the providers and kinds in the registry. page() reads that table and falls back to the monitors
 * list. The table can only express a section and a monitors route, so connectorsRoute() works out
 * the connectors page separately from the same name.
 */
#include "Settings/Navigation/SettingsPreviewPages.h"

#include "Connectors/ConnectorProviders.h"
#include "SQL/SnowflakeProvider.h"
#include "Services/GitHub/GitHubProvider.h"

namespace SettingsPreviewPages {

namespace {

SettingsPreviewPage onList(SettingsSection section) { return {section, MonitorsRoute::list()}; }

// Without a draft id the route stands for a new monitor, with one for an existing monitor.
SettingsPreviewPage editing(MonitorKind kind, std::optional<QString> draft = std::nullopt)
{
    return {SettingsSection::monitors, MonitorsRoute::editing(std::move(kind), std::move(draft))};
}

} // namespace

// Inserting into a QHash replaces an earlier entry with the same key, so the order of the blocks
// below decides which page wins.
QHash<QString, SettingsPreviewPage> table(const ConnectorRegistry &registry)
{
    QHash<QString, SettingsPreviewPage> pages;
    pages.insert(QStringLiteral("monitors"), onList(SettingsSection::monitors));
    pages.insert(QStringLiteral("choose"), {SettingsSection::monitors, MonitorsRoute::choosing()});
    // The id makes this the editor of an existing monitor, so Back leads to the list instead of
    // the choice of kinds.
    pages.insert(QStringLiteral("edit"), editing(SnowflakeProvider::customSQLKind(), QStringLiteral("preview.sql")));
    // These five share one entry, as their differences lie outside a monitors route;
    // connectorsRoute() tells some of them apart.
    for (const char *name : {"connectors", "choose-connector", "add-connector", "edit-connector", "delete-connector"})
        pages.insert(QString::fromLatin1(name), onList(SettingsSection::connectors));
    pages.insert(QStringLiteral("general"), onList(SettingsSection::general));
    pages.insert(QStringLiteral("alerts"), onList(SettingsSection::alerts));
    pages.insert(QStringLiteral("alert"), onList(SettingsSection::alerts));
    pages.insert(QStringLiteral("dashboards"), onList(SettingsSection::dashboards));
    pages.insert(QStringLiteral("about"), onList(SettingsSection::about));
    pages.insert(QStringLiteral("agents"), onList(SettingsSection::agents));
    pages.insert(QStringLiteral("agent"), onList(SettingsSection::agents));

    for (const auto &provider : registry.providers())
        pages.insert(QStringLiteral("choose-") + provider->id(),
                     {SettingsSection::monitors, MonitorsRoute::choosing(provider->id())});
    // Keyed by the kind's id alone, so if two providers offered the same id the later one would
    // stay.
    for (const auto &provider : registry.providers())
        for (const MonitorKind &kind : provider->monitorKinds())
            pages.insert(QStringLiteral("new-") + kind.id, editing(kind));

    // The short names of the kinds people preview most. Providers this build
    // does not have keep no short name.
    const std::pair<const char *, MonitorKind> shortNames[] = {
        {"new-sql", SnowflakeProvider::customSQLKind()},
        {"new-validation", SnowflakeProvider::validationKind()},
        {"new-search", GitHubProvider::issues()},
        {"new-runs", GitHubProvider::workflowRuns()},
        {"new-releases", GitHubProvider::releases()},
        {"new-security", GitHubProvider::securityAlerts()},
    };
    // Has to come after the generated names, so that a short name replaces an equal one.
    for (const auto &[name, kind] : shortNames)
        pages.insert(QString::fromLatin1(name), editing(kind));
    return pages;
}

SettingsPreviewPage page(const QHash<QString, SettingsPreviewPage> &table, const QString &name)
{
    return table.value(name, onList(SettingsSection::monitors));
}

// Other names, "edit-connector" and "delete-connector" among them, give the plain list.
ConnectorsRoute connectorsRoute(const QString &name)
{
    if (name == QLatin1String("add-connector"))
        return ConnectorsRoute::adding(QStringLiteral("snowflake"));
    if (name == QLatin1String("choose-connector"))
        return ConnectorsRoute::choosing();
    return ConnectorsRoute::list();
}

} // namespace SettingsPreviewPages
