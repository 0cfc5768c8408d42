/*
 * Checks how provider makers and the fixed catalogue are combined into a connector registry, and
 * which SQL settings belong to which provider id. Fake makers first pin down the ordering rule,
 * then the real registry is walked against the catalogue and a table of expected names. Registries
 * here read connectors from a store in a temporary directory, so a test can save a connector and
 * look for it through the registry. The last test needs no registry and reads the dialect and wire
 * tables directly.
 */
#include "Registry/BuildProviders.h"
#include "Connectors/SQLProviderSettings.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "FakeProvider.h"
#include "SQL/SnowflakeProvider.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each catalogue entry's display name and query language, as its provider
// must answer them.
const QList<std::pair<QString, QString>> &catalogueNames()
{
    // Rows are matched to ProviderFacts::all() by position, not by id. A new catalogue entry needs
    // its row at the same place here, or the rows after it are compared with the wrong provider.
    static const QList<std::pair<QString, QString>> names = {
        {QStringLiteral("Snowflake"), QStringLiteral("SQL")},
        {QStringLiteral("GitHub"), QStringLiteral("GitHub search")},
        {QStringLiteral("Jira"), QStringLiteral("JQL")},
        {QStringLiteral("Vercel"), QStringLiteral("Vercel filters")},
        {QStringLiteral("Docker"), QStringLiteral("Docker filters")},
        {QStringLiteral("Linear"), QStringLiteral("Linear filter")},
        {QStringLiteral("Sentry"), QStringLiteral("Sentry search")},
        {QStringLiteral("PagerDuty"), QStringLiteral("PagerDuty filters")},
        {QStringLiteral("Gmail"), QStringLiteral("Gmail search")},
        {QStringLiteral("Confluence"), QStringLiteral("CQL")},
        {QStringLiteral("Calendar"), QStringLiteral("Calendar filters")},
        {QStringLiteral("Databricks"), QStringLiteral("SQL")},
        {QStringLiteral("Stripe"), QStringLiteral("Stripe filters")},
        {QStringLiteral("Asana"), QStringLiteral("Asana filters")},
        {QStringLiteral("ClickUp"), QStringLiteral("ClickUp filters")},
        {QStringLiteral("GitLab"), QStringLiteral("GitLab filters")},
        {QStringLiteral("Todoist"), QStringLiteral("Todoist filter")},
        {QStringLiteral("Cloudflare"), QStringLiteral("Cloudflare filters")},
        {QStringLiteral("Render"), QStringLiteral("Render filters")},
        {QStringLiteral("dbt"), QStringLiteral("dbt filters")},
        {QStringLiteral("PostHog"), QStringLiteral("HogQL")},
        {QStringLiteral("Supabase"), QStringLiteral("SQL")},
        {QStringLiteral("Notion"), QStringLiteral("Notion filter")},
        {QStringLiteral("Datadog"), QStringLiteral("Datadog filters")},
        {QStringLiteral("New Relic"), QStringLiteral("NRQL")},
        {QStringLiteral("Shortcut"), QStringLiteral("Shortcut search")},
        {QStringLiteral("Airtable"), QStringLiteral("Airtable formula")},
        {QStringLiteral("Langfuse"), QStringLiteral("Langfuse filters")},
        {QStringLiteral("HTTP / JSON"), QStringLiteral("HTTP filters")},
        {QStringLiteral("RSS / Atom"), QStringLiteral("Feed filters")},
        {QStringLiteral("Status pages"), QStringLiteral("Status page filters")},
        {QStringLiteral("Dock badges"), QStringLiteral("Dock filters")},
        {QStringLiteral("Reminders"), QStringLiteral("Reminders filters")},
        {QStringLiteral("Apple Mail"), QStringLiteral("Mail filters")},
        {QStringLiteral("PostgreSQL"), QStringLiteral("SQL")},
        {QStringLiteral("MySQL"), QStringLiteral("SQL")},
        {QStringLiteral("Shell command"), QStringLiteral("Command")},
        {QStringLiteral("Local dev"), QStringLiteral("Local dev filters")},
        {QStringLiteral("ClickHouse"), QStringLiteral("SQL")},
    };
    return names;
}

