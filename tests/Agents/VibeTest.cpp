// Mistral Vibe: message-log and unified sessions, the session journal, and
// the journal's paths kept inside the session folder.

#include "AgentTestSupport.h"

#include "Agents/AgentRecord.h"
#include "Agents/AgentTelemetry.h"
#include "Agents/VibeAdapter.h"
#include "Agents/VibeStore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using Entry = AgentConversation::Entry;
using Outcome = AgentConversation::Action::Outcome;
using AgentTest::strings;

namespace {

// Builds a unified session on disk, one file at a time, so that a test can leave parts out or
// write broken ones. The methods are const because they change files and not the object. Tests
// open the store again after rewriting a file, so that it reads the new contents.
struct UnifiedSession {
    QString root;
    QString meta() const { return root + QStringLiteral("/meta.json"); }
    // Writes only an empty meta.json, not CURRENT, so a new session can't be opened as a store
    // yet. A test that needs an id, a folder or a title overwrites the file at meta().
    explicit UnifiedSession(const QString &folder, const QString &id = QStringLiteral("u1"))
        : root(folder + QStringLiteral("/logs/session/unified/") + id)
    {
        AgentTest::write(meta(), "{}");
    }
    // Takes the raw text, so tests can also write a generation that has the wrong type or is a
    // path.
    void current(const QByteArray &text) const { AgentTest::write(root + QStringLiteral("/CURRENT"), text); }
    // Also points CURRENT at g1, the generation it writes. A test that wants a different CURRENT
    // must therefore call current() after this, or its text is lost.
    void manifest(const QByteArray &text) const
    {
        current("{\"generation\":\"g1\"}");
        AgentTest::write(root + QStringLiteral("/generations/g1/manifest.json"), text);
    }
    // The name without its extension is what a manifest lists under "chunks"; a chunk no manifest
    // lists plays no part.
    void chunk(const char *name, const QByteArray &text) const
    {
        AgentTest::write(root + QStringLiteral("/chunks/") + QString::fromUtf8(name) + QStringLiteral(".json"), text);
    }
    // Writes the one path that standardManifest names, and replaces what an earlier call wrote
    // there.
    void journal(const QByteArray &text) const { AgentTest::write(root + QStringLiteral("/journal/0.jsonl"), text); }
};

// Has no execution_state, so a session using it takes its activity from the journal. The journal's
// path is relative to the session folder.
const QByteArray standardManifest =
    "{\"projection_state\":{\"chunks\":[\"c1\"]},\"recovery_journal_segment\":{\"path\":\"journal/0.jsonl\"}}";

// Returns one object with no line break after it, so it fits both a chunk's array and a single
// journal line. The text is not escaped, and a quote or line break in it would spoil the JSON.
QByteArray message(const char *id, const char *role, const char *text)
{
    return QByteArray("{\"id\":\"") + id + "\",\"type\":\"message\",\"role\":\"" + role
           + "\",\"content\":[{\"type\":\"text\",\"text\":\"" + text + "\"}]}";
}

} // namespace

TEST(VibeStore, OpensOnlyUnifiedSessions)
{
    QTemporaryDir dir;
    // A message log's meta.json also lies under logs/session, but not inside "unified", so it
    // gives no store.
    EXPECT_FALSE(VibeStore::holding(AgentTest::write(dir.filePath(QStringLiteral("logs/session/s_1/meta.json")), "{}")));
    const UnifiedSession session(dir.path());
    EXPECT_FALSE(VibeStore::holding(session.meta())); // no CURRENT
    // The generation has to be a string. A number is refused just like a missing CURRENT.
    session.current("{\"generation\":1}");
    EXPECT_FALSE(VibeStore::holding(session.meta()));
    session.current("{\"generation\":\"g1\"}");
    auto store = VibeStore::holding(session.meta());
    ASSERT_TRUE(store); // no manifest: empty and working
    EXPECT_TRUE(store->conversation().entries.isEmpty());
    EXPECT_EQ(store->liveActivity(), AgentActivity::working());
    session.manifest("{\"execution_state\":\"quiescent\"}");
    // Opened afresh, because the manifest was written after the first store was made. A quiescent
    // state means the agent has stopped and the owner is next.
    EXPECT_EQ(VibeStore::holding(session.meta())->liveActivity(), AgentActivity::yourTurn());
}

