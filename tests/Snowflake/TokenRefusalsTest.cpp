/*
 * Checks how a list of check records is boiled down to a verdict per connector on whether its
 * token was refused. Verdicts are kept under the provider, a slash and the connector's name, with
 * nothing after the slash for records that name no connector. A default connector is judged by
 * both its own key and the nameless one, any other by its own key only. The helpers build records
 * and connectors that differ just in what a test is about.
 */
#include "Watch/TokenRefusals.h"

#include "Connectors/Connectors.h"
#include "Watch/CheckLog.h"

#include <gtest/gtest.h>

using Outcome = CheckRecord::Outcome;
using Category = CheckRecord::ErrorCategory;

namespace {

// A fixed day in UTC, so records are ordered by hour and minute alone, whatever the time zone of
// the machine.
QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2026, 12, 15), QTime(hour, minute), Qt::UTC);
}

// Passing no connector makes a record that names none. The two optional numbers are filled only
// for outcomes that are not errors, and the category is independent of the outcome, so a test can
// pair a quiet outcome with an auth error.
CheckRecord record(std::optional<QString> connector, const QDateTime &start, Outcome outcome,
                   std::optional<Category> error = std::nullopt)
{
    const bool ran = !CheckRecord::isError(outcome);
    return CheckRecord(QStringLiteral("w.sql"), QStringLiteral("snowflake"), QStringLiteral("snowflake.custom-sql"),
                       std::move(connector), start, 1, outcome, ran ? std::optional<qint64>(1) : std::nullopt,
                       ran ? std::optional<qint64>(0) : std::nullopt, error);
}

Connector connector(const char *name, bool isDefault)
{
    Connector c;
    c.provider = QStringLiteral("snowflake");
    c.name = QString::fromLatin1(name);
    c.isDefault = isDefault;
    return c;
}

const QString X = QStringLiteral("X");

} // namespace

// Without records even a default connector counts as not refused.
TEST(TokenRefusals, EmptyRefusesNothing)
{
    const TokenRefusals refusals;
    EXPECT_FALSE(refusals.isRefused(connector("X", true)));
    EXPECT_TRUE(refusals.verdicts().isEmpty());
}

// The nameless failure lands under "snowflake/", which refuses the default X but leaves Y alone.
TEST(TokenRefusals, DefaultConnectorOwnsTheChecksThatNameNone)
{
    const TokenRefusals refusals({record(std::nullopt, at(10, 0), Outcome::failed, Category::auth)});
    EXPECT_TRUE(refusals.isRefused(connector("X", true)));
    EXPECT_FALSE(refusals.isRefused(connector("Y", false)));
    EXPECT_EQ(refusals.verdicts(), (QMap<QString, bool>{{QStringLiteral("snowflake/"), true}}));
}

// The latest start time decides, not the place in the list; the place matters only between equal
// times. The auth category refuses whatever the outcome, a success without it clears, and other
// failures leave the earlier verdict standing.
TEST(TokenRefusals, WhichRecordsDecide)
{
    struct Case {
        // Printed when the case fails, to say which rule broke.
        const char *what;
        QList<CheckRecord> records;
        bool refused;
    };
    // In the first case the success of 10:05 is listed before the refusal of 10:00 and still wins.
    // In the fourth, the rate limit at 11:00 is newer but says nothing about the token, so the
    // refusal of 10:00 holds.
    const Case cases[] = {
        {"a newer success noted first wins over an older refusal",
         {record(X, at(10, 5), Outcome::quiet), record(X, at(10, 0), Outcome::failed, Category::auth)}, false},
        {"equal times: the one noted last decides",
         {record(X, at(10, 0), Outcome::failed, Category::auth), record(X, at(10, 0), Outcome::fired)}, false},
        {"equal times the other way round",
         {record(X, at(10, 0), Outcome::fired), record(X, at(10, 0), Outcome::failed, Category::auth)}, true},
        {"a throttled failure of another category changes nothing",
         {record(X, at(10, 0), Outcome::failed, Category::auth),
          record(X, at(11, 0), Outcome::throttled, Category::rateLimited)}, true},
        {"a throttled failure classed auth refuses",
         {record(X, at(10, 0), Outcome::quiet), record(X, at(11, 0), Outcome::throttled, Category::auth)}, true},
        {"a failure without a category tells nothing",
         {record(X, at(10, 0), Outcome::quiet), record(X, at(11, 0), Outcome::failed)}, false},
        {"a hand-made quiet line with the auth category refuses",
         {record(X, at(10, 0), Outcome::quiet, Category::auth)}, true},
        {"a truncated check clears a refusal",
         {record(X, at(10, 0), Outcome::transient, Category::auth), record(X, at(10, 1), Outcome::truncated)}, false},
    };
    // The connector is not the default, so only its name key can decide here.
    for (const auto &c : cases)
        EXPECT_EQ(TokenRefusals(c.records).isRefused(connector("X", false)), c.refused) << c.what;
}

TEST(TokenRefusals, NewestOfTheNameKeyAndTheProviderKey)
{
    const Connector x = connector("X", true);
    // The nameless refusal at 9:00 is older than X's own success at 9:30, so X is accepted.
    TokenRefusals refusedEarlier({record(std::nullopt, at(9, 0), Outcome::failed, Category::auth),
                                  record(X, at(9, 30), Outcome::quiet)});
    EXPECT_FALSE(refusedEarlier.isRefused(x));
    // With the times swapped, the nameless refusal is the newer one and wins over X's success.
    TokenRefusals refusedLater({record(std::nullopt, at(9, 30), Outcome::failed, Category::auth),
                                record(X, at(9, 0), Outcome::quiet)});
    EXPECT_TRUE(refusedLater.isRefused(x));
    // Equal times: the name key wins.
    TokenRefusals tie({record(std::nullopt, at(9, 0), Outcome::failed, Category::auth),
                       record(X, at(9, 0), Outcome::quiet)});
    EXPECT_FALSE(tie.isRefused(x));
    // A connector that is not the default ignores the provider key.
    EXPECT_FALSE(refusedLater.isRefused(connector("X", false)));
}

// Forgetting a default connector drops both its name key and the nameless key; otherwise the one
// left would keep refusing it. Y's verdict is untouched.
TEST(TokenRefusals, ForgetDropsTheConnectorsKeys)
{
    TokenRefusals refusals({record(std::nullopt, at(9, 0), Outcome::failed, Category::auth),
                            record(X, at(9, 0), Outcome::failed, Category::auth),
                            record(QStringLiteral("Y"), at(9, 0), Outcome::failed, Category::auth)});
    // A copy to compare with, showing that forgetting a connector with no verdicts changes
    // nothing.
    const TokenRefusals before = refusals;
    refusals.forget(connector("never-seen", false));
    EXPECT_EQ(refusals, before);
    refusals.forget(connector("X", true));
    EXPECT_EQ(refusals.verdicts(), (QMap<QString, bool>{{QStringLiteral("snowflake/Y"), true}}));
    EXPECT_FALSE(refusals.isRefused(connector("X", true)));
}
