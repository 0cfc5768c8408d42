// Validation rules written as SQL, and the one-off probe of a draft or monitor.

#include "PreparedProvider.h"

#include "Connectors/ConnectorProviders.h"
#include "Support/Text.h"
#include "Watch/MonitorDrafts.h"
#include "Watch/ValidationRules.h"
#include "Connectors/WatchFileError.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Condition = ValidationRule::Condition;
using Escapes = ValidationRule::Escapes;

TEST(ValidationRule, EachConditionBecomesItsWhereClause)
{
    struct Case {
        ValidationRule rule;
        QString where;
    };
    // Table and column lose their outer spaces and tabs, and so does a number: " 0 " gives a bare
    // 0. A null test drops the value it was given. A set is split at commas, each part is trimmed,
    // empty parts are skipped and the rest become literals one by one, so "paid, refunded,,42"
    // gives two quoted words and a bare 42. With only commas the list ends up empty.
    const QList<Case> cases{
        {{u" users "_s, u"\temail "_s, Condition::isNullOrEmpty, u"ignored"_s}, u"email IS NULL OR email = ''"_s},
        {{u"users"_s, u"email"_s, Condition::isNull, u"x"_s}, u"email IS NULL"_s},
        {{u"orders"_s, u"amount"_s, Condition::less, u" 0 "_s}, u"amount < 0"_s},
        {{u"orders"_s, u"amount"_s, Condition::less, u"zero"_s}, u"amount < 'zero'"_s},
        {{u"orders"_s, u"amount"_s, Condition::greater, u"-3.5"_s}, u"amount > -3.5"_s},
        {{u"orders"_s, u"name"_s, Condition::equal, u"O'Brien"_s}, u"name = 'O''Brien'"_s},
        {{u"orders"_s, u"code"_s, Condition::notEqual, u"042"_s}, u"code <> '042'"_s},
        {{u"orders"_s, u"status"_s, Condition::notInSet, u"paid, refunded,,42"_s},
         u"status NOT IN ('paid', 'refunded', 42)"_s},
        {{u"orders"_s, u"status"_s, Condition::notInSet, u",,"_s}, u"status NOT IN ()"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where.toStdString());
        // The expected text is put together here from the trimmed table and the clause, so the
        // cases need to spell out only what follows WHERE.
        EXPECT_EQ(c.rule.sql(u"postgres.validation"_s),
                  u"SELECT *\nFROM "_s + Text::trimmedSpacesAndTabs(c.rule.table) + u"\nWHERE "_s + c.where);
    }
}

