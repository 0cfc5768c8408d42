// Codex, Cortex Code and Cursor CLI: golden layouts, arguments and probes,
// and the matching of a launch to the session it started.

#include "AgentTestSupport.h"

#include "Agents/AgentRecord.h"
#include "Agents/AgentTelemetry.h"
#include "Agents/CodexAdapter.h"
#include "Agents/CortexAdapter.h"
#include "Agents/CursorAdapter.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using Entry = AgentConversation::Entry;
using Outcome = AgentConversation::Action::Outcome;
using AgentTest::strings;

namespace {

// The subject and title are fixed, so matching tests differ only in kind, folder and start time.
// The id is random on each call, so a test must take the brief's path from the record it holds and
// can't spell it out.
AgentRecord recordIn(AgentKind kind, const QString &folder, const QDateTime &started)
{
    return AgentRecord::make(QUuid::createUuid(), kind, AgentRecord::Subject::forMonitor(QStringLiteral("m.sql")),
                             QStringLiteral("t"), folder, started);
}

QByteArray fixture(const char *path)
{
    return TestSupport::readFixture(QStringLiteral("agents/") + QString::fromUtf8(path));
}

// Writes the smallest rollout the matcher can use: a session_meta line with id, folder and time,
// then one user message. The values are pasted in without JSON escaping, so a quote or backslash
// in them would spoil the line. Qt::ISODate keeps whole seconds only, so a time 4 seconds before
// the launch can read as almost 5 seconds before it.
QByteArray codexRollout(const QString &id, const QString &cwd, const QDateTime &at, const QString &text)
{
    return QStringLiteral("{\"type\":\"session_meta\",\"payload\":{\"id\":\"%1\",\"cwd\":\"%2\",\"timestamp\":\"%3\"}}\n"
                          "{\"type\":\"response_item\",\"payload\":{\"type\":\"message\",\"role\":\"user\",\"content\":[{\"type\":\"input_text\",\"text\":\"%4\"}]}}\n")
        .arg(id, cwd, at.toString(Qt::ISODate), text)
        .toUtf8();
}

} // namespace

TEST(CodexAdapter, ArgumentsAndProbe)
{
    const CodexAdapter codex;
    const QStringList automatic = codex.autoArguments();
    // Only the value at index 1 is pinned, and indexing needs the list to hold at least two items.
    EXPECT_EQ(automatic[1], QStringLiteral("approvals_reviewer=\"auto_review\""));
    // Without an id the command ends after the automatic arguments, with nothing put in the id's
    // place.
    EXPECT_EQ(codex.resumeArguments(std::nullopt), strings({"resume"}) + automatic);
    // The folder goes in after the subcommand: "resume" stays first and the id stays last.
    EXPECT_EQ(codex.reading(QStringLiteral("/f"), strings({"resume", "abc"})), strings({"resume", "--add-dir", "/f", "abc"}));
    // A fresh launch has no subcommand, so here the same pair goes to the very front. mid(0, 3)
    // leaves the prompt and the other settings out of the comparison.
    EXPECT_EQ(codex.reading(QStringLiteral("/f"), codex.launchArguments(QStringLiteral("p"), QString())).mid(0, 3),
              strings({"--add-dir", "/f", "-c"}));
    EXPECT_EQ(codex.reopenArguments(QStringLiteral("abc")), strings({"resume", "abc"}));
    // The words after "Logged in" are carried over and the trailing newline is dropped. With no
    // words after it, the next case gives a plain "Signed in".
    EXPECT_EQ(codex.account(QStringLiteral("Logged in with a key\n"), 0), AgentAccount::signedIn(QStringLiteral("Signed in with a key")));
    EXPECT_EQ(codex.account(QStringLiteral("Logged in"), 0), AgentAccount::signedIn(QStringLiteral("Signed in")));
    EXPECT_EQ(codex.account(QStringLiteral("Not Logged In"), 1), AgentAccount::signedOut());
    // Text and exit code must agree. "Logged in" with exit code 1 proves neither state, so the
    // answer is unknown and not signed out.
    EXPECT_EQ(codex.account(QStringLiteral("Logged in"), 1), AgentAccount::unknown());
    // The key has no quotes, so this is not JSON and a JSON parser would refuse it. The two
    // characters backslash and n inside the string come out as a real line break.
    EXPECT_EQ(CodexAdapter::command(QStringLiteral("{cmd:\"ls\\nwc\"}")), QStringLiteral("ls\nwc"));
    // A string that is never closed gives no command at all, not the partial word "open".
    EXPECT_FALSE(CodexAdapter::command(QStringLiteral("{cmd:\"open")));
}

