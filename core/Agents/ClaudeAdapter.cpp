/*
 * Connects Claude Code to the app: it builds the command lines, reads the account state and
 * interprets the files in Claude's data folder. Two sources there serve different questions. The
 * small JSON files under "sessions" tell which conversations have a process and what it is doing,
 * while the logs under "projects" hold the conversations themselves. summarize and append both
 * parse log lines, the first for totals and the second for the entries to show. Session ids link
 * the two sources; the register lookups compare them in lower case.
 */
#include "Agents/ClaudeAdapter.h"

#include "Agents/AgentJSON.h"
#include "Agents/AgentRecord.h"
#include "Agents/AgentTelemetry.h"
#include "Support/Times.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QUuid>

#include <cerrno>
#include <csignal>

namespace {

// A register file is a few hundred bytes; anything far larger is not one.
constexpr qint64 registerLimit = 1024 * 1024;

// Entries that do not parse, exceed the limit or lack a sessionId text are left out, so callers
// can rely on that key. One conversation may still appear in several entries; each caller picks
// the one it wants.
QList<JSONObject> claudeRegister(const QString &folder)
{
    QList<JSONObject> entries;
    for (const AgentFolderEntry &entry : AgentTelemetry::list(folder + QStringLiteral("/sessions"))) {
        if (AgentFiles::extension(entry.name) != u"json")
            continue;
        auto object = AgentJSON::objectFile(entry.path, registerLimit);
        if (object && AgentJSON::text(*object, u"sessionId"))
            entries.append(std::move(*object));
    }
    return entries;
}

} // namespace

QStringList ClaudeAdapter::launchArguments(const QString &prompt, const QString &sessionID) const
{
    // The prompt stays last, after the options.
    return QStringList{QStringLiteral("--session-id"), sessionID} + autoArguments() + QStringList{prompt};
}

QStringList ClaudeAdapter::resumeArguments(const std::optional<QString> &sessionID) const
{
    // "--resume" must end the list, because the id is appended right behind it. With a missing or
    // unsafe id the option stands alone.
    return safeArgumentsWithID(autoArguments() + QStringList{QStringLiteral("--resume")}, sessionID);
}

QStringList ClaudeAdapter::reopenArguments(const QString &conversationID) const
{
    // Leaves out autoArguments, unlike resumeArguments.
    return safeArgumentsWithID({QStringLiteral("--resume")}, conversationID);
}

QStringList ClaudeAdapter::reading(const QString &folder, const QStringList &arguments) const
{
    // The folder option goes in front, so a prompt at the end of the arguments stays at the end.
    return QStringList{QStringLiteral("--add-dir"), folder} + arguments;
}

QList<AgentInstallOption> ClaudeAdapter::installOptions() const
{
    return {{QStringLiteral("Installer"), QStringLiteral("curl -fsSL https://claude.ai/install.sh | bash"),
             QStringLiteral("curl")},
            {QStringLiteral("Homebrew"), QStringLiteral("brew install --cask claude-code"), QStringLiteral("brew")}};
}

QUrl ClaudeAdapter::docsURL() const
{
    return QUrl(QStringLiteral("https://docs.anthropic.com/docs/en/setup"));
}

AgentAccount ClaudeAdapter::account(const QString &output, qint32) const
{
    // Other text may surround the JSON, so the part from the first "{" to the last "}" is parsed:
    // from "note {...} done" only "{...}" remains.
    const qsizetype open = output.indexOf(u'{');
    const qsizetype close = output.lastIndexOf(u'}');
    if (open < 0 || close < 0 || close < open)
        return AgentAccount::unknown();
    const auto object = AgentJSON::object(output.mid(open, close - open + 1).toUtf8());
    if (!object)
        return AgentAccount::unknown();
    const JSONValue *loggedIn = object->find(u"loggedIn");
    // A missing value, or the text "true" instead of a boolean, gives unknown and not signed out.
    if (!loggedIn || !loggedIn->isBool())
        return AgentAccount::unknown();
    if (!loggedIn->boolValue())
        return AgentAccount::signedOut();
    QStringList parts;
    if (const auto email = AgentJSON::text(*object, u"email"); email && !email->isEmpty())
        parts.append(*email);
    if (const auto plan = AgentJSON::text(*object, u"subscriptionType")) {
        // Each word gets a capital and the rest lower case, so "PRO plan" becomes "Pro Plan".
        // Empty words from double spaces are kept, and join restores the spacing.
        QStringList words = plan->split(u' ');
        for (QString &word : words) {
            if (!word.isEmpty())
                word = word.left(1).toUpper() + word.mid(1).toLower();
        }
        const QString capitalized = words.join(u' ');
        if (!capitalized.isEmpty())
            parts.append(capitalized);
    }
    // An account that names neither email nor plan still counts as signed in.
    if (parts.isEmpty())
        return AgentAccount::signedIn(QStringLiteral("Signed in"));
    return AgentAccount::signedIn(parts.join(QStringLiteral(" \u00B7 ")));
}

