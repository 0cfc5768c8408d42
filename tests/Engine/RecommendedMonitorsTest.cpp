// The monitors offered for the user's connectors.

#include "PreparedProvider.h"

#include "Watch/RecommendedMonitors.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using RecommendedMonitors::Added;

MonitorDraft templateDraft(const QString &kind, const QString &name, const QString &sql)
{
    MonitorDraft draft;
    draft.kind = kind;
    draft.name = name;
    draft.sql = sql;
    return draft;
}

// Builds the definition by hand instead of parsing a file, so the spacing and letter case of the
// name and body reach the comparison untouched. Leaving the connection out means the monitor names
// no connector; the cases below expect such a monitor to count for its provider's default
// connector.
WatchDefinition existing(const QString &kind, const QString &name, const QString &body,
                         std::optional<QString> connection = std::nullopt)
{
    WatchDefinition definition;
    definition.kind = kind;
    definition.name = name;
    definition.body = body;
    definition.connection = std::move(connection);
    return definition;
}

// A connector given a problem is one the recommendations have to skip, as "broken" shows below.
Connector connector(const QString &provider, const QString &name, bool isDefault,
                    std::optional<QString> problem = std::nullopt)
{
    return {provider, name, std::nullopt, isDefault, std::move(problem)};
}

// With no monitors these lists give five recommendations: two postgres templates for "main", the
// same two for "warehouse-2", and one shop template for "store". "broken" gets none because it
// carries a problem.
struct Recommend : ::testing::Test {
    const QList<MonitorDraft> templates{
        templateDraft(u"postgres.custom-sql"_s, u"Failed runs"_s, u"select *\nfrom runs where failed"_s),
        templateDraft(u"postgres.validation"_s, u"Null emails"_s, u"SELECT * FROM users WHERE email IS NULL"_s),
        templateDraft(u"shop.orders"_s, u"Late orders"_s, u"status:late"_s),
    };
    const QList<Connector> connectors{
        connector(u"postgres"_s, u"main"_s, true),
        connector(u"postgres"_s, u"broken"_s, false, u"The password is missing."_s),
        connector(u"postgres"_s, u"warehouse-2"_s, false),
        connector(u"shop"_s, u"store"_s, true),
    };

    // "connector: template name" for each recommendation, in order.
    QStringList offered(const QList<WatchDefinition> &definitions, const QSet<Added> &excluding = {}) const
    {
        QStringList out;
        for (const auto &each : RecommendedMonitors::recommendations(templates, connectors, definitions, excluding))
            out.append(each.connector.name + u": "_s + each.draft.name);
        return out;
    }
};

TEST_F(Recommend, EveryUsableConnectorGetsItsProvidersTemplates)
{
    // The order is part of the contract: connectors in their given order, and within each one the
    // templates in theirs. The size is asserted first because the lines below index into the list.
    const auto all = RecommendedMonitors::recommendations(templates, connectors, {}, {});
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(offered({}), (QStringList{u"main: Failed runs"_s, u"main: Null emails"_s,
                                         u"warehouse-2: Failed runs on warehouse-2"_s,
                                         u"warehouse-2: Null emails on warehouse-2"_s, u"store: Late orders"_s}));
    // The default connector's draft is the template as it is; another names its connector.
    EXPECT_EQ(all[0].draft, templates[0]);
    EXPECT_EQ(all[2].draft.connection, u"warehouse-2"_s);
    EXPECT_EQ(all[2].draft.sql, templates[0].sql);
    // The key of an addition joins provider and connector in one half, kind and template name in
    // the other. It uses the template's own name, "Failed runs", and not the draft's longer
    // "Failed runs on warehouse-2".
    EXPECT_EQ(all[2].added, (Added{u"postgres/warehouse-2"_s, u"postgres.custom-sql/Failed runs"_s}));
    EXPECT_EQ(all[2].connector, connectors[2]);

    EXPECT_TRUE(RecommendedMonitors::recommendations(templates, {}, {}, {}).isEmpty());
    EXPECT_TRUE(RecommendedMonitors::recommendations(templates, {connectors[1]}, {}, {}).isEmpty());
}

