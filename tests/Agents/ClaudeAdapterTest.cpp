// Claude Code's layout read from golden fixtures, its register of running
// sessions, its account probe, and the adapter driven against the fake
// agent in a pseudo-terminal.

#include "AgentTestSupport.h"

#include "Agents/AgentConversationIndex.h"
#include "Agents/AgentJSON.h"
#include "Agents/AgentMenu.h"
#include "Agents/AgentRecord.h"
#include "Agents/AgentTelemetry.h"
#include "Agents/AgentPty.h"
#include "Agents/AgentTranscript.h"
#include "Agents/ClaudeAdapter.h"
#include "Alerts/WatchAlert.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using Entry = AgentConversation::Entry;
using Outcome = AgentConversation::Action::Outcome;

namespace {

// Lower case and without braces, as in the name of the fixture's log. claudeRecord spells the same
// id in capitals, so the lookups also check that case doesn't matter.
const QString fixtureID = QStringLiteral("0f3a51c2-7b4d-4e88-9a10-5c2d3e4f6a7b");

// Takes the place of the agent's own configuration folder, with the logs under projects.
QString fixtureFolder()
{
    return TestSupport::fixturePath(QStringLiteral("agents/claude"));
}

// A record whose id belongs to the golden log. The conversation id isn't set here:
// AgentRecord::make fills it in, and tests that need a record without one reset it.
AgentRecord claudeRecord()
{
    return AgentRecord::make(*uuidFromText(u"0F3A51C2-7B4D-4E88-9A10-5C2D3E4F6A7B"), AgentKind::claude,
                             AgentRecord::Subject::forMonitor(QStringLiteral("m.sql")), QStringLiteral("t"),
                             QStringLiteral("/home/me/app"), AgentTest::at("2025-03-01T09:30:00Z"));
}

// The extra text is raw JSON placed right after the pid, so it must be empty or begin with a
// comma. It is filled in last, so percent signs in it are left as they are.
QString registerEntry(const QString &id, qint64 pid, const char *extra)
{
    return QStringLiteral("{\"sessionId\":\"%1\",\"pid\":%2%3}").arg(id).arg(pid).arg(QString::fromUtf8(extra));
}

} // namespace

TEST(ClaudeAdapter, Arguments)
{
    const ClaudeAdapter claude;
    // The fake agent insists on these five arguments in this order, so a change to them has to be
    // made in its claude function too.
    EXPECT_EQ(claude.launchArguments(QStringLiteral("hello there"), QStringLiteral("abc")),
              (AgentTest::strings({"--session-id", "abc", "--permission-mode", "auto", "hello there"})));
    // With no id to name, --resume stands bare at the end.
    EXPECT_EQ(claude.resumeArguments(std::nullopt), (AgentTest::strings({"--permission-mode", "auto", "--resume"})));
    EXPECT_EQ(claude.resumeArguments(QStringLiteral("abc")), (AgentTest::strings({"--permission-mode", "auto", "--resume", "abc"})));
    // Reopening leaves the permission mode out, unlike launching and resuming.
    EXPECT_EQ(claude.reopenArguments(QStringLiteral("abc")), (AgentTest::strings({"--resume", "abc"})));
    // An id that would read as an option or a path never reaches the list.
    EXPECT_EQ(claude.reopenArguments(QStringLiteral("--dangerously-skip")), (AgentTest::strings({"--resume"})));
    // The folder to read goes in front of the arguments that were handed in, which keep their
    // order.
    EXPECT_EQ(claude.reading(QStringLiteral("/w"), {QStringLiteral("x")}), (AgentTest::strings({"--add-dir", "/w", "x"})));
    EXPECT_EQ(claude.folder({}, QStringLiteral("/h")), QStringLiteral("/h/.claude"));
    // The tilde stands for the home passed in, not that of the test's own process: "~/conf" with
    // "/h" gives "/h/conf".
    EXPECT_EQ(claude.folder({{QStringLiteral("CLAUDE_CONFIG_DIR"), QStringLiteral("~/conf")}}, QStringLiteral("/h")),
              QStringLiteral("/h/conf"));
    // A variable that is set but has no text counts as not set.
    EXPECT_EQ(claude.folder({{QStringLiteral("CLAUDE_CONFIG_DIR"), QString()}}, QStringLiteral("/h")),
              QStringLiteral("/h/.claude"));
}

