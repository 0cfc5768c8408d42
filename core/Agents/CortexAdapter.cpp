/*
 * Connects the Cortex command line tool to the program: its arguments, its account, and its
 * conversations. Each conversation is a pair of files in one folder, a JSON record with id, folder
 * and times, and a history with one message per line. read() picks the conversation through the
 * records and takes the state from the history. conversationFiles() lists histories, and
 * summarize() goes from a history back to its record, so the pairing of the two names carries the
 * whole file. append() replays history lines as messages and tool calls.
 */
#include "Agents/CortexAdapter.h"

#include "Agents/AgentJSON.h"
#include "Agents/AgentRecord.h"
#include "Agents/AgentTelemetry.h"
#include "Support/Times.h"

namespace {

// 16 MiB, the bound given when a record is loaded as a whole.
constexpr qint64 cortexRecordLimit = 16 * 1024 * 1024;
// Follows the id directly: "abc.history.jsonl" belongs to the record "abc.json". Changing it
// breaks the pairing in read(), conversationFile() and summarize().
const QString historySuffix = QStringLiteral(".history.jsonl");

} // namespace

QStringList CortexAdapter::launchArguments(const QString &prompt, const QString &) const
{
    return autoArguments() + QStringList{prompt};
}

QStringList CortexAdapter::resumeArguments(const std::optional<QString> &sessionID) const
{
    return safeArgumentsWithID({QStringLiteral("--resume")}, sessionID);
}

QStringList CortexAdapter::reopenArguments(const QString &conversationID) const
{
    // Reopening and resuming are the same here; neither adds autoArguments, as launching does.
    return resumeArguments(conversationID);
}

QList<AgentInstallOption> CortexAdapter::installOptions() const
{
    return {{QStringLiteral("Installer"),
             QStringLiteral("curl -LsS https://ai.snowflake.com/static/cc-scripts/install.sh | sh"),
             QStringLiteral("curl")}};
}

QUrl CortexAdapter::docsURL() const
{
    return QUrl(QStringLiteral("https://docs.snowflake.com/en/user-guide/cortex-code/cortex-code-cli"));
}

AgentAccount CortexAdapter::account(const QString &output, qint32) const
{
    // Cuts from the first opening to the last closing brace, so text around the JSON does no harm.
    // With braces at 3 and 10 that is 8 characters. The exit code is not used.
    const qsizetype open = output.indexOf(u'{');
    const qsizetype close = output.lastIndexOf(u'}');
    if (open < 0 || close < 0 || close < open)
        return AgentAccount::unknown();
    const auto object = AgentJSON::object(output.mid(open, close - open + 1).toUtf8());
    if (!object)
        return AgentAccount::unknown();
    const auto active = AgentJSON::text(*object, u"active_connection");
    // Readable JSON without an active connection means signed out; output that cannot be read
    // stays unknown.
    if (!active || active->isEmpty())
        return AgentAccount::signedOut();
    QString text = QStringLiteral("Snowflake connection ") + *active;
    const JSONObject *connections = AgentJSON::objectAt(*object, u"connections");
    const JSONObject *connection = connections ? AgentJSON::objectAt(*connections, *active) : nullptr;
    // The details are an extra. With both values the text reads "Snowflake connection dev
    // (account, user)"; if the connection is not listed, the name alone still counts as signed in.
    if (connection) {
        QStringList taken;
        for (const char16_t *key : {u"account", u"user"}) {
            if (const auto value = AgentJSON::text(*connection, QStringView(key)))
                taken.append(*value);
        }
        if (!taken.isEmpty())
            text += QStringLiteral(" (") + taken.join(QStringLiteral(", ")) + u')';
    }
    return AgentAccount::signedIn(text);
}

QString CortexAdapter::folder(const AgentEnvironment &, const QString &home) const
{
    return home + QStringLiteral("/.snowflake/cortex");
}

