// Agent kinds, the adapter interface's defaults, the conversation records
// and their building operations, usage texts, periods and the agent choice.

#include "AgentTestSupport.h"

#include "Agents/AgentAdapter.h"
#include "Agents/AgentChoice.h"
#include "Agents/AgentPeriod.h"
#include "Agents/AgentRecord.h"
#include "Support/JSONValue.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using Entry = AgentConversation::Entry;
using Outcome = AgentConversation::Action::Outcome;

TEST(AgentKinds, RawValuesAreExactAndOrdered)
{
    // Matching is exact: neither a different case nor a trailing space is forgiven, and the result
    // is empty rather than a nearest guess.
    EXPECT_FALSE(AgentKinds::fromRawValue(u"Claude"));
    EXPECT_FALSE(AgentKinds::fromRawValue(u"claude "));
    EXPECT_EQ(AgentKinds::fromRawValue(u"cursor"), AgentKind::cursor);
    QStringList names;
    // The joined names pin the order of allCases as well as the spelling, and other tests here
    // compare lists in that order.
    for (AgentKind kind : AgentKinds::allCases())
        names.append(AgentKinds::rawValue(kind));
    EXPECT_EQ(names.join(u','), QStringLiteral("claude,codex,cortex,cursor,vibe"));
    // A kind hashes like its raw string under the same seed.
    EXPECT_EQ(qHash(AgentKind::vibe, 7), qHash(QStringLiteral("vibe"), 7));
}

TEST(AgentKinds, VersionIsTheFirstVersionLikeText)
{
    // Two or three numbers count as a version, a single one does not, and a fourth is cut off. One
    // suffix is kept: "+abc.def" stays after plain numbers, while "+build7" is dropped after
    // "-beta.2". A null pointer marks output that must give no version.
    const std::pair<const char *, const char *> cases[] = {
        {"codex-cli 0.46.0", "0.46.0"},     {"2.0.14 (Claude Code)", "2.0.14"},
        {"release 1.2", "1.2"},             {"1.2.3.4", "1.2.3"},
        {"0.9.0-beta.2+build7 extra", "0.9.0-beta.2"}, {"1.2.3+abc.def", "1.2.3+abc.def"},
        {"version 7", nullptr},             {"", nullptr},
    };
    for (const auto &[output, expected] : cases) {
        const auto version = AgentAdapters::version(QString::fromUtf8(output));
        if (expected) {
            EXPECT_EQ(version, QString::fromUtf8(expected)) << output;
        } else {
            EXPECT_FALSE(version) << output;
        }
    }
}

TEST(AgentKinds, InstallHintEndsWithThePreferredCommand)
{
    for (AgentKind kind : AgentKinds::allCases()) {
        // The first install option is the preferred one, so reordering an adapter's options
        // changes the hint that people see.
        const auto &adapter = AgentAdapters::adapter(kind);
        const QString hint = AgentAdapters::installHint(kind);
        EXPECT_TRUE(hint.startsWith(QStringLiteral("Set it up in General \u203A AI Agents, or install it with: ")));
        EXPECT_TRUE(hint.endsWith(adapter.installOptions().first().command));
        // Other options must not be mentioned, which only makes sense to check for an adapter that
        // has more than one.
        if (adapter.installOptions().size() > 1)
            EXPECT_FALSE(hint.contains(adapter.installOptions()[1].command));
    }
}

TEST(AgentKinds, AdapterDefaultsAndOwnValues)
{
    EXPECT_EQ(AgentAdapters::adapter(AgentKind::codex).processNames(), QStringList{QStringLiteral("codex")});
    // Character 27 is Escape and 3 is Ctrl-C. The key differs between agents, so code that
    // interrupts one has to ask its adapter.
    EXPECT_EQ(AgentAdapters::adapter(AgentKind::cortex).interruptKey(), QString(QChar(27)));
    EXPECT_EQ(AgentAdapters::adapter(AgentKind::cursor).interruptKey(), QString(QChar(3)));
    // A path that does not exist gives an empty result instead of an exception.
    EXPECT_FALSE(AgentAdapters::adapter(AgentKind::claude).conversation(QStringLiteral("/nowhere")));
    EXPECT_FALSE(AgentAdapters::adapter(AgentKind::cortex).signInArguments());
    EXPECT_TRUE(AgentAdapters::adapter(AgentKind::claude).takesSessionID());
    EXPECT_FALSE(AgentAdapters::adapter(AgentKind::vibe).writesPendingCalls());
}

