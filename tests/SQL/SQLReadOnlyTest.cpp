/*
 * Checks the rules that decide, from the text alone, whether a monitor may run a piece of SQL.
 * SQLReadOnly::problem() takes the SQL, a set of refused words and optionally MySQL's comment
 * rules, and returns either nothing or the message for the first problem it meets. The tables pair
 * each statement with that answer, mostly to pin down where strings, quoted names, comments and
 * words begin and end. A last test covers which monitor kinds run SQL at all.
 */
#include "Connectors/SQLWarehouses.h"
#include "SQLTestPrinting.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString oneStatement = u"Monitors run one statement; remove what follows the ;."_s;

// The message shows the word as it stands in the refused set, so "delete from t" is reported as
// DELETE.
QString writes(const QString &word)
{
    return u"Monitors only read: this SQL uses "_s + word + u". Quote a column of that name in backticks."_s;
}

struct GuardCase {
    QString sql;
    std::optional<QString> problem;
};

TEST(SQLReadOnly, Problems)
{
    // The set holds upper-case words and the SQL is matched whatever its case. DROP is left out,
    // so a case with "; DROP x" can only fail for being a second statement.
    const QSet<QString> refused{u"DELETE"_s, u"INSERT"_s, u"HANDLER"_s};
    const QList<GuardCase> cases{
        {u"SELECT 1;"_s, std::nullopt},
        {u"SELECT 1;  \n\t "_s, std::nullopt},
        {u"SELECT 1; -- done"_s, std::nullopt},
        {u"SELECT 1; /* done */"_s, std::nullopt},
        {u"SELECT 1; SELECT 2"_s, oneStatement},
        {u"SELECT 1; 2"_s, oneStatement},
        {u"SELECT 1; 'x'"_s, oneStatement},
        {u"SELECT 'delete me' FROM t /* DELETE */"_s, std::nullopt},
        {u"SELECT delete_flag, delete2 FROM t"_s, std::nullopt},
        {u"delete from t"_s, writes(u"DELETE"_s)},
        {u"SELECT `delete` FROM t"_s, std::nullopt},
        {u"SELECT `a``delete` FROM t"_s, std::nullopt},
        {u"SELECT \"delete\" FROM t"_s, std::nullopt},
        {u"SELECT 'it\\'s'; DROP x"_s, oneStatement},
        {u"SELECT \"a\\\"b\" FROM t WHERE x = 1 INSERT"_s, writes(u"INSERT"_s)},
        {u"SELECT x FROM t ORDER BY delete"_s, writes(u"DELETE"_s)},
        {u"SELECT handler FROM t"_s, writes(u"HANDLER"_s)},
        {u"SELECT 1 INTO$delete"_s, writes(u"DELETE"_s)}, // "$" is not part of a word
        {u"SELECT 2delete"_s, writes(u"DELETE"_s)},       // a digit never starts a word
        {u"SELECT 'open ; DELETE"_s, std::nullopt},       // an unclosed run reaches the end
        {u"SELECT 1 /*/ DELETE"_s, std::nullopt},
        {u"SELECT 1 /* a */ DELETE"_s, writes(u"DELETE"_s)},
        {u"SELECT 1 -- a\r\nDELETE"_s, writes(u"DELETE"_s)},
        {u"SELECT 1; ;"_s, std::nullopt},
        {u"DELETE; SELECT"_s, writes(u"DELETE"_s)}, // the first problem wins
        {u"SELECT deleté FROM t"_s, std::nullopt},
        {u"SELECT delete\u0301 FROM t"_s, std::nullopt}, // the accent belongs to the last letter
        {QString(), std::nullopt},
    };
    for (const GuardCase &c : cases)
        EXPECT_EQ(SQLReadOnly::problem(c.sql, refused), c.problem) << c.sql.toStdString();
}

// MySQL's comments: "#" runs to the end of the line, and "--" is a comment
// only before white space or a control character.
TEST(SQLReadOnly, MySQLComments)
{
    const QSet<QString> refused{u"DELETE"_s};
    struct Case {
        QString sql;
        std::optional<QString> standard;
        std::optional<QString> mysql;
    };
    // In "--1; DELETE" the standard rules see a comment up to the end, while MySQL sees two minus
    // signs, then a semicolon with more text, which is reported before DELETE is reached. In "#
    // it's" the standard rules read an unclosed string that swallows the next line.
    const QList<Case> cases{
        {u"SELECT 1 # it's\nDELETE FROM t"_s, std::nullopt, writes(u"DELETE"_s)},
        {u"SELECT 1 # ; DELETE\n"_s, oneStatement, std::nullopt},
        {u"SELECT 2 --1; DELETE FROM t"_s, std::nullopt, oneStatement},
        {u"SELECT 2 --delete"_s, std::nullopt, writes(u"DELETE"_s)},
        {u"SELECT 1 -- ; DELETE"_s, std::nullopt, std::nullopt},
        {u"SELECT 1 --\t; DELETE"_s, std::nullopt, std::nullopt},
        {u"SELECT 1 --\r\nDELETE"_s, writes(u"DELETE"_s), writes(u"DELETE"_s)},
        {u"SELECT 1; --"_s, std::nullopt, std::nullopt},
        {u"SELECT '#', \"--\" FROM t"_s, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // Leaving out the third argument selects the standard comment rules.
        EXPECT_EQ(SQLReadOnly::problem(c.sql, refused), c.standard) << c.sql.toStdString();
        EXPECT_EQ(SQLReadOnly::problem(c.sql, refused, SQLReadOnly::Comments::mysql), c.mysql)
            << c.sql.toStdString();
    }
}

TEST(SQLWarehouses, RunsSQL)
{
    EXPECT_TRUE(SQLWarehouses::runsSQL(u"snowflake.custom-sql"));
    EXPECT_TRUE(SQLWarehouses::runsSQL(u"snowflake"));
    EXPECT_TRUE(SQLWarehouses::runsSQL(u"mysql.validation"));
    EXPECT_TRUE(SQLWarehouses::runsSQL(u"clickhouse.custom-sql"));
    // The service name alone does not decide: clickhouse.custom-sql runs SQL, but
    // clickhouse.disk-space does not.
    EXPECT_FALSE(SQLWarehouses::runsSQL(u"databricks.job-runs"));
    EXPECT_FALSE(SQLWarehouses::runsSQL(u"clickhouse.disk-space"));
    EXPECT_FALSE(SQLWarehouses::runsSQL(u"github.workflow-runs"));
    EXPECT_FALSE(SQLWarehouses::runsSQL(u""));
}

} // namespace
