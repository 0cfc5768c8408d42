/*
 * Checks the text that command results turn into: pretty-printed JSON, one-line check results for
 * people, and strings with control characters taken out for a terminal. The tests build alerts,
 * connectors and check results in memory, pass them through the report types' from() and toJSON(),
 * and compare what CLIOutput::json() returns. No process, file or clock is involved, so exact
 * strings can be expected.
 */
#include "CommandLine/CommandLineOutput.h"

#include "Alerts/AlertTestSupport.h"
#include "Watch/WatchCheck.h"

#include <gtest/gtest.h>

namespace {

using Outcome = WatchCheckResult::Outcome;

// The name is optional so that a case can pass std::nullopt and see the line fall back to the file
// name alone: "orders.sql" instead of "Orders (orders.sql)".
WatchCheckResult result(Outcome outcome, std::optional<QString> name = QStringLiteral("Orders"))
{
    return WatchCheckResult{QStringLiteral("orders.sql"), std::move(name), QStringLiteral("postgres.custom-sql"),
                            std::nullopt, std::move(outcome)};
}

// The whole string is compared, which pins the two-space indent, the key order, the unescaped
// slash in "a/b" and the lack of a newline at the end.
TEST(CommandLineOutput, FailureIsPrettyWithErrorBeforeOk)
{
    EXPECT_EQ(CLIOutput::json(CLIOutput::failure(QStringLiteral("No such file: a/b."))),
              QStringLiteral("{\n  \"error\" : \"No such file: a/b.\",\n  \"ok\" : false\n}"));
}

// The fields go in as b, a, a, url. The output must hold a before b, so it is ordered by name and
// not by arrival, and a must be "1" because the first of two equal names wins.
TEST(CommandLineOutput, AlertReportLeavesOutAbsentValuesAndKeepsFirstFieldOfAName)
{
    WatchAlert alert = WatchAlert::make(
        QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff")), QStringLiteral("orders.sql"),
        QStringLiteral("Orders"), at(9, 0), AlertRule::newRows(), 1, 1,
        {row(QStringLiteral("1"), QStringLiteral("Order 1"),
             {{QStringLiteral("b"), QStringLiteral("2")},
              {QStringLiteral("a"), QStringLiteral("1")},
              {QStringLiteral("a"), QStringLiteral("3")},
              {QStringLiteral("url"), QStringLiteral("https://example.test/x")}})},
        std::nullopt, std::nullopt, std::nullopt);
    const QString json = CLIOutput::json(AlertReport::from(alert).toJSON());
    EXPECT_FALSE(json.contains(u"\"kind\""));
    EXPECT_FALSE(json.contains(u"\"connector\""));
    EXPECT_FALSE(json.contains(u"\"snoozedUntil\""));
    // The printer may write an empty array in either of two layouts, so both are accepted. What
    // matters is that the key is present although there are no notes, unlike the absent values
    // above.
    EXPECT_TRUE(json.contains(u"\"notes\" : [\n\n  ]") || json.contains(u"\"notes\" : []")) << json.toStdString();
    EXPECT_TRUE(json.contains(u"\"id\" : \"6F9619FF-8B86-D011-B42D-00C04FC964FF\""));
    EXPECT_TRUE(json.contains(u"\"raised\" : \"2026-03-05T09:00:00Z\""));
    EXPECT_TRUE(json.contains(u"https://example.test/x")) << "slashes stay plain";
    const qsizetype a = json.indexOf(u"\"a\" : \"1\"");
    const qsizetype b = json.indexOf(u"\"b\" : \"2\"");
    // indexOf() gives -1 for missing text. With a at 0 or more and b greater than a, these two
    // checks also prove that both fields were found.
    EXPECT_GE(a, 0);
    EXPECT_LT(a, b);
    // The quotes are part of the search, so a digit 3 inside a date or an id cannot match by
    // accident.
    EXPECT_FALSE(json.contains(u"\"3\""));
}

// The status change and the snooze are made around the two notes to show that they do not turn up
// among the notes. An acknowledged alert still counts as open, even while snoozed.
TEST(CommandLineOutput, AlertReportHasOnlyNotesOldestFirst)
{
    WatchAlert alert = makeAlert(QStringLiteral("orders.sql"), at(9, 0));
    alert.set(WatchAlert::Status::acknowledged, at(9, 1));
    alert.addNote(QStringLiteral("first"), at(9, 2));
    alert.addNote(QStringLiteral("second"), at(9, 3));
    alert.snooze(at(12, 0));
    const AlertReport report = AlertReport::from(alert);
    EXPECT_EQ(report.status, QStringLiteral("acknowledged"));
    ASSERT_EQ(report.notes.size(), 2);
    EXPECT_EQ(report.notes[0], (AlertReport::Note{at(9, 2), QStringLiteral("first")}));
    EXPECT_EQ(report.notes[1], (AlertReport::Note{at(9, 3), QStringLiteral("second")}));
    EXPECT_EQ(report.snoozedUntil, at(12, 0));
    EXPECT_TRUE(AlertReport::isOpen(alert));
}

TEST(CommandLineOutput, ConnectorReportWritesDefaultKey)
{
    // The two std::nullopt values must leave no key behind, which the exact comparison below would
    // show.
    const Connector connector{QStringLiteral("github"), QStringLiteral("work"), std::nullopt, true, std::nullopt};
    EXPECT_EQ(CLIOutput::json(ConnectorReport::from(connector).toJSON()),
              QStringLiteral("{\n  \"default\" : true,\n  \"name\" : \"work\",\n  \"provider\" : \"github\"\n}"));
}

// Each row is checked three ways: the full human line, one piece of the JSON, and whether
// "message" is there. The counts 1, 2 and 0 show that only 1 takes the singular noun.
TEST(CommandLineOutput, CheckLinesAndReportsFollowTheOutcome)
{
    const MonitorKind::Noun noun{QStringLiteral("order"), QStringLiteral("orders")};
    struct Case {
        WatchCheckResult result;
        QString line;
        QString json; // a piece the JSON must hold
    };
    const QList<Case> cases = {
        {result(Outcome::ran(1, noun, {})), QStringLiteral("\u2713 Orders (orders.sql): ran OK, 1 matching order"),
         QStringLiteral("\"warnings\" : [")},
        {result(Outcome::ran(2, noun, {QStringLiteral("w")})),
         QStringLiteral("\u2713 Orders (orders.sql): ran OK, 2 matching orders"), QStringLiteral("\"matching\" : 2")},
        {result(Outcome::ran(0, noun, {}), std::nullopt), QStringLiteral("\u2713 orders.sql: ran OK, 0 matching orders"),
         QStringLiteral("\"result\" : \"ok\"")},
        // A noun that says "matching" itself (the Gmail count's) says it once.
        {result(Outcome::ran(12, MonitorKind::Noun{QStringLiteral("matching email"), QStringLiteral("matching emails")}, {})),
         QStringLiteral("\u2713 Orders (orders.sql): ran OK, 12 matching emails"), QStringLiteral("\"matching\" : 12")},
        {result(Outcome::invalid(QStringLiteral("Bad value."), std::nullopt)),
         QStringLiteral("\u2717 Orders (orders.sql): the file is invalid: Bad value."),
         QStringLiteral("\"result\" : \"invalid\"")},
        {result(Outcome::invalid(QStringLiteral("Bad value."), 3)),
         QStringLiteral("\u2717 Orders (orders.sql): the file is invalid (line 3): Bad value."),
         QStringLiteral("\"line\" : 3")},
        {result(Outcome::connectorMissing(QStringLiteral("No GitHub connector."), QStringLiteral("github"))),
         QStringLiteral("\u2717 Orders (orders.sql): the connector is missing: No GitHub connector. Add one: "
                        "quenlark://connectors/add?provider=github"),
         QStringLiteral("\"addConnector\" : \"quenlark://connectors/add?provider=github\"")},
        {result(Outcome::couldNotRun(QStringLiteral("Slow down."), CheckErrorCategory::rateLimited)),
         QStringLiteral("\u2717 Orders (orders.sql): could not run (rate limit): Slow down."),
         QStringLiteral("\"category\" : \"rate-limited\"")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(humanLine(c.result), c.line);
        const QString json = CLIOutput::json(CheckReport::from(c.result).toJSON());
        EXPECT_TRUE(json.contains(c.json)) << json.toStdString();
        // The message key must appear exactly when the check did not pass, so a new row needs no
        // flag of its own for it.
        EXPECT_EQ(json.contains(u"\"message\""), !c.result.passed());
    }
}

TEST(CommandLineOutput, TerminalTextLosesControlCharacters)
{
    const QString hostile = QStringLiteral("a\x1B[2Jb\rc\u009Bd\te\x7F");
    // One replacement stands for one character, and the harmless rest of an escape sequence,
    // "[2J", stays readable. The tab is kept, while the carriage return is not.
    EXPECT_EQ(CLIOutput::terminalSafe(hostile), QStringLiteral("a\uFFFD[2Jb\uFFFDc\uFFFDd\te\uFFFD"));
    EXPECT_EQ(CLIOutput::terminalSafe(QStringLiteral("Caf\u00E9 \u2713")), QStringLiteral("Caf\u00E9 \u2713"));
    // Line and paragraph separators and the bidirectional controls too.
    EXPECT_EQ(CLIOutput::terminalSafe(QStringLiteral("a\u2028b\u2029c\u202Ad\u202Ee\u2066f\u2069g\u200Dh")),
              QStringLiteral("a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf\uFFFDg\u200Dh"));
}

} // namespace