TEST(AgentKinds, ReplyLineIsOneSortedLineThatReadsBack)
{
    for (AgentKind kind : AgentKinds::allCases()) {
        const auto &adapter = AgentAdapters::adapter(kind);
        // The text holds a line break and a slash. The break must be escaped, because these
        // records are read line by line, and the slash is expected as "\/".
        const QString line = adapter.replyLine(QStringLiteral("Done\nsee a/b"));
        EXPECT_FALSE(line.contains(u'\n'));
        EXPECT_TRUE(line.contains(QStringLiteral("a\\/b"))) << line.toStdString();
        if (kind == AgentKind::vibe)
            continue; // read back through its message log below
        // The reply line carries no line break of its own, so the test adds the one that ends a
        // record before reading it back.
        const AgentConversation read = AgentConversation::read(kind, (line + u'\n').toUtf8());
        // This check stops the test on failure, because the next line would otherwise index into
        // an empty list.
        ASSERT_EQ(read.entries.size(), 1) << AgentKinds::rawValue(kind).toStdString();
        EXPECT_EQ(read.entries[0], Entry::reply(QStringLiteral("Done\nsee a/b")));
    }
    const QString claude = AgentAdapters::adapter(AgentKind::claude).replyLine(QStringLiteral("x"));
    // Sorted keys put "message" before the outer "type". The search includes the value "assistant"
    // so that it does not find some other "type" inside the message.
    EXPECT_LT(claude.indexOf(u"\"message\""), claude.indexOf(u"\"type\":\"assistant\""));
    const AgentConversation vibe = AgentConversation::read(
        AgentKind::vibe, (AgentAdapters::adapter(AgentKind::vibe).replyLine(QStringLiteral("Done")) + u'\n').toUtf8());
    EXPECT_EQ(vibe.entries, QList<Entry>{Entry::reply(QStringLiteral("Done"))});
}

TEST(AgentConversation, BuildingOperations)
{
    AgentConversation c;
    // A conversation with no entries has nothing waiting for an answer.
    EXPECT_FALSE(c.unanswered());
    // A reply made only of white space adds no entry, and the next one shows that other replies
    // are trimmed before they are stored.
    c.reply(QStringLiteral(" \n "));
    EXPECT_TRUE(c.entries.isEmpty());
    c.reply(QStringLiteral("  done \n"));
    EXPECT_EQ(c.entries.last(), Entry::reply(QStringLiteral("done")));
    c.say(QStringLiteral("hi"));
    c.reply(QStringLiteral("ok"));
    // Without an id, one is made from the position: three entries are already there, so this
    // action becomes "call-3". The title falls back to the tool's name, and the detail comes from
    // the pattern in the input.
    c.act(std::nullopt, QStringLiteral("Grep"), JSONObject{{QStringLiteral("pattern"), JSONValue::fromString(QStringLiteral("x"))}});
    EXPECT_EQ(c.entries.last().action.id, QStringLiteral("call-3"));
    EXPECT_EQ(c.entries.last().action.title, QStringLiteral("Grep"));
    EXPECT_EQ(c.entries.last().action.detail, QStringLiteral("x"));
    ASSERT_TRUE(c.unanswered());

    // settle: only the newer of two actions with one id.
    c.act(QStringLiteral("call-3"), QStringLiteral("Read"), {});
    // The flag says whether the action failed. Ids may repeat, so the search has to start from the
    // newest entry: index 4 is settled and index 3 stays pending.
    c.settle(QStringLiteral("call-3"), true);
    EXPECT_EQ(c.entries[3].action.outcome, Outcome::pending);
    EXPECT_EQ(c.entries[4].action.outcome, Outcome::failed);
    // An id that no action has is ignored, without an error.
    c.settle(QStringLiteral("nobody"), false);

    AgentConversation open;
    open.say(QStringLiteral("go"));
    open.act(QStringLiteral("a"), QStringLiteral("Bash"), {});
    open.reply(QStringLiteral("thinking"));
    open.act(QStringLiteral("b"), QStringLiteral("Bash"), {});
    // All open actions since the owner last spoke are settled, so the reply between "a" and "b"
    // does not shield the older one.
    open.settleOpen(true);
    EXPECT_EQ(open.entries[1].action.outcome, Outcome::failed);
    EXPECT_EQ(open.entries[3].action.outcome, Outcome::failed);
    AgentConversation stops;
    stops.act(QStringLiteral("a"), QStringLiteral("Bash"), {});
    stops.say(QStringLiteral("wait"));
    // The owner's message is the boundary: an action before it keeps its pending outcome.
    stops.settleOpen(false);
    EXPECT_EQ(stops.entries[0].action.outcome, Outcome::pending);
}

