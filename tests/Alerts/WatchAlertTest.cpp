/*
 * Tests a single alert apart from any store: the texts derived from its fields, its status and
 * snooze changes, its JSON form and the decision to raise it. The texts follow the current rule,
 * counts, noun and name, so the tests change a field and ask again. Status changes, snoozes and
 * wakes alter the alert in place, and some add to its activity, so the order of calls matters. The
 * last test starts one step earlier, with the outcome of a check.
 */
#include "AlertTestSupport.h"

#include "Alerts/MatchingPhrase.h"
#include "Alerts/Snooze.h"
#include "Support/JSONValue.h"

#include <gtest/gtest.h>

TEST(WatchAlert, DerivedTextsForBothRules)
{
    WatchAlert fresh = makeAlert(u"orders.sql"_qs, at(10, 0), 1);
    fresh.watchName = u"Orders"_qs;
    fresh.matching = 12;
    // Under the new rows rule, the text counts what entered, here 1. The 12 matching rows appear
    // in the detail alone.
    EXPECT_EQ(fresh.observed(), u"1 new row");
    EXPECT_EQ(fresh.title(), u"1 new row in Orders");
    EXPECT_EQ(fresh.ruleSummary(), u"New rows");
    EXPECT_EQ(fresh.expected(), u"No new matching rows");
    EXPECT_EQ(fresh.observedDetail(), u"12 matching at that check");
    fresh.entered = 0;
    EXPECT_EQ(fresh.observed(), u"0 new rows");
    // Without a noun the texts speak of rows. Once set, it replaces that word in the observed text
    // and in the rule summary.
    fresh.noun = MonitorKind::Noun{u"failed run"_qs, u"failed runs"_qs};
    fresh.entered = 3;
    EXPECT_EQ(fresh.observed(), u"3 new failed runs");
    EXPECT_EQ(fresh.ruleSummary(), u"New failed runs");

    WatchAlert count = makeAlert(u"q.sql"_qs, at(10, 0), 1, AlertRule::rowCount(AlertRule::Comparison::greater, 100));
    count.watchName = u"Queue"_qs;
    count.matching = 12;
    EXPECT_EQ(count.title(), u"Queue: row count greater than 100");
    // Under a row count rule, the text counts what matches, here 12, although entered is 1. That
    // leaves nothing for the detail, so it is absent.
    EXPECT_EQ(count.observed(), u"12 matching rows");
    EXPECT_FALSE(count.observedDetail());
    count.rule = AlertRule::rowCount(AlertRule::Comparison::notEqual, 5);
    EXPECT_EQ(count.expected(), u"Row count not not equal to 5");
    count.rule = AlertRule::rowCount(AlertRule::Comparison::greaterOrEqual, 10);
    EXPECT_EQ(count.ruleSummary(), u"Row count at least 10");
    count.noun = MonitorKind::Noun{u"matching email"_qs, u"matching emails"_qs};
    EXPECT_EQ(count.observed(), u"12 matching emails");
    EXPECT_EQ(matchingPhrase(*count.noun, 1), u"1 matching email");
}

TEST(WatchAlert, HeadlinePrefersTheOnlyFieldAndCountsTheRest)
{
    QList<NewRow> rows;
    for (int i = 0; i < 3; ++i)
        rows.append(row(QString::number(i), u"title"_qs, {{u"NAME"_qs, u"Deploy failed"_qs}}));
    WatchAlert alert = makeAlert(u"d.sql"_qs, at(9, 0), 3, AlertRule::newRows(), rows);
    // A row with a single field is named by that field's value, and the other two of the three
    // rows become "+2".
    EXPECT_EQ(alert.headline(), u"Deploy failed +2");
    // With two fields no single value stands out, so the row's title is used. entered is still 3
    // but no "+2" follows: the suffix counts the rows held by the alert.
    alert.rows = {row(u"x"_qs, u"Row title"_qs, {{u"A"_qs, u"1"_qs}, {u"B"_qs, u"2"_qs}})};
    EXPECT_EQ(alert.headline(), u"Row title");
    // With no rows to name, the headline falls back to the title.
    alert.rows.clear();
    EXPECT_EQ(alert.headline(), alert.title());
}