TEST(VibeStore, ChunksJournalAndActivity)
{
    QTemporaryDir dir;
    const UnifiedSession session(dir.path());
    session.manifest(standardManifest);
    // Five items give four entries. The denied call counts as failed and the running one as
    // pending, while e3, an effect that is not a tool call, is left out. The tool name
    // "vibe.tools.bash" gets the same label as a plain "bash".
    session.chunk("c1", "[" + message("m1", "user", "first words") + ","
                            + message("m2", "assistant", "old reply") + ","
                            "{\"id\":\"e1\",\"type\":\"effect\",\"detail\":{\"kind\":\"tool\",\"toolName\":\"vibe.tools.bash\",\"input\":{\"command\":\"ls\"}},\"state\":{\"status\":\"denied\"}},"
                            "{\"id\":\"e2\",\"type\":\"effect\",\"detail\":{\"kind\":\"tool\",\"toolName\":\"read_file\",\"input\":{\"path\":\"a\"}},\"state\":{\"status\":\"running\"}},"
                            "{\"id\":\"e3\",\"type\":\"effect\",\"detail\":{\"kind\":\"note\"}}]");
    // Traced line by line: the delta replaces m2 and adds an entry without an id; turn c1 is
    // reserved; an approval is asked for and resolved; the receipt for c1 closes the turn. The
    // receipt for zz matches nothing, and the last line is cut off as if still being written. No
    // turn and no approval stays open, so it is the owner's turn. This c1 is a command id and has
    // nothing to do with the chunk c1.
    session.journal("{\"type\":\"projection_delta\",\"payload\":{\"delta\":[{\"entry\":" + message("m2", "assistant", "new reply")
                    + "},{\"entry\":{\"type\":\"message\",\"role\":\"user\",\"content\":[{\"text\":\"one\"},{\"text\":\"two\"}]}}]}}\n"
                      "{\"type\":\"command_reserved\",\"payload\":{\"method\":\"turn/start\",\"client_command_id\":\"c1\"}}\n"
                      "{\"type\":\"callback_registered\",\"payload\":{\"kind\":\"approval\"}}\n"
                      "{\"type\":\"callback_resolved\"}\n"
                      "{\"type\":\"receipt_done\",\"payload\":{\"client_command_id\":\"c1\"}}\n"
                      "{\"type\":\"receipt_done\",\"payload\":{\"client_command_id\":\"zz\"}}\n"
                      "{\"type\":\"half");
    const auto store = VibeStore::holding(session.meta());
    ASSERT_TRUE(store);
    const QList<Entry> expected{
        Entry::said(QStringLiteral("first words")),
        Entry::reply(QStringLiteral("new reply")), // replaced in place
        Entry::acting({QStringLiteral("e1"), QStringLiteral("Run a command"), QStringLiteral("ls"), Outcome::failed}),
        Entry::acting({QStringLiteral("e2"), QStringLiteral("Read a file"), QStringLiteral("a"), Outcome::pending}),
        Entry::said(QStringLiteral("one\ntwo")),
    };
    EXPECT_EQ(store->conversation().entries, expected);
    EXPECT_EQ(store->liveActivity(), AgentActivity::yourTurn());
    // The two text parts of the last user message are joined with a line break, and the journal's
    // entries count as later than the chunk's.
    EXPECT_EQ(store->lastOwnersWords(), QStringLiteral("one\ntwo"));
    // opens() looks at the first user message only: "two" occurs in the last one and is not found.
    EXPECT_TRUE(store->opens(QStringLiteral("first")));
    EXPECT_FALSE(store->opens(QStringLiteral("two")));

    // This replaces the first journal, so "one" and "two" are gone. The approval is never resolved
    // and therefore waits for the owner.
    session.journal("{\"type\":\"callback_registered\",\"payload\":{\"kind\":\"approval\"}}\n"
                    "{\"type\":\"projection_delta\",\"payload\":{\"delta\":[{\"entry\":" + message("m9", "user", "<system>x</system>") + "}]}}\n");
    const auto waiting = VibeStore::holding(session.meta());
    EXPECT_EQ(waiting->liveActivity(), AgentActivity::needsYou());
    // A message that is wholly a system tag is not the owner's own words, so the search goes back
    // past it and the assistant's m2 to m1.
    EXPECT_EQ(waiting->lastOwnersWords(), QStringLiteral("first words"));
}