LocalConnectorStore storeIn(const QTemporaryDir &dir)
{
    // Secrets stay in memory, so a test that saves a token leaves nothing in the system's secret
    // storage. The directory is deleted together with dir, which has to outlive the use of the
    // store.
    return LocalConnectorStore(dir.filePath(QStringLiteral("connectors.json")), std::make_shared<MemorySecretStore>());
}

QStringList idsOf(const QList<ConnectorProviders::ProviderPointer> &providers)
{
    QStringList ids;
    for (const auto &provider : providers)
        ids.append(provider->id());
    return ids;
}

} // namespace

TEST(BuildProvidersTest, MakersAreOrderedByTheCatalogueWithSnowflakeFirst)
{
    using namespace ConnectorProviders;
    int made = 0;
    auto maker = [&made](const QString &id) {
        // The inner function runs later, inside inCatalogueOrder, when the id passed to maker may
        // be gone. It therefore keeps its own copy of id, while made is shared by reference so
        // that the calls add up in one counter.
        return ProviderEntry{id, [&made, id](const ProviderServices &services) -> ProviderPointer {
                                 // Every provider is handed the same shared services.
                                 EXPECT_TRUE(services.snowflakeCLI == nullptr);
                                 ++made;
                                 return std::make_shared<FakeProvider>(id);
                             }};
    };
    // Deliberately out of catalogue order, with one id the catalogue does not have. Had the input
    // been sorted already, a function that merely kept its order would pass as well.
    const QList<ProviderEntry> entries = {maker(QStringLiteral("clickhouse")), maker(QStringLiteral("github")),
                                          maker(QStringLiteral("nosuch")), maker(QStringLiteral("mysql")),
                                          maker(QStringLiteral("jira"))};
    const auto snowflake = std::make_shared<FakeProvider>(QStringLiteral("snowflake"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<ProviderPointer> providers = inCatalogueOrder(snowflake, entries, ProviderServices{storeIn(dir)});
    EXPECT_EQ(idsOf(providers), (QStringList{QStringLiteral("snowflake"), QStringLiteral("github"), QStringLiteral("jira"),
                                             QStringLiteral("mysql"), QStringLiteral("clickhouse")}));
    // Compares pointers: the provider passed in must itself stand first, not another one with the
    // same id.
    EXPECT_EQ(providers.first(), snowflake);
    // Counts github, jira, mysql and clickhouse. Snowflake is handed over ready made and does not
    // go through a maker.
    EXPECT_EQ(made, 4); // the id the catalogue does not know is never made

    const ConnectorRegistry registry(providers);
    // With no connector named, ownership falls to Snowflake.
    EXPECT_EQ(registry.providerOwning(std::nullopt), snowflake);
    EXPECT_EQ(registry.provider(QStringLiteral("mysql"))->id(), QStringLiteral("mysql"));
}

TEST(BuildProvidersTest, RegistryHoldsTheBuiltProvidersInCatalogueOrderWithTheirOwnNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ConnectorRegistry registry = ConnectorProviders::registry(ProviderServices{storeIn(dir)});
    // Stops the test here because first() on an empty list is not allowed.
    ASSERT_FALSE(registry.providers().isEmpty());
    EXPECT_EQ(registry.providers().first()->id(), QStringLiteral("snowflake"));
    const QList<ProviderFacts> &catalogue = ProviderFacts::all();
    // The loop below uses one index for both lists, so their sizes have to agree before it starts.
    ASSERT_EQ(catalogueNames().size(), catalogue.size());
    // Each built provider stands at or after the previous one's catalogue
    // place, and answers that entry's id, name and query language.
    qsizetype place = 0;
    for (const auto &provider : registry.providers()) {
        // Skips catalogue entries that have no built provider. With only Snowflake and Jira built,
        // place would go from 0 to 1, pass GitHub and stop at 2. It never moves back, so a
        // provider that is out of order, repeated or unknown runs place to the end, and the
        // assertion below stops the test before the lists are indexed.
        while (place < catalogue.size() && catalogue[place].id != provider->id())
            ++place;
        ASSERT_LT(place, catalogue.size()) << provider->id().toStdString() << " is out of catalogue order";
        EXPECT_EQ(provider->name(), catalogueNames()[place].first);
        EXPECT_EQ(provider->queryLanguage(), catalogueNames()[place].second);
        // Steps past the matched entry, so that a second provider with the same id finds no match.
        ++place;
    }
    // Ordering drops a maker whose id is not in the catalogue without any error, as the first test
    // shows. The walk above cannot notice such a loss, so the makers' ids are looked up here.
    for (const ConnectorProviders::ProviderEntry &entry : ConnectorProviders::builtProviders())
        EXPECT_TRUE(ProviderFacts::named(entry.id).has_value()) << entry.id.toStdString();
}

TEST(BuildProvidersTest, RegistriesSeeConnectorsSavedAfterTheyWereBuilt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const LocalConnectorStore store = storeIn(dir);
    // The registry is built while the store is still empty. Finding the connector afterwards shows
    // that connectors() reads the store when called and does not keep a list from construction.
    const ConnectorRegistry registry = ConnectorProviders::registry(ProviderServices{store});
    EXPECT_TRUE(registry.connectors().isEmpty());

    StoredConnector saved;
    saved.provider = QStringLiteral("snowflake");
    saved.name = QStringLiteral("warehouse");
    // The token is passed beside the connector and is not a part of StoredConnector.
    store.add(saved, QStringLiteral("token"));
    const QList<Connector> connectors = registry.connectors();
    ASSERT_EQ(connectors.size(), 1);
    EXPECT_EQ(connectors[0].id(), QStringLiteral("snowflake/warehouse"));
    // The test never sets a default flag; being the sole connector is enough to be shown as the
    // default.
    EXPECT_TRUE(connectors[0].isDefault);
    // The name alone, without a provider prefix, is enough to find the owner.
    EXPECT_EQ(registry.providerOwning(QStringLiteral("warehouse"))->id(), QStringLiteral("snowflake"));
}

TEST(SQLProviderSettingsTest, DialectsAndWireSettings)
{
    // dialect() returns an optional. It is dereferenced directly for ids that must have a dialect,
    // and compared with nullopt below for github, which has none.
    const SQLDialect snowflake = *SQLProviderSettings::dialect(QStringLiteral("snowflake"));
    // The settings table and the provider class both offer this dialect, and the two must not
    // drift apart.
    EXPECT_EQ(snowflake, SnowflakeProvider::snowflakeDialect());
    EXPECT_TRUE(snowflake.upperCasesNames);

    const SQLDialect postgres = *SQLProviderSettings::dialect(QStringLiteral("postgres"));
    const SQLDialect mysql = *SQLProviderSettings::dialect(QStringLiteral("mysql"));
    EXPECT_EQ(postgres.costNote, mysql.costNote);
    EXPECT_EQ(postgres.schema, QStringLiteral("Schema"));
    // An empty optional means that the database lacks this level: the MySQL dialect has neither
    // schema nor warehouse. A filled one holds the label to use, such as Catalog for the database
    // level in Databricks.
    EXPECT_EQ(mysql.schema, std::nullopt);
    EXPECT_EQ(mysql.warehouse, std::nullopt);
    EXPECT_EQ(SQLProviderSettings::dialect(QStringLiteral("databricks"))->database, QStringLiteral("Catalog"));
    EXPECT_EQ(SQLProviderSettings::dialect(QStringLiteral("clickhouse"))->warehouse, std::nullopt);
    EXPECT_EQ(SQLProviderSettings::dialect(QStringLiteral("github")), std::nullopt);

    // 5432 is PostgreSQL's standard port.
    EXPECT_EQ(SQLProviderSettings::wire(QStringLiteral("postgres"))->defaultPort, 5432);
    EXPECT_EQ(SQLProviderSettings::wire(QStringLiteral("mysql"))->identitySQL,
              QStringLiteral("SELECT CURRENT_USER(), DATABASE(), VERSION()"));
    // Having a dialect does not imply wire settings: Snowflake has the first but not the second.
    EXPECT_EQ(SQLProviderSettings::wire(QStringLiteral("snowflake")), std::nullopt);
}
