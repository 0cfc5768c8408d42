/*
 * Builds the argument lists for a command-line agent, interprets its status text, and follows its
 * conversations on disk. A conversation is spread over two trees below one folder: a JSONL
 * transcript under projects, and a meta.json under chats that holds the working directory and
 * creation time. read() ties a started run to its transcript, by id if the record has one and
 * otherwise by searching, and takes the activity from the end of that file. append() replays
 * transcript lines into a conversation, while summarize() condenses them and adds what meta.json
 * knows. Nothing about a run is kept between calls.
 */
#include "Agents/CursorAdapter.h"

#include "Agents/AgentJSON.h"
#include "Agents/AgentRecord.h"
#include "Agents/AgentTelemetry.h"
#include "Support/Text.h"

namespace {

// Tries chats/<entry>/<id>/meta.json for the entries under chats and returns the first that
// parses, since the id alone does not tell which entry holds it. Files are read with a 1 MiB
// limit.
std::optional<JSONObject> cursorChatMeta(const QString &id, const QString &folder)
{
    // The id becomes part of a path below, so it has to be checked before that path is built.
    if (!isSafeAgentID(id))
        return std::nullopt;
    for (const AgentFolderEntry &chat : AgentTelemetry::list(folder + QStringLiteral("/chats"))) {
        if (auto meta = AgentJSON::objectFile(chat.path + u'/' + id + QStringLiteral("/meta.json"), 1024 * 1024))
            return meta;
    }
    return std::nullopt;
}

// The request between <user_query> tags when they wrap it, else the text.
QString cursorUserText(const QString &text)
{
    // The 12 added below is the length of the opening tag. For "<user_query>fix it</user_query>",
    // open is 0, from is 12 and close is 18, so six characters, "fix it", are returned. Searching
    // for the last closing tag keeps an earlier one inside the request as text. A missing closing
    // tag gives -1 and fails the close >= from test, which leaves the text whole.
    const qsizetype open = text.indexOf(u"<user_query>");
    if (open >= 0) {
        const qsizetype from = open + 12;
        const qsizetype close = text.lastIndexOf(u"</user_query>");
        if (close >= from)
            return text.mid(from, close - from);
    }
    return text;
}

// Cuts the directory and the last extension: "p/ab.jsonl" becomes "ab". Without a slash,
// lastIndexOf gives -1, so the cut starts at 0 and the whole string is used.
QString cursorBaseName(const QString &path)
{
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

} // namespace

// The session id is ignored, so a new run's conversation is unknown at launch and read() has to
// discover it.
QStringList CursorAdapter::launchArguments(const QString &prompt, const QString &) const
{
    return autoArguments() + QStringList{prompt};
}

QStringList CursorAdapter::resumeArguments(const std::optional<QString> &sessionID) const
{
    return safeArgumentsWithID(autoArguments() + QStringList{QStringLiteral("--resume")}, sessionID);
}

// Leaves out autoArguments(), unlike resumeArguments(), so a conversation reopened this way does
// not get --auto-review.
QStringList CursorAdapter::reopenArguments(const QString &conversationID) const
{
    return safeArgumentsWithID({QStringLiteral("--resume")}, conversationID);
}

// The flag and folder go in front, so a prompt at the end of the given list stays last.
QStringList CursorAdapter::reading(const QString &folder, const QStringList &arguments) const
{
    return QStringList{QStringLiteral("--add-dir"), folder} + arguments;
}

QList<AgentInstallOption> CursorAdapter::installOptions() const
{
    return {{QStringLiteral("Installer"), QStringLiteral("curl https://cursor.com/install -fsS | bash"),
             QStringLiteral("curl")},
            {QStringLiteral("Homebrew"), QStringLiteral("brew install --cask cursor-cli"), QStringLiteral("brew")}};
}

// Judges by the printed text alone; the exit code is ignored. Text that matches neither phrase
// gives unknown rather than signed out.
AgentAccount CursorAdapter::account(const QString &output, qint32) const
{
    const qsizetype at = output.indexOf(u"Logged in as ");
    if (at >= 0) {
        // 13 is the length of "Logged in as ", including its final space. The name runs to the
        // next line break or the end of the output, so "Logged in as sam" yields "sam". An empty
        // name still counts as signed in, under a general label.
        const qsizetype from = at + 13;
        qsizetype end = from;
        while (end < output.size() && !Text::isLineBreak(output[end].unicode()))
            ++end;
        const QString account = Text::trimmedSpacesAndTabs(QStringView(output).sliced(from, end - from));
        return AgentAccount::signedIn(account.isEmpty() ? QStringLiteral("Signed in") : account);
    }
    if (output.contains(u"not logged in", Qt::CaseInsensitive))
        return AgentAccount::signedOut();
    return AgentAccount::unknown();
}

QString CursorAdapter::folder(const AgentEnvironment &, const QString &home) const
{
    return home + QStringLiteral("/.cursor");
}

// The project directory is not derived from the working directory; the projects are tried in turn
// until one contains agent-transcripts/<id>/<id>.jsonl. An unsafe id or no match gives nothing.
std::optional<QString> CursorAdapter::transcript(const QString &id, const QString &folder)
{
    if (!isSafeAgentID(id))
        return std::nullopt;
    for (const AgentFolderEntry &project : AgentTelemetry::list(folder + QStringLiteral("/projects"))) {
        const QString path = project.path + QStringLiteral("/agent-transcripts/") + id + u'/' + id
                             + QStringLiteral(".jsonl");
        if (AgentTelemetry::isFile(path))
            return path;
    }
    return std::nullopt;
}

// With a recorded id the answer is a direct lookup, and the claimed set is not consulted. Without
// one, candidates are narrowed by id, folder, date and brief, and the earliest that is left is
// taken.
AgentReading CursorAdapter::read(const AgentRecord &record, const QString &folder, const QSet<QString> &claimed,
                                 bool, const std::optional<QString> &known, const QDateTime &now) const
{
    AgentReading reading;
    if (record.conversationID) {
        const auto id = AgentFiles::safeID(record.conversationID);
        if (!id)
            return reading;
        reading.conversationID = id;
        // The known path is reused if its file name still equals the id plus .jsonl and the file
        // exists, which spares listing the projects. Otherwise the transcript is looked up again.
        if (known && known->section(u'/', -1) == *id + QStringLiteral(".jsonl") && AgentTelemetry::isFile(*known)) {
            reading.file = known;
            reading.activity = activity(*known);
            return reading;
        }
        // If no transcript is found, the reading still carries the id but has no file and no
        // activity set here.
        reading.file = transcript(*id, folder);
        if (reading.file)
            reading.activity = activity(*reading.file);
        return reading;
    }
    // Five seconds of slack: a run recorded at 12:00:10 accepts conversations dated from 12:00:05.
    const QDateTime threshold = record.startedAt.addSecs(-5);
    std::optional<std::tuple<QString, QString, QDateTime>> best;
    for (const QString &file : conversationFiles(folder, threshold)) {
        const QString id = cursorBaseName(file);
        // Conversations already claimed are skipped, so two runs in the same folder do not end up
        // on one transcript.
        if (!isSafeAgentID(id) || claimed.contains(id))
            continue;
        const auto meta = cursorChatMeta(id, folder);
        std::optional<QString> cwd = meta ? AgentJSON::text(*meta, u"cwd") : std::nullopt;
        // A working directory that differs rules the candidate out, but a missing one does not;
        // the brief check below then has to decide.
        if (cwd && !AgentTelemetry::samePath(*cwd, record.workingDirectory))
            continue;
        QDateTime date;
        // The creation time from meta.json is preferred because the modification time moves as the
        // transcript grows. The current time is the last resort.
        if (const auto ms = meta ? AgentJSON::number(*meta, u"createdAtMs") : std::nullopt)
            date = QDateTime::fromMSecsSinceEpoch(qint64(*ms), QTimeZone::utc());
        else if (const auto modified = AgentTelemetry::modified(file))
            date = *modified;
        else
            date = now;
        // The date is tested first so that the text search, limited to 8 MiB, is skipped for
        // candidates that are too old.
        if (date < threshold || !AgentTelemetry::contains(record.briefPath(), file, 8 * 1024 * 1024))
            continue;
        // The strict comparison keeps the earliest conversation, and on equal dates the one listed
        // first. A later one that also mentions the brief therefore does not displace it.
        if (!best || date < std::get<2>(*best))
            best = std::make_tuple(file, id, date);
    }
    if (best) {
        reading.file = std::get<0>(*best);
        reading.conversationID = std::get<1>(*best);
        reading.activity = activity(std::get<0>(*best));
    }
    return reading;
}

// A known path is returned without checking that it still exists. A recorded id goes through
// transcript(), which refuses unsafe ones.
std::optional<QString> CursorAdapter::conversationFile(const AgentRecord &record, const QString &folder,
                                                       const std::optional<QString> &known) const
{
    if (known)
        return known;
    if (!record.conversationID)
        return std::nullopt;
    return transcript(*record.conversationID, folder);
}

QStringList CursorAdapter::conversationFiles(const QString &folder, const QDateTime &since) const
{
    QStringList out;
    for (const AgentFolderEntry &project : AgentTelemetry::list(folder + QStringLiteral("/projects"))) {
        for (const AgentFolderEntry &entry : AgentTelemetry::list(project.path + QStringLiteral("/agent-transcripts"))) {
            // Directory and file share the id as their name, so an entry "ab" stands for
            // "ab/ab.jsonl".
            const QString file = entry.path + u'/' + entry.name + QStringLiteral(".jsonl");
            if (AgentFiles::changedSince(AgentTelemetry::modified(file), since))
                out.append(file);
        }
    }
    return out;
}

// Looks at a single line, the first that lastLines() returns from a window of 262144 bytes. An
// empty file, a line that does not parse and a line of another type all count as working; nothing
// but turn_end hands the turn back.
AgentActivity CursorAdapter::activity(const QString &file)
{
    const QStringList lines = AgentTelemetry::lastLines(file, 262144);
    if (!lines.isEmpty()) {
        const auto object = AgentJSON::object(lines.first().toUtf8());
        if (object && AgentJSON::text(*object, u"type") == u"turn_end")
            return AgentActivity::yourTurn();
    }
    return AgentActivity::working();
}

std::optional<AgentActivity> CursorAdapter::activity(const AgentConversationSummary &summary, const QString &) const
{
    return activity(summary.file);
}

void CursorAdapter::summarize(QByteArrayView bytes, const QString &file, AgentConversationSummary &summary) const
{
    summary.conversationID = AgentFiles::safeID(cursorBaseName(file));
    // The start time is set along with the working directory, so both are left alone once a folder
    // is known. While the folder is still missing, a later call with the same summary tries
    // meta.json again.
    if (!summary.workingDirectory) {
        QStringList parts = file.split(u'/');
        std::optional<JSONObject> meta;
        // Dropping five parts climbs from the transcript to the agent's folder:
        // "/h/.cursor/projects/p/agent-transcripts/ab/ab.jsonl" splits into eight parts, and the
        // first three join to "/h/.cursor". The size test keeps resize() from getting zero or a
        // negative count.
        if (parts.size() > 5 && summary.conversationID) {
            parts.resize(parts.size() - 5);
            meta = cursorChatMeta(*summary.conversationID, parts.join(u'/'));
        }
        summary.workingDirectory = meta ? AgentJSON::text(*meta, u"cwd") : std::nullopt;
        const auto ms = meta ? AgentJSON::number(*meta, u"createdAtMs") : std::nullopt;
        summary.startedAt = ms ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(qint64(*ms), QTimeZone::utc()))
                               : std::nullopt;
    }
    // The loop below does not check the role itself, so it relies on this marker to pick out the
    // user's lines.
    static const QList<QByteArray> markers{QByteArrayLiteral("\"role\":\"user\"")};
    for (const JSONObject &line : AgentConversation::lines(bytes, markers)) {
        const JSONObject *message = AgentJSON::objectAt(line, u"message");
        if (!message)
            continue;
        for (const JSONObject &block : AgentJSON::objects(*message, u"content")) {
            if (AgentJSON::text(block, u"type") != u"text")
                continue;
            // Each match overwrites the title, so the last usable words of the user in these bytes
            // win.
            if (const auto words = AgentConversation::ownersText(cursorUserText(AgentJSON::textOr(block, u"text"))))
                summary.title = *words;
        }
    }
}

