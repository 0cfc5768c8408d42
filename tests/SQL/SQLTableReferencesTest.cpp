/*
 * Checks how table names are taken out of SQL text, first from whole statements through
 * SQLTables::referenced and then step by step. The step tests cover blanking comments and
 * literals, splitting text into tokens, collecting the names a WITH clause defines, and completing
 * a short name with a default database and schema. Plain values pass between the steps, so
 * tokenize's list goes straight into commonTableExpressions.
 */
#include "Connectors/SQLTableReferences.h"
#include "SQLTestPrinting.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// name becomes part of the GoogleTest test name, so it has to be unique and hold only letters,
// digits and underscores.
struct ReferenceCase {
    const char *name;
    QString sql;
    QStringList tables;
};

class SQLTableReferences : public testing::TestWithParam<ReferenceCase> {};

TEST_P(SQLTableReferences, FindsTablesAsWritten)
{
    EXPECT_EQ(SQLTables::referenced(GetParam().sql), GetParam().tables) << GetParam().sql.toStdString();
}

// Expected names keep the spelling and quotes of the SQL. Orders, orders and ORDERS count as one
// table under the first spelling, a name followed by a parenthesis is a function call and is left
// out, and the FROM inside EXTRACT or SUBSTRING introduces no table.
INSTANTIATE_TEST_SUITE_P(
    Statements, SQLTableReferences,
    testing::Values(
        ReferenceCase{"dottedAndJoined",
                      u"SELECT * FROM analytics.public.orders o JOIN users u ON u.id = o.user_id"_s,
                      {u"analytics.public.orders"_s, u"users"_s}},
        ReferenceCase{"commentsAndStrings",
                      u"SELECT 'FROM fake' AS x -- FROM hidden\nFROM real_one /* FROM gone */ WHERE a = 'b''FROM c'"_s,
                      {u"real_one"_s}},
        ReferenceCase{"lineCommentKeepsBreak", u"SELECT 1 FROM--comment\r\norders"_s, {u"orders"_s}},
        ReferenceCase{"blockCommentSeparates", u"SELECT 1 FROM/**/orders"_s, {u"orders"_s}},
        ReferenceCase{"commonTableExpression",
                      u"WITH recent AS (SELECT * FROM orders), older AS (SELECT 1 FROM archive) SELECT * FROM recent JOIN older ON true"_s,
                      {u"orders"_s, u"archive"_s}},
        ReferenceCase{"recursiveIsNotRecognised",
                      u"WITH RECURSIVE t AS (SELECT 1) SELECT * FROM t"_s, {u"t"_s}},
        ReferenceCase{"extractIsNotATable",
                      u"SELECT EXTRACT(YEAR FROM created_at), SUBSTRING(s FROM 2) FROM events"_s, {u"events"_s}},
        ReferenceCase{"subqueryAfterIn",
                      u"SELECT count(*) FROM orders WHERE user_id IN (SELECT id FROM users)"_s,
                      {u"orders"_s, u"users"_s}},
        ReferenceCase{"subqueryAfterFrom", u"SELECT * FROM (SELECT * FROM inner_t) x"_s, {u"inner_t"_s}},
        ReferenceCase{"tableFunction", u"SELECT * FROM generate_series(1, 10) g"_s, {}},
        ReferenceCase{"skippedWords",
                      u"SELECT * FROM LATERAL f(x) JOIN TABLE(g()) JOIN UNNEST(a) JOIN VALUES (1)"_s, {}},
        ReferenceCase{"repeatIgnoringCase", u"SELECT * FROM Orders JOIN orders ON true JOIN ORDERS"_s,
                      {u"Orders"_s}},
        ReferenceCase{"quotedName", u"SELECT * FROM \"My Schema\".\"Order Items\""_s,
                      {u"\"My Schema\".\"Order Items\""_s}},
        ReferenceCase{"unclosedQuotedName", u"SELECT * FROM \"open"_s, {u"\"open\""_s}},
        ReferenceCase{"onlyFirstOfCommaList", u"SELECT * FROM a, b"_s, {u"a"_s}},
        ReferenceCase{"trailingDot", u"SELECT * FROM a."_s, {u"a"_s}},
        ReferenceCase{"dollarAndDigitsInWord", u"SELECT * FROM t$1_x"_s, {u"t$1_x"_s}},
        ReferenceCase{"unicodeNames", u"SELECT * FROM café.bestellungen"_s, {u"café.bestellungen"_s}},
        ReferenceCase{"combiningAccentStaysInWord", u"SELECT * FROM cafe\u0301s"_s, {u"cafe\u0301s"_s}},
        ReferenceCase{"unclosedLiteralSwallowsRest", u"SELECT 'x FROM a"_s, {}},
        ReferenceCase{"unclosedBlockComment", u"SELECT 1 /* FROM a"_s, {}},
        ReferenceCase{"empty", QString(), {}},
        ReferenceCase{"noFrom", u"SELECT 1 + 2"_s, {}}),
    [](const testing::TestParamInfo<ReferenceCase> &info) { return std::string(info.param.name); });