TEST_F(Recommend, AMonitorAskingTheSameQuestionHoldsTheTemplateBack)
{
    struct Case {
        const char *what;
        WatchDefinition definition;
        QStringList held; // recommendations no longer offered
    };
    // Each case adds one monitor and lists what disappears. In the first, both queries come down
    // to "select * from runs where failed" once runs of whitespace count as one space. SQL keeps
    // its letter case, since case can matter inside quoted text, while the shop filter
    // "STATUS:LATE" equals "status:late". Names are compared without regard to case or outer
    // whitespace.
    const QList<Case> cases{
        {"same SQL, other spacing, on the default connector",
         existing(u"postgres.custom-sql"_s, u"Mine"_s, u"  select *  from\truns\n where failed\n"_s),
         {u"main: Failed runs"_s}},
        {"SQL in another letter case is another question",
         existing(u"postgres.custom-sql"_s, u"Mine"_s, u"SELECT * FROM runs WHERE failed"_s), {}},
        {"a non-SQL query ignores letter case",
         existing(u"shop.orders"_s, u"Mine"_s, u"STATUS:LATE\n"_s), {u"store: Late orders"_s}},
        {"named like the template, whatever its query",
         existing(u"postgres.validation"_s, u"  NULL emails\t"_s, u"select 2"_s), {u"main: Null emails"_s}},
        {"named like the connector's draft",
         existing(u"postgres.custom-sql"_s, u"failed runs ON warehouse-2"_s, u"select 2"_s, u"warehouse-2"_s),
         {u"warehouse-2: Failed runs on warehouse-2"_s}},
        {"another kind never holds a template back",
         existing(u"postgres.validation"_s, u"Failed runs"_s, u"select *\nfrom runs where failed"_s), {}},
        {"a monitor on another connector of the provider counts only there",
         existing(u"postgres.custom-sql"_s, u"Failed runs"_s, u"x"_s, u"warehouse-2"_s),
         {u"warehouse-2: Failed runs on warehouse-2"_s}},
        {"a monitor naming a connector that is not this one",
         existing(u"postgres.custom-sql"_s, u"Failed runs"_s, u"x"_s, u"elsewhere"_s), {}},
    };
    const QStringList everything = offered({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList expected = everything;
        for (const QString &held : c.held)
            expected.removeOne(held);
        EXPECT_EQ(offered({c.definition}), expected);
    }
}

TEST_F(Recommend, AnEarlierAdditionHoldsTheTemplateBackForThatConnectorOnly)
{
    // No monitor exists here, so only the remembered addition can hold the template back. "Failed
    // runs" disappears for "main" but is still offered for "warehouse-2", because the connector is
    // part of the key.
    const QSet<Added> added{{u"postgres/main"_s, u"postgres.custom-sql/Failed runs"_s}};
    EXPECT_EQ(offered({}, added), (QStringList{u"main: Null emails"_s, u"warehouse-2: Failed runs on warehouse-2"_s,
                                                u"warehouse-2: Null emails on warehouse-2"_s, u"store: Late orders"_s}));
}

TEST(RecommendEmpty, AnEmptyTemplateQueryMatchesABlankBody)
{
    // A blank query is still a query to compare. The body of a space, a newline and an em space
    // (U+2003) trims to nothing and equals the empty template, so trimming has to cover Unicode
    // spaces. The body "x" differs, and the template stays on offer.
    const QList<MonitorDraft> templates{templateDraft(u"shop.orders"_s, u"Everything"_s, u""_s)};
    const QList<Connector> connectors{connector(u"shop"_s, u"store"_s, true)};
    EXPECT_TRUE(RecommendedMonitors::recommendations(templates, connectors,
                                                     {existing(u"shop.orders"_s, u"Mine"_s, u" \n\u2003"_s)}, {})
                    .isEmpty());
    EXPECT_EQ(RecommendedMonitors::recommendations(templates, connectors,
                                                   {existing(u"shop.orders"_s, u"Mine"_s, u"x"_s)}, {})
                  .size(),
              1);
}

} // namespace