TEST(ValidationRule, LiteralsStayBareOnlyForPlainDecimals)
{
    struct Case {
        QString text;
        QString standard;
        QString backslash;
    };
    // A bare number is an optional minus, an integer part without extra leading zeros and, after a
    // point, at least one digit. "042" is quoted because as a number it would lose its zero and no
    // longer match a text code. "12" followed by a line break is quoted too: a pattern ending in
    // "$" would accept it, since "$" also matches just before a final newline.
    const QList<Case> cases{
        {u"42"_s, u"42"_s, u"42"_s},
        {u"-3.5"_s, u"-3.5"_s, u"-3.5"_s},
        {u"0"_s, u"0"_s, u"0"_s},
        {u"042"_s, u"'042'"_s, u"'042'"_s},
        {u"1e5"_s, u"'1e5'"_s, u"'1e5'"_s},
        {u"+7"_s, u"'+7'"_s, u"'+7'"_s},
        {u".5"_s, u"'.5'"_s, u"'.5'"_s},
        {u"1."_s, u"'1.'"_s, u"'1.'"_s},
        {u"-0"_s, u"-0"_s, u"-0"_s},
        {u"abc"_s, u"'abc'"_s, u"'abc'"_s},
        {u""_s, u"''"_s, u"''"_s},
        {u"12\n"_s, u"'12\n'"_s, u"'12\n'"_s},
        {u"O'Brien"_s, u"'O''Brien'"_s, u"'O''Brien'"_s},
        // A backslash is itself in standard SQL, and escapes in the other dialects.
        {u"C:\\temp\\"_s, u"'C:\\temp\\'"_s, u"'C:\\\\temp\\\\'"_s},
        {u"\\' OR 1=1 --"_s, u"'\\'' OR 1=1 --'"_s, u"'\\\\'' OR 1=1 --'"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ValidationRule::literal(c.text, Escapes::standard), c.standard);
        // Quotes are doubled in both dialects, backslashes only in this one. For text starting
        // with a backslash and a quote, doubling just the quote would let the backslash escape the
        // first of the pair, and the second would end the literal early.
        EXPECT_EQ(ValidationRule::literal(c.text, Escapes::backslash), c.backslash);
    }

    // The dialect follows from the provider in front of the dot, so the bare "mysql" gives the
    // same answer as "mysql.validation". Kinds of other providers fall back to standard escapes.
    for (const QString &kind : {u"mysql.validation"_s, u"snowflake.validation"_s, u"databricks.validation"_s,
                                u"clickhouse.validation"_s, u"mysql"_s})
        EXPECT_EQ(ValidationRule::escapesFor(kind), Escapes::backslash) << kind.toStdString();
    for (const QString &kind : {u"postgres.validation"_s, u"github.issues"_s, u""_s})
        EXPECT_EQ(ValidationRule::escapesFor(kind), Escapes::standard) << kind.toStdString();

    // A value ending in a backslash shows why sql() has to be given the kind. In MySQL a single
    // backslash before the closing quote would escape it and leave the literal open; in standard
    // SQL doubling it would change the path being compared.
    const ValidationRule path{u"files"_s, u"path"_s, Condition::equal, u"a\\"_s};
    EXPECT_TRUE(path.sql(u"mysql.validation"_s).endsWith(u"WHERE path = 'a\\\\'"_s));
    EXPECT_TRUE(path.sql(u"postgres.validation"_s).endsWith(u"WHERE path = 'a\\'"_s));
}

