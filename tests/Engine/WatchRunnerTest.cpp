// One check of one monitor against a provider that answers prepared tables,
// over a state store kept in a real file.

#include "PreparedProvider.h"

#include "Connectors/WatchFileError.h"
#include "Transports/CheckDeadline.h"
#include "Watch/WatchRunner.h"
#include "Watch/WatchStateStore.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The time given to a run comes from the test and not from the clock, so saved times and breach
// ids can be compared exactly.
const QDateTime t0 = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());

// A kind with all its special columns named: rows are identified by "id", aged by "updated",
// filtered by "alerting" and counted down by "due". Only the identity column has to be in a
// result; ids() returns tables without the other three, and those still run.
MonitorKind ordersKind()
{
    MonitorKind kind = testKind(u"shop"_s, u"orders"_s, {u"id"_s});
    kind.freshnessColumn = u"updated"_s;
    kind.alertColumn = u"alerting"_s;
    kind.countdownColumn = u"due"_s;
    return kind;
}

// The extra text is whole header lines, each with its own newline. The newline in front of the
// statement then makes the blank line, with or without extras.
QString monitorText(const QString &alert = u"new-rows"_s, const QString &extra = {})
{
    return u"-- name: Orders\n-- kind: shop.orders\n-- alert: "_s + alert + u"\n"_s + extra + u"\nselect * from orders\n"_s;
}

// Rows "1".."n" of one id column.
ResultSet ids(int from, int to, bool truncated = false)
{
    // A "from" above "to" gives a table with the column and no rows; ids(1, 0) is used for that
    // below.
    QList<QStringList> rows;
    for (int i = from; i <= to; ++i)
        rows.append({QString::number(i)});
    return table({u"id"_s}, rows, truncated);
}

QStringList rowIds(const QList<NewRow> &rows)
{
    QStringList out;
    for (const NewRow &row : rows)
        out.append(row.fields.value(0).value);
    return out;
}

// The state file lies in a folder that does not exist yet and is made by the first save. This lets
// tests prove that nothing was written by looking for the file. The order of the members matters:
// the path needs the folder, the store the path and the runner the store.
struct Engine : ::testing::Test {
    QTemporaryDir dir;
    QString file = dir.filePath(u"state/state.json"_s);
    std::shared_ptr<WatchStateStore> store = std::make_shared<WatchStateStore>(file);
    WatchRunner runner{store};
    PreparedProvider provider{u"shop"_s, u"Shop"_s, {ordersKind()}};

    // Replaces the prepared answer on each call, so a test reads as a series of results. Calls
    // that leave out the time happen at the same instant, which is fine where no column gives a
    // row's age.
    WatchRunOutcome check(const WatchDefinition &definition, const ResultSet &result, const QDateTime &at = t0)
    {
        provider.answer(result);
        return runner.run(definition, provider, at);
    }
};

