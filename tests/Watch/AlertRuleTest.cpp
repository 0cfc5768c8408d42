/*
 * Checks that alert rules survive the trip from header text to value and back, and that their
 * comparisons give the right verdict for complete and for cut-short row counts. Tables of cases
 * run through shared assertions that stream the case's text or symbol, so a failure names the row
 * that broke. The last test pins the wording, category and equality of watch file errors, which
 * means a changed sentence has to be changed here too.
 */
#include "Connectors/AlertRule.h"
#include "Connectors/WatchFileError.h"

#include "WatchTestPrinting.h"

#include <gtest/gtest.h>

using Comparison = AlertRule::Comparison;

TEST(AlertRule, ReadsHeaderValues)
{
    // Keywords ignore case and outer blanks, but the operator needs blanks around it: "count > 0"
    // reads and "count>0" does not. The operand is a whole number from 0 up to the largest signed
    // 64-bit value, so one past 9223372036854775807 gives nullopt instead of wrapping.
    struct Case {
        const char *text;
        std::optional<AlertRule> rule;
    } cases[] = {
        {"new-rows", AlertRule::newRows()},
        {" New Rows ", AlertRule::newRows()},
        {"count > 0", AlertRule::rowCount(Comparison::greater, 0)},
        {"COUNT == 3", AlertRule::rowCount(Comparison::equal, 3)},
        {"count   >=   +5", AlertRule::rowCount(Comparison::greaterOrEqual, 5)},
        {"count != 9223372036854775807", AlertRule::rowCount(Comparison::notEqual, 9223372036854775807LL)},
        {"count != 9223372036854775808", std::nullopt},
        {"count>0", std::nullopt},
        {"count > -1", std::nullopt},
        {"count => 1", std::nullopt},
        {"count > 1.5", std::nullopt},
        {"count > 1 extra", std::nullopt},
        {"rows > 1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AlertRule::fromHeaderValue(QString::fromLatin1(c.text)), c.rule) << c.text;
}

TEST(AlertRule, WordsAndComparisons)
{
    EXPECT_EQ(AlertRule::newRows().headerValue(), QStringLiteral("new-rows"));
    EXPECT_EQ(AlertRule::newRows().summary(), QStringLiteral("New rows"));
    EXPECT_EQ(AlertRule::rowCount(Comparison::greaterOrEqual, 5).headerValue(), QStringLiteral("count >= 5"));
    EXPECT_EQ(AlertRule::rowCount(Comparison::greaterOrEqual, 5).summary(), QStringLiteral("Row count at least 5"));
    // Reads back what each listed comparison writes, so an operator that headerValue writes but
    // fromHeaderValue cannot read fails here.
    for (Comparison c : AlertRule::allComparisons()) {
        const AlertRule rule = AlertRule::rowCount(c, 7);
        EXPECT_EQ(AlertRule::fromHeaderValue(rule.headerValue()), rule);
    }

    struct Case {
        Comparison comparison;
        bool below, at, above;                           // holds for 4, 5, 6 against 5
        // For a cut-short result the count is a lower bound, and an empty optional means unseen
        // rows could still change the verdict. With 5 rows seen against 5, "greater" stays open
        // because a sixth may exist, "greaterOrEqual" is already true and "less" already false.
        std::optional<bool> atLeastBelow, atLeastAt, atLeastAbove;  // cut short at 4, 5, 6 rows
    } cases[] = {
        {Comparison::greater, false, false, true, std::nullopt, std::nullopt, true},
        {Comparison::greaterOrEqual, false, true, true, std::nullopt, true, true},
        {Comparison::less, true, false, false, std::nullopt, false, false},
        {Comparison::lessOrEqual, true, true, false, std::nullopt, std::nullopt, false},
        {Comparison::equal, false, true, false, std::nullopt, std::nullopt, false},
        {Comparison::notEqual, true, false, true, std::nullopt, std::nullopt, true},
    };
    for (const Case &c : cases) {
        const std::string name = AlertRule::symbol(c.comparison).toStdString();
        EXPECT_EQ(AlertRule::holds(c.comparison, 4, 5), c.below) << name;
        EXPECT_EQ(AlertRule::holds(c.comparison, 5, 5), c.at) << name;
        EXPECT_EQ(AlertRule::holds(c.comparison, 6, 5), c.above) << name;
        EXPECT_EQ(AlertRule::holdsAtLeast(c.comparison, 4, 5), c.atLeastBelow) << name;
        EXPECT_EQ(AlertRule::holdsAtLeast(c.comparison, 5, 5), c.atLeastAt) << name;
        EXPECT_EQ(AlertRule::holdsAtLeast(c.comparison, 6, 5), c.atLeastAbove) << name;
    }
    EXPECT_EQ(AlertRule::label(Comparison::notEqual), QStringLiteral("not equal to"));
}

TEST(WatchFileError, Sentences)
{
    // The connector named in the sentence is the part of the kind before the dot:
    // "gitlab.pipelines" gives "gitlab".
    EXPECT_EQ(WatchFileError::unknownKind(QStringLiteral("gitlab.pipelines")).message(),
              QStringLiteral("This version of Quenlark has no gitlab connector, so it cannot run this gitlab.pipelines "
                             "monitor. Delete the monitor, or update Quenlark if it was made by a newer version."));
    EXPECT_EQ(WatchFileError::noStatement().message(), QStringLiteral("The file has no SQL after its header."));
    EXPECT_EQ(WatchFileError::invalidValue(QStringLiteral("every"), QStringLiteral("5"), QStringLiteral("why")).message(),
              QStringLiteral("Invalid every \"5\": why"));
    EXPECT_EQ(WatchFileError::noStatement().checkCategory(), CheckErrorCategory::configuration);
    EXPECT_EQ(WatchFileError::notReadOnly(QStringLiteral("DROP")), WatchFileError::notReadOnly(QStringLiteral("DROP")));
    // The detail is the same in both errors, so the kind of error has to take part in equality.
    EXPECT_FALSE(WatchFileError::notReadOnly(QStringLiteral("DROP")) == WatchFileError::unknownKind(QStringLiteral("DROP")));
}