TEST(AgentConversation, ActionTitles)
{
    // Builds an input object whose values are all strings, which is enough for the plain cases.
    // The question needs nested lists and is parsed from JSON instead.
    auto input = [](std::initializer_list<std::pair<const char *, const char *>> pairs) {
        JSONObject object;
        for (const auto &[k, v] : pairs)
            object.insert(QString::fromUtf8(k), JSONValue::fromString(QString::fromUtf8(v)));
        return object;
    };
    // A description serves as the title when there is one, and the command then moves to the
    // detail. Without it, the title is a fixed phrase for the tool.
    auto bash = AgentConversation::action(QStringLiteral("1"), QStringLiteral("Bash"),
                                          input({{"command", "ls"}, {"description", "List files"}}));
    EXPECT_EQ(bash.title, QStringLiteral("List files"));
    EXPECT_EQ(bash.detail, QStringLiteral("ls"));
    EXPECT_EQ(AgentConversation::action(QStringLiteral("1"), QStringLiteral("Bash"), input({{"command", "ls"}})).title,
              QStringLiteral("Run a command"));
    EXPECT_EQ(AgentConversation::action(QStringLiteral("1"), QStringLiteral("sql_execute"), {}).title,
              QStringLiteral("Run a query"));
    // The input also has a command, to show that a question takes precedence: its text becomes the
    // title and the command is not shown as detail.
    const auto question = JSONValue::parse(R"({"questions":[{"question":"Which one?"}],"command":"x"})");
    const auto ask = AgentConversation::action(QStringLiteral("1"), QStringLiteral("AskUserQuestion"),
                                               question->objectValue());
    EXPECT_EQ(ask.title, QStringLiteral("Which one?"));
    EXPECT_FALSE(ask.detail);
}

TEST(AgentConversation, LinesAndMarkers)
{
    // Blank lines, text that is not JSON and JSON that is not an object are skipped, so one
    // damaged line does not lose the rest. An empty object still counts, which leaves two.
    const auto objects = AgentConversation::lines("{}\n\n[1]\n{\"a\":1}\nnot json\n");
    ASSERT_EQ(objects.size(), 2);
    EXPECT_TRUE(objects[0].isEmpty());
    EXPECT_TRUE(objects[1].contains(u"a"));
    // With markers, only lines containing one are kept. The array contains the marker too, but is
    // dropped because it is not an object.
    const auto marked = AgentConversation::lines("{\"usage\":1}\n[\"usage\"]\n{\"other\":2}\n", {"usage"});
    ASSERT_EQ(marked.size(), 1);
    EXPECT_TRUE(marked[0].contains(u"usage"));
    // An empty list of markers matches nothing, unlike leaving the argument out, which keeps all
    // objects.
    EXPECT_TRUE(AgentConversation::lines("{\"usage\":1}\n", {}).isEmpty());
}