TEST(WatchAlert, StatusSnoozeAndWakeRules)
{
    WatchAlert a = makeAlert(u"a.sql"_qs, at(9, 0));
    a.set(WatchAlert::Status::acknowledged, at(9, 1));
    a.snooze(at(11, 0));
    // Repeats the status on purpose. The call clears the snooze but logs nothing, so the activity
    // stays at two entries: the creation and the first acknowledgement.
    a.set(WatchAlert::Status::acknowledged, at(9, 2));
    EXPECT_FALSE(a.isSnoozed()) << "any status but new clears the snooze";
    EXPECT_EQ(a.activity.size(), 2) << "no entry when the status does not change";

    WatchAlert n = makeAlert(u"a.sql"_qs, at(9, 0));
    n.snooze(at(11, 0));
    // Setting new on a new alert leaves both its snooze and its activity alone.
    n.set(WatchAlert::Status::new_, at(9, 5));
    EXPECT_TRUE(n.isSnoozed());
    EXPECT_EQ(n.activity.size(), 1);

    WatchAlert r = makeAlert(u"a.sql"_qs, at(9, 0));
    r.set(WatchAlert::Status::resolved, at(9, 1));
    // A resolved alert ignores a snooze.
    r.snooze(at(11, 0));
    EXPECT_FALSE(r.isSnoozed());

    // Due exactly at the end of the snooze, never while a mute runs, again at the mute's end.
    n.snoozedUntil = at(11, 0);
    const MuteWindow mute(at(10, 0), at(12, 0));
    EXPECT_TRUE(n.isDue(at(11, 0), std::nullopt));
    // The snooze ended at 11:00, but the mute holds the alert back until 12:00.
    EXPECT_FALSE(n.isDue(at(11, 30), mute));
    EXPECT_TRUE(n.isDue(at(12, 0), mute));

    // An acknowledged alert can be snoozed again. Waking it one minute early does nothing and
    // returns false; at 11:00 it turns new and the change is logged.
    a.snooze(at(11, 0));
    EXPECT_FALSE(a.wake(at(10, 59)));
    EXPECT_TRUE(a.wake(at(11, 0)));
    EXPECT_EQ(a.status, WatchAlert::Status::new_);
    EXPECT_EQ(a.activity.last().kind, WatchAlert::Activity::Kind::status);
    EXPECT_TRUE(n.wake(at(11, 0)));
    EXPECT_EQ(n.activity.size(), 1) << "a new alert only loses its snooze";
}

TEST(WatchAlert, AdoptingFillsOnlyAMissingKind)
{
    WatchAlert a = makeAlert(u"a.sql"_qs, at(9, 0));
    const MonitorKind::Noun noun{u"issue"_qs, u"issues"_qs};
    // makeAlert has set a kind, so nothing is adopted, even though connector and noun are still
    // empty.
    EXPECT_EQ(a.adopting(u"github.issues"_qs, u"work"_qs, noun), a);
    a.kind.reset();
    // With the kind missing, kind and noun are both taken over.
    const WatchAlert adopted = a.adopting(u"github.issues"_qs, std::nullopt, noun);
    EXPECT_EQ(adopted.kind, u"github.issues"_qs);
    EXPECT_EQ(adopted.noun, noun);
}