// Takes the recorded id if there is one, and otherwise narrows the records down to one
// conversation. It leaves the reading's file unset; conversationFile() derives that path from the
// id.
AgentReading CortexAdapter::read(const AgentRecord &record, const QString &folder, const QSet<QString> &claimed,
                                 bool alone, const std::optional<QString> &, const QDateTime &) const
{
    AgentReading reading;
    const QString conversations = folder + QStringLiteral("/conversations");
    std::optional<QString> id;
    if (record.conversationID) {
        id = AgentFiles::safeID(record.conversationID);
        // An id that is recorded but unsafe ends the reading here. It must not reach the search,
        // which could attach a different conversation.
        if (!id)
            return reading;
    } else {
        // Five seconds of slack: a session started at 12:00:05 accepts records from 12:00:00 on.
        const QDateTime threshold = record.startedAt.addSecs(-5);
        struct Candidate {
            QString id;
            QDateTime created;
        };
        QList<Candidate> candidates;
        for (const AgentFolderEntry &entry : AgentTelemetry::list(conversations)) {
            // Histories in the same folder end in "jsonl" and are passed over here.
            if (AgentFiles::extension(entry.name) != u"json")
                continue;
            const auto modified = AgentTelemetry::modified(entry.path);
            // Spares loading records that were last written before the session began.
            if (!modified || *modified < threshold)
                continue;
            const auto object = AgentJSON::objectFile(entry.path, cortexRecordLimit);
            if (!object)
                continue;
            const auto sessionID = AgentFiles::safeID(AgentJSON::text(*object, u"session_id"));
            if (!sessionID || claimed.contains(*sessionID))
                continue;
            const auto cwd = AgentJSON::text(*object, u"working_directory");
            if (!cwd || !AgentTelemetry::samePath(*cwd, record.workingDirectory))
                continue;
            const auto created = ISOTime::date(AgentJSON::text(*object, u"created_at"));
            // Checked besides the modification time, since an older conversation may have been
            // changed again recently.
            if (!created || *created < threshold)
                continue;
            // Everything fits but the brief, which is tested separately so that the list can still
            // serve as a fallback.
            candidates.append({*sessionID, *created});
        }
        QList<Candidate> matches;
        for (const Candidate &candidate : candidates) {
            // The history path is built from the id in the record, not from the name of the file
            // listed.
            if (AgentTelemetry::contains(record.briefPath(), conversations + u'/' + candidate.id + historySuffix,
                                         8 * 1024 * 1024))
                matches.append(candidate);
        }
        // Without a trace of the brief, folder and time have to do, but only when the caller says
        // the session is alone. With several sessions this could pick the wrong one, so the
        // reading then stays empty.
        if (matches.isEmpty() && alone)
            matches = candidates;
        if (matches.isEmpty())
            return reading;
        // Earliest creation wins, and on a tie the first in the list. best points into matches,
        // which must not change until the id is copied out.
        const Candidate *best = &matches.first();
        for (const Candidate &candidate : matches) {
            if (candidate.created < best->created)
                best = &candidate;
        }
        id = best->id;
    }
    reading.conversationID = id;
    // The record shows that the conversation exists. Without it the reading has an id but no
    // activity.
    if (AgentTelemetry::isFile(conversations + u'/' + *id + QStringLiteral(".json")))
        reading.activity = activity(conversations + u'/' + *id + historySuffix);
    return reading;
}

// Ignores the known file, because the id alone fixes the path. Whether the file exists is not
// checked.
std::optional<QString> CortexAdapter::conversationFile(const AgentRecord &record, const QString &folder,
                                                       const std::optional<QString> &) const
{
    const auto id = AgentFiles::safeID(record.conversationID);
    if (!id)
        return std::nullopt;
    return folder + QStringLiteral("/conversations/") + *id + historySuffix;
}

QStringList CortexAdapter::conversationFiles(const QString &folder, const QDateTime &since) const
{
    QStringList out;
    for (const AgentFolderEntry &entry : AgentTelemetry::list(folder + QStringLiteral("/conversations"))) {
        if (entry.name.endsWith(historySuffix) && AgentFiles::changedSince(entry.modified, since))
            out.append(entry.path);
    }
    return out;
}

// The first line with a role decides, in the order lastLines gives them; lines that do not parse
// or lack a role are skipped. Any role but "assistant" means working, and so does a history with
// no usable line.
AgentActivity CortexAdapter::activity(const QString &historyFile)
{
    for (const QString &line : AgentTelemetry::lastLines(historyFile, 262144)) {
        const auto object = AgentJSON::object(line.toUtf8());
        const auto role = object ? AgentJSON::text(*object, u"role") : std::nullopt;
        if (!role)
            continue;
        return *role == u"assistant" ? AgentActivity::yourTurn() : AgentActivity::working();
    }
    return AgentActivity::working();
}