TEST(ClaudeAdapter, AccountProbe)
{
    const ClaudeAdapter claude;
    // The object is looked for between braces, so words around it do no harm. The label is the
    // address and the plan, with each word of the plan capitalised, or the plan alone, or "Signed
    // in" when neither is given. Braces in the wrong order hold no object. Only a real true or
    // false decides: the text "yes" gives unknown, not signed out.
    const std::pair<const char *, AgentAccount> cases[] = {
        {"note {\"loggedIn\":true,\"email\":\"me@x.test\",\"subscriptionType\":\"max plan\"} trailing",
         AgentAccount::signedIn(QStringLiteral("me@x.test \u00B7 Max Plan"))},
        {"{\"loggedIn\":true,\"subscriptionType\":\"max\"}", AgentAccount::signedIn(QStringLiteral("Max"))},
        {"{\"loggedIn\":true}", AgentAccount::signedIn(QStringLiteral("Signed in"))},
        {"{\"loggedIn\":false}", AgentAccount::signedOut()},
        {"no braces", AgentAccount::unknown()},
        {"} then {", AgentAccount::unknown()},
        {"{\"loggedIn\":\"yes\"}", AgentAccount::unknown()},
    };
    for (const auto &[output, account] : cases)
        EXPECT_EQ(claude.account(QString::fromUtf8(output), 0), account) << output;
}

