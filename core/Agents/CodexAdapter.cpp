/*
 * Builds the Codex command lines and works out, from the rollout logs Codex writes, which
 * conversation belongs to a session and what state it is in. read() ties a record to a log, by id
 * when there is one and otherwise by time, working folder and brief, and activity() then judges
 * the state from the end of that log. For history, conversationFiles() lists recent logs,
 * summarize() condenses them and append() replays them as messages and tool calls. The adapter
 * stores nothing itself: results go into the returned reading or into the summary or conversation
 * passed in.
 */
#include "Agents/CodexAdapter.h"

#include "Agents/AgentJSON.h"
#include "Agents/AgentRecord.h"
#include "Agents/AgentTelemetry.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Support/Text.h"

#include <sys/stat.h>

namespace {

// 256 KiB, the stretch at the end of a log that is searched for the current state.
constexpr quint64 codexWindow = 262144;
// 8 MiB, the bound given to the search for the brief's path in a log.
constexpr qint64 briefSearchLimit = 8 * 1024 * 1024;

// Keeps the order of the day folders and of each listing. read() depends on that order when it
// takes the first file whose name holds the id.
QStringList rollouts(const QStringList &dayFolders)
{
    QStringList out;
    for (const QString &day : dayFolders) {
        for (const AgentFolderEntry &entry : AgentTelemetry::list(day)) {
            if (entry.name.startsWith(u"rollout-") && AgentFiles::extension(entry.name) == u"jsonl")
                out.append(entry.path);
        }
    }
    return out;
}

QString fileName(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path. For "a/b.jsonl" the
    // slash is at 1 and mid(2) gives "b.jsonl".
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

QStringList CodexAdapter::autoArguments() const
{
    // Each -c must be followed directly by its key=value entry. The inner quotes belong to the
    // value, which Codex parses as TOML.
    return {QStringLiteral("-c"), QStringLiteral("approvals_reviewer=\"auto_review\""), QStringLiteral("-c"),
            QStringLiteral("approval_policy=\"on-request\""), QStringLiteral("-c"),
            QStringLiteral("sandbox_mode=\"workspace-write\"")};
}

QStringList CodexAdapter::launchArguments(const QString &prompt, const QString &) const
{
    // The session id is ignored, since Codex picks its own; read() finds it later. The prompt
    // comes last, after the options.
    return autoArguments() + QStringList{prompt};
}

QStringList CodexAdapter::resumeArguments(const std::optional<QString> &sessionID) const
{
    QStringList out = QStringList{QStringLiteral("resume")} + autoArguments();
    // An unsafe id is left off the command line. What remains is a plain resume, which leaves the
    // choice of conversation to Codex.
    if (sessionID && isSafeAgentID(*sessionID))
        out.append(*sessionID);
    return out;
}

QStringList CodexAdapter::reopenArguments(const QString &conversationID) const
{
    // Unlike resumeArguments, this leaves out the automatic mode options.
    QStringList out{QStringLiteral("resume")};
    if (isSafeAgentID(conversationID))
        out.append(conversationID);
    return out;
}

QStringList CodexAdapter::reading(const QString &folder, const QStringList &arguments) const
{
    // "resume" is a subcommand and has to stay first, so the folder goes in right after it:
    // "resume X" becomes "resume --add-dir F X", while "X" alone becomes "--add-dir F X".
    if (!arguments.isEmpty() && arguments.first() == u"resume")
        return QStringList{QStringLiteral("resume"), QStringLiteral("--add-dir"), folder} + arguments.mid(1);
    return QStringList{QStringLiteral("--add-dir"), folder} + arguments;
}

QList<AgentInstallOption> CodexAdapter::installOptions() const
{
    // Each entry holds a label, the full command, and the program that command starts with.
    return {{QStringLiteral("npm"), QStringLiteral("npm install -g @openai/codex"), QStringLiteral("npm")},
            {QStringLiteral("Homebrew"), QStringLiteral("brew install --cask codex"), QStringLiteral("brew")}};
}

AgentAccount CodexAdapter::account(const QString &output, qint32 exitCode) const
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(output);
    // Case matters here: "Not logged in" has a small l and so does not match. With "Logged in
    // using ChatGPT" the 9 matched characters are cut off and the result reads "Signed in using
    // ChatGPT".
    const qsizetype at = trimmed.indexOf(u"Logged in");
    if (exitCode == 0 && at >= 0) {
        const QString rest = Text::trimmedSpacesAndTabs(QStringView(trimmed).mid(at + 9));
        return AgentAccount::signedIn(rest.isEmpty() ? QStringLiteral("Signed in")
                                                     : QStringLiteral("Signed in ") + rest);
    }
    // Output that fits neither phrase, or "Logged in" with a failing exit code, ends as unknown
    // and not as signed out.
    if (trimmed.contains(u"not logged in", Qt::CaseInsensitive))
        return AgentAccount::signedOut();
    return AgentAccount::unknown();
}

QString CodexAdapter::folder(const AgentEnvironment &environment, const QString &home) const
{
    const auto value = environment.constFind(QStringLiteral("CODEX_HOME"));
    // A variable that is set but empty is passed on as an empty value, not as a missing one.
    return AgentTelemetry::folder(value == environment.constEnd() ? std::nullopt : std::optional<QString>(*value),
                                  home + QStringLiteral("/.codex"), home);
}

AgentReading CodexAdapter::read(const AgentRecord &record, const QString &folder, const QSet<QString> &claimed,
                                bool, const std::optional<QString> &known, const QDateTime &now) const
{
    AgentReading reading;
    // An id that is empty or could climb a folder matches nothing: an empty
    // one would be found in every file name.
    const auto id = AgentFiles::safeID(record.conversationID);
    if (record.conversationID && !id)
        return reading;
    // Shortcut past the folder search. The file must still exist and carry the id in its name;
    // otherwise the search below runs as if no file were known.
    if (id && known && fileName(*known).contains(*id) && AgentTelemetry::isFile(*known)) {
        reading.conversationID = id;
        reading.file = known;
        reading.activity = activity(*known, codexWindow);
        return reading;
    }
    const QStringList candidates = rollouts(AgentTelemetry::dayFolders(
        folder + QStringLiteral("/sessions"), record.createdAt, now, QTimeZone::systemTimeZone()));
    if (id) {
        // Set before the search, so the reading keeps the id even when no log with it turns up.
        reading.conversationID = id;
        for (const QString &file : candidates) {
            if (fileName(file).contains(*id)) {
                reading.file = file;
                reading.activity = activity(file, codexWindow);
                break;
            }
        }
        return reading;
    }
    // Five seconds of slack for both time checks: a session started at 12:00:05 accepts logs from
    // 12:00:00 on.
    const QDateTime threshold = record.startedAt.addSecs(-5);
    const QString brief = record.briefPath();
    std::optional<std::pair<QString, QDateTime>> best;
    std::optional<QString> bestID;
    for (const QString &file : candidates) {
        const auto modified = AgentTelemetry::modified(file);
        // Needs no file content, so it drops old logs before any of them is opened.
        if (!modified || *modified < threshold)
            continue;
        const auto first = AgentTelemetry::firstLine(file);
        const auto line = first ? AgentJSON::object(*first) : std::nullopt;
        if (!line || AgentJSON::text(*line, u"type") != u"session_meta")
            continue;
        const JSONObject *payload = AgentJSON::objectAt(*line, u"payload");
        if (!payload)
            continue;
        const auto sessionID = AgentFiles::safeID(AgentJSON::text(*payload, u"id"));
        // An id another session has claimed is passed over, so two sessions in the same folder do
        // not end up with one conversation.
        if (!sessionID || claimed.contains(*sessionID))
            continue;
        const auto cwd = AgentJSON::text(*payload, u"cwd");
        if (!cwd || !AgentTelemetry::samePath(*cwd, record.workingDirectory))
            continue;
        const auto started = ISOTime::date(AgentJSON::text(*payload, u"timestamp"));
        // The modification time is not enough: an older conversation that was written to again
        // passes that check but fails this one.
        if (!started || *started < threshold)
            continue;
        // Comes last because it may have to search megabytes, while the checks before it need just
        // the first line. It tells apart sessions started in the same folder at about the same
        // time.
        if (!AgentTelemetry::contains(brief, file, briefSearchLimit))
            continue;
        // The earliest start wins: of 12:00:03 and 12:00:40 the first is kept. On a tie the file
        // met first stays.
        if (!best || *started < best->second) {
            best = std::make_pair(file, *started);
            bestID = sessionID;
        }
    }
    if (best) {
        reading.conversationID = bestID;
        reading.file = best->first;
        reading.activity = activity(best->first, codexWindow);
    }
    return reading;
}

std::optional<QString> CodexAdapter::conversationFile(const AgentRecord &record, const QString &folder,
                                                      const std::optional<QString> &known) const
{
    if (known)
        return known;
    // Without an id read() would fall back to matching by folder and time, and with the empty
    // claimed set passed below it could return another session's log.
    if (!record.conversationID)
        return std::nullopt;
    return read(record, folder, {}, false, std::nullopt, QDateTime::currentDateTimeUtc()).file;
}

QStringList CodexAdapter::conversationFiles(const QString &folder, const QDateTime &since) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Goes back at most 30 days, then 7 more, because a conversation may have begun well before
    // its last change. A since of 10 days ago starts the folders at 17 days ago, one of 90 days
    // ago at 37.
    const QDateTime from = std::max(since, now.addSecs(-2592000)).addSecs(-604800);
    QStringList out;
    for (const QString &file : rollouts(AgentTelemetry::dayFolders(folder + QStringLiteral("/sessions"), from, now,
                                                                     QTimeZone::systemTimeZone()))) {
        // The folders reach further back than asked, so each file is still held against the real
        // since.
        if (AgentFiles::changedSince(AgentTelemetry::modified(file), since))
            out.append(file);
    }
    return out;
}