TEST_F(Engine, FirstCheckSetsTheBaselineAndTheNextReportsExactlyTheInsertedRows)
{
    const WatchDefinition definition = parsed(monitorText());
    const WatchRunOutcome baseline = check(definition, ids(1, 50));
    EXPECT_TRUE(baseline.isBaseline);
    EXPECT_FALSE(baseline.fired());
    EXPECT_EQ(baseline.enteredCount, 0);
    EXPECT_TRUE(baseline.newRows.isEmpty());
    EXPECT_EQ(baseline.matchCount, 50);
    // All 50 rows are matched and remembered, but only eight are kept for showing. None of them
    // counts as new, because on a first check there is nothing to compare with.
    EXPECT_EQ(baseline.latestRows.size(), 8);
    EXPECT_EQ(baseline.unacknowledged, 0);
    ASSERT_TRUE(baseline.stateVersion);
    EXPECT_EQ(provider.tags, QStringList{u"quenlark:orders.sql"_s});
    EXPECT_EQ(baseline.noun.many, u"orders"_s);

    const std::optional<WatchState> saved = store->state(u"orders.sql"_s);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->keys.size(), 50);
    EXPECT_EQ(saved->fingerprint, definition.fingerprint);
    EXPECT_EQ(saved->checkedAt, t0);
    EXPECT_EQ(saved->breached, std::nullopt);

    // Rows 51 and 52 are inserted; the rest stay (in another order).
    ResultSet later = ids(1, 52);
    // Reversing the rows proves that they are compared by identity and not by position. It also
    // shows the order of the new rows: they follow the result, so 52 comes before 51.
    QList<ResultRow> reversed = later.rows.toList();
    std::reverse(reversed.begin(), reversed.end());
    later.rows = reversed;
    const WatchRunOutcome compared = check(definition, later, t0.addSecs(900));
    EXPECT_FALSE(compared.isBaseline);
    EXPECT_TRUE(compared.fired());
    EXPECT_EQ(compared.enteredCount, 2);
    EXPECT_EQ(rowIds(compared.newRows), (QStringList{u"52"_s, u"51"_s}));
    EXPECT_EQ(compared.newRows[0].id, RowIdentity::keys(later, {u"id"_s})[0]);
    EXPECT_EQ(compared.unacknowledged, 2);
    // Each saved check moves the version on by one, which lets a reader tell which state an
    // outcome belongs to.
    EXPECT_EQ(compared.stateVersion, *baseline.stateVersion + 1);

    // What was saved is on disk: a new store over the file compares the same way.
    auto reopened = std::make_shared<WatchStateStore>(file);
    EXPECT_EQ(reopened->state(u"orders.sql"_s), store->state(u"orders.sql"_s));
    WatchRunner again{reopened};
    provider.answer(ids(1, 53));
    const WatchRunOutcome third = again.run(definition, provider, t0.addSecs(1800));
    EXPECT_EQ(rowIds(third.newRows), QStringList{u"53"_s});
    // The count of unacknowledged rows goes on across a restart: two from the earlier check were
    // read back from the file, and row 53 makes three.
    EXPECT_EQ(third.unacknowledged, 3);
}

TEST_F(Engine, AChangedDefinitionStartsFromANewBaseline)
{
    check(parsed(monitorText()), ids(1, 3));
    const WatchRunOutcome entered = check(parsed(monitorText()), ids(1, 5));
    EXPECT_EQ(entered.unacknowledged, 2);

    // The key line names the column that already identifies the rows, so the identities stay the
    // same and only the fingerprint changes. That alone forces a new baseline: rows 6 to 9 are not
    // reported, and the two unacknowledged rows are dropped from the count.
    const WatchDefinition changed = parsed(monitorText(u"new-rows"_s, u"-- key: id\n"_s));
    const WatchRunOutcome rebased = check(changed, ids(1, 9));
    EXPECT_TRUE(rebased.isBaseline);
    EXPECT_EQ(rebased.enteredCount, 0);
    EXPECT_EQ(rebased.unacknowledged, 0);
    EXPECT_EQ(store->state(u"orders.sql"_s)->fingerprint, changed.fingerprint);
}

TEST_F(Engine, EnteringRowsAreCountedInFullButKeptToTwoHundred)
{
    const WatchDefinition definition = parsed(monitorText());
    check(definition, ids(1, 1));
    // 250 new rows, one of them twice.
    ResultSet result = ids(1, 251);
    result.rows.append({u"7"_s});
    // Id 300 goes in at positions 10 and 11, inside the first 200 rows, so that a duplicate among
    // the rows kept would show.
    result.rows.insert(10, {u"300"_s});
    result.rows.insert(11, {u"300"_s});
    const WatchRunOutcome outcome = check(definition, result);
    // Ids 2 to 251 make 250 new rows and 300 makes one more, which is 251. The second 300 and the
    // repeated 7 add nothing, because an identity counts once per result. Only the list of rows is
    // cut at 200; the entered and unacknowledged counts are not.
    EXPECT_EQ(outcome.enteredCount, 251);
    ASSERT_EQ(outcome.newRows.size(), 200);
    EXPECT_EQ(outcome.newRows[0].fields[0].value, u"2"_s);
    EXPECT_EQ(rowIds(outcome.newRows).count(u"300"_s), 1);
    EXPECT_EQ(outcome.unacknowledged, 251);
}

