#include "CommandLine/CommandLineInterface.h"

#include <QtCore/QTimeZone>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

namespace {

// Upper case on purpose: one row below passes the id in lower case and must still give the same
// alertUuid.
const QString alertID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QUuid alertUuid = QUuid::fromString(alertID);

// All lengths in the table count from this moment, 15:20 UTC on 5 March 2026. So 30m ends at
// 15:50, 4h at 19:20, and tomorrow means 09:00 on 6 March.
QDateTime now()
{
    return QDateTime(QDate(2026, 3, 5), QTime(15, 20), QTimeZone::utc());
}

// The zone is passed apart from the time because "tomorrow" is a local 09:00. With UTC fixed here,
// the result does not depend on the machine's own zone.
CLICommand::Parsed parse(const QStringList &arguments)
{
    return CLICommand::parse(arguments, now(), QTimeZone::utc());
}

CLICommand::Parsed usage(const QString &message)
{
    return CLICommand::Parsed::ofUsage(message);
}

CLICommand::Parsed command(const CLICommand &c)
{
    return CLICommand::Parsed::ofCommand(c);
}

struct Case {
    QStringList arguments;
    CLICommand::Parsed expected;
};

// Without a command option the words go to the application, even "-v", but an unknown word with
// two dashes is an error. Options may stand before or after the file, and a repeated --check
// counts once, while two different commands are refused. Letter case matters for actions and for
// "end", yet "Tomorrow" is accepted. A day is the longest length, so 25h is refused, and so is 2d,
// since days are not a unit. A note may begin with dashes when it holds spaces ("--not an
// option"), but "--option" is read as an option.
TEST(CommandLineParser, ArgumentsBecomeCommandsUsageErrorsOrTheApplication)
{
    // Shared by the rows in which no single command can be chosen; it has to list the command
    // options in the parser's own order.
    const QString giveOne =
        QStringLiteral("Give one of --check, --connectors, --alerts, --alert, --mute, --report.");
    const QList<Case> cases = {
        {{}, CLICommand::Parsed::app()},
        {{QStringLiteral("stray"), QStringLiteral("-v")}, CLICommand::Parsed::app()},
        {{QStringLiteral("--json")}, usage(QStringLiteral("Unknown option --json."))},
        {{QStringLiteral("--check"), QStringLiteral("--verbose")},
         usage(QStringLiteral("Unknown option --verbose for --check."))},
        {{QStringLiteral("--check"), QStringLiteral("--check")}, command(CLICommand::check(std::nullopt, false))},
        {{QStringLiteral("--check"), QStringLiteral("--report")}, usage(giveOne)},
        {{QStringLiteral("--check"), QStringLiteral("--open")},
         usage(QStringLiteral("Unknown option --open for --check."))},
        {{QStringLiteral("--alerts"), QStringLiteral("--open")}, command(CLICommand::alerts(true, false))},
        {{QStringLiteral("--alerts"), QStringLiteral("x")}, usage(QStringLiteral("--alerts takes no arguments."))},
        {{QStringLiteral("--connectors"), QStringLiteral("--json")}, command(CLICommand::connectors(true))},
        {{QStringLiteral("--connectors"), QStringLiteral("x")},
         usage(QStringLiteral("--connectors takes no arguments."))},
        {{QStringLiteral("--report"), QStringLiteral("x")}, usage(QStringLiteral("--report takes no arguments."))},
        {{QStringLiteral("--check"), QStringLiteral("a.sql"), QStringLiteral("b.sql")},
         usage(QStringLiteral("--check takes at most one watch file."))},
        {{QStringLiteral("--json"), QStringLiteral("a.sql"), QStringLiteral("--check")},
         command(CLICommand::check(QStringLiteral("a.sql"), true))},
        {{QStringLiteral("--check"), QStringLiteral("a.sql"), QStringLiteral("--json")},
         command(CLICommand::check(QStringLiteral("a.sql"), true))},
        {{QStringLiteral("--alert")}, usage(QStringLiteral("--alert needs an alert id and an action."))},
        {{QStringLiteral("--alert"), QStringLiteral("nope"), QStringLiteral("ack")},
         usage(QStringLiteral("\"nope\" is not an alert id."))},
        {{QStringLiteral("--alert"), alertID},
         usage(QStringLiteral("--alert needs an action: ack, resolve, reopen, note, snooze or unsnooze."))},
        {{QStringLiteral("--alert"), alertID, QStringLiteral("ack")},
         command(CLICommand::alert(alertUuid, AlertAction::setStatus(WatchAlert::Status::acknowledged), false))},
        {{QStringLiteral("--alert"), alertID.toLower(), QStringLiteral("reopen"), QStringLiteral("--json")},
         command(CLICommand::alert(alertUuid, AlertAction::setStatus(WatchAlert::Status::new_), true))},
        {{QStringLiteral("--alert"), alertID, QStringLiteral("ACK")},
         usage(QStringLiteral("Unknown action \"ACK\": use ack, resolve, reopen, note, snooze or unsnooze."))},
        {{QStringLiteral("--alert"), alertID, QStringLiteral("ack"), QStringLiteral("now")},
         usage(QStringLiteral("ack takes nothing after it."))},
        {{QStringLiteral("--alert"), alertID, QStringLiteral("note"), QStringLiteral("disk"), QStringLiteral("full")},
         command(CLICommand::alert(alertUuid, AlertAction::addNote(QStringLiteral("disk full")), false))},
        {{QStringLiteral("--alert"), alertID, QStringLiteral("note"), QStringLiteral("  \n ")},
         usage(QStringLiteral("note needs its text."))},
        {{QStringLiteral("--alert"), alertID, QStringLiteral("note"), QStringLiteral("--not an option")},
         command(CLICommand::alert(alertUuid, AlertAction::addNote(QStringLiteral("--not an option")), false))},
        {{QStringLiteral("--alert"), alertID, QStringLiteral("note"), QStringLiteral("--option")},
         usage(QStringLiteral("Unknown option --option for --alert."))},
        {{QStringLiteral("--alert"), alertID, QStringLiteral("snooze"), QStringLiteral("4h")},
         command(CLICommand::alert(alertUuid, AlertAction::snoozeUntil(now().addSecs(4 * 3600)), false))},
        {{QStringLiteral("--alert"), alertID, QStringLiteral("snooze"), QStringLiteral("Tomorrow")},
         command(CLICommand::alert(
             alertUuid, AlertAction::snoozeUntil(QDateTime(QDate(2026, 3, 6), QTime(9, 0), QTimeZone::utc())),
             false))},
        {{QStringLiteral("--alert"), alertID, QStringLiteral("snooze"), QStringLiteral("25h")},
         usage(QStringLiteral("\"25h\" is not a length for snooze: use minutes or hours, a day at most, like 30m or "
                              "4h, or tomorrow."))},
        {{QStringLiteral("--alert"), alertID, QStringLiteral("snooze"), QStringLiteral("2d")},
         usage(QStringLiteral("\"2d\" is not a length for snooze: use minutes or hours, a day at most, like 30m or "
                              "4h, or tomorrow."))},
        {{QStringLiteral("--alert"), alertID, QStringLiteral("snooze")},
         usage(QStringLiteral("snooze needs one length: 1h, 4h, tomorrow, or minutes or hours like 30m."))},
        {{QStringLiteral("--alert"), alertID, QStringLiteral("snooze"), QStringLiteral("1h"), QStringLiteral("2h")},
         usage(QStringLiteral("snooze needs one length: 1h, 4h, tomorrow, or minutes or hours like 30m."))},
        {{QStringLiteral("--alert"), alertID, QStringLiteral("unsnooze")},
         command(CLICommand::alert(alertUuid, AlertAction::unsnooze(), false))},
        {{QStringLiteral("--mute"), QStringLiteral("30m")}, command(CLICommand::mute(now().addSecs(1800), false))},
        {{QStringLiteral("--mute"), QStringLiteral("end"), QStringLiteral("--json")},
         command(CLICommand::mute(std::nullopt, true))},
        {{QStringLiteral("--mute"), QStringLiteral("End")},
         usage(QStringLiteral("\"End\" is not a length for --mute: use minutes or hours, a day at most, like 30m or "
                              "2h, or end."))},
        {{QStringLiteral("--mute"), QStringLiteral("tomorrow")},
         usage(QStringLiteral("\"tomorrow\" is not a length for --mute: use minutes or hours, a day at most, like "
                              "30m or 2h, or end."))},
        {{QStringLiteral("--mute")}, usage(QStringLiteral("--mute needs one length, like 30m or 2h, or end."))},
    };
    // The arguments are printed on failure because the rows have no names. EXPECT lets the
    // remaining rows run after one has failed.
    for (const Case &c : cases)
        EXPECT_EQ(parse(c.arguments), c.expected) << c.arguments.join(u' ').toStdString();
}

// The size counts UTF-16 units, newlines included, so a change of wording has to update 908 as
// well as the lines quoted below. There is no newline at the end: 14 lines hold 13 of them, and
// whoever prints the text adds the last.
TEST(CommandLineParser, UsageTextHasItsFourteenLines)
{
    const QString usage = CLICommand::usage();
    EXPECT_EQ(usage.size(), 908);
    // The panel at the screen's edge is the island here, in every text.
    EXPECT_FALSE(usage.contains(QStringLiteral("notch")));
    const QStringList lines = usage.split(u'\n');
    // Fatal, because lines[13] below would be out of range in a shorter list.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[0], QStringLiteral("usage: quenlark --check      [--json] [<path/to/watch.sql>]"));
    EXPECT_EQ(lines[13], QStringLiteral("        Read quenlark --alerts before sending it again; never retry blindly."));
    EXPECT_FALSE(usage.endsWith(u'\n'));
}

// Scripts depend on these numbers, so they are pinned in both directions. A number with no
// meaning, such as 3, gives std::nullopt and not some nearest status.
TEST(CommandLineParser, ExitStatusesReadBackFromTheirRawValues)
{
    EXPECT_EQ(CLICommand::exitFromRaw(64), CLICommand::Exit::usage);
    EXPECT_EQ(CLICommand::exitFromRaw(2), CLICommand::Exit::sentNotConfirmed);
    EXPECT_EQ(CLICommand::exitFromRaw(3), std::nullopt);
    EXPECT_EQ(CLICommand::rawValue(CLICommand::Exit::failed), 1);
}

// Scheme, host, path and the provider's value are read in whatever case, but the query key is not:
// "Provider=" is ignored and the link opens the plain connectors page. The same page is the
// fallback for a provider not in the list, such as jira. An unknown path, host or scheme gives no
// link at all.
TEST(AppLinks, LinksAreReadWhateverTheirCase)
{
    const QStringList providers = {QStringLiteral("github"), QStringLiteral("postgres")};
    const QList<std::pair<QString, std::optional<AppLink>>> cases = {
        {QStringLiteral("QUENLARK://CONNECTORS/ADD?provider=GitHub"), AppLink::addConnector(QStringLiteral("github"))},
        {QStringLiteral("quenlark://connectors/add?provider=jira"), AppLink::connectors()},
        {QStringLiteral("quenlark://connectors/add"), AppLink::connectors()},
        {QStringLiteral("quenlark://connectors/add?Provider=github"), AppLink::connectors()},
        {QStringLiteral("quenlark://connectors/"), AppLink::connectors()},
        {QStringLiteral("quenlark://connectors/edit"), std::nullopt},
        {QStringLiteral("quenlark://connectors/add/more"), std::nullopt},
        {QStringLiteral("quenlark://settings"), std::nullopt},
        {QStringLiteral("https://connectors/add?provider=github"), std::nullopt},
    };
    for (const auto &[url, expected] : cases)
        EXPECT_EQ(AppLink::fromURL(QUrl(url), providers), expected) << url.toStdString();
    // Building a link takes no provider list, so dbtcloud works here although fromURL() above
    // would not have accepted it with these two providers.
    EXPECT_EQ(AppLink::addConnector(QStringLiteral("dbtcloud")).url(),
              QStringLiteral("quenlark://connectors/add?provider=dbtcloud"));
    EXPECT_EQ(AppLink::connectors().url(), QStringLiteral("quenlark://connectors"));
}

} // namespace