// The first line with a deciding event settles the state, in the order lastLines gives them; other
// events are skipped. Returns nothing when a log that fits in the window has no such event.
std::optional<AgentActivity> CodexAdapter::activity(const QString &file, quint64 window)
{
    for (const QString &line : AgentTelemetry::lastLines(file, window)) {
        // A cheap text test that spares parsing most lines. The same words can stand inside a
        // message, so the parsed type is checked again below.
        if (!line.contains(u"\"event_msg\""))
            continue;
        const auto object = AgentJSON::object(line.toUtf8());
        if (!object || AgentJSON::text(*object, u"type") != u"event_msg")
            continue;
        const JSONObject *payload = AgentJSON::objectAt(*object, u"payload");
        const auto type = payload ? AgentJSON::text(*payload, u"type") : std::nullopt;
        if (!type)
            continue;
        if (*type == u"task_started")
            return AgentActivity::working();
        // An aborted turn also hands control back to the user.
        if (*type == u"task_complete" || *type == u"turn_aborted")
            return AgentActivity::yourTurn();
    }
    struct stat status {};
    const quint64 size = ::stat(QFile::encodeName(file).constData(), &status) == 0 ? quint64(status.st_size) : 0;
    // The log is longer than the window, so the start of the turn may lie before the part that was
    // searched: a long turn counts as working. A failed stat gives size 0 and so no answer.
    if (size > window)
        return AgentActivity::working();
    return std::nullopt;
}

