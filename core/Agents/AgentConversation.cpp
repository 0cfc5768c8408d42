/*
 * Keeps an agent conversation as one list of entries and settles the actions in it as their
 * results come in. read() gives the kind's adapter an empty conversation and the raw bytes, and
 * lines() turns such bytes into JSON objects. An action starts as pending and becomes done or
 * failed through settle() or settleOpen(); settle() finds it by id in an index that catches up
 * with the list only at that moment. The remaining functions tell the owner's own words from other
 * text and judge activity.
 */
#include "Agents/AgentConversation.h"

#include "Agents/AgentAdapter.h"
#include "Agents/AgentJSON.h"
#include "Support/JSONValue.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QStringDecoder>

// Only the last entry counts: a pending action with a reply or a saying after it is no longer
// unanswered.
std::optional<AgentConversation::Action> AgentConversation::unanswered() const
{
    if (entries.isEmpty())
        return std::nullopt;
    const Entry &last = entries.last();
    if (last.kind == Entry::Kind::action && last.action.outcome == Action::Outcome::pending)
        return last.action;
    return std::nullopt;
}

void AgentConversation::reply(const QString &text)
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(text);
    if (!trimmed.isEmpty())
        entries.append(Entry::reply(trimmed));
}

void AgentConversation::say(const QString &text)
{
    entries.append(Entry::said(Text::trimmedWhitespaceAndNewlines(text)));
}

void AgentConversation::act(const std::optional<QString> &id, const QString &name, const JSONObject &input)
{
    // A call without an id is named after its position: with 3 entries already there it becomes
    // "call-3". Such names differ from each other as long as entries are only appended.
    const QString callID = id ? *id : QStringLiteral("call-") + QString::number(entries.size());
    entries.append(Entry::acting(action(callID, name, input)));
}

namespace {

// covered is the number of leading entries already looked at, so each entry is indexed once: with
// covered at 4 and 6 entries, only positions 4 and 5 are read. A later action with the same id
// overwrites the earlier position. A list shorter than covered means entries were removed, and the
// index starts again from empty.
void indexCalls(AgentConversation &conversation)
{
    AgentConversation::CallIndex &calls = conversation.calls;
    const QList<AgentConversation::Entry> &entries = conversation.entries;
    if (calls.covered > entries.size())
        calls = {};
    for (; calls.covered < entries.size(); ++calls.covered) {
        const AgentConversation::Entry &entry = entries.at(calls.covered);
        if (entry.kind == AgentConversation::Entry::Kind::action)
            calls.newest.insert(entry.action.id, calls.covered);
    }
}

} // namespace

void AgentConversation::settle(const QString &id, bool failed)
{
    indexCalls(*this);
    auto found = calls.newest.constFind(id);
    if (found == calls.newest.constEnd())
        return;
    const auto holds = [&](qsizetype at) {
        const Entry &entry = entries.at(at);
        return entry.kind == Entry::Kind::action && entry.action.id == id;
    };
    // The index can be stale when entries were changed without the list getting shorter than
    // covered. It is then rebuilt and the id looked up afresh, since the old iterator may no
    // longer be valid.
    if (!holds(*found)) {
        reindex();
        indexCalls(*this);
        found = calls.newest.constFind(id);
        if (found == calls.newest.constEnd())
            return;
    }
    entries[*found].action.outcome = failed ? Action::Outcome::failed : Action::Outcome::done;
}

// Walks back from the end, passing over replies, and stops at a saying or an action already
// settled. In pending, saying, pending, reply, pending, the last and the middle action are settled
// and the first stays pending.
void AgentConversation::settleOpen(bool failed)
{
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        Entry &entry = entries[i];
        if (entry.kind == Entry::Kind::reply)
            continue;
        if (entry.kind == Entry::Kind::said || entry.action.outcome != Action::Outcome::pending)
            return;
        entry.action.outcome = failed ? Action::Outcome::failed : Action::Outcome::done;
    }
}

QList<JSONObject> AgentConversation::lines(QByteArrayView bytes)
{
    QList<JSONObject> out;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Decoding and encoding again replaces invalid UTF-8 with U+FFFD, so one bad byte does not
    // cost the whole line.
    const QByteArray repaired = QString(decoder(bytes)).toUtf8();
    for (const QByteArray &line : repaired.split('\n')) {
        if (line.isEmpty())
            continue;
        if (auto object = AgentJSON::object(line))
            out.append(std::move(*object));
    }
    return out;
}

// Parses only lines that hold one of the markers, which spares the work for the others; the bytes
// are not repaired first. A marker may match anywhere in the line, so callers still have to check
// the object. No markers means no lines, not all of them.
QList<JSONObject> AgentConversation::lines(QByteArrayView bytes, const QList<QByteArray> &containing)
{
    QList<JSONObject> out;
    if (containing.isEmpty())
        return out;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = bytes.sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty())
            continue;
        bool marked = false;
        for (const QByteArray &marker : containing) {
            if (line.contains(marker)) {
                marked = true;
                break;
            }
        }
        if (!marked)
            continue;
        if (auto object = AgentJSON::object(line))
            out.append(std::move(*object));
    }
    return out;
}