TEST_F(Engine, ATruncatedResultIsNotComparedForNewRows)
{
    const WatchDefinition definition = parsed(monitorText());
    check(definition, ids(1, 2));
    check(definition, ids(1, 3));
    // State and version are both taken, since a save of equal content would leave the state the
    // same but still move the version.
    const std::optional<WatchState> before = store->state(u"orders.sql"_s);
    const qint64 version = store->version();

    // The rows missing from a cut result could be old or new, so comparing it would report wrong
    // entries and forget identities that are still there. The run gives a warning in place of a
    // comparison and leaves the saved state alone.
    const WatchRunOutcome outcome = check(definition, ids(1, 500, true));
    EXPECT_EQ(outcome.warnings,
              QStringList{u"More than the 500 rows fetched match, so nothing is compared. Narrow the query."_s});
    EXPECT_EQ(outcome.stateVersion, std::nullopt);
    EXPECT_EQ(outcome.enteredCount, 0);
    EXPECT_FALSE(outcome.isBaseline);
    EXPECT_EQ(outcome.unacknowledged, 1); // the saved count of this definition
    EXPECT_TRUE(outcome.result.isTruncated);
    EXPECT_EQ(store->state(u"orders.sql"_s), before);
    EXPECT_EQ(store->version(), version);
}

TEST_F(Engine, ATruncatedRowCountIsDecidedOnlyWhereMoreRowsCannotChangeIt)
{
    struct Case {
        QString alert;
        std::optional<bool> breached; // nothing: undecided, nothing saved
        QString title;
    };
    // A cut result of 500 rows means that at least 501 match. This settles "count >= 501" as true
    // and "count <= 500" as false, whatever the exact number is. "count <= 501" stays open,
    // because 501 rows would meet it and 502 would not, and so does "count > 1000".
    const QList<Case> cases{
        {u"count > 10"_s, true, u"Row count is over 500, greater than 10"_s},
        {u"count >= 501"_s, true, u"Row count is over 500, at least 501"_s},
        {u"count != 500"_s, true, u"Row count is over 500, not equal to 500"_s},
        {u"count < 10"_s, false, {}},
        {u"count = 500"_s, false, {}},
        {u"count <= 500"_s, false, {}},
        {u"count > 1000"_s, std::nullopt, {}},
        {u"count <= 501"_s, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alert.toStdString());
        // The cases share one store, so each needs an id of its own; otherwise a breach saved by
        // one would keep the next from firing.
        const QString id = c.alert + u".sql"_s;
        const WatchDefinition definition = parsed(monitorText(c.alert), id);
        const WatchRunOutcome outcome = check(definition, ids(1, 500, true));
        // A rule that is decided is saved even when it does not hold, as breached = false. An
        // undecided one leaves no state at all.
        EXPECT_EQ(store->state(id).has_value(), c.breached.has_value());
        if (!c.breached) {
            EXPECT_EQ(outcome.stateVersion, std::nullopt);
            EXPECT_EQ(outcome.warnings.value(0),
                      u"More than the 500 rows fetched match, so nothing is compared. Narrow the query."_s);
            continue;
        }
        EXPECT_TRUE(outcome.warnings.isEmpty());
        EXPECT_EQ(store->state(id)->breached, c.breached);
        // There is no earlier state for the id, so a rule that holds fires at once. Where it does
        // not, value(0) gives an empty row, whose title equals the empty one in the case.
        EXPECT_EQ(outcome.fired(), *c.breached);
        EXPECT_EQ(outcome.newRows.value(0).title, c.title);
    }
}

