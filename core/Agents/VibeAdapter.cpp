/*
 * Builds the argument lists for Mistral's Vibe, checks which source supplies its API key, and
 * follows its sessions on disk. Sessions come in two layouts, a dated directory with
 * messages.jsonl and a directory under unified that is represented by its meta.json. The methods
 * pass one path around for either, and VibeStore::holding() decides whether a store answers for it
 * or its lines are parsed here. read() finds the session for a run, activity() tells whose turn it
 * is, and summarize() draws mainly on meta.json rather than on the messages.
 */
#include "Agents/VibeAdapter.h"

#include "Agents/AgentJSON.h"
#include "Agents/AgentRecord.h"
#include "Agents/AgentTelemetry.h"
#include "Agents/VibeStore.h"
#include "Support/Times.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QFileInfo>

namespace {

// Shared by vibeMeta() and messages(), so both accept a meta.json up to the same size, 16 MiB.
constexpr qint64 vibeMetaLimit = 16 * 1024 * 1024;

// Works for both layouts: next to messages.jsonl it finds the sibling meta.json, and for a path
// that already is meta.json it resolves to that same file.
std::optional<JSONObject> vibeMeta(const QString &file)
{
    return AgentJSON::objectFile(QFileInfo(file).absolutePath() + QStringLiteral("/meta.json"), vibeMetaLimit);
}

std::optional<QString> vibeWorkingDirectory(const JSONObject &meta)
{
    const JSONObject *environment = AgentJSON::objectAt(meta, u"environment");
    return environment ? AgentJSON::text(*environment, u"working_directory") : std::nullopt;
}

} // namespace

// The session id is ignored, so read() has to find the new session afterwards.
QStringList VibeAdapter::launchArguments(const QString &prompt, const QString &) const
{
    return autoArguments() + QStringList{prompt};
}

QStringList VibeAdapter::resumeArguments(const std::optional<QString> &sessionID) const
{
    return safeArgumentsWithID(autoArguments() + QStringList{QStringLiteral("--resume")}, sessionID);
}

// Leaves out autoArguments(), which resumeArguments() does pass.
QStringList VibeAdapter::reopenArguments(const QString &conversationID) const
{
    return safeArgumentsWithID({QStringLiteral("--resume")}, conversationID);
}

QStringList VibeAdapter::reading(const QString &folder, const QStringList &arguments) const
{
    return QStringList{QStringLiteral("--add-dir"), folder} + arguments;
}

QList<AgentInstallOption> VibeAdapter::installOptions() const
{
    return {{QStringLiteral("Installer"), QStringLiteral("curl -LsSf https://mistral.ai/vibe/install.sh | bash"),
             QStringLiteral("curl")},
            {QStringLiteral("uv"), QStringLiteral("uv tool install mistral-vibe"), QStringLiteral("uv")}};
}

// A shell script that echoes one word for the first source that has a key; account() matches these
// words, so both must change together. A .env that is a named pipe counts as present without being
// opened, because reading could block or use up its content. For a regular file the pattern wants
// a non-blank character after the equals sign, so "MISTRAL_API_KEY=" alone does not count, nor
// does a line commented out with #.
QStringList VibeAdapter::accountArguments() const
{
    // Tells only whether a key is present; never reads it out or prints it.
    // The keyring is asked through secret-tool, its output thrown away.
    static const QString script = QStringLiteral(
        "env_file=\"${VIBE_HOME:-$HOME/.vibe}/.env\"\n"
        "if [ -n \"$MISTRAL_API_KEY\" ]; then echo environment\n"
        "elif [ -p \"$env_file\" ]; then echo dotenv\n"
        "elif [ -f \"$env_file\" ] && grep -qE "
        "'^[[:space:]]*(export[[:space:]]+)?MISTRAL_API_KEY[[:space:]]*=[[:space:]]*[^[:space:]]' \"$env_file\"; "
        "then echo dotenv\n"
        "elif secret-tool lookup service mistral-vibe account MISTRAL_API_KEY >/dev/null 2>&1 "
        "|| secret-tool lookup service vibe account MISTRAL_API_KEY >/dev/null 2>&1; then echo keychain\n"
        "else echo none\n"
        "fi\n");
    return {QStringLiteral("-c"), script};
}