AgentConversation::Action AgentConversation::action(const QString &id, const QString &name, const JSONObject &input)
{
    Action made{id, QString(), std::nullopt, Action::Outcome::pending};
    // Only the first question becomes the title, and detail stays unset. Input of another shape
    // falls through to the general rules below.
    if (name == u"AskUserQuestion") {
        const QList<JSONObject> questions = AgentJSON::objects(input, u"questions");
        const JSONValue *list = input.find(u"questions");
        // The list must hold objects only and not be empty.
        if (list && list->isArray() && !list->arrayValue().isEmpty()
            && questions.size() == list->arrayValue().size()) {
            if (auto question = AgentJSON::text(questions.first(), u"question")) {
                made.title = *question;
                return made;
            }
        }
    }
    // The order is the precedence, and empty texts are passed over: an empty "command" beside a
    // "path" of "/tmp" gives "/tmp".
    static const char16_t *detailKeys[] = {u"command", u"cmd", u"sql", u"file_path", u"path",
                                           u"pattern", u"url", u"query"};
    for (const char16_t *key : detailKeys) {
        const auto value = AgentJSON::text(input, QStringView(key));
        if (value && !value->isEmpty()) {
            made.detail = *value;
            break;
        }
    }
    // A description in the input beats the fixed titles below.
    const auto description = AgentJSON::text(input, u"description");
    if (description && !description->isEmpty()) {
        made.title = *description;
        return made;
    }
    static const QStringList run{QStringLiteral("Bash"), QStringLiteral("Shell"), QStringLiteral("shell"),
                                 QStringLiteral("exec"), QStringLiteral("exec_command"), QStringLiteral("bash")};
    static const QStringList edit{QStringLiteral("Edit"), QStringLiteral("MultiEdit"), QStringLiteral("apply_patch"),
                                  QStringLiteral("edit"), QStringLiteral("search_replace")};
    static const QStringList write{QStringLiteral("Write"), QStringLiteral("write_file")};
    static const QStringList readNames{QStringLiteral("Read"), QStringLiteral("read"), QStringLiteral("read_file")};
    if (run.contains(name))
        made.title = QStringLiteral("Run a command");
    else if (name == u"sql_execute")
        made.title = QStringLiteral("Run a query");
    else if (edit.contains(name))
        made.title = QStringLiteral("Edit a file");
    else if (write.contains(name))
        made.title = QStringLiteral("Write a file");
    else if (readNames.contains(name))
        made.title = QStringLiteral("Read a file");
    else
        made.title = name;
    return made;
}

bool AgentConversation::isBrief(const QString &text)
{
    static const QString o1 = QStringLiteral("You are working on an alert from Quenlark");
    static const QString o2 = QStringLiteral("You are helping me with an alert from Quenlark");
    const QChar ellipsis(0x2026);
    // A shortened brief ends in an ellipsis and may be cut inside the opening words, so the
    // comparison runs both ways: "You are working on an alert…" matches because o1 starts with it.
    // At least 20 characters must stand before the ellipsis, so a short "You are…" is not taken
    // for a brief.
    if (text.endsWith(ellipsis) && Text::codePoints(text).size() >= 21) {
        const QString t = text.chopped(1);
        return t.startsWith(o1) || t.startsWith(o2) || o1.startsWith(t) || o2.startsWith(t);
    }
    return text.startsWith(o1) || text.startsWith(o2);
}

std::optional<QString> AgentConversation::ownersText(const QString &text)
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(text);
    if (trimmed.isEmpty() || trimmed.startsWith(u'<') || trimmed.startsWith(u"# AGENTS.md")
        || trimmed.startsWith(u"[Request interrupted") || isBrief(trimmed))
        return std::nullopt;
    return trimmed;
}

bool AgentConversation::isOwnersWords(const QString &text)
{
    return ownersText(text).has_value();
}

AgentConversation AgentConversation::read(AgentKind kind, QByteArrayView bytes)
{
    AgentConversation conversation;
    AgentAdapters::adapter(kind).append(bytes, conversation);
    return conversation;
}

bool AgentActivity::comesToOwner(const std::optional<AgentActivity> &from, const std::optional<AgentActivity> &to)
{
    if (!from || !to)
        return false;
    // A request for input counts from working or from the owner's turn, but the owner's turn
    // counts only from working, so going from needsYou to yourTurn gives false.
    if (to->kind == Kind::needsYou)
        return from->kind == Kind::working || from->kind == Kind::yourTurn;
    return from->kind == Kind::working && to->kind == Kind::yourTurn;
}

std::optional<QString> AgentConversationSummary::project() const
{
    if (!workingDirectory)
        return std::nullopt;
    QString path = *workingDirectory;
    // Trailing slashes go first, so "/home/app/" gives "app"; "/" becomes empty and yields no
    // project.
    while (path.endsWith(u'/'))
        path.chop(1);
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    if (last.isEmpty())
        return std::nullopt;
    return last;
}

bool AgentConversationSummary::isActive(const QDateTime &now, double window) const
{
    // The window is in seconds and its end is excluded: with 60, an age of 59.5 is active and 60
    // is not.
    return double(updatedAt.msecsTo(now)) / 1000.0 < window;
}

bool AgentConversationSummary::isRunning(const QDateTime &now) const
{
    return processID.has_value() || isActive(now, 60);
}
