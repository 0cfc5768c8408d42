#pragma once
// Keeps one conversation up to date from the log an agent appends to: each
// read takes only the bytes added since the last one, keeps an unfinished
// last line aside and hands the complete lines to the kind's adapter.

#include "Agents/AgentConversation.h"

#include <QtCore/QByteArray>

#include <optional>

class AgentTranscript {
public:
    explicit AgentTranscript(AgentKind kind, std::optional<quint64> window = std::nullopt)
        : m_kind(kind), m_window(window) {}

    AgentKind kind() const { return m_kind; }
    const AgentConversation &conversation() const { return m_conversation; }
    std::optional<quint64> window() const { return m_window; }
    quint64 start() const { return m_start; }
    quint64 offset() const { return m_offset; }
    bool hasEarlier() const { return m_start != 0; }

    // Brings the conversation up to date with the file; true when its entries
    // changed (a restart that drops earlier entries counts as a change).
    bool read(const QString &file);
    // Widens the window backwards (by `bytes`, or three windows) and reads
    // again; the number of entries that lie before the former start.
    qint64 readEarlier(const QString &file, std::optional<quint64> bytes = std::nullopt);

    // The offset of the first byte of the line holding byte p of the open file.
    static quint64 lineStart(int fd, quint64 p);
    // The longest line kept; a longer one is skipped.
    static constexpr qsizetype lineLimit = 32 * 1024 * 1024;

    bool operator==(const AgentTranscript &) const = default;

private:
    bool readUpTo(int fd, quint64 end, const QList<AgentConversation::Entry> &before);

    AgentKind m_kind;
    AgentConversation m_conversation;
    std::optional<quint64> m_window;
    quint64 m_start = 0;
    quint64 m_offset = 0;
    QByteArray m_partial;
    bool m_skipping = false; // inside a line longer than lineLimit
    std::optional<quint64> m_inode;
};