// A line comment goes but its line break stays, a block comment becomes one space, and a literal
// becomes a space and two quotes. So x = 'it''s' y has two spaces after the equals sign, one of
// its own and one added, and the doubled quote does not end the literal.
TEST(SQLTableReferencesSteps, StrippingReplacesCommentsAndLiterals)
{
    EXPECT_EQ(SQLTables::stripped(u"a -- c\nb"_s), u"a \nb"_s);
    EXPECT_EQ(SQLTables::stripped(u"a/* x */b"_s), u"a b"_s);
    EXPECT_EQ(SQLTables::stripped(u"a/*/b"_s), u"a "_s); // "*/" must come after the opening pair
    EXPECT_EQ(SQLTables::stripped(u"x = 'it''s' y"_s), u"x =  '' y"_s);
    EXPECT_EQ(SQLTables::stripped(u"x = 'open"_s), u"x =  ''"_s);
    EXPECT_EQ(SQLTables::stripped(u"-- all"_s), QString());
}

TEST(SQLTableReferencesSteps, Tokens)
{
    using T = SQLTables::Token;
    // Spaces give no token, while the 1 and the semicolon each give other(). A quoted name is one
    // word with its quotes, even with a space inside.
    EXPECT_EQ(SQLTables::tokenize(u"a.b(1) \"q x\";"_s),
              (QList<T>{T::word(u"a"_s), T::dot(), T::word(u"b"_s), T::open(), T::other(), T::close(),
                        T::word(u"\"q x\""_s), T::other()}));
    // A digit cannot start a word, so 9 is split off as other(); in t$1_x above the digit follows
    // a letter and stays.
    EXPECT_EQ(SQLTables::tokenize(u"9lives"_s), (QList<T>{T::other(), T::word(u"lives"_s)}));
}

TEST(SQLTableReferencesSteps, CommonTableExpressionNeedsWithOrComma)
{
    // Names come back in upper case. a follows WITH and b follows a comma, but x follows SELECT,
    // so its AS with a parenthesis defines nothing.
    const auto names = SQLTables::commonTableExpressions(
        SQLTables::tokenize(u"with a as (select 1), b AS (select 2) select x as (y)"_s));
    EXPECT_EQ(names, (QSet<QString>{u"A"_s, u"B"_s}));
}

struct QualifyCase {
    QString name;
    std::optional<QString> database;
    std::optional<QString> schema;
    bool upper;
    QString expected;
};

TEST(SQLTableReferencesSteps, Qualified)
{
    // orders with a database but no schema stays orders, because db.orders would read as a schema
    // and a table; sch.orders takes only the database and ignores the other schema. Upper-casing
    // skips quoted parts, a dot inside quotes does not split, and empty parts as in ..orders are
    // dropped.
    const QList<QualifyCase> cases{
        {u"orders"_s, u"db"_s, u"sch"_s, true, u"DB.SCH.ORDERS"_s},
        {u"sch.orders"_s, u"db"_s, u"other"_s, false, u"db.sch.orders"_s},
        {u"orders"_s, u"db"_s, std::nullopt, false, u"orders"_s},
        {u"orders"_s, std::nullopt, u"sch"_s, false, u"sch.orders"_s},
        {u"a.b.c"_s, u"db"_s, u"sch"_s, true, u"A.B.C"_s},
        {u"\"Mixed\".orders"_s, u"db"_s, std::nullopt, true, u"DB.\"Mixed\".ORDERS"_s},
        {u"\"a.b\""_s, u"db"_s, u"s"_s, false, u"db.\"a.b\""_s},
        {u"..orders"_s, std::nullopt, u"s"_s, false, u"s.orders"_s},
    };
    for (const QualifyCase &c : cases)
        EXPECT_EQ(SQLTables::qualified(c.name, c.database, c.schema, c.upper), c.expected) << c.name.toStdString();
}

} // namespace
