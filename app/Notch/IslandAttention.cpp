/*
 * Decides when fires and agent questions open the island, remembering the end of the last peek and
 * when each session last drew attention.
 */
#include "Notch/IslandAttention.h"

#include "Shell/LaunchServices.h"

IslandAttention::Peek IslandAttention::fired(const QList<WatchCenter::Fire> &fires, const QStringList &cellIDs,
                                             const QDateTime &now)
{
    Peek peek;
    // Must be read before the next line moves the end. Fires at 0 s and 3 s join and extend the
    // peek to 8 s; one at exactly 5 s starts anew.
    peek.joined = m_peekUntil && *m_peekUntil > now;
    m_peekUntil = now.addMSecs(firePeekMs);
    if (!fires.isEmpty()) {
        const qsizetype at = cellIDs.indexOf(fires.last().watchID);
        if (at >= 0)
            peek.index = int(at);
    }
    peek.log = QStringLiteral("peek: %1 watch(es) fired%2")
                   .arg(fires.size())
                   .arg(peek.joined ? QStringLiteral(", joined open peek") : QString());
    if (!peek.joined)
        peek.sound = LaunchServices::fireSound(fires);
    return peek;
}

std::optional<int> IslandAttention::agentAsks(const QUuid &session, const QString &monitor, bool expanded,
                                              const QStringList &cellIDs, const QDateTime &now)
{
    // Dropping entries of 20 s or older makes the `contains` below mean "within the quiet time".
    for (auto it = m_attended.begin(); it != m_attended.end();)
        it = it.value().msecsTo(now) < agentQuietMs ? std::next(it) : m_attended.erase(it);
    if (m_attended.contains(session) || expanded)
        return std::nullopt;
    const qsizetype at = cellIDs.indexOf(monitor);
    if (at < 0)
        return std::nullopt;
    // Recorded just when a cell is returned, so a refused request does not start the quiet time.
    m_attended.insert(session, now);
    return int(at);
}