QString ClaudeAdapter::folder(const AgentEnvironment &environment, const QString &home) const
{
    const auto value = environment.constFind(QStringLiteral("CLAUDE_CONFIG_DIR"));
    // An unset or empty variable falls back to ".claude" in the home folder.
    return AgentTelemetry::folder(value == environment.constEnd() ? std::nullopt : std::optional<QString>(*value),
                                  home + QStringLiteral("/.claude"), home);
}

AgentReading ClaudeAdapter::read(const AgentRecord &record, const QString &folder, const QSet<QString> &, bool,
                                 const std::optional<QString> &, const QDateTime &) const
{
    AgentReading reading;
    // The id is taken from the record unchanged, since a new session is launched with its id
    // already chosen. That is why the claimed ids and the other hints are not used. The activity
    // stays empty when no register entry matches.
    reading.conversationID = record.conversationID;
    if (record.conversationID) {
        if (const auto entry = registered(*record.conversationID, folder))
            reading.activity = activity(*entry);
    }
    return reading;
}

std::optional<QString> ClaudeAdapter::conversationFile(const AgentRecord &record, const QString &folder,
                                                       const std::optional<QString> &) const
{
    // The id becomes part of a path, so one with other characters, such as "../x", must be refused
    // before it is used.
    const auto id = AgentFiles::safeID(record.conversationID);
    if (!id)
        return std::nullopt;
    // The project folder is not derived from the working directory; each one is tried, and the
    // first that holds the log wins.
    for (const AgentFolderEntry &entry : AgentTelemetry::list(folder + QStringLiteral("/projects"))) {
        const QString path = entry.path + u'/' + *id + QStringLiteral(".jsonl");
        if (AgentTelemetry::isFile(path))
            return path;
    }
    return std::nullopt;
}

QStringList ClaudeAdapter::conversationFiles(const QString &folder, const QDateTime &since) const
{
    QStringList out;
    for (const AgentFolderEntry &project : AgentTelemetry::list(folder + QStringLiteral("/projects"))) {
        // A plain file among the projects lists as empty, so it needs no test of its own. Only
        // logs directly inside a project folder are found, not those in deeper folders.
        for (const AgentFolderEntry &entry : AgentTelemetry::list(project.path)) {
            if (AgentFiles::extension(entry.name) == u"jsonl" && AgentFiles::changedSince(entry.modified, since))
                out.append(entry.path);
        }
    }
    return out;
}

QHash<QString, qint32> ClaudeAdapter::runningConversations(const QString &folder) const
{
    QHash<QString, qint32> out;
    QHash<QString, double> best;
    for (const JSONObject &entry : claudeRegister(folder)) {
        const QString id = AgentJSON::textOr(entry, u"sessionId").toLower();
        const auto pid = AgentJSON::number(entry, u"pid");
        // The range is checked before the cast, because a number outside qint32 cannot be
        // converted reliably. Values below 1 must not reach kill, where 0 and negative numbers
        // address process groups. Dead processes are passed over before the comparison, so a newer
        // entry of an ended process does not hide an older one that still runs.
        if (!pid || *pid < 1 || *pid > 2147483647.0 || !isAlive(qint32(*pid)))
            continue;
        const double recency = AgentJSON::number(entry, u"updatedAt").value_or(0);
        // The default of -1 lets in a first entry without updatedAt, which counts as 0. On a tie
        // the entry listed later wins.
        if (recency >= best.value(id, -1)) {
            best.insert(id, recency);
            out.insert(id, qint32(*pid));
        }
    }
    return out;
}