TEST(ValidationRule, CompletenessNeedsTableColumnAndAValueWhereOneIsTaken)
{
    struct Case {
        ValidationRule rule;
        bool complete;
    };
    // The null conditions are complete without a value, whereas a comparison needs one that is
    // more than blanks. A table of only a space and a tab counts as missing, in line with the
    // trimming that sql() does.
    const QList<Case> cases{
        {{u"users"_s, u"email"_s, Condition::isNull, {}}, true},
        {{u"users"_s, u"email"_s, Condition::isNullOrEmpty, {}}, true},
        {{u" \t"_s, u"email"_s, Condition::isNull, {}}, false},
        {{u"users"_s, u""_s, Condition::isNull, {}}, false},
        {{u"users"_s, u"age"_s, Condition::greater, u" "_s}, false},
        {{u"users"_s, u"age"_s, Condition::greater, u"18"_s}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rule.isComplete(), c.complete) << c.rule.sql(Escapes::standard).toStdString();

    QStringList labels;
    // Raw values have to survive the way there and back for each condition. The labels gathered on
    // the way also pin the order of allConditions().
    for (Condition condition : ValidationRule::allConditions()) {
        EXPECT_EQ(ValidationRule::conditionFromRawValue(ValidationRule::rawValue(condition)), condition);
        labels.append(ValidationRule::label(condition));
    }
    EXPECT_EQ(labels, (QStringList{u"is null"_s, u"is null or empty"_s, u"is greater than"_s, u"is less than"_s,
                                   u"is equal to"_s, u"is not equal to"_s, u"is not in set"_s}));
}

// The registry is declared last because members are built in declaration order and it takes both
// providers. It shares them with the test, so an answer prepared later is the one a probe gets.
struct Probe : ::testing::Test {
    std::shared_ptr<PreparedProvider> shop =
        std::make_shared<PreparedProvider>(u"shop"_s, u"Shop"_s, QList<MonitorKind>{testKind(u"shop"_s, u"orders"_s)},
                                           QList<Connector>{{u"shop"_s, u"main"_s, std::nullopt, true, std::nullopt}});
    std::shared_ptr<PreparedProvider> crm =
        std::make_shared<PreparedProvider>(u"crm"_s, u"CRM"_s, QList<MonitorKind>{testKind(u"crm"_s, u"deals"_s)},
                                           QList<Connector>{{u"crm"_s, u"sales"_s, std::nullopt, true, std::nullopt}});
    ConnectorRegistry registry{{shop, crm}};
};

TEST_F(Probe, ADraftRunsOnceOnItsKindsProviderWithTheTestTag)
{
    const ResultSet rows = table({u"id"_s}, {{u"1"_s}}, true);
    MonitorDraft draft;
    draft.name = u"Deals"_s;
    draft.kind = u"crm.deals"_s;
    draft.sql = u"stage:won"_s;
    // A draft goes through the monitor file format before it runs: it gets the id "test.sql", and
    // its query comes back with a closing newline. The answer carries a warning, is marked
    // incomplete and holds a truncated table, yet the probe returns that table as it is and does
    // not fail.
    crm->answer([&](const WatchDefinition &definition) {
        EXPECT_EQ(definition.id, u"test.sql"_s);
        EXPECT_EQ(definition.body, u"stage:won\n"_s);
        return QueryAnswer{rows, {u"dropped"_s}, std::nullopt, false};
    });
    EXPECT_EQ(WatchProbe::run(draft, registry), rows);
    EXPECT_EQ(crm->tags, QStringList{u"quenlark:test"_s});
    EXPECT_TRUE(shop->tags.isEmpty());
}

TEST_F(Probe, FailuresPassThroughUnchanged)
{
    MonitorDraft broken;
    broken.name = u"Broken"_s;
    broken.sql = u"select 1"_s;
    broken.kind = u"crm.deals"_s;
    // The extra header line is valid in form but "most" is no alert rule, so the draft has to fail
    // in the parser, before a provider is chosen.
    broken.headerExtras = {u"-- alert: most"_s};
    try {
        WatchProbe::run(broken, registry);
        ADD_FAILURE() << "a draft that does not parse must fail";
    } catch (const WatchFileError &error) {
        EXPECT_EQ(error.errorCase(), WatchFileError::Case::invalidValue);
        EXPECT_EQ(error.key(), u"alert"_s);
    }

    // No provider "hr": the owner of its connector ("sales", the CRM) refuses the kind.
    WatchDefinition stray = parsed(u"-- name: S\n-- kind: hr.people\n-- connector: sales\n\nx\n"_s);
    try {
        WatchProbe::run(stray, registry);
        ADD_FAILURE() << "a kind nobody owns must fail";
    } catch (const WatchFileError &error) {
        EXPECT_EQ(error, WatchFileError::unknownKind(u"hr.people"_s));
    }
    // Both refusals came before the query: the CRM provider holds no tag, although its connector
    // was the one that "sales" led to.
    EXPECT_TRUE(crm->tags.isEmpty());

    shop->answer([](const WatchDefinition &) -> QueryAnswer { throw MessageError(u"Signed out."_s, CheckErrorCategory::auth); });
    try {
        WatchProbe::run(parsed(u"-- name: S\n-- kind: shop.orders\n\nx\n"_s), registry);
        ADD_FAILURE() << "the provider's error must pass";
    } catch (const MessageError &error) {
        EXPECT_EQ(error.message(), u"Signed out."_s);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::auth);
    }
    // With an empty registry nobody can own the kind, and the probe reports this as a problem of
    // the monitor file, not as a failed run.
    EXPECT_THROW(WatchProbe::run(parsed(u"-- name: S\n-- kind: shop.orders\n\nx\n"_s), ConnectorRegistry()),
                 WatchFileError);
}

} // namespace