TEST(VibeStore, ReadsOnlyRegularFilesInsideTheSession)
{
    QTemporaryDir dir;
    const UnifiedSession session(dir.path());
    // One good entry, so that each case below can show that a refused journal doesn't stop the
    // chunks from being read.
    session.chunk("c1", "[" + message("m1", "user", "hello") + "]");
    // If this file were read as the journal, its open approval would give needsYou. The expected
    // working is therefore proof that it was not.
    const QString outside = AgentTest::write(dir.filePath(QStringLiteral("outside.jsonl")),
                                             "{\"type\":\"callback_registered\",\"payload\":{\"kind\":\"approval\"}}\n");
    const QString fifo = session.root + QStringLiteral("/journal/fifo");
    // mkfifo doesn't create parent folders, and no journal has been written in this session yet.
    QDir().mkpath(session.root + QStringLiteral("/journal"));
    // Opening a pipe for reading normally blocks until something writes to it, so a reader that
    // doesn't check the file type first would hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile::link(outside, session.root + QStringLiteral("/journal/link.jsonl"));
    // "/dev/zero" never ends, so reading it whole would not finish. The last path passes back
    // through the session's own folder and then climbs four levels, from u1 to the temporary
    // folder where outside.jsonl lies; finding the session's name in the path is therefore not
    // enough to accept it.
    const QList<QByteArray> journals{"../../../outside.jsonl", "/dev/zero", "journal/fifo", "journal/link.jsonl",
                                     "../../unified/u1/../../../../outside.jsonl"};
    for (const QByteArray &path : journals) {
        // manifest() also resets CURRENT, so each round starts from the same state and only the
        // journal's path differs.
        session.manifest("{\"projection_state\":{\"chunks\":[\"c1\"]},\"recovery_journal_segment\":{\"path\":\"" + path + "\"}}");
        const auto store = VibeStore::holding(session.meta());
        ASSERT_TRUE(store) << path.constData();
        EXPECT_EQ(store->liveActivity(), AgentActivity::working()) << path.constData();
        EXPECT_EQ(store->conversation().entries.size(), 1) << path.constData();
    }
    // A generation named with a climb or a device reads nothing either.
    AgentTest::write(dir.filePath(QStringLiteral("logs/session/evil/manifest.json")), "{\"execution_state\":\"quiescent\"}");
    session.current("{\"generation\":\"../../evil\"}");
    EXPECT_EQ(VibeStore::holding(session.meta())->liveActivity(), AgentActivity::working());
    // A chunk that is a device is skipped.
    session.manifest("{\"projection_state\":{\"chunks\":[\"../../../../../../dev/zero\",\"c1\"]}}");
    // c1 comes second in the list and its single message is still there, so a chunk that can't be
    // read doesn't end the loop.
    EXPECT_EQ(VibeStore::holding(session.meta())->conversation().entries.size(), 1);
}