// Tool calls are recorded without an id here, so they are closed together through settleOpen(): by
// the end of the turn, or by the next user or assistant line.
void CursorAdapter::append(QByteArrayView bytes, AgentConversation &conversation) const
{
    for (const JSONObject &line : AgentConversation::lines(bytes)) {
        if (AgentJSON::text(line, u"type") == u"turn_end") {
            // A turn that ends with a status other than "success", or with none, marks the calls
            // still open as failed.
            conversation.settleOpen(AgentJSON::text(line, u"status") != u"success");
            continue;
        }
        const auto role = AgentJSON::text(line, u"role");
        if (role != u"user" && role != u"assistant")
            continue;
        // A new message means the agent moved on, so earlier open calls are closed as not failed.
        // This has to come before the blocks are read, or it would close the calls this very line
        // adds.
        conversation.settleOpen(false);
        const JSONObject *message = AgentJSON::objectAt(line, u"message");
        if (!message)
            continue;
        for (const JSONObject &block : AgentJSON::objects(*message, u"content")) {
            const QString type = AgentJSON::textOr(block, u"type");
            if (*role == u"user") {
                if (type != u"text")
                    continue;
                if (const auto words = AgentConversation::ownersText(cursorUserText(AgentJSON::textOr(block, u"text"))))
                    conversation.say(*words);
            } else if (type == u"text") {
                conversation.reply(AgentJSON::textOr(block, u"text"));
            } else if (type == u"tool_use") {
                const JSONObject *input = AgentJSON::objectAt(block, u"input");
                conversation.act(std::nullopt, AgentJSON::textOr(block, u"name"), input ? *input : JSONObject());
            }
        }
    }
}

// Builds the shape append() parses for an assistant: the role on top, and a content array of text
// blocks inside message. A change to one has to be matched in the other.
JSONObject CursorAdapter::reply(const QString &text) const
{
    JSONObject block{{QStringLiteral("type"), JSONValue::fromString(QStringLiteral("text"))},
                     {QStringLiteral("text"), JSONValue::fromString(text)}};
    JSONObject message{{QStringLiteral("content"), JSONValue::fromArray({JSONValue::fromObject(block)})}};
    return JSONObject{{QStringLiteral("role"), JSONValue::fromString(QStringLiteral("assistant"))},
                      {QStringLiteral("message"), JSONValue::fromObject(message)}};
}
