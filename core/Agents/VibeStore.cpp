/*
 * Rebuilds the state of a session from several JSON files in its folder: CURRENT names a
 * generation, that generation's manifest lists chunks and may name a journal, and the entries of
 * both are merged into one list. The journal comes after the chunks, so its version of an entry
 * replaces theirs. The same pass works out what the agent is doing. The methods that answer
 * questions afterwards, such as conversation() and opens(), use the merged list and touch no file.
 */
#include "Agents/VibeStore.h"

#include "Agents/AgentJSON.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

namespace {

// The file at a path named by the session's own files, when it stays inside
// the session folder (also once symbolic links are followed), is a regular
// file and is not larger than the limit.
std::optional<QByteArray> vibeSessionFile(const QString &session, const QString &relative)
{
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return std::nullopt;
    const QString root = QDir::cleanPath(session);
    const QString path = QDir::cleanPath(root + u'/' + relative);
    // With a session of /s/unified/a, the relative path ../b/x cleans to /s/unified/b/x and is
    // turned down. The slash in the prefix also keeps out a sibling such as /s/unified/ab.
    if (!path.startsWith(root + u'/'))
        return std::nullopt;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist. An empty root has to be caught,
    // since the prefix would shrink to a single slash and match any absolute path.
    if (canonicalRoot.isEmpty() || canonical.isEmpty() || !canonical.startsWith(canonicalRoot + u'/'))
        return std::nullopt;
    return AgentJSON::regularFile(canonical, VibeStore::fileLimit);
}

} // namespace

std::optional<VibeStore> VibeStore::holding(const QString &metaFile)
{
    const QFileInfo meta(metaFile);
    if (meta.fileName() != u"meta.json")
        return std::nullopt;
    const QString session = meta.absolutePath();
    // For /x/unified/s1/meta.json the session is /x/unified/s1, and the last part of its parent
    // folder is "unified", so the path is accepted.
    if (QFileInfo(session).absolutePath().section(u'/', -1) != u"unified")
        return std::nullopt;
    // Each step passes an empty value on to the next, so a missing file, bad JSON or an absent
    // member all end in the one check on the generation.
    const auto current = vibeSessionFile(session, QStringLiteral("CURRENT"));
    const auto currentObject = current ? AgentJSON::object(*current) : std::nullopt;
    const auto generation = currentObject ? AgentJSON::text(*currentObject, u"generation") : std::nullopt;
    if (!generation)
        return std::nullopt;
    VibeStore store;
    const auto manifestBytes = vibeSessionFile(session, QStringLiteral("generations/") + *generation
                                                            + QStringLiteral("/manifest.json"));
    const auto manifest = manifestBytes ? AgentJSON::object(*manifestBytes) : std::nullopt;
    // Once a generation is named the caller gets a store; an unreadable manifest leaves it with an
    // empty projection and the default activity, working.
    if (!manifest)
        return store;
    // This is a starting value: follow() runs later and the journal's events can replace it.
    if (AgentJSON::text(*manifest, u"execution_state") == u"quiescent")
        store.m_liveActivity = AgentActivity::yourTurn();
    const JSONObject *projection = AgentJSON::objectAt(*manifest, u"projection_state");
    const JSONValue *chunks = projection ? projection->find(u"chunks") : nullptr;
    if (chunks && chunks->isArray()) {
        // The list of names is taken whole or not at all: one name that is not a string drops them
        // all, while a chunk that cannot be read is skipped by itself.
        bool allText = true;
        for (const JSONValue &name : chunks->arrayValue())
            allText = allText && name.isString();
        for (const JSONValue &name : allText ? chunks->arrayValue() : JSONValue::Array()) {
            const auto bytes = vibeSessionFile(session, QStringLiteral("chunks/") + name.stringValue()
                                                            + QStringLiteral(".json"));
            const auto parsed = bytes ? JSONValue::parse(*bytes) : std::nullopt;
            if (!parsed || !parsed->isArray())
                continue;
            // A chunk with even one entry that is not an object is left out entirely, so no part
            // of it gets merged.
            bool objects = true;
            for (const JSONValue &entry : parsed->arrayValue())
                objects = objects && entry.isObject();
            if (!objects)
                continue;
            for (const JSONValue &entry : parsed->arrayValue())
                store.merge(entry.objectValue());
        }
    }
    // The journal has to follow the chunks, because merge() lets the later version of an entry
    // win.
    const JSONObject *segment = AgentJSON::objectAt(*manifest, u"recovery_journal_segment");
    const auto journalPath = segment ? AgentJSON::text(*segment, u"path") : std::nullopt;
    if (journalPath) {
        if (const auto journal = vibeSessionFile(session, *journalPath))
            store.follow(*journal);
    }
    return store;
}

// Replaces the earlier entry with the same id as a whole and in its old place, or appends a new
// one. Entries a, b and a again leave the second a followed by b. An entry without an id cannot be
// matched, so it is appended each time.
void VibeStore::merge(const JSONObject &entry)
{
    // Looked up by id, so a long journal of deltas costs what its length does.
    const auto id = AgentJSON::text(entry, u"id");
    if (id) {
        const auto at = m_positions.constFind(*id);
        if (at != m_positions.constEnd()) {
            m_projection[*at] = entry;
            return;
        }
        // The size before the append is the index the entry is about to get. Entries are not
        // removed or moved, so stored positions stay valid.
        m_positions.insert(*id, m_projection.size());
    }
    m_projection.append(entry);
}