TEST(ClaudeAdapter, GoldenLogReadsIntoAConversation)
{
    // The project folder is named after the working directory with each slash turned into a
    // hyphen, so /home/me/app becomes -home-me-app.
    QFile file(fixtureFolder() + QStringLiteral("/projects/-home-me-app/") + fixtureID + QStringLiteral(".jsonl"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const AgentConversation conversation = AgentConversation::read(AgentKind::claude, file.readAll());
    // The call with a result is settled as failed, while the one without stays pending and has no
    // detail. The user's message is kept although it mentions "# AGENTS.md", because the words
    // stand in the middle.
    const QList<Entry> expected{
        Entry::reply(QStringLiteral("Looking at the failed runs.")),
        Entry::acting({QStringLiteral("toolu_1"), QStringLiteral("List the runs"), QStringLiteral("gh run list"), Outcome::failed}),
        Entry::said(QStringLiteral("please retry, and say # AGENTS.md in the middle")),
        Entry::acting({QStringLiteral("call-3"), QStringLiteral("Rerun the job?"), std::nullopt, Outcome::pending}),
    };
    EXPECT_EQ(conversation.entries, expected);
}

TEST(ClaudeAdapter, GoldenLayoutSummaryAndFiles)
{
    const ClaudeAdapter claude;
    const QString folder = fixtureFolder();
    // With a cut-off in the distant past, the modification date that the fixture happens to have
    // can't leave it out.
    const QStringList files = claude.conversationFiles(folder, AgentFiles::distantPast());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(claude.conversationFile(claudeRecord(), folder, std::nullopt), files.first());
    // Without an id there is no file and an empty reading. The only log in the folder must not be
    // taken as a guess.
    AgentRecord noID = claudeRecord();
    noID.conversationID.reset();
    EXPECT_FALSE(claude.conversationFile(noID, folder, std::nullopt));
    EXPECT_EQ(claude.read(noID, folder, {}, true, std::nullopt, QDateTime()), AgentReading{});
    // An id that climbs out of the folder gives no file, rather than a path somewhere else.
    AgentRecord climbing = claudeRecord();
    climbing.conversationID = QStringLiteral("../../../etc/passwd");
    EXPECT_FALSE(claude.conversationFile(climbing, folder, std::nullopt));

    QFile file(files.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    AgentConversationSummary summary(AgentKind::claude, files.first(), QDateTime::currentDateTimeUtc());
    // Fed in two pieces, as the index does.
    const qsizetype cut = bytes.indexOf('\n', bytes.size() / 2) + 1;
    // Both calls fill the same summary, so what the second needs to know of the first, such as the
    // message ids already counted, has to be kept in it.
    claude.summarize(QByteArrayView(bytes).first(cut), files.first(), summary);
    claude.summarize(QByteArrayView(bytes).sliced(cut), files.first(), summary);
    EXPECT_EQ(summary.conversationID, fixtureID);
    EXPECT_EQ(summary.workingDirectory, QStringLiteral("/home/me/app"));
    // The start comes from the log, not from the time handed to the summary above.
    EXPECT_EQ(summary.startedAt, AgentTest::at("2025-03-01T09:30:09Z"));
    EXPECT_EQ(summary.title, QStringLiteral("rerun it"));
    // msg_1 twice counts once; the usage without an id always counts.
    EXPECT_EQ(summary.usage, (AgentUsage{121, 300, 42}));
}

TEST(ClaudeAdapter, RegisterOfRunningSessions)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // The test's own process is certain to be running.
    const qint64 me = ::getpid();
    AgentTest::write(folder + QStringLiteral("/sessions/a.json"),
                     registerEntry(fixtureID.toUpper(), me, ",\"updatedAt\":5,\"tempo\":\"blocked\",\"waitingFor\":\"\"").toUtf8());
    // Process 1 is running too, so this entry isn't dropped as dead. It names the same
    // conversation as a.json in another case, with an older updatedAt but a newer statusUpdatedAt.
    AgentTest::write(folder + QStringLiteral("/sessions/b.json"),
                     registerEntry(fixtureID, 1, ",\"updatedAt\":4,\"statusUpdatedAt\":9,\"status\":\"waiting\",\"needs\":\"Approve rm?\"").toUtf8());
    // Zero is no process of its own: kill takes it as the caller's whole group, so a plain check
    // for life would succeed.
    AgentTest::write(folder + QStringLiteral("/sessions/dead.json"), registerEntry(QStringLiteral("dead"), 0, "").toUtf8());
    // A number far above those the system gives to processes, so nothing can be running under it.
    AgentTest::write(folder + QStringLiteral("/sessions/gone.json"), registerEntry(QStringLiteral("gone"), 999999999, "").toUtf8());
    // The pid is alive and the JSON is whole, so only the file's ending keeps this one out.
    AgentTest::write(folder + QStringLiteral("/sessions/notes.txt"), registerEntry(QStringLiteral("txt"), me, "").toUtf8());
    // An entry caught half written is passed over, and the others are still read.
    AgentTest::write(folder + QStringLiteral("/sessions/half.json"), "{\"sessionId\":");

    const ClaudeAdapter claude;
    const auto running = claude.runningConversations(folder);
    EXPECT_EQ(running.size(), 1);
    EXPECT_EQ(running.value(fixtureID), qint32(me)); // the greater updatedAt wins
    // Here b.json is chosen, the other way round from the process above: its status is the more
    // recent, and its question is the one to show.
    const auto entry = ClaudeAdapter::registered(fixtureID, folder);
    ASSERT_TRUE(entry);
    EXPECT_EQ(ClaudeAdapter::activity(*entry), AgentActivity::needsYou(QStringLiteral("Approve rm?")));
    EXPECT_EQ(claude.read(claudeRecord(), folder, {}, false, std::nullopt, QDateTime()).activity,
              AgentActivity::needsYou(QStringLiteral("Approve rm?")));

    // Takes the object out of the parse without a check, so the text must be a valid JSON object.
    auto activityOf = [](const char *json) { return ClaudeAdapter::activity(*AgentJSON::object(QByteArray(json))); };
    EXPECT_EQ(activityOf("{\"tempo\":\"blocked\",\"waitingFor\":\"\"}"), AgentActivity::needsYou());
    // A busy status outweighs an idle tempo.
    EXPECT_EQ(activityOf("{\"tempo\":\"idle\",\"status\":\"busy\"}"), AgentActivity::working());
    EXPECT_EQ(activityOf("{\"status\":\"idle\"}"), AgentActivity::yourTurn());
    // An entry that tells nothing of its state gives no activity at all, rather than a default
    // one.
    EXPECT_FALSE(activityOf("{}"));
}

// Runs the whole path: launch, screen, log, register, index and the typed answer. The steps lean
// on the order in which the fake agent writes and draws, so waiting for a text on the terminal
// also means that the files written before it are there.
TEST(ClaudeAdapter, DrivenAgainstTheFakeAgentInATerminal)
{
    AgentTest::FakeHome home;
    // The fake picks its part by its own file name, so the copy has to be called "claude".
    const QString program = home.install(QStringLiteral("claude"));
    const ClaudeAdapter claude;
    // No variable is passed, so this is .claude under the fake home, the folder that the fake
    // works out from HOME.
    const QString folder = claude.folder({}, home.home());

    // The account probe runs the program with its account arguments.
    {
        const AgentPty probe = AgentPty::start(
            program, claude.accountArguments(),
            home.environment({QStringLiteral("FAKE_AGENT_PROBE={\"loggedIn\":true,\"email\":\"me@x.test\"}")}), home.work());
        // The object has no other inside it, so its first closing brace is its end.
        const QByteArray output = AgentTest::readUntil(probe.terminal, "}");
        // Status 0 also shows that the arguments were right, since the fake ends with 2 for those
        // it doesn't know.
        EXPECT_EQ(AgentTest::waitFor(probe.pid), 0);
        ::close(probe.terminal);
        EXPECT_EQ(claude.account(QString::fromUtf8(output), 0), AgentAccount::signedIn(QStringLiteral("me@x.test")));
    }

    AgentRecord record = AgentRecord::make(QUuid::createUuid(), AgentKind::claude,
                                           AgentRecord::Subject::forMonitor(QStringLiteral("m.sql")), QStringLiteral("t"),
                                           home.work(), QDateTime::currentDateTimeUtc());
    const QString prompt = QStringLiteral("You are working on an alert from Quenlark. Read briefs/x.md first.");
    const AgentPty run =
        AgentPty::start(program, claude.launchArguments(prompt, *record.conversationID), home.environment(), home.work());
    // These words are in the last row drawn. By then the menu is complete, the log holds the call,
    // the register says waiting and the terminal is in raw mode.
    const QByteArray screenBytes = AgentTest::readUntil(run.terminal, "esc to interrupt");
    EXPECT_TRUE(home.readTrace().contains(QByteArray(QByteArray("argv: [\"--session-id\",\"") + record.conversationID->toUtf8() + "\"")))
        << home.readTrace().constData();

    // The menu and the working line as the chat reads them off the screen.
    QStringList screen = QString::fromUtf8(screenBytes).remove(QStringLiteral("\x1b[2J\x1b[H")).split(QStringLiteral("\r\n"));
    // Without the clearing codes, and counted from 0, the question is in row 4, the choices are in
    // rows 5 and 6 and the working line is in row 8.
    const auto menu = AgentMenu::parse(screen, 4);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->question, QStringLiteral("Do you want to proceed?"));
    // The mark in front and the time and hint in brackets are left off.
    EXPECT_EQ(AgentStatusLine::parse(screen, 12), QStringLiteral("Working\u2026"));

    // Its log and register are found by the id the system chose.
    const auto log = claude.conversationFile(record, folder, std::nullopt);
    ASSERT_TRUE(log);
    AgentTranscript transcript(AgentKind::claude);
    EXPECT_TRUE(transcript.read(*log));
    // The log ends with a call that has no result yet, and its command is the detail.
    ASSERT_TRUE(transcript.conversation().unanswered());
    EXPECT_EQ(transcript.conversation().unanswered()->detail, QStringLiteral("ls -la"));
    EXPECT_EQ(claude.read(record, folder, {}, true, std::nullopt, QDateTime()).activity, AgentActivity::needsYou());
    // The fake registers its own pid. It equals the one from the start only because no shell
    // stands between them.
    EXPECT_EQ(claude.runningConversations(folder).value(*record.conversationID), run.pid);
    // The index takes a Claude conversation's process from the register alone.
    AgentConversationIndex index;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto summaries = index.refresh(AgentTelemetry({{AgentKind::claude, folder}}), now.addSecs(-3600), now, {});
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(summaries[0].processID, run.pid);
    EXPECT_EQ(summaries[0].activity, AgentActivity::needsYou());
    // The log has one message with usage so far: 10 tokens in, none cached, 5 out.
    EXPECT_EQ(summaries[0].usage, (AgentUsage{10, 0, 5}));

    // Choosing "No" types one arrow down and Enter.
    const QByteArray keys = menu->keys(2).toUtf8();
    ASSERT_EQ(::write(run.terminal, keys.constData(), size_t(keys.size())), keys.size());
    // The fake says this after its last write to the log and the register, so both can be read
    // from here on.
    AgentTest::readUntil(run.terminal, "bye");
    // Waiting also collects the ended child. Until then its pid would still exist, and the
    // register check at the end could take it for running.
    EXPECT_EQ(AgentTest::waitFor(run.pid), 0);
    ::close(run.terminal);
    // In hex, 1b5b42 is the down arrow, ESC [ B, and 0d is Enter.
    EXPECT_TRUE(home.readTrace().contains("keys: 1b5b420d")) << home.readTrace().constData();
    // The same reader goes on from where it stopped and finds the result and the closing reply.
    EXPECT_TRUE(transcript.read(*log));
    EXPECT_EQ(transcript.conversation().entries.last(), Entry::reply(QStringLiteral("Done")));
    // The refusal changes the entry already there instead of adding one. It is the first entry, so
    // the opening prompt of the log isn't shown as one.
    EXPECT_EQ(transcript.conversation().entries[0].action.outcome, Outcome::failed);
    EXPECT_EQ(claude.read(record, folder, {}, true, std::nullopt, QDateTime()).activity, AgentActivity::yourTurn());
    EXPECT_TRUE(claude.runningConversations(folder).isEmpty()); // the process has ended
}

TEST(ClaudeAdapter, HugeCountsSaturateAndOutOfRangeNumbersAreNoIntegers)
{
    // Counts near the top of the range: the sums stop at the largest count
    // instead of wrapping to a negative one.
    const QByteArray lines =
        "{\"type\":\"assistant\",\"message\":{\"id\":\"a\",\"usage\":{\"input_tokens\":9000000000000000000,"
        "\"cache_creation_input_tokens\":9000000000000000000,\"output_tokens\":9000000000000000000}}}\n"
        "{\"type\":\"assistant\",\"message\":{\"id\":\"b\",\"usage\":{\"input_tokens\":9000000000000000000,"
        "\"cache_read_input_tokens\":9000000000000000000,\"output_tokens\":9000000000000000000}}}\n";
    const ClaudeAdapter claude;
    AgentConversationSummary summary(AgentKind::claude, QStringLiteral("x.jsonl"), QDateTime::currentDateTimeUtc());
    claude.summarize(lines, QStringLiteral("x.jsonl"), summary);
    const qint64 most = std::numeric_limits<qint64>::max();
    // The next lines take the value out of the optional, so the test has to stop here if it is
    // empty.
    ASSERT_TRUE(summary.usage);
    // Cache creation counts as input, so input adds up three times 9,000,000,000,000,000,000 and
    // output twice, and both stop at the limit of 9,223,372,036,854,775,807. Cached holds a single
    // cache read and stays exact.
    EXPECT_EQ(*summary.usage, (AgentUsage{most, 9000000000000000000, most}));
    // Adding up parts that are already at the limit must not wrap either.
    EXPECT_EQ(summary.usage->total(), most);
    // Joining two usages has the same ceiling: the cached part alone would double past it.
    EXPECT_EQ((*summary.usage + *summary.usage).cached, most);

    // A number beyond the range is no integer (checked before any cast).
    for (const char *text : {"1e300", "-1e300", "9.3e18", "-9.3e18", "1e19"}) {
        const auto parsed = JSONValue::parse(QByteArray(text));
        ASSERT_TRUE(parsed) << text;
        // The limit is about 9.22e18, so 9.3e18 is just beyond it on either side. Casting such a
        // double to qint64 is undefined in C++, so the range has to be looked at first.
        EXPECT_EQ(AgentJSON::integer(*parsed), std::nullopt) << text;
    }
    // What counts is the value and not the spelling: an exponent is fine when the number is whole.
    EXPECT_EQ(AgentJSON::integer(*JSONValue::parse("1e3")), 1000);
}

TEST(ClaudeAdapter, AResultSettlesTheNewestCallWithItsID)
{
    // One log line with a call. The id serves as the command too, which is enough to tell the
    // calls apart.
    const auto call = [](const char *id) -> QByteArray {
        return QByteArray("{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"id\":\"") + id
               + "\",\"name\":\"Bash\",\"input\":{\"command\":\"" + id + "\"}}]}}\n";
    };
    const auto result = [](const char *id, bool failed) -> QByteArray {
        return QByteArray("{\"type\":\"user\",\"message\":{\"content\":[{\"type\":\"tool_result\",\"tool_use_id\":\"")
               + id + "\",\"is_error\":" + (failed ? "true" : "false") + "}]}}\n";
    };
    // Keeps just the id and outcome of each action, in order, so the comparisons don't depend on
    // titles or details.
    const auto outcomes = [](const AgentConversation &conversation) {
        QList<std::pair<QString, Outcome>> out;
        for (const Entry &entry : conversation.entries)
            if (entry.kind == Entry::Kind::action)
                out.append({entry.action.id, entry.action.outcome});
        return out;
    };
    using Outcomes = QList<std::pair<QString, Outcome>>;
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");

    // Twice the same id: each result settles the newest call with it, read
    // in one piece or line by line.
    const QByteArray twice = QByteArray() + call("a") + call("b") + call("a") + result("a", true) + result("a", false);
    AgentConversation byLine;
    // Splitting takes the newlines away, so each line gets its own back. The empty piece after the
    // last newline is left out.
    for (const QByteArray &line : twice.split('\n'))
        if (!line.isEmpty())
            AgentAdapters::adapter(AgentKind::claude).append(QByteArray(line + '\n'), byLine);
    // Both results go to the second "a": the first makes it failed, the next makes it done. The
    // older "a" stays pending, since a settled call doesn't pass a result on to an earlier one.
    for (const AgentConversation &read : {AgentConversation::read(AgentKind::claude, twice), byLine})
        EXPECT_EQ(outcomes(read), (Outcomes{{a, Outcome::pending}, {b, Outcome::pending}, {a, Outcome::done}}));

    // A result before its call, and one whose call is not in the log, settle
    // nothing; the call that comes later stays pending.
    const AgentConversation early =
        AgentConversation::read(AgentKind::claude, QByteArray(result("b", false) + result("c", true) + call("a") + call("b")));
    EXPECT_EQ(outcomes(early), (Outcomes{{a, Outcome::pending}, {b, Outcome::pending}}));

    // Entries put straight into the list are found; after the newest of two
    // calls with one id is taken out, the older one is settled.
    AgentConversation direct = AgentConversation::read(AgentKind::claude, call("a"));
    // Appending to the list directly goes past act, so settle has to notice entries that it was
    // never told about.
    direct.entries.append(Entry::acting({c, QStringLiteral("t"), std::nullopt, Outcome::pending}));
    direct.entries.append(Entry::acting({a, QStringLiteral("t"), std::nullopt, Outcome::pending}));
    direct.settle(c, true);
    // The newest "a" goes, and after reindex the one in place 0 is the newest with that id.
    direct.entries.removeLast();
    direct.reindex();
    direct.settle(a, false);
    EXPECT_EQ(outcomes(direct), (Outcomes{{a, Outcome::done}, {c, Outcome::failed}}));
    // A list replaced by a shorter one starts the index over by itself.
    direct.entries = {Entry::acting({b, QStringLiteral("t"), std::nullopt, Outcome::pending})};
    direct.settle(b, false);
    // "a" was in place 0, where "b" now stands. A remembered place would turn "b" into another
    // outcome, while a fresh index finds no "a" and changes nothing.
    direct.settle(a, false);
    EXPECT_EQ(outcomes(direct), (Outcomes{{b, Outcome::done}}));

    // A long run of calls and results over a few ids settles exactly what a
    // search backwards from the end for the id settles.
    AgentConversation indexed, searched;
    // A fixed seed gives the same steps on every run, so a failure can be repeated.
    quint32 seed = 7;
    for (int step = 0; step < 3000; ++step) {
        // Unsigned arithmetic wraps by definition, which this generator relies on. The lower bits
        // of its numbers repeat quickly, so the choices below use higher ones.
        seed = seed * 1103515245u + 12345u;
        const QString id = QString::number((seed >> 8) % 23);
        // About one step in three is a call and the rest are results, so many results meet an id
        // that is settled already or not yet called.
        if ((seed >> 20) % 3 == 0) {
            indexed.act(id, QStringLiteral("Bash"), JSONObject());
            searched.entries.append(Entry::acting(AgentConversation::action(id, QStringLiteral("Bash"), JSONObject())));
        } else {
            const bool failed = (seed >> 24) % 2;
            indexed.settle(id, failed);
            // The plain rule that the index has to match: the last action with the id takes the
            // outcome, settled or not, and without one nothing happens.
            for (qsizetype i = searched.entries.size() - 1; i >= 0; --i) {
                Entry &entry = searched.entries[i];
                if (entry.kind == Entry::Kind::action && entry.action.id == id) {
                    entry.action.outcome = failed ? Outcome::failed : Outcome::done;
                    break;
                }
            }
        }
        // Replies in between make sure that places in the list are not simply the count of calls.
        if (step % 500 == 0)
            indexed.reply(QStringLiteral("r")), searched.entries.append(Entry::reply(QStringLiteral("r")));
    }
    // Guards against a run with hardly any calls, which would agree without proving much.
    ASSERT_GT(indexed.entries.size(), 500);
    EXPECT_EQ(indexed.entries, searched.entries);
}