TEST_F(Engine, ARowCountRuleFiresOnceAndIsArmedAgainWhenItStopsHolding)
{
    const WatchDefinition definition = parsed(monitorText(u"count >= 1"_s));
    const WatchRunOutcome first = check(definition, ids(1, 3), t0);
    EXPECT_TRUE(first.fired());
    // A count rule needs no earlier result to be judged, so its first check is no baseline and can
    // fire.
    EXPECT_FALSE(first.isBaseline);
    EXPECT_EQ(first.enteredCount, 1);
    ASSERT_EQ(first.newRows.size(), 1);
    // The id of a breach is made of the monitor and the time of the check in seconds, with a
    // fraction even when it is zero. That gives each breach its own id, although the rule and its
    // title may repeat.
    EXPECT_EQ(first.newRows[0].id, u"breach:orders.sql:"_s + QString::number(t0.toSecsSinceEpoch()) + u".0"_s);
    EXPECT_EQ(first.newRows[0].title, u"Row count is 3, at least 1"_s);
    // The breach is a single entry whatever the count, and it borrows its fields from the first
    // row of the result.
    EXPECT_EQ(first.newRows[0].fields, (QList<NewRow::Field>{{u"id"_s, u"1"_s}}));
    EXPECT_EQ(first.unacknowledged, 1);
    EXPECT_EQ(store->state(u"orders.sql"_s)->breached, true);
    EXPECT_TRUE(store->state(u"orders.sql"_s)->keys.isEmpty());
    EXPECT_EQ(store->state(u"orders.sql"_s)->checkedAt, std::nullopt);

    // Four rows still meet "count >= 1", and a rule that goes on holding stays quiet. Only the
    // check with no rows saves breached = false, which arms the rule again.
    EXPECT_FALSE(check(definition, ids(1, 4), t0.addSecs(60)).fired());
    const WatchRunOutcome rearmed = check(definition, ids(1, 0), t0.addSecs(120));
    EXPECT_FALSE(rearmed.fired());
    EXPECT_EQ(store->state(u"orders.sql"_s)->breached, false);
    EXPECT_TRUE(rearmed.stateVersion.has_value());

    // 180,250 ms after the start is 180.25 seconds, so the new id ends in ".25". The count of two
    // shows that arming the rule again does not clear the first breach.
    const WatchRunOutcome again = check(definition, ids(1, 1), t0.addMSecs(180250));
    EXPECT_TRUE(again.fired());
    EXPECT_EQ(again.newRows[0].id, u"breach:orders.sql:"_s + QString::number(t0.toSecsSinceEpoch() + 180) + u".25"_s);
    EXPECT_EQ(again.unacknowledged, 2);

    // Without rows the breach row has no fields.
    const WatchDefinition none = parsed(monitorText(u"count = 0"_s), u"none.sql"_s);
    const WatchRunOutcome empty = check(none, ids(1, 0));
    EXPECT_TRUE(empty.fired());
    EXPECT_TRUE(empty.newRows[0].fields.isEmpty());
    EXPECT_EQ(empty.newRows[0].title, u"Row count is 0, equal to 0"_s);
}

TEST_F(Engine, OnlyRowsMarkedTrueInTheAlertColumnEnterAndTheOthersAreRemembered)
{
    const WatchDefinition definition = parsed(monitorText());
    check(definition, table({u"id"_s, u"alerting"_s}, {{u"1"_s, u"true"_s}}));
    // The column names come back in another letter case than the kind gives them, and still match.
    // Row 1 is marked but already known. "TRUE" counts as a mark, while "yes", a null and the
    // missing cell of row 6 do not, so only row 2 enters.
    const ResultSet marked = table({u"ID"_s, u"Alerting"_s}, {{u"1"_s, u"true"_s},
                                                               {u"2"_s, u"TRUE"_s},
                                                               {u"3"_s, u"false"_s},
                                                               {u"4"_s, u"yes"_s},
                                                               {u"5"_s, u"<null>"_s},
                                                               {u"6"_s}});
    const WatchRunOutcome outcome = check(definition, marked);
    EXPECT_EQ(rowIds(outcome.newRows), QStringList{u"2"_s});
    // The unmarked rows are remembered as well. That is why row 3 does not enter below when its
    // mark turns true: its identity is no longer new.
    EXPECT_EQ(store->state(u"orders.sql"_s)->keys.size(), 6);

    // Row 3 now says true, but its identity was already seen.
    const WatchRunOutcome later = check(definition, table({u"id"_s, u"alerting"_s}, {{u"3"_s, u"true"_s}}));
    EXPECT_FALSE(later.fired());
}

