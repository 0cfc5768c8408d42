#pragma once
// When the island asks for the user's eye: a burst of fires opens it for
// 5 s on the cell of the burst's last fire and plays the last sound the
// burst names, unless an earlier peek is still open (then it opens again,
// silently); an agent session working on an alert draws attention at most
// once per 20 s. Pure decisions over the time the caller passes.

#include "WatchCenter/WatchCenter.h"

#include <QtCore/QHash>
#include <QtCore/QUuid>

class IslandAttention {
public:
    static constexpr qint64 firePeekMs = 5000;
    static constexpr qint64 agentPeekMs = 5000;
    static constexpr qint64 pulseMs = 1600;
    static constexpr qint64 agentQuietMs = 20000;

    struct Peek {
        std::optional<int> index; // the cell to open on, when it has one
        std::optional<QString> sound;
        bool joined = false;      // an earlier peek was still open
        QString log;
    };
    // `cellIDs`: the published cells in order.
    Peek fired(const QList<WatchCenter::Fire> &fires, const QStringList &cellIDs, const QDateTime &now);

    // A session on an alert of `monitor` asks a question or is done. The
    // cell to peek on when it draws attention; none while the island is
    // open, the monitor has no cell, or the session drew attention in the
    // last 20 s.
    std::optional<int> agentAsks(const QUuid &session, const QString &monitor, bool expanded,
                                 const QStringList &cellIDs, const QDateTime &now);

private:
    std::optional<QDateTime> m_peekUntil;
    QHash<QUuid, QDateTime> m_attended;
};