AgentAccount VibeAdapter::account(const QString &output, qint32) const
{
    // echo ends its word with a newline, which would make the exact comparisons below fail. Output
    // other than the four words gives unknown, not signed out.
    const QString word = Text::trimmedWhitespaceAndNewlines(output);
    if (word == u"environment")
        return AgentAccount::signedIn(QStringLiteral("Mistral API key from MISTRAL_API_KEY"));
    if (word == u"dotenv")
        return AgentAccount::signedIn(QStringLiteral("Mistral API key in Vibe's .env"));
    if (word == u"keychain")
        return AgentAccount::signedIn(QStringLiteral("Mistral API key in the keyring"));
    if (word == u"none")
        return AgentAccount::signedOut();
    return AgentAccount::unknown();
}

QString VibeAdapter::folder(const AgentEnvironment &environment, const QString &home) const
{
    // An unset variable is passed on as no value, with .vibe under home as the default. The script
    // in accountArguments() uses the same variable and default, so the two must stay in step.
    const auto value = environment.constFind(QStringLiteral("VIBE_HOME"));
    return AgentTelemetry::folder(value == environment.constEnd() ? std::nullopt : std::optional<QString>(*value),
                                  home + QStringLiteral("/.vibe"), home);
}

// Returns the path that stands for the session: meta.json in the unified layout, which is tried
// first, or messages.jsonl in a dated directory.
std::optional<QString> VibeAdapter::messages(const QString &id, const QString &folder)
{
    if (!isSafeAgentID(id))
        return std::nullopt;
    const QString unified = folder + QStringLiteral("/logs/session/unified/") + id + QStringLiteral("/meta.json");
    if (AgentTelemetry::isFile(unified))
        return unified;
    // Dated directories end in the first eight characters of the id: "0123abcd-77" is looked for
    // as "_0123abcd". Two ids can share those characters, so the full session_id in meta.json is
    // compared before a directory is accepted.
    const QString ending = u'_' + id.left(8);
    for (const AgentFolderEntry &entry : AgentTelemetry::list(folder + QStringLiteral("/logs/session"))) {
        if (!entry.name.endsWith(ending))
            continue;
        const auto meta = AgentJSON::objectFile(entry.path + QStringLiteral("/meta.json"), vibeMetaLimit);
        if (meta && AgentJSON::text(*meta, u"session_id") == id)
            return entry.path + QStringLiteral("/messages.jsonl");
    }
    return std::nullopt;
}

QStringList VibeAdapter::conversationFiles(const QString &folder, const QDateTime &since) const
{
    // 604800 seconds are seven days, so a since on the 15th (UTC) admits directories named from
    // the 8th on. The week lets in sessions that began earlier but were written to recently. Year,
    // month and day in fixed width make text order equal date order, and a name that continues
    // after the cutoff's own day still sorts after it.
    const QString cutoff = QStringLiteral("session_") + since.addSecs(-604800).toUTC().date().toString(QStringLiteral("yyyyMMdd"));
    QStringList paths;
    for (const AgentFolderEntry &entry : AgentTelemetry::list(folder + QStringLiteral("/logs/session"))) {
        if (entry.name.startsWith(u"session_") && Text::compareScalars(entry.name, cutoff) >= 0)
            paths.append(entry.path + QStringLiteral("/messages.jsonl"));
    }
    // These entries have no date test on their names, so the modification time below is what
    // filters them.
    for (const AgentFolderEntry &entry : AgentTelemetry::list(folder + QStringLiteral("/logs/session/unified")))
        paths.append(entry.path + QStringLiteral("/meta.json"));
    QStringList out;
    for (const QString &path : paths) {
        if (AgentFiles::changedSince(AgentTelemetry::modified(path), since))
            out.append(path);
    }
    return out;
}