void VibeStore::follow(QByteArrayView bytes)
{
    // Turn starts reserved in these bytes. A receipt for another command leaves the activity as it
    // is.
    QSet<QString> turnStarts;
    // Events are applied in sequence, so the last one that concerns the activity decides it: a
    // turn start, an approval request, its resolution and the turn's receipt give working, needs
    // you, working and finally your turn.
    for (const JSONObject &event : AgentConversation::lines(bytes)) {
        const auto type = AgentJSON::text(event, u"type");
        if (!type)
            continue;
        const JSONObject *found = AgentJSON::objectAt(event, u"payload");
        const JSONObject payload = found ? *found : JSONObject();
        if (*type == u"projection_delta") {
            for (const JSONObject &item : AgentJSON::objects(payload, u"delta")) {
                if (const JSONObject *entry = AgentJSON::objectAt(item, u"entry"))
                    merge(*entry);
            }
        } else if (*type == u"command_reserved") {
            if (!payload.isEmpty() && AgentJSON::text(payload, u"method") == u"turn/start") {
                // A turn start without an id still sets the activity to working, but no receipt
                // can then be matched to it.
                if (const auto id = AgentJSON::text(payload, u"client_command_id"))
                    turnStarts.insert(*id);
                m_liveActivity = AgentActivity::working();
            }
        } else if (*type == u"callback_registered") {
            if (!payload.isEmpty() && AgentJSON::text(payload, u"kind") == u"approval")
                m_liveActivity = AgentActivity::needsYou();
        } else if (*type == u"callback_resolved") {
            // Applies to a resolved callback of whatever kind, as the payload is not looked at.
            m_liveActivity = AgentActivity::working();
        } else if (type->startsWith(u"receipt_")) {
            const auto id = AgentJSON::text(payload, u"client_command_id");
            if (!payload.isEmpty() && id && turnStarts.contains(*id))
                m_liveActivity = AgentActivity::yourTurn();
        }
    }
}

QString VibeStore::text(const JSONObject &message)
{
    QStringList parts;
    for (const JSONObject &block : AgentJSON::objects(message, u"content")) {
        if (const auto words = AgentJSON::text(block, u"text"))
            parts.append(*words);
    }
    return parts.join(u'\n');
}

AgentConversation VibeStore::conversation() const
{
    AgentConversation conversation;
    for (const JSONObject &entry : m_projection) {
        const auto type = AgentJSON::text(entry, u"type");
        if (type == u"message") {
            if (AgentJSON::text(entry, u"role") == u"user") {
                if (const auto words = AgentConversation::ownersText(text(entry)))
                    conversation.say(*words);
            } else {
                // A message whose role is missing or is not "user" counts as the agent's reply.
                conversation.reply(text(entry));
            }
        } else if (type == u"effect") {
            const JSONObject *detail = AgentJSON::objectAt(entry, u"detail");
            const auto id = AgentJSON::text(entry, u"id");
            if (!detail || AgentJSON::text(*detail, u"kind") != u"tool" || !id)
                continue;
            // Keeps the part after the last dot, so a tool named "files.read" is shown as "read";
            // an empty name stays empty.
            const QStringList parts = AgentJSON::textOr(*detail, u"toolName").split(u'.', Qt::SkipEmptyParts);
            const JSONObject *input = AgentJSON::objectAt(*detail, u"input");
            conversation.act(*id, parts.isEmpty() ? QString() : parts.last(), input ? *input : JSONObject());
            const JSONObject *state = AgentJSON::objectAt(entry, u"state");
            const auto status = state ? AgentJSON::text(*state, u"status") : std::nullopt;
            // Any other status, or none, leaves the action unsettled.
            if (status == u"completed")
                conversation.settle(*id, false);
            else if (status == u"failed" || status == u"error" || status == u"cancelled" || status == u"denied")
                conversation.settle(*id, true);
        }
    }
    return conversation;
}

std::optional<QString> VibeStore::lastOwnersWords() const
{
    for (qsizetype i = m_projection.size() - 1; i >= 0; --i) {
        const JSONObject &entry = m_projection[i];
        if (AgentJSON::text(entry, u"type") != u"message" || AgentJSON::text(entry, u"role") != u"user")
            continue;
        // Words that ownersText() turns down do not end the search; it goes on to the older
        // messages.
        if (const auto words = AgentConversation::ownersText(text(entry)))
            return words;
    }
    return std::nullopt;
}

bool VibeStore::opens(const QString &naming) const
{
    for (const JSONObject &entry : m_projection) {
        // The first user message decides, whether it matches or not. Its text is searched as
        // stored, without passing through ownersText().
        if (AgentJSON::text(entry, u"type") == u"message" && AgentJSON::text(entry, u"role") == u"user")
            return text(entry).contains(naming);
    }
    return false;
}