TEST(CodexAdapter, GoldenRollout)
{
    const QByteArray bytes = fixture("codex/rollout.jsonl");
    const AgentConversation conversation = AgentConversation::read(AgentKind::codex, bytes);
    const QList<Entry> expected{
        Entry::said(QStringLiteral("check the build\nplease")),
        Entry::reply(QStringLiteral("On it.")),
        Entry::acting({QStringLiteral("c1"), QStringLiteral("Run a command"), QStringLiteral("git status"), Outcome::done}),
        Entry::acting({QStringLiteral("c2"), QStringLiteral("Run a command"), QStringLiteral("ls\nwc"), Outcome::pending}),
    };
    EXPECT_EQ(conversation.entries, expected);
    // "/f" is only a path here, so the id, folder, title and usage checked below have to come from
    // the bytes passed in.
    AgentConversationSummary summary(AgentKind::codex, QStringLiteral("/f"), QDateTime::currentDateTimeUtc());
    CodexAdapter().summarize(bytes, summary.file, summary);
    EXPECT_EQ(summary.conversationID, QStringLiteral("0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"));
    EXPECT_EQ(summary.workingDirectory, QStringLiteral("/home/me/app"));
    EXPECT_EQ(summary.title, QStringLiteral("check the build\nplease"));
    EXPECT_EQ(summary.usage, (AgentUsage{2500, 500, 80})); // the last total, not a sum

    QTemporaryDir dir;
    const QString log = AgentTest::write(dir.filePath(QStringLiteral("r.jsonl")), bytes);
    EXPECT_EQ(CodexAdapter::activity(log, 262144), AgentActivity::yourTurn());
    // A started task with no later event to end it turns the reading from the owner's turn to
    // working.
    AgentTest::write(log, "{\"type\":\"event_msg\",\"payload\":{\"type\":\"task_started\"}}\n", true);
    EXPECT_EQ(CodexAdapter::activity(log, 262144), AgentActivity::working());
    // Neither version of this log holds an event, so only its size differs. At 102401 bytes it is
    // below the 262144 passed in and gives no activity; at 1048577 bytes it is above it and counts
    // as working.
    const QString quiet = AgentTest::write(dir.filePath(QStringLiteral("q.jsonl")), QByteArray(100 * 1024, 'x') + "\n");
    EXPECT_FALSE(CodexAdapter::activity(quiet, 262144));
    AgentTest::write(quiet, QByteArray(1024 * 1024, 'x') + "\n");
    EXPECT_EQ(CodexAdapter::activity(quiet, 262144), AgentActivity::working());
}