// A recorded id leads straight to a lookup. Otherwise the candidates are matched on their metadata
// and on the brief, and the session that started first is chosen.
AgentReading VibeAdapter::read(const AgentRecord &record, const QString &folder, const QSet<QString> &claimed, bool,
                               const std::optional<QString> &known, const QDateTime &) const
{
    AgentReading reading;
    if (record.conversationID) {
        const auto id = AgentFiles::safeID(record.conversationID);
        if (!id)
            return reading;
        reading.conversationID = id;
        // A known file that still exists spares the search through the session directories; if it
        // is gone, messages() looks it up by id.
        if (known && AgentTelemetry::isFile(*known)) {
            reading.file = known;
            reading.activity = activity(*known);
            return reading;
        }
        reading.file = messages(*id, folder);
        if (reading.file)
            reading.activity = activity(*reading.file);
        return reading;
    }
    // Five seconds of slack, applied both to the files' modification time and to the start time in
    // meta.json.
    const QDateTime threshold = record.startedAt.addSecs(-5);
    const QString brief = record.briefPath();
    std::optional<std::tuple<QString, QString, QDateTime>> best;
    for (const QString &file : conversationFiles(folder, threshold)) {
        const auto meta = vibeMeta(file);
        if (!meta)
            continue;
        const auto id = AgentFiles::safeID(AgentJSON::text(*meta, u"session_id"));
        if (!id || claimed.contains(*id))
            continue;
        const auto cwd = vibeWorkingDirectory(*meta);
        // A session without a working directory is rejected, as is one without a readable start
        // time below: here the metadata has to prove the match.
        if (!cwd || !AgentTelemetry::samePath(*cwd, record.workingDirectory))
            continue;
        const auto started = ISOTime::date(AgentJSON::text(*meta, u"start_time"));
        if (!started || *started < threshold)
            continue;
        const auto store = VibeStore::holding(file);
        // For a session held in a store the path names meta.json, so the store is asked about the
        // brief. Otherwise the messages file is searched, limited to 8 MiB. This comes last
        // because it is the costliest test.
        const bool names = store ? store->opens(brief) : AgentTelemetry::contains(brief, file, 8 * 1024 * 1024);
        if (!names)
            continue;
        if (!best || *started < std::get<2>(*best))
            best = std::make_tuple(file, *id, *started);
    }
    if (best) {
        reading.file = std::get<0>(*best);
        reading.conversationID = std::get<1>(*best);
        reading.activity = activity(std::get<0>(*best));
    }
    return reading;
}

std::optional<QString> VibeAdapter::conversationFile(const AgentRecord &record, const QString &folder,
                                                     const std::optional<QString> &known) const
{
    if (known)
        return known;
    if (!record.conversationID)
        return std::nullopt;
    return messages(*record.conversationID, folder);
}

// A store reports its own activity. For a messages file one line decides, the first that
// lastLines() returns, and whatever the cases below do not recognise counts as working.
AgentActivity VibeAdapter::activity(const QString &file)
{
    if (const auto store = VibeStore::holding(file))
        return store->liveActivity();
    const QStringList lines = AgentTelemetry::lastLines(file, 262144);
    const auto object = lines.isEmpty() ? std::nullopt : AgentJSON::object(lines.first().toUtf8());
    if (!object)
        return AgentActivity::working();
    const auto role = AgentJSON::text(*object, u"role");
    if (role == u"assistant") {
        const JSONValue *calls = object->find(u"tool_calls");
        // An assistant message that asks for tools is not the end of a turn, since their results
        // are still to come. An absent or empty tool_calls list means the agent has finished
        // speaking.
        const bool calling = calls && calls->isArray() && !calls->arrayValue().isEmpty();
        return calling ? AgentActivity::working() : AgentActivity::yourTurn();
    }
    if (role == u"tool") {
        const auto content = AgentJSON::text(*object, u"content");
        // A tool result normally leads to more work by the agent, but a cancellation by the user
        // hands the turn back.
        if (content && content->startsWith(u"<user_cancellation>"))
            return AgentActivity::yourTurn();
    }
    return AgentActivity::working();
}

std::optional<AgentActivity> VibeAdapter::activity(const AgentConversationSummary &summary, const QString &) const
{
    return activity(summary.file);
}

