/*
 * Checks how a registry chooses among its providers, then the fixed catalogue of provider
 * categories, facts and owners and its text search. Each registry test that needs providers builds
 * its own set of fakes, so read counts start at zero and are not shared between tests. The lookups
 * are compared by pointer, which shows that the registry hands back the very provider it was
 * given. The catalogue tests need no setup and spell out the expected order, since the order
 * itself is part of what is checked.
 */
#include "Connectors/ConnectorProviders.h"
#include "FakeProvider.h"
#include "Connectors/WatchFileError.h"

#include <gtest/gtest.h>

namespace {

// Four providers arranged to tell the lookup rules apart. Both github and gitlab have a connector
// named "work", so a duplicate name has to be settled by order. snowflake has no connectors, so
// when a lookup by name returns it, that can only be the fallback and not a match.
struct Providers {
    std::shared_ptr<FakeProvider> snowflake = std::make_shared<FakeProvider>(QStringLiteral("snowflake"));
    std::shared_ptr<FakeProvider> github =
        std::make_shared<FakeProvider>(QStringLiteral("github"), QStringList{QStringLiteral("work"), QStringLiteral("oss")});
    std::shared_ptr<FakeProvider> databricks = std::make_shared<FakeProvider>(QStringLiteral("databricks"));
    std::shared_ptr<FakeProvider> gitlab =
        std::make_shared<FakeProvider>(QStringLiteral("gitlab"), QStringList{QStringLiteral("work"), QStringLiteral("lab")});

    // The order of this list is what the tests rely on: snowflake is the fallback, and github
    // comes before gitlab. The registry shares these objects with the struct, so counts read
    // through p include the registry's calls.
    ConnectorRegistry registry() const { return ConnectorRegistry({snowflake, github, databricks, gitlab}); }
};

} // namespace

TEST(ConnectorRegistryTest, LookupByIdIsExact)
{
    const Providers p;
    const ConnectorRegistry registry = p.registry();
    EXPECT_EQ(registry.provider(QStringLiteral("snowflake")), p.snowflake);
    EXPECT_EQ(registry.provider(QStringLiteral("gitlab")), p.gitlab);
    // Only the case of the first letter differs, and that is enough for no match. Unlike a lookup
    // by connector name, a lookup by id has no fallback and gives null.
    EXPECT_EQ(registry.provider(QStringLiteral("Snowflake")), nullptr);
    EXPECT_EQ(registry.provider(QString()), nullptr);
}

TEST(ConnectorRegistryTest, ConnectorsJoinInCatalogueOrder)
{
    const Providers p;
    QStringList ids;
    for (const Connector &c : p.registry().connectors())
        ids.append(c.id());
    // snowflake and databricks add nothing, having no connectors. Both "work" entries stay, told
    // apart by the provider id in front of the name.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("github/work"), QStringLiteral("github/oss"), QStringLiteral("gitlab/work"),
                               QStringLiteral("gitlab/lab")}));
}

TEST(ConnectorRegistryTest, LookupByConnectorNameFallsBackToTheFirstProvider)
{
    const Providers p;
    const ConnectorRegistry registry = p.registry();
    struct Case {
        std::optional<QString> name;
        std::shared_ptr<FakeProvider> expected;
    };
    // "Lab" shows that connector names are matched by exact case: it misses gitlab's "lab" and
    // ends at the first provider, just as an unknown name or no name does.
    const QList<Case> cases = {
        {QStringLiteral("work"), p.github}, // the earlier provider wins
        {QStringLiteral("lab"), p.gitlab},
        {QStringLiteral("Lab"), p.snowflake},
        {QStringLiteral("nobody"), p.snowflake},
        {std::nullopt, p.snowflake},
    };
    for (const Case &c : cases)
        EXPECT_EQ(registry.providerOwning(c.name), c.expected) << c.name.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(ConnectorRegistryTest, LookupForAMonitorPrefersTheKindsProvider)
{
    const Providers p;
    const ConnectorRegistry registry = p.registry();
    // The kind decides, whatever connector is named, without reading any store.
    EXPECT_EQ(registry.providerFor(definitionOfKind(QStringLiteral("databricks.job-runs"), QStringLiteral("oss"))),
              p.databricks);
    // github has the named connector "oss", so a lookup that tried the name first would have
    // raised its count.
    EXPECT_EQ(p.github->reads + p.gitlab->reads + p.snowflake->reads, 0);

    // No provider here has the id nosuch, so the kind settles nothing and the connector name
    // decides; only gitlab has "lab".
    const WatchDefinition foreign = definitionOfKind(QStringLiteral("nosuch.custom"), QStringLiteral("lab"));
    const auto chosen = registry.providerFor(foreign);
    EXPECT_EQ(chosen, p.gitlab);
    // Being chosen does not mean being allowed to run: the provider found by connector name must
    // still refuse the foreign kind. Another exception type would not be caught here and would
    // fail the test too.
    try {
        chosen->refuseUnlessOwning(foreign);
        FAIL() << "the fallback provider ran a kind it does not own";
    } catch (const WatchFileError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("This version of Quenlark has no nosuch connector, so it cannot run this nosuch.custom "
                                 "monitor. Delete the monitor, or update Quenlark if it was made by a newer version."));
    }
    // With neither a known kind nor a connector name, the choice ends at the first provider.
    EXPECT_EQ(registry.providerFor(definitionOfKind(QStringLiteral("nosuch.custom"))), p.snowflake);
}

