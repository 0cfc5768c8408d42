#pragma once
// Watches the usage cells' limit windows from one reading to the next and
// raises a usage alert when a window is spent or refreshed:
// - a window reaching 100 % raises "session limit reached", or "weekly limit
//   reached" for the cell's weekly window (or any window of six days or
//   more), once per reset period;
// - a window that was at 90 % or more and is renewed (its reset time moved
//   on or passed and its share fell, or its share fell by half without a
//   reset time) raises "reset", carrying the peak it fell from.
// The first reading of a window only sets what later ones are compared with;
// stale or failing cells, money windows and countdowns (a window with its
// own band) are not judged; a muted cell's changes are tracked but not raised.

#include "Notch/NotchCards.h"
#include "Usage/ProviderSnapshot.h"

#include <QtCore/QHash>

#include <functional>

class UsageResetWatcher
{
public:
    static constexpr double resetAfterPeak = 0.9;
    static constexpr qint64 weeklySeconds = 6 * 24 * 3600;

    UsageResetWatcher(std::function<bool(const QString &providerID)> isMuted,
                      std::function<void(const UsageAlertEvent &)> deliver, std::function<QDateTime()> now);

    void observe(const QList<ProviderSnapshot> &snapshots);

private:
    struct TrackedState {
        double fraction = 0;
        std::optional<QDateTime> resetsAt;
        double peakFraction = 0;
        std::optional<QDateTime> lastAlertedResetDate;
        bool alertedSpent = false;
    };
    QHash<QString, TrackedState> m_states;
    std::function<bool(const QString &)> m_isMuted;
    std::function<void(const UsageAlertEvent &)> m_deliver;
    std::function<QDateTime()> m_now;
};