TEST(VibeAdapter, ArgumentsProbeAndMessageLog)
{
    const VibeAdapter vibe;
    EXPECT_EQ(vibe.resumeArguments(std::nullopt), strings({"--agent", "accept-edits", "--resume"}));
    EXPECT_EQ(vibe.reopenArguments(QStringLiteral("abc")), strings({"--resume", "abc"}));
    // The output names where the key is kept, and the line break after it is ignored. Empty output
    // says nothing, so it is unknown, while the word "none" is a definite answer and means signed
    // out.
    EXPECT_EQ(vibe.account(QStringLiteral("keychain\n"), 0), AgentAccount::signedIn(QStringLiteral("Mistral API key in the keyring")));
    EXPECT_EQ(vibe.account(QString(), 0), AgentAccount::unknown());
    EXPECT_EQ(vibe.account(QStringLiteral("none"), 0), AgentAccount::signedOut());

    // The system line and the injected user line give no entries. A call's arguments are JSON
    // inside a string, hence the double escaping. "nope" is not JSON, so the grep call keeps its
    // tool name but has no detail. It has no id either and is given "call-3", with three entries
    // ahead of it, which is how the last line's result finds it. The text <tool_error> marks t1 as
    // failed.
    const QByteArray log =
        "{\"role\":\"system\",\"content\":\"x\"}\n"
        "{\"role\":\"user\",\"content\":\"run it\"}\n"
        "{\"role\":\"user\",\"content\":\"injected\",\"injected\":true}\n"
        "{\"role\":\"assistant\",\"content\":\"ok\",\"tool_calls\":[{\"id\":\"t1\",\"function\":{\"name\":\"bash\",\"arguments\":\"{\\\"command\\\":\\\"ls\\\"}\"}},{\"function\":{\"name\":\"grep\",\"arguments\":\"nope\"}}]}\n"
        "{\"role\":\"tool\",\"tool_call_id\":\"t1\",\"content\":\"<tool_error>no\"}\n"
        "{\"role\":\"tool\",\"tool_call_id\":\"call-3\",\"content\":\"fine\"}\n";
    const QList<Entry> expected{
        Entry::said(QStringLiteral("run it")),
        Entry::reply(QStringLiteral("ok")),
        Entry::acting({QStringLiteral("t1"), QStringLiteral("Run a command"), QStringLiteral("ls"), Outcome::failed}),
        Entry::acting({QStringLiteral("call-3"), QStringLiteral("grep"), std::nullopt, Outcome::done}),
    };
    EXPECT_EQ(AgentConversation::read(AgentKind::vibe, log).entries, expected);

    QTemporaryDir dir;
    const QString file = AgentTest::write(dir.filePath(QStringLiteral("m.jsonl")), log);
    // The log ends with a tool's result, which the agent still has to answer, so it is working.
    EXPECT_EQ(VibeAdapter::activity(file), AgentActivity::working());
    // A result is the last line again, but this one says the user cancelled, so no answer is
    // coming and the turn is the owner's.
    AgentTest::write(file, "{\"role\":\"tool\",\"content\":\"<user_cancellation>\"}\n", true);
    EXPECT_EQ(VibeAdapter::activity(file), AgentActivity::yourTurn());
    // An empty tool_calls list counts as no calls, so the reply ends the turn.
    AgentTest::write(file, "{\"role\":\"assistant\",\"content\":\"done\",\"tool_calls\":[]}\n", true);
    EXPECT_EQ(VibeAdapter::activity(file), AgentActivity::yourTurn());
}