TEST(CodexAdapter, MatchesTheLaunchToItsRollout)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("codex"));
    const QString work = dir.filePath(QStringLiteral("work"));
    // The folder must really exist, because the link made next has to resolve to it when working
    // directories are compared.
    QDir().mkpath(work);
    QFile::link(work, dir.filePath(QStringLiteral("link")));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const AgentRecord record = recordIn(AgentKind::codex, work, now.addSecs(-60));
    const QString brief = record.briefPath();
    // Even for a range of a single instant dayFolders gives more than one folder, and the rollouts
    // go into the second. Taking the path from the function keeps the test in step with the
    // folders the adapter searches.
    const QString day = AgentTelemetry::dayFolders(folder + QStringLiteral("/sessions"), now, now, QTimeZone::systemTimeZone())[1];
    // The offset is in seconds from the record's start. The name goes into the file name and the
    // id into the contents, so a case can set one without the other, as "empty" does.
    auto rollout = [&](const char *name, const QString &id, const QString &cwd, int offset, const QString &text) {
        return AgentTest::write(day + QStringLiteral("/rollout-") + QString::fromUtf8(name) + QStringLiteral(".jsonl"),
                                codexRollout(id, cwd, record.startedAt.addSecs(offset), text));
    };
    // Two of the six rollouts qualify, "late" and "early". The other four each miss one condition:
    // "before" is too old, "other" names another brief, "elsewhere" ran in the parent folder, and
    // "empty" has no id.
    rollout("late", QStringLiteral("late"), work, 30, QStringLiteral("see ") + brief);
    // The working directory is written as a link with "/." after it, so it matches only if both
    // paths are resolved first; comparing the text would fail. Its start, 4 seconds before the
    // launch, is still accepted.
    const QString early = rollout("early", QStringLiteral("early"), dir.filePath(QStringLiteral("link")) + QStringLiteral("/."), -4, QStringLiteral("see ") + brief);
    // Six seconds before the launch is too early, so the allowed margin ends somewhere between
    // this case and the one above.
    rollout("before", QStringLiteral("before"), work, -6, QStringLiteral("see ") + brief);
    rollout("other", QStringLiteral("other"), work, 1, QStringLiteral("another brief"));
    rollout("elsewhere", QStringLiteral("elsewhere"), dir.path(), 1, QStringLiteral("see ") + brief);
    rollout("empty", QString(), work, 1, QStringLiteral("see ") + brief);

    const CodexAdapter codex;
    AgentReading reading = codex.read(record, folder, {}, false, std::nullopt, now);
    EXPECT_EQ(reading.conversationID, QStringLiteral("early"));
    EXPECT_EQ(reading.file, early);
    // Ids in this list are already spoken for. With "early" passed over, the next match in time is
    // "late", 30 seconds after the launch.
    reading = codex.read(record, folder, {QStringLiteral("early")}, false, std::nullopt, now);
    EXPECT_EQ(reading.conversationID, QStringLiteral("late"));

    // A known id finds its file by name; an empty id matches nothing.
    AgentRecord known = record;
    known.conversationID = QStringLiteral("late");
    EXPECT_TRUE(codex.read(known, folder, {}, false, std::nullopt, now).file->endsWith(QStringLiteral("rollout-late.jsonl")));
    // Assigning a null QString still leaves an id set, one that is empty. The adapter must not
    // fall back to matching then, or it would return "early" again.
    known.conversationID = QString();
    EXPECT_EQ(codex.read(known, folder, {}, false, std::nullopt, now), AgentReading{});
    // All six files are listed, even those the matcher turned down: the listing goes by date and
    // does not check folder, id or brief.
    EXPECT_EQ(codex.conversationFiles(folder, now.addSecs(-3600)).size(), 6);
}