bool ClaudeAdapter::isAlive(qint32 pid)
{
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it
    // exists but may not be signalled by this user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Finds the newest register entry of one conversation, without asking whether its process still
// runs.
std::optional<JSONObject> ClaudeAdapter::registered(const QString &conversationID, const QString &folder)
{
    const QString wanted = conversationID.toLower();
    std::optional<JSONObject> found;
    double bestRecency = 0;
    for (const JSONObject &entry : claudeRegister(folder)) {
        if (AgentJSON::textOr(entry, u"sessionId").toLower() != wanted)
            continue;
        double recency = 0;
        // The first key present decides, not the largest value: statusUpdatedAt 50 with updatedAt
        // 90 gives 50.
        for (const char16_t *key : {u"statusUpdatedAt", u"updatedAt", u"startedAt"}) {
            if (const auto value = AgentJSON::number(entry, QStringView(key))) {
                recency = *value;
                break;
            }
        }
        // Testing found first admits an entry whose recency is 0. On a tie the entry listed
        // earlier stays, since only a greater value replaces it.
        if (!found || recency > bestRecency) {
            found = entry;
            bestRecency = recency;
        }
    }
    return found;
}

std::optional<AgentActivity> ClaudeAdapter::activity(const JSONObject &entry)
{
    const auto tempo = AgentJSON::text(entry, u"tempo");
    const auto status = AgentJSON::text(entry, u"status");
    // Waiting is tested before working, so tempo "active" with status "waiting" still reports that
    // the user is needed. In the same way "active" with status "idle" counts as working.
    if (tempo == u"blocked" || status == u"waiting") {
        std::optional<QString> question = AgentJSON::text(entry, u"waitingFor");
        // "needs" is consulted only when "waitingFor" is absent. An empty "waitingFor" is not
        // replaced by it and leaves the activity without a question.
        if (!question)
            question = AgentJSON::text(entry, u"needs");
        if (question && question->isEmpty())
            question.reset();
        return AgentActivity::needsYou(question);
    }
    if (tempo == u"active" || status == u"busy")
        return AgentActivity::working();
    if (tempo == u"idle" || status == u"idle")
        return AgentActivity::yourTurn();
    // Unknown words give no activity instead of a guess.
    return std::nullopt;
}

std::optional<AgentActivity> ClaudeAdapter::activity(const AgentConversationSummary &summary,
                                                     const QString &folder) const
{
    if (!summary.conversationID)
        return std::nullopt;
    const auto entry = registered(*summary.conversationID, folder);
    if (!entry)
        return std::nullopt;
    return activity(*entry);
}

// Continues from what the summary already holds, so a log can be fed in successive parts. The
// usage, the counted ids and the fields found so far carry over.
void ClaudeAdapter::summarize(QByteArrayView bytes, const QString &, AgentConversationSummary &summary) const
{
    AgentUsage usage = summary.usage.value_or(AgentUsage{});
    static const QList<QByteArray> markers{QByteArrayLiteral("\"type\":\"assistant\""),
                                           QByteArrayLiteral("\"type\":\"last-prompt\"")};
    for (const JSONObject &line : AgentConversation::lines(bytes, markers)) {
        if (AgentJSON::text(line, u"type") == u"last-prompt") {
            // Each such line replaces the title, so the last one in the log stands.
            if (const auto title = AgentJSON::text(line, u"lastPrompt"))
                summary.title = *title;
            continue;
        }
        // These fields work the other way round from the title: the first usable value stays, and
        // a field still empty is tried again on the next line.
        if (!summary.workingDirectory)
            summary.workingDirectory = AgentJSON::text(line, u"cwd");
        if (!summary.conversationID)
            summary.conversationID = AgentFiles::safeID(AgentJSON::text(line, u"sessionId"));
        if (!summary.startedAt)
            summary.startedAt = ISOTime::date(AgentJSON::text(line, u"timestamp"));
        const JSONObject *message = AgentJSON::objectAt(line, u"message");
        const JSONObject *counts = message ? AgentJSON::objectAt(*message, u"usage") : nullptr;
        if (!counts)
            continue;
        // Log lines can repeat a message id together with its usage, and only the first such line
        // is counted. A message without an id gets a random one, so it is counted each time it
        // appears.
        const QString id = AgentJSON::text(*message, u"id").value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
        if (summary.counted.contains(id))
            continue;
        summary.counted.insert(id);
        auto count = [&](const char16_t *key) { return AgentJSON::integer(*counts, QStringView(key)).value_or(0); };
        // Tokens written to the cache count as input, while those read from it are kept apart.
        // Input 10, cache creation 200, cache read 5000 and output 30 add 210 to input, 5000 to
        // cached and 30 to output.
        usage.input = AgentUsage::sum(usage.input,
                                      AgentUsage::sum(count(u"input_tokens"), count(u"cache_creation_input_tokens")));
        usage.cached = AgentUsage::sum(usage.cached, count(u"cache_read_input_tokens"));
        usage.output = AgentUsage::sum(usage.output, count(u"output_tokens"));
    }
    // Set even when nothing was counted, so after a call the usage is present, with zeros if need
    // be.
    summary.usage = usage;
}

// Turns log lines into conversation entries in the order they stand, which matters because a
// tool's result refers back to an earlier call. The bytes should end at a line boundary, as
// AgentTranscript takes care to arrange.
void ClaudeAdapter::append(QByteArrayView bytes, AgentConversation &conversation) const
{
    for (const JSONObject &line : AgentConversation::lines(bytes)) {
        // Lines marked as sidechain or meta are left out of the shown conversation.
        if (AgentJSON::isTrue(line, u"isSidechain") || AgentJSON::isTrue(line, u"isMeta"))
            continue;
        const JSONObject *message = AgentJSON::objectAt(line, u"message");
        const auto type = AgentJSON::text(line, u"type");
        if (!message || !type)
            continue;
        if (*type == u"user") {
            const JSONValue *content = message->find(u"content");
            // The content of a user line is either one text or a list of blocks, and both forms
            // are handled. Text for which ownersText returns nothing adds no entry.
            if (content && content->isString()) {
                if (const auto words = AgentConversation::ownersText(content->stringValue()))
                    conversation.say(*words);
                continue;
            }
            for (const JSONObject &block : AgentJSON::objects(*message, u"content")) {
                const QString kind = AgentJSON::textOr(block, u"type");
                if (kind == u"text") {
                    if (const auto words = AgentConversation::ownersText(AgentJSON::textOr(block, u"text")))
                        conversation.say(*words);
                } else if (kind == u"tool_result") {
                    // Tool results arrive in user lines. The tool_use_id is the id that the
                    // assistant's tool_use block passed to act, so it settles that action as done
                    // or failed.
                    conversation.settle(AgentJSON::textOr(block, u"tool_use_id"), AgentJSON::isTrue(block, u"is_error"));
                }
            }
        } else if (*type == u"assistant") {
            for (const JSONObject &block : AgentJSON::objects(*message, u"content")) {
                const QString kind = AgentJSON::textOr(block, u"type");
                if (kind == u"text") {
                    conversation.reply(AgentJSON::textOr(block, u"text"));
                } else if (kind == u"tool_use") {
                    const JSONObject *input = AgentJSON::objectAt(block, u"input");
                    // A call without an input object is still recorded, with an empty one.
                    conversation.act(AgentJSON::text(block, u"id"), AgentJSON::textOr(block, u"name"),
                                     input ? *input : JSONObject());
                }
            }
        }
    }
}

// Builds a line in the shape that append reads as an assistant's text: the type "assistant" and a
// message whose content is a list with one text block. Changing either side means changing the
// other.
JSONObject ClaudeAdapter::reply(const QString &text) const
{
    JSONObject block{{QStringLiteral("type"), JSONValue::fromString(QStringLiteral("text"))},
                     {QStringLiteral("text"), JSONValue::fromString(text)}};
    JSONObject message{{QStringLiteral("content"), JSONValue::fromArray({JSONValue::fromObject(block)})}};
    return JSONObject{{QStringLiteral("type"), JSONValue::fromString(QStringLiteral("assistant"))},
                      {QStringLiteral("message"), JSONValue::fromObject(message)}};
}
