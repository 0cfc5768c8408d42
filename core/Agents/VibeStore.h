#pragma once
// A Mistral Vibe "unified" session folder read in one go: the projection of
// its entries after the chunks and the journal, and what the agent is doing.

#include "Agents/AgentConversation.h"
#include "Support/JSONValue.h"

#include <QtCore/QHash>

class VibeStore {
public:
    // The store of a unified session's meta.json, or nothing when the path
    // is not one or the session names no readable current generation.
    static std::optional<VibeStore> holding(const QString &metaFile);

    const QList<JSONObject> &projection() const { return m_projection; }
    const AgentActivity &liveActivity() const { return m_liveActivity; }

    AgentConversation conversation() const;
    std::optional<QString> lastOwnersWords() const;
    // Whether the session's first user message contains the text.
    bool opens(const QString &naming) const;

    static QString text(const JSONObject &message);
    // Applies a journal segment's events.
    void follow(QByteArrayView bytes);

    // Files of a session are read only when they are regular files inside
    // the session folder, and only up to this size.
    static constexpr qint64 fileLimit = 64 * 1024 * 1024;

private:
    void merge(const JSONObject &entry);

    QList<JSONObject> m_projection;
    QHash<QString, qsizetype> m_positions; // an id's entry in the projection
    AgentActivity m_liveActivity = AgentActivity::working();
};