TEST(CortexAdapter, GoldenConversationAndMatching)
{
    const CortexAdapter cortex;
    EXPECT_EQ(cortex.resumeArguments(std::nullopt), strings({"--resume"}));
    // The arguments come back unchanged; unlike Codex, no folder is added.
    EXPECT_EQ(cortex.reading(QStringLiteral("/f"), strings({"a"})), strings({"a"}));
    // The text ahead of the first brace is skipped. The active connection's name then picks its
    // entry in "connections", which supplies the account and user in brackets.
    EXPECT_EQ(cortex.account(QStringLiteral("x {\"active_connection\":\"dev\",\"connections\":{\"dev\":{\"account\":\"xy12345\",\"user\":\"ANALYST\"}}}"), 0),
              AgentAccount::signedIn(QStringLiteral("Snowflake connection dev (xy12345, ANALYST)")));
    // With no entry for the connection, the brackets are left out and the name alone is enough to
    // count as signed in.
    EXPECT_EQ(cortex.account(QStringLiteral("{\"active_connection\":\"dev\"}"), 0),
              AgentAccount::signedIn(QStringLiteral("Snowflake connection dev")));
    // JSON with an empty connection name means signed out, while output with no JSON in it, as in
    // the next case, says nothing either way.
    EXPECT_EQ(cortex.account(QStringLiteral("{\"active_connection\":\"\"}"), 0), AgentAccount::signedOut());
    EXPECT_EQ(cortex.account(QStringLiteral("none"), 0), AgentAccount::unknown());

    const QList<Entry> expected{
        Entry::said(QStringLiteral("fix the job")),
        Entry::reply(QStringLiteral("Looking.")),
        Entry::acting({QStringLiteral("t1"), QStringLiteral("Run a query"), QStringLiteral("select 1"), Outcome::failed}),
        Entry::acting({QStringLiteral("t2"), QStringLiteral("Read a file"), QStringLiteral("/a"), Outcome::done}),
        Entry::said(QStringLiteral("internal")), // only the title leaves internal prompts out
    };
    EXPECT_EQ(AgentConversation::read(AgentKind::cortex, fixture("cortex/s1.history.jsonl")).entries, expected);

    QTemporaryDir dir;
    const QString conversations = dir.filePath(QStringLiteral("conversations"));
    const QString history = AgentTest::write(conversations + QStringLiteral("/s1.history.jsonl"), fixture("cortex/s1.history.jsonl"));
    // The companion shares the history's base name and lies beside it. summarize receives only the
    // history's bytes, so both files have to be on disk before it is called.
    AgentTest::write(conversations + QStringLiteral("/s1.json"), fixture("cortex/s1.json"));
    AgentConversationSummary summary(AgentKind::cortex, history, QDateTime::currentDateTimeUtc());
    cortex.summarize(fixture("cortex/s1.history.jsonl"), history, summary);
    EXPECT_EQ(summary.title, QStringLiteral("fix the job")); // the companion's generic title loses
    EXPECT_EQ(summary.conversationID, QStringLiteral("s1"));
    EXPECT_EQ(CortexAdapter::activity(history), AgentActivity::working());

    // Two candidates in the folder, neither naming the brief: only `alone`
    // takes the one created first.
    const QString work = QStringLiteral("/home/me/app");
    // A fixed start time, to fit the creation times in the JSON. The reads below pass an invalid
    // QDateTime as the current time, so their results can't depend on the clock.
    AgentRecord record = recordIn(AgentKind::cortex, work, AgentTest::at("2025-03-01T09:30:05Z"));
    AgentTest::write(conversations + QStringLiteral("/s2.json"),
                     "{\"session_id\":\"s2\",\"working_directory\":\"/home/me/app\",\"created_at\":\"2025-03-01T09:30:09Z\"}");
    EXPECT_EQ(cortex.read(record, dir.path(), {}, false, std::nullopt, QDateTime()), AgentReading{});
    const AgentReading alone = cortex.read(record, dir.path(), {}, true, std::nullopt, QDateTime());
    EXPECT_EQ(alone.conversationID, QStringLiteral("s1"));
    EXPECT_EQ(alone.activity, AgentActivity::working());
    // The reading carries no file, although s1 does have a history on disk.
    EXPECT_FALSE(alone.file);
    // With s1 taken, s2 is chosen even though it has no history file yet; its companion is enough.
    EXPECT_EQ(cortex.read(record, dir.path(), {QStringLiteral("s1")}, true, std::nullopt, QDateTime()).conversationID,
              QStringLiteral("s2"));
    // Naming the brief wins without `alone`.
    AgentTest::write(conversations + QStringLiteral("/s2.history.jsonl"),
                     "{\"role\":\"assistant\",\"content\":[{\"type\":\"text\",\"text\":\"read " + record.briefPath().toUtf8() + "\"}]}\n");
    // s2 now wins although s1 was created first. The brief is named in the assistant's text here,
    // so the search is not limited to what the user wrote. That finished reply is also the last
    // message, which makes it the owner's turn.
    const AgentReading named = cortex.read(record, dir.path(), {}, false, std::nullopt, QDateTime());
    EXPECT_EQ(named.conversationID, QStringLiteral("s2"));
    EXPECT_EQ(named.activity, AgentActivity::yourTurn());
    // Once a record has an id it is not matched again. There are no files for s9, so the reading
    // repeats the id with no file and no activity, and does not move to s2, which names the brief.
    record.conversationID = QStringLiteral("s9");
    EXPECT_EQ(cortex.read(record, dir.path(), {}, false, std::nullopt, QDateTime()),
              (AgentReading{std::nullopt, QStringLiteral("s9"), std::nullopt}));
}