TEST(AgentConversation, OwnersWordsAndBrief)
{
    EXPECT_TRUE(AgentConversation::isBrief(QStringLiteral("You are working on an alert from Quenlark, the ...")));
    // A brief cut short with an ellipsis is still recognised if enough of its opening is left: 21
    // characters before the ellipsis are enough here, the 15 further down are not.
    EXPECT_TRUE(AgentConversation::isBrief(QStringLiteral("You are working on an\u2026")));
    EXPECT_TRUE(AgentConversation::isBrief(QStringLiteral("You are helping me with an alert from Quenlark today\u2026")));
    EXPECT_FALSE(AgentConversation::isBrief(QStringLiteral("You are working\u2026"))); // 16 characters
    EXPECT_FALSE(AgentConversation::isOwnersWords(QString()));
    // Text that opens with a tag, a bracketed notice or the brief did not come from the owner. The
    // brief is recognised even behind a leading space.
    EXPECT_FALSE(AgentConversation::isOwnersWords(QStringLiteral("<command-name>")));
    EXPECT_FALSE(AgentConversation::isOwnersWords(QStringLiteral("[Request interrupted by user]")));
    EXPECT_FALSE(AgentConversation::isOwnersWords(QStringLiteral(" You are working on an alert from Quenlark, the app")));
    EXPECT_TRUE(AgentConversation::isOwnersWords(QStringLiteral("please retry")));
}

TEST(AgentConversation, SummaryProjectAndRunning)
{
    const QDateTime now = AgentTest::at("2025-03-01T10:00:00Z");
    AgentConversationSummary summary(AgentKind::codex, QStringLiteral("/f"), now.addSecs(-59));
    EXPECT_FALSE(summary.project());
    // The project is the last part of the path, and the trailing slash must not turn it into an
    // empty name.
    summary.workingDirectory = QStringLiteral("/Users/me/code/web/");
    EXPECT_EQ(summary.project(), QStringLiteral("web"));
    EXPECT_TRUE(summary.isRunning(now));
    // The limit is exclusive: an update 59 seconds ago counts as running, one 60 seconds ago does
    // not. A known process id then outweighs the age.
    summary.updatedAt = now.addSecs(-60);
    EXPECT_FALSE(summary.isRunning(now));
    summary.processID = 12;
    EXPECT_TRUE(summary.isRunning(now));
}

TEST(AgentUsage, CompactCountsAndDurations)
{
    // Counts round to the nearest unit, so 1499 gives 1k and 1500 gives 2k. One decimal is shown
    // below ten millions or billions. 999,500 moves up to 1.0M, but 999,999,999 stays at 1000M,
    // and a negative count is printed as it is.
    const std::pair<qint64, const char *> counts[] = {
        {999, "999"},        {1000, "1k"},        {1499, "1k"},          {1500, "2k"},
        {999499, "999k"},    {999500, "1.0M"},    {9940000, "9.9M"},     {10000000, "10M"},
        {999999999, "1000M"}, {1000000000, "1.0B"}, {25000000000, "25B"}, {-5, "-5"},
    };
    for (const auto &[n, text] : counts)
        EXPECT_EQ(AgentUsage::compact(n), QString::fromLatin1(text)) << n;
    // The first two figures add up to 1500, which rounds up to 2k.
    EXPECT_EQ((AgentUsage{1200, 300, 0}.tokensText()), QStringLiteral("2k tokens"));
    // Durations are cut to whole minutes, never rounded up: 3599 seconds are 59 minutes. 7260
    // seconds are 121 minutes, so 2 h 1 min, and a whole hour leaves the minutes out.
    const std::pair<double, const char *> durations[] = {
        {59, "under a minute"}, {60, "1 min"}, {3599, "59 min"}, {3600, "1 h"},
        {5400, "1 h 30 min"},   {7260, "2 h 1 min"}, {-10, "under a minute"},
    };
    for (const auto &[s, text] : durations)
        EXPECT_EQ(AgentUsage::durationText(s), QString::fromLatin1(text)) << s;
}