// Gives a whole conversation for sessions held in a store. Others yield nothing; their lines are
// in the form append() parses.
std::optional<AgentConversation> VibeAdapter::conversation(const QString &file) const
{
    if (const auto store = VibeStore::holding(file))
        return store->conversation();
    return std::nullopt;
}

// The bytes are ignored. Apart from the token counts, a value missing from meta.json leaves what
// the summary already has, and without meta.json nothing changes at all.
void VibeAdapter::summarize(QByteArrayView, const QString &file, AgentConversationSummary &summary) const
{
    const auto meta = vibeMeta(file);
    if (!meta)
        return;
    if (const auto id = AgentFiles::safeID(AgentJSON::text(*meta, u"session_id")))
        summary.conversationID = id;
    if (const auto cwd = vibeWorkingDirectory(*meta))
        summary.workingDirectory = cwd;
    const auto title = AgentJSON::text(*meta, u"title");
    // A title that is merely the brief says nothing about the session, so the owner's last words
    // replace it if a store can supply them.
    if (title && !AgentConversation::isBrief(*title)) {
        summary.title = title;
    } else if (const auto store = VibeStore::holding(file)) {
        if (const auto words = store->lastOwnersWords())
            summary.title = words;
    }
    if (const auto started = ISOTime::date(AgentJSON::text(*meta, u"start_time")))
        summary.startedAt = started;
    if (const JSONObject *stats = AgentJSON::objectAt(*meta, u"stats")) {
        auto count = [&](const char16_t *key) { return AgentJSON::integer(*stats, QStringView(key)).value_or(0); };
        const qint64 cached = count(u"session_cached_tokens");
        // The prompt count is taken to include the cached tokens, so they are subtracted to avoid
        // counting them twice: 1000 prompt tokens with 800 cached give 200 and 800. Missing counts
        // are 0.
        summary.usage = AgentUsage{count(u"session_prompt_tokens") - cached, cached, count(u"session_completion_tokens")};
    }
}

// Calls are recorded with their id, and a later tool line settles the call that has the same id.
// Lines marked as injected are skipped before their role is looked at, so they do not show up as
// the owner's words.
void VibeAdapter::append(QByteArrayView bytes, AgentConversation &conversation) const
{
    for (const JSONObject &line : AgentConversation::lines(bytes)) {
        if (AgentJSON::isTrue(line, u"injected"))
            continue;
        const auto role = AgentJSON::text(line, u"role");
        const QString content = AgentJSON::textOr(line, u"content");
        if (role == u"user") {
            if (const auto words = AgentConversation::ownersText(content))
                conversation.say(*words);
        } else if (role == u"assistant") {
            conversation.reply(content);
            for (const JSONObject &call : AgentJSON::objects(line, u"tool_calls")) {
                const JSONObject *function = AgentJSON::objectAt(call, u"function");
                const auto arguments = function ? AgentJSON::text(*function, u"arguments") : std::nullopt;
                // The arguments are JSON text inside a JSON string and need a second parse. If
                // that fails, the call is still recorded, with empty input.
                const auto input = arguments ? AgentJSON::object(arguments->toUtf8()) : std::nullopt;
                conversation.act(AgentJSON::text(call, u"id"), function ? AgentJSON::textOr(*function, u"name") : QString(),
                                 input.value_or(JSONObject()));
            }
        } else if (role == u"tool") {
            // A cancelled call counts as failed, just like one that returned an error; both are
            // recognised by how the content begins.
            const bool failed = content.startsWith(u"<tool_error>") || content.startsWith(u"<user_cancellation>");
            conversation.settle(AgentJSON::textOr(line, u"tool_call_id"), failed);
        }
    }
}

// Matches what append() reads for an assistant, where content is a plain string and not a list of
// blocks.
JSONObject VibeAdapter::reply(const QString &text) const
{
    return JSONObject{{QStringLiteral("role"), JSONValue::fromString(QStringLiteral("assistant"))},
                      {QStringLiteral("content"), JSONValue::fromString(text)}};
}