TEST(WatchAlert, JSONRoundTripAndRequiredKeys)
{
    WatchAlert a = makeAlert(u"a/b.sql"_qs, at(9, 0, 0), 2, AlertRule::rowCount(AlertRule::Comparison::greaterOrEqual, 10),
                             {row(u"k"_qs, u"T"_qs, {{u"N"_qs, u"V"_qs}})});
    // Fills the optional fields so that the round trip below covers them too.
    a.noun = MonitorKind::Noun{u"run"_qs, u"runs"_qs};
    a.connector = u"work"_qs;
    a.addNote(u"looking"_qs, at(9, 3));
    a.set(WatchAlert::Status::acknowledged, at(9, 4));
    const JSONValue json = a.toJSON();
    // The rule is stored as one short text, not as an object.
    EXPECT_EQ(json[u"rule"].stringValue(), u"count >= 10");
    EXPECT_EQ(json[u"id"].stringValue(), uuidText(a.id));
    // Equal to its own upper-case form, so the stored id has no lower-case letters.
    EXPECT_EQ(json[u"id"].stringValue(), json[u"id"].stringValue().toUpper());
    // Index 2, after the creation and the note. The new status sits in an object under "status",
    // with the key "_0".
    EXPECT_EQ(json[u"activity"][2][u"kind"][u"status"][u"_0"].stringValue(), u"acknowledged");
    EXPECT_EQ(JsonReader(json).decode<WatchAlert>(), a);

    // Optional keys may be missing; required ones may not.
    JSONObject object = json.objectValue();
    for (auto key : {u"kind", u"connector", u"noun", u"snoozedUntil"})
        object.remove(key);
    const WatchAlert bare = JsonReader(JSONValue::fromObject(object)).decode<WatchAlert>();
    EXPECT_FALSE(bare.kind);
    EXPECT_FALSE(bare.noun);
    for (auto key : {u"status", u"activity"}) {
        // Starts from the full object on each pass, so just one required key is missing at a time.
        JSONObject missing = json.objectValue();
        missing.remove(key);
        EXPECT_ANY_THROW(JsonReader(JSONValue::fromObject(missing)).decode<WatchAlert>()) << QString::fromUtf16(key).toStdString();
    }
    JSONObject badRule = json.objectValue();
    badRule.insert(u"rule"_qs, JSONValue::fromString(u"sometimes"_qs));
    try {
        JsonReader(JSONValue::fromObject(badRule)).decode<WatchAlert>();
        FAIL();
    } catch (const QuenlarkError &e) {
        // The message must quote the unknown rule text, so that a bad entry can be found in the
        // file.
        EXPECT_TRUE(e.message().contains(u"Unknown alert rule sometimes")) << e.message().toStdString();
    }
}

#include "Connectors/WatchDefinition.h"
#include "Watch/WatchRunner.h"

TEST(WatchAlert, FiredOnlyForEnteredRowsOutsideABaseline)
{
    WatchDefinition definition;
    definition.id = u"orders.sql"_qs;
    definition.name = u"Orders"_qs;
    definition.kind = u"postgres.custom-sql"_qs;
    WatchRunOutcome outcome;
    outcome.checkedAt = at(10, 0);
    outcome.matchCount = 7;
    // Seven rows match but none entered, so there is nothing to report.
    outcome.enteredCount = 0;
    outcome.noun = MonitorKind::Noun::row();
    EXPECT_FALSE(WatchAlert::fired(outcome, definition, QUuid::createUuid()));
    outcome.enteredCount = 2;
    // A baseline run raises no alert even with two entered rows.
    outcome.isBaseline = true;
    EXPECT_FALSE(WatchAlert::fired(outcome, definition, QUuid::createUuid()));
    outcome.isBaseline = false;
    // The same outcome without the baseline flag fires. From here on, the checks follow its values
    // into the alert.
    outcome.newRows = {row(u"a"_qs, u"A"_qs, {}), row(u"b"_qs, u"B"_qs, {})};
    const auto alert = WatchAlert::fired(outcome, definition, QUuid::createUuid());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->watchName, u"Orders");
    EXPECT_EQ(alert->entered, 2);
    EXPECT_EQ(alert->matching, 7);
    EXPECT_EQ(alert->kind, u"postgres.custom-sql"_qs);
    EXPECT_FALSE(alert->connector);
    EXPECT_EQ(alert->rows.size(), 2);
    EXPECT_EQ(alert->activity.size(), 1);
    // The detection time is the time of the check, not the moment the alert is built.
    EXPECT_EQ(alert->detectedAt, at(10, 0));
}