TEST_F(Engine, RowsOlderThanTheGraceBeforeThePreviousCheckDoNotEnter)
{
    const WatchDefinition definition = parsed(monitorText());
    check(definition, ids(1, 1), t0);
    const qint64 previous = t0.toSecsSinceEpoch();
    const auto seconds = [](qint64 value) { return QString::number(value); };
    // The limit is 3,600 seconds before the previous check: row 3 lies exactly on it and enters,
    // row 2 is one second older and does not. "-inf" would be older than any limit if it were
    // compared, so non-finite values count as unreadable.
    const ResultSet result = table({u"id"_s, u"updated"_s}, {{u"1"_s, seconds(previous)},
                                                             {u"2"_s, seconds(previous - 3601)},
                                                             {u"3"_s, seconds(previous - 3600)},
                                                             {u"4"_s, u"soon"_s},
                                                             {u"5"_s, u"<null>"_s},
                                                             {u"6"_s, u"-inf"_s},
                                                             {u"7"_s, u"nan"_s},
                                                             {u"8"_s, seconds(previous - 7200) + u".5"_s}});
    // This check runs ten minutes after the first. Were the limit taken from its own time, it
    // would lie at 3,000 seconds before the first check and row 3 would be left out.
    const WatchRunOutcome outcome = check(definition, result, t0.addSecs(600));
    // Unreadable times, non-finite ones included, let the row enter.
    EXPECT_EQ(rowIds(outcome.newRows), (QStringList{u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s}));
    // Rows held back for their age are remembered too, so they are not weighed again as new rows
    // at the next check.
    EXPECT_EQ(store->state(u"orders.sql"_s)->keys.size(), 8);
}

TEST_F(Engine, CountdownTimesAreReadAsSecondsAndSorted)
{
    const ResultSet result = table({u"id"_s, u"due"_s}, {{u"1"_s, u"300"_s},
                                                         {u"2"_s, u"1e2"_s},
                                                         {u"3"_s, u"inf"_s},
                                                         {u"4"_s, u"NaN"_s},
                                                         {u"5"_s, u" 5"_s},
                                                         {u"6"_s, u"abc"_s},
                                                         {u"7"_s, u"<null>"_s},
                                                         {u"8"_s, u"0x10"_s},
                                                         {u"9"_s, u"+2.5"_s},
                                                         {u"10"_s, u"1e300"_s}});
    const WatchRunOutcome outcome = check(parsed(monitorText()), result);
    const auto at = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()); };
    // "+2.5", "0x10", "1e2" and "300" give 2.5, 16, 100 and 300 seconds, sorted although the rows
    // are not. The others are skipped without failing the run: 1e300 is a finite number but far
    // beyond what a date can hold, and " 5" is refused for its leading space.
    EXPECT_EQ(outcome.countdown, (QList<QDateTime>{at(2500), at(16000), at(100000), at(300000)}));

    struct Cell {
        QString text;
        std::optional<double> seconds;
    };
    // The whole text has to be one number. Decimal and hexadecimal floats are read, so "0X1p4" is
    // 1 times 2 to the power 4, or 16. A trailing space, a second sign, an exponent without digits
    // and digits outside ASCII give nothing, and neither does "infinity".
    for (const Cell &c : QList<Cell>{{u"12"_s, 12}, {u"-1.5"_s, -1.5}, {u".5"_s, 0.5}, {u"5."_s, 5},
                                     {u"0X1p4"_s, 16}, {u"12 "_s, {}}, {u""_s, {}}, {u"+-1"_s, {}},
                                     {u"--1"_s, {}}, {u"0x"_s, {}}, {u"infinity"_s, {}}, {u"1e"_s, {}},
                                     {u"١٢"_s, {}}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(WatchRunner::secondsValue(c.text), c.seconds);
    }
}