TEST(ConnectorRegistryTest, LookupsReadConnectorsAfreshEachTime)
{
    const Providers p;
    const ConnectorRegistry registry = p.registry();
    registry.providerOwning(QStringLiteral("lab"));
    registry.providerOwning(QStringLiteral("lab"));
    // Each lookup of "lab" asks github first, finds only "work" and "oss", and goes on to gitlab.
    // Two lookups therefore read both twice; a list kept from the first lookup would leave the
    // counts at 1.
    EXPECT_EQ(p.github->reads, 2);
    EXPECT_EQ(p.gitlab->reads, 2);
}

TEST(ConnectorRegistryTest, AnEmptyRegistryGivesNoProviderInsteadOfCrashing)
{
    // There is no first provider to fall back on, so both lookups must give null, and callers have
    // to be ready for that.
    const ConnectorRegistry empty;
    EXPECT_EQ(empty.providerOwning(QStringLiteral("x")), nullptr);
    EXPECT_EQ(empty.providerFor(definitionOfKind(QStringLiteral("github.issues"))), nullptr);
    EXPECT_TRUE(empty.connectors().isEmpty());
}

TEST(ProviderCategoryTest, TitlesAndOrder)
{
    QStringList titles;
    for (ProviderCategory category : ProviderCategories::allCases())
        titles.append(ProviderCategories::title(category));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Calendar & mail"), QStringLiteral("Code & deploys"),
                                   QStringLiteral("Issues & docs"), QStringLiteral("Errors & on-call"),
                                   QStringLiteral("Data"), QStringLiteral("Web & scripts"), QStringLiteral("Business")}));
}

TEST(ProviderCategoryTest, GroupsInCaseOrderKeepingInputOrder)
{
    // The optional is dereferenced unchecked, so the ids used in this test must be in the
    // catalogue.
    const std::function<ProviderCategory(const QString &)> categoryOf = [](const QString &id) {
        return ProviderFacts::named(id)->category;
    };
    EXPECT_TRUE(ProviderCategories::grouped<QString>({}, categoryOf).isEmpty());

    // One group comes back, so categories without items are left out. mysql stays ahead of
    // snowflake although the catalogue lists them the other way round.
    const auto dataOnly = ProviderCategories::grouped<QString>({QStringLiteral("mysql"), QStringLiteral("snowflake")}, categoryOf);
    ASSERT_EQ(dataOnly.size(), 1);
    EXPECT_EQ(dataOnly[0].category, ProviderCategory::data);
    EXPECT_EQ(dataOnly[0].items, (QList<QString>{QStringLiteral("mysql"), QStringLiteral("snowflake")}));

    // stripe is given first but its group comes last, because groups follow the category order.
    // jira and linear share the middle group and keep their order, although gmail stood between
    // them.
    const auto mixed = ProviderCategories::grouped<QString>(
        {QStringLiteral("stripe"), QStringLiteral("jira"), QStringLiteral("gmail"), QStringLiteral("linear")}, categoryOf);
    ASSERT_EQ(mixed.size(), 3);
    EXPECT_EQ(mixed[0].category, ProviderCategory::calendarAndMail);
    EXPECT_EQ(mixed[1].items, (QList<QString>{QStringLiteral("jira"), QStringLiteral("linear")}));
    EXPECT_EQ(mixed[2].category, ProviderCategory::business);
}