TEST(VibeAdapter, FindsSessionsInBothLayouts)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const AgentRecord record = AgentRecord::make(QUuid::createUuid(), AgentKind::vibe, AgentRecord::Subject::forMonitor(QStringLiteral("m")),
                                                 QStringLiteral("t"), QStringLiteral("/home/me/app"), now.addSecs(-60));
    // The offset is in seconds from the launch. The same text serves both layouts, since each
    // keeps its id, start, folder, title and token counts in meta.json.
    auto metaText = [&](const QString &id, int offset, const char *cwd, const char *title) {
        return QStringLiteral("{\"session_id\":\"%1\",\"start_time\":\"%2\",\"environment\":{\"working_directory\":\"%3\"},"
                              "\"title\":\"%4\",\"stats\":{\"session_prompt_tokens\":1200,\"session_cached_tokens\":200,\"session_completion_tokens\":300}}")
            .arg(id, record.startedAt.addSecs(offset).toString(Qt::ISODate), QString::fromUtf8(cwd), QString::fromUtf8(title))
            .toUtf8();
    };
    const QString day = now.toUTC().date().toString(QStringLiteral("yyyyMMdd"));
    // The folder's name has room for only the first 8 characters of the id. The ids here have 9,
    // so the full one can be had only from session_id in meta.json.
    auto messageLog = [&](const char *id, int offset, const char *cwd, const QByteArray &first) {
        const QString name = QString::fromUtf8(id);
        const QString session = folder + QStringLiteral("/logs/session/session_") + day + u'_' + name.left(8);
        AgentTest::write(session + QStringLiteral("/meta.json"), metaText(name, offset, cwd, "A title"));
        return AgentTest::write(session + QStringLiteral("/messages.jsonl"), first);
    };
    const QByteArray naming = "{\"role\":\"user\",\"content\":\"read " + record.briefPath().toUtf8() + "\"}\n";
    // All four logs name the brief. "nocwd000x" has an empty working directory and "before00x"
    // began 6 seconds too early, which leaves the ones at +20 and +2.
    messageLog("late0000x", 20, "/home/me/app", naming);
    const QString early = messageLog("early000x", 2, "/home/me/app", naming);
    messageLog("nocwd000x", 1, "", naming);
    messageLog("before00x", -6, "/home/me/app", naming);

    // A unified session that names the brief only in its second message.
    const UnifiedSession unified(folder, QStringLiteral("uni"));
    AgentTest::write(unified.meta(), metaText(QStringLiteral("uni"), 0, "/home/me/app", "You are working on an alert from Quenlark, the"));
    unified.manifest(standardManifest);
    // The manifest also names a journal that is never written; the session is then read from its
    // chunks alone.
    unified.chunk("c1", "[" + message("m1", "user", "hello") + "," + message("m2", "user", record.briefPath().toUtf8().constData()) + "]");

    const VibeAdapter vibe;
    const AgentReading reading = vibe.read(record, folder, {}, false, std::nullopt, now);
    // The unified session starts at 0 and would come first, but its opening message is only
    // "hello". "nocwd000x" at +1 has no folder to match, so the log at +2 is the earliest that
    // qualifies.
    EXPECT_EQ(reading.conversationID, QStringLiteral("early000x"));
    EXPECT_EQ(reading.file, early);
    EXPECT_EQ(vibe.read(record, folder, {QStringLiteral("early000x")}, false, std::nullopt, now).conversationID,
              QStringLiteral("late0000x"));

    // Unified first, then message logs whose meta names the same id.
    EXPECT_EQ(VibeAdapter::messages(QStringLiteral("uni"), folder), unified.meta());
    EXPECT_EQ(VibeAdapter::messages(QStringLiteral("early000x"), folder), early);
    // This id shares its first 8 characters, and so its folder name, with "early000x". The id in
    // meta.json differs, so the folder's name alone must not decide.
    EXPECT_FALSE(VibeAdapter::messages(QStringLiteral("early000y"), folder));
    // An id that is a path finds nothing.
    EXPECT_FALSE(VibeAdapter::messages(QStringLiteral("../../x"), folder));

    AgentConversationSummary summary(AgentKind::vibe, unified.meta(), now);
    // No bytes are passed, because a unified session isn't one log: the title and usage come from
    // the files around the meta.json.
    vibe.summarize({}, unified.meta(), summary);
    EXPECT_EQ(summary.title, QStringLiteral("briefs/") + record.briefPath().mid(7)); // the brief-like title is passed over
    // The prompt count includes the cached tokens, so they are taken off: 1200 - 200 = 1000 fresh,
    // 200 cached and 300 written.
    EXPECT_EQ(summary.usage, (AgentUsage{1000, 200, 300}));
    EXPECT_EQ(vibe.conversation(unified.meta())->entries.size(), 2);
    // Only a unified session is answered here. A message log gives nothing and is read from its
    // bytes by AgentConversation::read.
    EXPECT_FALSE(vibe.conversation(early));

    // Folders a week older than the date asked for are not looked into.
    const QDateTime june10 = AgentTest::at("2025-06-10T12:00:00Z");
    // June 2 is 8 days before the date asked for and June 3 is 7, so the two folders lie on either
    // side of the limit.
    AgentTest::write(folder + QStringLiteral("/logs/session/session_20250602_aaaa/messages.jsonl"), "{}\n");
    const QString kept = AgentTest::write(folder + QStringLiteral("/logs/session/session_20250603_bbbb/messages.jsonl"), "{}\n");
    AgentTest::setModified(kept, june10.addSecs(60));
    // Both files get the same time, a minute after the date asked for. By that time both would be
    // listed, so only the date in the folder's name can leave this one out.
    AgentTest::setModified(folder + QStringLiteral("/logs/session/session_20250602_aaaa/messages.jsonl"), june10.addSecs(60));
    const QStringList files = vibe.conversationFiles(folder, june10);
    EXPECT_TRUE(files.contains(kept));
    EXPECT_FALSE(files.contains(folder + QStringLiteral("/logs/session/session_20250602_aaaa/messages.jsonl")));
}