std::optional<AgentActivity> CortexAdapter::activity(const AgentConversationSummary &summary, const QString &) const
{
    // summary.file has to be the history, as listed by conversationFiles(), not the record.
    return activity(summary.file);
}

void CortexAdapter::summarize(QByteArrayView bytes, const QString &file, AgentConversationSummary &summary) const
{
    // Matches this exact spelling, without a space after the colon.
    static const QList<QByteArray> markers{QByteArrayLiteral("\"is_user_prompt\":true")};
    for (const JSONObject &line : AgentConversation::lines(bytes, markers)) {
        for (const JSONObject &block : AgentJSON::objects(line, u"content")) {
            // The marker speaks for the line, not for the block: one line can hold several blocks,
            // so each is checked again, and those flagged internal are left out.
            if (!AgentJSON::isTrue(block, u"is_user_prompt") || AgentJSON::isTrue(block, u"internalOnly"))
                continue;
            // Later prompts replace earlier ones, and the record's own title, read below, goes
            // before both.
            if (const auto words = AgentConversation::ownersText(AgentJSON::textOr(block, u"text")))
                summary.title = *words;
        }
    }
    if (!file.endsWith(historySuffix))
        return;
    // Removing the 14 characters of the suffix turns "abc.history.jsonl" into "abc", which gives
    // "abc.json".
    const QString companion = file.chopped(historySuffix.size()) + QStringLiteral(".json");
    const auto object = AgentJSON::objectFile(companion, cortexRecordLimit);
    if (!object)
        return;
    const auto title = AgentJSON::text(*object, u"title");
    // A title with this prefix names just the session, so the last prompt found above stays as the
    // title.
    if (title && !title->startsWith(u"Chat for session: "))
        summary.title = *title;
    // These three are assigned even when the record lacks the field, which clears an earlier
    // value.
    summary.workingDirectory = AgentJSON::text(*object, u"working_directory");
    summary.conversationID = AgentFiles::safeID(AgentJSON::text(*object, u"session_id"));
    summary.startedAt = ISOTime::date(AgentJSON::text(*object, u"created_at"));
}

void CortexAdapter::append(QByteArrayView bytes, AgentConversation &conversation) const
{
    for (const JSONObject &line : AgentConversation::lines(bytes)) {
        // The role belongs to the line and covers all its blocks. Text under any role but "user",
        // or under none, is taken as a reply.
        const bool owners = AgentJSON::text(line, u"role") == u"user";
        for (const JSONObject &block : AgentJSON::objects(line, u"content")) {
            const QString type = AgentJSON::textOr(block, u"type");
            if (type == u"text") {
                const QString words = AgentJSON::textOr(block, u"text");
                if (owners) {
                    if (const auto said = AgentConversation::ownersText(words))
                        conversation.say(*said);
                } else {
                    conversation.reply(words);
                }
            } else if (type == u"tool_use") {
                // The details sit one level down, under a key with the same name as the block
                // type. A block without them is skipped.
                const JSONObject *use = AgentJSON::objectAt(block, u"tool_use");
                if (!use)
                    continue;
                const JSONObject *input = AgentJSON::objectAt(*use, u"input");
                conversation.act(AgentJSON::text(*use, u"tool_use_id"), AgentJSON::textOr(*use, u"name"),
                                 input ? *input : JSONObject());
            } else if (type == u"tool_result") {
                const JSONObject *result = AgentJSON::objectAt(block, u"tool_result");
                if (!result)
                    continue;
                const auto status = AgentJSON::text(*result, u"status");
                const JSONValue *statusValue = result->find(u"status");
                // A missing status counts as success. One that is present has to be the text
                // "success": "error", or a value that is not text, settles the call as failed.
                // That is why both the text and the raw value are looked up.
                const bool done = !statusValue || status == u"success";
                conversation.settle(AgentJSON::textOr(*result, u"tool_use_id"), !done);
            }
        }
    }
}

// Builds a history line in the shape append() reads as a reply: the role on the line, the words in
// a single text block.
JSONObject CortexAdapter::reply(const QString &text) const
{
    JSONObject block{{QStringLiteral("type"), JSONValue::fromString(QStringLiteral("text"))},
                     {QStringLiteral("text"), JSONValue::fromString(text)}};
    return JSONObject{{QStringLiteral("role"), JSONValue::fromString(QStringLiteral("assistant"))},
                      {QStringLiteral("content"), JSONValue::fromArray({JSONValue::fromObject(block)})}};
}