TEST(ProviderFactsTest, CatalogueHasThirtyNineRowsInOrderWithTheirFacts)
{
    const QList<ProviderFacts> &all = ProviderFacts::all();
    ASSERT_EQ(all.size(), 39);
    QStringList ids;
    for (const ProviderFacts &row : all)
        ids.append(row.id);
    EXPECT_EQ(ids.join(QLatin1Char(' ')),
              QStringLiteral("snowflake github jira vercel docker linear sentry pagerduty gmail confluence calendar "
                             "databricks stripe asana clickup gitlab todoist cloudflare render dbtcloud posthog supabase "
                             "notion datadog newrelic shortcut airtable langfuse http rss statuspage dockbadges reminders "
                             "applemail postgres mysql shell localdev clickhouse"));
    EXPECT_EQ(all.first(), (ProviderFacts{QStringLiteral("snowflake"), QStringLiteral("Snowflake Inc."),
                                          ProviderCategory::data, 0x3987E5}));
    EXPECT_EQ(*ProviderFacts::named(QStringLiteral("pagerduty")),
              (ProviderFacts{QStringLiteral("pagerduty"), QStringLiteral("PagerDuty, Inc."), ProviderCategory::errorsAndOnCall, 0x008300}));
    EXPECT_EQ(*ProviderFacts::named(QStringLiteral("http")),
              (ProviderFacts{QStringLiteral("http"), QString(), ProviderCategory::webAndScripts, 0x018AA5}));
    EXPECT_EQ(*ProviderFacts::named(QStringLiteral("postgres")),
              (ProviderFacts{QStringLiteral("postgres"), QStringLiteral("PostgreSQL Community Association of Canada"),
                             ProviderCategory::data, 0x0E5BDD}));
    EXPECT_EQ(*ProviderFacts::named(QStringLiteral("clickhouse")),
              (ProviderFacts{QStringLiteral("clickhouse"), QStringLiteral("ClickHouse, Inc."), ProviderCategory::data, 0xBE1274}));
    // Ids are matched by exact case here as well, and an unknown id gives no value rather than a
    // default row.
    EXPECT_EQ(ProviderFacts::named(QStringLiteral("Snowflake")), std::nullopt);
    EXPECT_EQ(ProviderFacts::named(QStringLiteral("nosuch")), std::nullopt);

    // Categories per provider, as one line per category.
    QMap<int, QStringList> byCategory;
    // Rows are added in catalogue order, so each joined line below also fixes the order within its
    // category.
    for (const ProviderFacts &row : all)
        byCategory[int(row.category)].append(row.id);
    EXPECT_EQ(byCategory[int(ProviderCategory::calendarAndMail)].join(u' '), QStringLiteral("gmail calendar dockbadges applemail"));
    EXPECT_EQ(byCategory[int(ProviderCategory::business)].join(u' '), QStringLiteral("stripe"));
    EXPECT_EQ(byCategory[int(ProviderCategory::webAndScripts)].join(u' '), QStringLiteral("http rss statuspage shell"));
}

TEST(ProviderFactsTest, OwnersAreDistinctAndNonEmpty)
{
    const QStringList owners = ProviderFacts::owners();
    // The 39 rows give 30 owners, because an owner of several rows is listed once and rows without
    // an owner add nothing.
    EXPECT_EQ(owners.size(), 30);
    EXPECT_EQ(owners.count(QStringLiteral("Atlassian Pty Ltd")), 1);
    EXPECT_EQ(owners.count(QStringLiteral("Apple Inc.")), 1);
    EXPECT_FALSE(owners.contains(QString()));
    // Owners stand in the order in which the catalogue first names them: the rows for snowflake,
    // github, jira and vercel.
    EXPECT_EQ(owners.mid(0, 4), (QStringList{QStringLiteral("Snowflake Inc."), QStringLiteral("GitHub, Inc."),
                                            QStringLiteral("Atlassian Pty Ltd"), QStringLiteral("Vercel Inc.")}));
}

TEST(ProviderFactsTest, SearchMatchesEveryPieceIgnoringCaseAndDiacritics)
{
    const QStringList github = {QStringLiteral("GitHub"), QStringLiteral("Code & deploys")};
    struct Case {
        QString query;
        QStringList texts;
        bool matches;
    };
    // The query is split at whitespace and each piece must occur in some text, not all in the same
    // one: "hub deploys" finds hub in the first text and deploys in the second, while "hub mail"
    // fails on mail. A blank query has no pieces and so matches. The accent may be in the query or
    // in the text.
    const QList<Case> cases = {
        {QStringLiteral("git  hub"), github, true},
        {QStringLiteral("gitlab"), github, false},
        {QString(), github, true},
        {QStringLiteral(" \t\n"), github, true},
        {QStringLiteral("CODE"), github, true},
        {QStringLiteral("hub deploys"), github, true},
        {QStringLiteral("hub mail"), github, false},
        {QStringLiteral("cafe"), {QString::fromUtf8("Caf\xC3\xA9 orders")}, true},
        {QString::fromUtf8("CAF\xC3\x89"), {QStringLiteral("cafe orders")}, true},
        {QStringLiteral("x"), {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProviderFacts::matches(c.query, c.texts), c.matches) << c.query.toStdString();
}