TEST_F(Engine, AnIncompleteAnswerNeverChangesTheState)
{
    const WatchDefinition definition = parsed(monitorText(u"count > 0"_s));
    // Five rows would meet "count > 0", so only the false at the end, which marks the answer as
    // incomplete, keeps the rule from firing. The rows, the warning and the time of the next
    // change are still passed on.
    provider.answer(QueryAnswer{ids(1, 5), {u"Only part of the feed was read."_s}, t0.addSecs(60), false});
    const WatchRunOutcome outcome = runner.run(definition, provider, t0);
    EXPECT_FALSE(outcome.fired());
    EXPECT_EQ(outcome.stateVersion, std::nullopt);
    EXPECT_EQ(outcome.warnings, QStringList{u"Only part of the feed was read."_s});
    EXPECT_EQ(outcome.nextChange, t0.addSecs(60));
    EXPECT_EQ(outcome.matchCount, 5);
    EXPECT_FALSE(store->state(u"orders.sql"_s).has_value());
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(Engine, AnEmptyResultIsRememberedAndItsRowsEnterWhenTheyReturn)
{
    const WatchDefinition definition = parsed(monitorText());
    check(definition, ids(1, 2));
    const WatchRunOutcome empty = check(definition, ids(1, 0));
    EXPECT_FALSE(empty.fired());
    // The saved keys are those of the latest result and do not pile up over time. An empty result
    // therefore clears them, and both rows count as new when they come back.
    EXPECT_TRUE(store->state(u"orders.sql"_s)->keys.isEmpty());
    EXPECT_EQ(check(definition, ids(1, 2)).enteredCount, 2);
}

TEST_F(Engine, AKindTheProviderDoesNotListUsesEveryColumnAndPlainNouns)
{
    // "shop.other" is not among the provider's kinds: no special columns.
    const WatchDefinition definition =
        parsed(u"-- name: Other\n-- kind: shop.other\n\nselect 1\n"_s, u"other.sql"_s);
    const ResultSet first = table({u"id"_s, u"alerting"_s, u"due"_s}, {{u"1"_s, u"false"_s, u"5"_s}});
    check(definition, first);
    // Had the alert column applied here, the "no" in the second row would have kept it out.
    // Without a listed kind the identity is made of id, alerting and due together, so this row
    // differs from the first in spite of the same id.
    const WatchRunOutcome outcome =
        check(definition, table({u"id"_s, u"alerting"_s, u"due"_s}, {{u"1"_s, u"false"_s, u"5"_s},
                                                                     {u"1"_s, u"no"_s, u"6"_s}}));
    EXPECT_EQ(outcome.enteredCount, 1); // the same id, another row: all columns make the identity
    EXPECT_TRUE(outcome.countdown.isEmpty());
    EXPECT_EQ(outcome.noun, MonitorKind::Noun::row());
}

TEST_F(Engine, FailuresSaveNothing)
{
    // The key names a column that the table does not have. The run fails as a whole, since rows
    // without their identity cannot be compared.
    const WatchDefinition definition = parsed(monitorText(u"new-rows"_s, u"-- key: sku\n"_s));
    try {
        check(definition, ids(1, 3));
        ADD_FAILURE() << "a missing key column must fail the run";
    } catch (const RowIdentityError &error) {
        EXPECT_EQ(error.message(), u"Key column SKU is not in the result. Columns: id."_s);
    }

    provider.answer([](const WatchDefinition &) -> QueryAnswer {
        throw MessageError(u"The service is down."_s, CheckErrorCategory::server);
    });
    try {
        runner.run(parsed(monitorText()), provider, t0);
        ADD_FAILURE() << "the provider's failure must pass through";
    } catch (const MessageError &error) {
        EXPECT_EQ(error.message(), u"The service is down."_s);
    }

    // This provider is refused for its id: the kind starts with "shop" and the provider is "crm".
    // Merely not listing a kind is no reason to refuse, as "shop.other" shows above. The refusal
    // comes before the query, so no tag is left.
    PreparedProvider other{u"crm"_s, u"CRM"_s, {}};
    other.answer(ids(1, 1));
    try {
        runner.run(parsed(monitorText()), other, t0);
        ADD_FAILURE() << "a provider must refuse a kind it does not own";
    } catch (const WatchFileError &error) {
        EXPECT_EQ(error, WatchFileError::unknownKind(u"shop.orders"_s));
    }
    EXPECT_TRUE(other.tags.isEmpty());
    // Version 0 means that none of the three failed runs saved anything, and the missing file
    // confirms it on disk.
    EXPECT_EQ(store->version(), 0);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(Engine, AFailedSaveFailsTheRunButTheNextCheckComparesAgainstIt)
{
    // The state folder's place is taken by a plain file, so no save can succeed.
    QFile blocker(dir.filePath(u"blocked"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path needs "blocked" to be a folder, but it is a plain file, so writing below it fails
    // on each attempt.
    auto unsaved = std::make_shared<WatchStateStore>(dir.filePath(u"blocked/state.json"_s));
    WatchRunner failing{unsaved};
    const WatchDefinition definition = parsed(monitorText());
    provider.answer(ids(1, 2));
    EXPECT_ANY_THROW(failing.run(definition, provider, t0));
    // The store keeps the new state in memory even though the save threw. Without that, the next
    // check would be a baseline again and row 3 would go unreported.
    ASSERT_TRUE(unsaved->state(u"orders.sql"_s));

    provider.answer(ids(1, 3));
    EXPECT_ANY_THROW(failing.run(definition, provider, t0.addSecs(60)));
    // Only row 3 is new against the two rows held in memory, so the count is 1 although this save
    // failed as well.
    EXPECT_EQ(unsaved->state(u"orders.sql"_s)->unacknowledged, 1);
}

TEST_F(Engine, OutcomeRowsShowCellsAndTitlesInTheMonitorsZone)
{
    const WatchDefinition definition = parsed(monitorText(u"new-rows"_s, u"-- title: Order {ID} for {customer}\n"_s));
    // The first row has no third cell and the second has a null there; both are shown as "NULL".
    // The title finds the "id" column from "{ID}", so placeholders ignore letter case. The result
    // itself is handed on unchanged, with the short row still short.
    ResultSet result = table({u"id"_s, u"customer"_s, u"note"_s}, {{u"1"_s, u"Ada"_s}, {u"2"_s, u"Grace"_s, u"<null>"_s}});
    const WatchRunOutcome outcome = check(definition, result);
    ASSERT_EQ(outcome.latestRows.size(), 2);
    EXPECT_EQ(outcome.latestRows[0].title, u"Order 1 for Ada"_s);
    EXPECT_EQ(outcome.latestRows[0].fields, (QList<NewRow::Field>{{u"id"_s, u"1"_s},
                                                                   {u"customer"_s, u"Ada"_s},
                                                                   {u"note"_s, u"NULL"_s}}));
    EXPECT_EQ(outcome.latestRows[1].fields[2].value, u"NULL"_s);
    EXPECT_EQ(outcome.result, result);
}

TEST_F(Engine, WarningsComeFromTheDefinitionThenTheAnswerThenTheTruncation)
{
    const WatchDefinition definition = parsed(monitorText(u"new-rows"_s, u"-- colour: red\n"_s));
    // A header key that is not known gives a warning and does not stop the file from parsing. The
    // order checked below is definition, answer, truncation.
    ASSERT_EQ(definition.warnings.size(), 1);
    provider.answer(QueryAnswer{ids(1, 4, true), {u"Answer warning."_s}, std::nullopt, true});
    const WatchRunOutcome outcome = runner.run(definition, provider, t0);
    EXPECT_EQ(outcome.warnings, (QStringList{definition.warnings[0], u"Answer warning."_s,
                                             u"More than the 4 rows fetched match, so nothing is compared. Narrow the query."_s}));
}

} // namespace

TEST_F(Engine, EachCheckHoldsToItsKindsBudgetAndTheDefaultElsewhere)
{
    MonitorKind slow = testKind(u"shop"_s, u"warehouse"_s, {u"id"_s});
    slow.budgetSeconds = 180;
    PreparedProvider budgeted{u"shop"_s, u"Shop"_s, {ordersKind(), slow}};
    std::chrono::milliseconds left{0};
    // The function runs inside the check, so it can read how much time the scope has left at the
    // moment the provider is asked.
    budgeted.answer([&](const WatchDefinition &) {
        left = CheckScope::current()->remaining;
        return QueryAnswer{ids(1, 1), {}, std::nullopt, true};
    });
    // A caller's scope of the default budget takes the kind's own.
    {
        // The inner block ends this scope before the next run, which then has to open one of its
        // own.
        const CheckScope caller;
        runner.run(parsed(u"-- name: W\n-- kind: shop.warehouse\nselect 1\n"_s), budgeted, t0);
    }
    // 180 seconds less ten of slack for a slow machine. The default budget is 45 seconds, so a
    // value this high can only come from the kind's own budget having replaced the caller's.
    EXPECT_GT(left, std::chrono::milliseconds(170'000));
    // Without a caller's scope the check opens its own; a kind without a
    // budget gets the default.
    runner.run(parsed(monitorText()), budgeted, t0);
    EXPECT_LE(left, CheckDeadline::defaultBudget);
    // The second run has replaced the value. It can never be above the default, and five seconds
    // are allowed for the time spent before the provider was asked.
    EXPECT_GT(left, CheckDeadline::defaultBudget - std::chrono::milliseconds(5'000));
}

TEST_F(Engine, TheNarrowingWarningCountsTheRowsFetchedNotThoseTheKindKept)
{
    // The kind read 1,000 items and its own filter kept none of them.
    provider.answer([](const WatchDefinition &) {
        // The provider reports what it read before filtering. The warning has to use this number,
        // because the table is empty and "more than the 0 rows" would tell the reader nothing.
        CheckScope::noteItems(1000);
        return QueryAnswer{ids(1, 0, true), {}, std::nullopt, true};
    });
    const WatchRunOutcome outcome = runner.run(parsed(monitorText()), provider, t0);
    EXPECT_EQ(outcome.warnings,
              QStringList{u"More than the 1000 rows fetched match, so nothing is compared. Narrow the query."_s});
}

TEST_F(Engine, AListEndedByItsBudgetMakesTheAnswerIncompleteAndSaysSo)
{
    const WatchDefinition definition = parsed(monitorText());
    check(definition, ids(1, 2));
    const qint64 version = store->version();
    provider.answer([](const WatchDefinition &) {
        EXPECT_TRUE(CheckScope::keepsPartialPages());
        CheckScope::notePage();
        // The note on the scope is what marks the list as cut short by time. The table is
        // truncated and the answer claims to be complete, yet the note wins: it becomes the only
        // warning, and no advice to narrow the query is added.
        CheckScope::earliest()->addNote(CheckScope::earliest()->outOfBudgetSentence());
        return QueryAnswer{ids(1, 3, true), {}, std::nullopt, true};
    });
    const WatchRunOutcome outcome = runner.run(definition, provider, t0);
    EXPECT_EQ(outcome.warnings, QStringList{u"The check ran out of its 45-second budget after 1 page."_s});
    EXPECT_EQ(outcome.stateVersion, std::nullopt);
    // Row 3 was in the partial list but is not saved, so the next complete check can still report
    // it as new.
    EXPECT_EQ(store->version(), version);
}