std::optional<AgentActivity> CodexAdapter::activity(const AgentConversationSummary &summary, const QString &) const
{
    return activity(summary.file, codexWindow);
}

// Joins the text of the content blocks with line breaks. The block type is not looked at, so user
// and assistant blocks are read alike; blocks without text are skipped.
QString CodexAdapter::text(const JSONObject &payload)
{
    QStringList parts;
    for (const JSONObject &block : AgentJSON::objects(payload, u"content")) {
        if (const auto words = AgentJSON::text(block, u"text"))
            parts.append(*words);
    }
    return parts.join(u'\n');
}

// Takes the quoted string after cmd: out of a piece of script. The text cmd:"ls \"a\"" gives ls
// "a". Returns nothing if the marker is missing, the string is empty or its closing quote never
// comes.
std::optional<QString> CodexAdapter::command(const QString &text)
{
    const qsizetype at = text.indexOf(u"cmd:\"");
    if (at < 0)
        return std::nullopt;
    QString out;
    // Starts 5 characters on, the length of the marker with its opening quote.
    for (qsizetype i = at + 5; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            if (++i >= text.size())
                return std::nullopt;
            // Only \n is translated. After any other backslash the next character is taken as it
            // is, which is how an escaped quote gets in without ending the string.
            out += text[i] == u'n' ? QChar(u'\n') : text[i];
        } else if (c == u'"') {
            if (out.isEmpty())
                return std::nullopt;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

void CodexAdapter::summarize(QByteArrayView bytes, const QString &, AgentConversationSummary &summary) const
{
    // Gives a log without token counts zeros in place of no usage, and leaves totals from an
    // earlier call alone.
    if (!summary.usage)
        summary.usage = AgentUsage{};
    // One marker for each kind of line handled below; the list and the branches have to be kept in
    // step.
    static const QList<QByteArray> markers{QByteArrayLiteral("session_meta"), QByteArrayLiteral("token_count"),
                                           QByteArrayLiteral("\"role\":\"user\"")};
    for (const JSONObject &line : AgentConversation::lines(bytes, markers)) {
        const JSONObject *payload = AgentJSON::objectAt(line, u"payload");
        if (!payload)
            continue;
        const auto type = AgentJSON::text(line, u"type");
        if (type == u"session_meta") {
            summary.workingDirectory = AgentJSON::text(*payload, u"cwd");
            summary.conversationID = AgentFiles::safeID(AgentJSON::text(*payload, u"id"));
            summary.startedAt = ISOTime::date(AgentJSON::text(*payload, u"timestamp"));
            continue;
        }
        if (type == u"response_item" && AgentJSON::text(*payload, u"role") == u"user") {
            // Each accepted prompt replaces the one before, so the title ends up as the last. Text
            // that ownersText turns down leaves the title unchanged.
            if (const auto words = AgentConversation::ownersText(text(*payload)))
                summary.title = *words;
            continue;
        }
        if (AgentJSON::text(*payload, u"type") == u"token_count") {
            const JSONObject *info = AgentJSON::objectAt(*payload, u"info");
            const JSONObject *total = info ? AgentJSON::objectAt(*info, u"total_token_usage") : nullptr;
            // A count without totals keeps the usage found so far.
            if (!total)
                continue;
            auto count = [&](const char16_t *key) { return AgentJSON::integer(*total, QStringView(key)).value_or(0); };
            const qint64 cached = count(u"cached_input_tokens");
            // The counts are running totals, so they replace the old ones and are not added. Input
            // includes the cached part, which is taken out: 1000 input with 800 cached gives 200
            // and 800.
            summary.usage = AgentUsage{count(u"input_tokens") - cached, cached, count(u"output_tokens")};
        }
    }
}

void CodexAdapter::append(QByteArrayView bytes, AgentConversation &conversation) const
{
    for (const JSONObject &line : AgentConversation::lines(bytes)) {
        const JSONObject *payload = AgentJSON::objectAt(line, u"payload");
        if (AgentJSON::text(line, u"type") != u"response_item" || !payload)
            continue;
        const QString type = AgentJSON::textOr(*payload, u"type");
        if (type == u"message") {
            const QString words = text(*payload);
            const auto role = AgentJSON::text(*payload, u"role");
            if (role == u"user") {
                // Messages with the user role can hold text the user did not write; ownersText
                // decides what is shown. Roles other than user and assistant are dropped.
                if (const auto said = AgentConversation::ownersText(words))
                    conversation.say(*said);
            } else if (role == u"assistant") {
                conversation.reply(words);
            }
        } else if (type == u"function_call" || type == u"custom_tool_call") {
            // Tool input comes in two shapes: "arguments" holds a JSON object as text, "input"
            // holds raw text. The raw form is stored under "command", reduced to the cmd string if
            // there is one and kept whole if not.
            JSONObject input;
            const auto arguments = AgentJSON::text(*payload, u"arguments");
            const auto parsed = arguments ? AgentJSON::object(arguments->toUtf8()) : std::nullopt;
            if (parsed) {
                input = *parsed;
            } else if (const auto raw = AgentJSON::text(*payload, u"input")) {
                input.insert(QStringLiteral("command"), JSONValue::fromString(command(*raw).value_or(*raw)));
            }
            const JSONValue *commandValue = input.find(u"command");
            if (commandValue && commandValue->isArray()) {
                QStringList words;
                bool allText = true;
                for (const JSONValue &word : commandValue->arrayValue()) {
                    if (!word.isString())
                        allText = false;
                    words.append(word.stringValue());
                }
                // Turns ["ls", "-l"] into "ls -l". An array with anything but strings stays as it
                // was. The words are copied out first, since this insert replaces the value
                // commandValue points to.
                if (allText)
                    input.insert(QStringLiteral("command"), JSONValue::fromString(words.join(u' ')));
            }
            conversation.act(AgentJSON::text(*payload, u"call_id"), AgentJSON::textOr(*payload, u"name"), input);
        } else if (type == u"function_call_output" || type == u"custom_tool_call_output") {
            // Joined to its call by call_id. No status is read from the output, so the call is
            // settled as not failed.
            conversation.settle(AgentJSON::textOr(*payload, u"call_id"), false);
        }
    }
}

// Builds the same shape append() reads as an assistant message, so a reply made here can pass
// through it like a line of the log.
JSONObject CodexAdapter::reply(const QString &text) const
{
    JSONObject block{{QStringLiteral("type"), JSONValue::fromString(QStringLiteral("output_text"))},
                     {QStringLiteral("text"), JSONValue::fromString(text)}};
    JSONObject payload{{QStringLiteral("type"), JSONValue::fromString(QStringLiteral("message"))},
                       {QStringLiteral("role"), JSONValue::fromString(QStringLiteral("assistant"))},
                       {QStringLiteral("content"), JSONValue::fromArray({JSONValue::fromObject(block)})}};
    return JSONObject{{QStringLiteral("type"), JSONValue::fromString(QStringLiteral("response_item"))},
                      {QStringLiteral("payload"), JSONValue::fromObject(payload)}};
}