TEST(AgentPeriod, FiguresOverTheLastDays)
{
    const QTimeZone zone("Europe/Paris");
    // Wednesday 10:00 in Paris: a 3-day period starts Monday 00:00 there.
    const QDateTime now = QDateTime(QDate(2025, 3, 5), QTime(10, 0), zone).toUTC();
    // Today counts as the first of the three days, so the start is Monday and not Sunday. Midnight
    // is taken in the given zone: 00:00 in Paris is 23:00 UTC on the day before.
    EXPECT_EQ(AgentPeriod::start(3, now, zone), QDateTime(QDate(2025, 3, 3), QTime(0, 0), zone).toUTC());

    const QUuid alert = QUuid::createUuid();
    // The record began nine days ago, before the period, and counts only because it ended inside
    // it.
    AgentRecord old = AgentRecord::make(QUuid::createUuid(), AgentKind::codex, AgentRecord::Subject::forAlert(alert),
                                        QStringLiteral("t"), QStringLiteral("/w"), now.addDays(-9));
    old.end(now.addDays(-1)); // ended inside the period
    // A second record for the same alert must not raise the number of alerts, and neither does the
    // monitor's record below.
    AgentRecord again = old;
    again.id = QUuid::createUuid();
    AgentRecord monitor = AgentRecord::make(QUuid::createUuid(), AgentKind::codex,
                                            AgentRecord::Subject::forMonitor(QStringLiteral("m.sql")),
                                            QStringLiteral("t"), QStringLiteral("/w"), now);
    // The third conversation gets neither a folder nor a usage, which is what makes the sum of
    // usage partial.
    QList<AgentConversationSummary> conversations(3, AgentConversationSummary(AgentKind::codex, QString(), now));
    conversations[0].workingDirectory = QStringLiteral("/a/web");
    conversations[1].workingDirectory = QStringLiteral("/b/web");
    conversations[0].usage = AgentUsage{1, 2, 3};
    conversations[1].usage = AgentUsage{10, 20, 30};
    const AgentPeriod period = AgentPeriod::make(conversations, {old, again, monitor}, 3, now, zone);
    EXPECT_EQ(period.alerts, 1);
    // Projects are told apart by name, not by full path, so /a/web and /b/web count as one.
    EXPECT_EQ(period.projects(), 1);
    EXPECT_EQ(period.usage(), (AgentUsage{11, 22, 33}));
    EXPECT_TRUE(period.partial());
    EXPECT_EQ(period.title(), QStringLiteral("last 3 days"));
    EXPECT_EQ(AgentPeriod::make({}, {}, 1, now, zone).title(), QStringLiteral("today"));
    EXPECT_FALSE(AgentPeriod::make({}, {}, 1, now, zone).partial());
}

TEST(AgentChoice, TurningAgentsOffAndOffering)
{
    QTemporaryDir dir;
    // The settings live in a file in the temporary folder, so the test neither reads nor changes
    // the user's own.
    QSettings defaults(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    EXPECT_EQ(AgentChoice::enabled(defaults), AgentKinds::allCases());
    // What is stored is the list of agents turned off, so an empty store means all are on. A name
    // that matches no kind has no effect but must survive later changes.
    defaults.setValue(AgentChoice::offKey(), QStringList{QStringLiteral("codex"), QStringLiteral("gemini")});
    EXPECT_EQ(AgentChoice::enabled(defaults),
              (QList<AgentKind>{AgentKind::claude, AgentKind::cortex, AgentKind::cursor, AgentKind::vibe}));
    AgentChoice::set(AgentKind::claude, false, defaults);
    EXPECT_EQ(defaults.value(AgentChoice::offKey()).toStringList(),
              (QStringList{QStringLiteral("codex"), QStringLiteral("gemini"), QStringLiteral("claude")}));
    // Turning an agent off twice must not list it twice, and turning one on removes only its own
    // name.
    AgentChoice::set(AgentKind::claude, false, defaults);
    AgentChoice::set(AgentKind::codex, true, defaults);
    EXPECT_EQ(defaults.value(AgentChoice::offKey()).toStringList(),
              (QStringList{QStringLiteral("gemini"), QStringLiteral("claude")}));

    const QList<AgentKind> available{AgentKind::claude, AgentKind::codex, AgentKind::vibe};
    // The chosen order wins over the order of the available list, and a chosen agent that is not
    // available is left out.
    EXPECT_EQ(AgentChoice::offered(QList<AgentKind>{AgentKind::vibe, AgentKind::claude}, available),
              (QList<AgentKind>{AgentKind::vibe, AgentKind::claude}));
    EXPECT_TRUE(AgentChoice::offered(QList<AgentKind>{AgentKind::cursor}, {AgentKind::claude}).isEmpty());
    // No choice at all differs from an empty one: it offers whatever is available, which may be
    // nothing.
    EXPECT_TRUE(AgentChoice::offered(std::nullopt, {}).isEmpty());
    EXPECT_EQ(AgentChoice::offered(std::nullopt, available), available);
}