TEST(CursorAdapter, GoldenTranscriptAndMatching)
{
    const CursorAdapter cursor;
    EXPECT_EQ(cursor.resumeArguments(std::nullopt), strings({"--auto-review", "--resume"}));
    EXPECT_EQ(cursor.reopenArguments(QStringLiteral("abc")), strings({"--resume", "abc"}));
    // The name ends at the line break and loses its trailing spaces. If nothing is left, as in the
    // next case, a plain "Signed in" takes its place.
    EXPECT_EQ(cursor.account(QStringLiteral("Logged in as me@x.test  \nPlan: pro"), 0), AgentAccount::signedIn(QStringLiteral("me@x.test")));
    EXPECT_EQ(cursor.account(QStringLiteral("Logged in as "), 0), AgentAccount::signedIn(QStringLiteral("Signed in")));
    // The signed-out text is recognised in capitals too, whereas "logged in as" in lower case is
    // not taken for a sign-in and stays unknown. The exit code is 0 in all of these.
    EXPECT_EQ(cursor.account(QStringLiteral("NOT LOGGED IN"), 0), AgentAccount::signedOut());
    EXPECT_EQ(cursor.account(QStringLiteral("logged in as x"), 0), AgentAccount::unknown());

    const QList<Entry> expected{
        Entry::said(QStringLiteral("why is CI red?")),
        Entry::reply(QStringLiteral("Checking.")),
        Entry::acting({QStringLiteral("call-2"), QStringLiteral("Run a command"), QStringLiteral("gh run list"), Outcome::failed}),
        Entry::acting({QStringLiteral("call-3"), QStringLiteral("Read a file"), QStringLiteral("ci.yml"), Outcome::failed}),
        Entry::acting({QStringLiteral("call-4"), QStringLiteral("Edit a file"), QStringLiteral("ci.yml"), Outcome::done}),
    };
    EXPECT_EQ(AgentConversation::read(AgentKind::cursor, fixture("cursor/transcript.jsonl")).entries, expected);

    QTemporaryDir dir;
    const QString folder = dir.path();
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-60);
    const AgentRecord record = recordIn(AgentKind::cursor, QStringLiteral("/home/me/app"), started);
    // The id is both the folder's name and the file's, under projects.
    auto transcript = [&](const char *id, const QByteArray &text) {
        const QString name = QString::fromUtf8(id);
        return AgentTest::write(folder + QStringLiteral("/projects/p/agent-transcripts/") + name + u'/' + name + QStringLiteral(".jsonl"), text);
    };
    // The folder and creation time live in a separate tree under chats, joined to the transcript
    // by id alone. The time is in milliseconds, so the offsets below are exact.
    auto meta = [&](const char *id, const char *cwd, const QDateTime &created) {
        AgentTest::write(folder + QStringLiteral("/chats/c/") + QString::fromUtf8(id) + QStringLiteral("/meta.json"),
                         QStringLiteral("{\"cwd\":\"%1\",\"createdAtMs\":%2}").arg(QString::fromUtf8(cwd)).arg(created.toMSecsSinceEpoch()).toUtf8());
    };
    const QByteArray naming = "{\"role\":\"user\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"" + record.briefPath().toUtf8() + "\"}]}}\n";
    // All four transcripts name the brief, so folder and time decide. "aa" ran in another folder
    // and "dd" began 6 seconds before the launch, which leaves "bb" at +3 and "cc" at -4.
    transcript("aa", naming);
    meta("aa", "/home/me/other", started.addSecs(1));
    transcript("bb", naming);
    meta("bb", "/home/me/app", started.addSecs(3));
    const QString cc = transcript("cc", naming + "{\"type\":\"turn_end\",\"status\":\"success\"}\n");
    meta("cc", "/home/me/app", started.addSecs(-4));
    transcript("dd", naming);
    meta("dd", "/home/me/app", started.addSecs(-6));
    const AgentReading reading = cursor.read(record, folder, {}, false, std::nullopt, QDateTime::currentDateTimeUtc());
    // The earliest candidate wins, not the nearest: "cc" is 4 seconds from the launch and "bb"
    // only 3.
    EXPECT_EQ(reading.conversationID, QStringLiteral("cc"));
    EXPECT_EQ(reading.file, cc);
    // "cc" is the one transcript that ends with a turn_end line, which hands the turn back to the
    // owner.
    EXPECT_EQ(reading.activity, AgentActivity::yourTurn());
    EXPECT_EQ(cursor.read(record, folder, {QStringLiteral("cc")}, false, std::nullopt, QDateTime::currentDateTimeUtc()).conversationID,
              QStringLiteral("bb"));
    AgentConversationSummary summary(AgentKind::cursor, cc, QDateTime::currentDateTimeUtc());
    // The bytes contain neither id nor folder. The id comes from the transcript's path, and the
    // folder from the meta.json found through that id.
    cursor.summarize(naming, cc, summary);
    EXPECT_EQ(summary.conversationID, QStringLiteral("cc"));
    EXPECT_EQ(summary.workingDirectory, QStringLiteral("/home/me/app"));
}
