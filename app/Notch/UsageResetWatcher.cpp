/*
 * Compares each limit window with the state kept from the previous pass and hands over at most one
 * alert per window. For each window observe() first looks for a renewal, then for a spent limit,
 * then stores the reading and delivers. State for windows not met in the pass is dropped at the
 * end, which includes those of a cell skipped for its status, so their next good reading is a
 * first one again.
 */
#include "Notch/UsageResetWatcher.h"

#include "Notch/UsageCells.h"

#include <QtCore/QSet>

UsageResetWatcher::UsageResetWatcher(std::function<bool(const QString &)> isMuted,
                                     std::function<void(const UsageAlertEvent &)> deliver,
                                     std::function<QDateTime()> now)
    : m_isMuted(std::move(isMuted)), m_deliver(std::move(deliver)), m_now(std::move(now))
{
}

void UsageResetWatcher::observe(const QList<ProviderSnapshot> &snapshots)
{
    const QDateTime now = m_now ? m_now() : QDateTime::currentDateTimeUtc();
    QSet<QString> seen;
    for (const ProviderSnapshot &cell : snapshots) {
        if (cell.kind != ProviderKind::usage || cell.status.kind != ProviderStatus::Kind::ok)
            continue;
        for (const LimitWindow &window : cell.windows) {
            if (!window.usedFraction || window.money || window.bandOverride)
                continue;
            // The separator keeps two id pairs from running into the same key, as "a" + "bc" and
            // "ab" + "c" otherwise would.
            const QString key = cell.id + QChar(0x1f) + window.id;
            seen.insert(key);
            const double current = std::clamp(*window.usedFraction, 0.0, 1.0);
            const auto found = m_states.find(key);
            if (found == m_states.end()) {
                // Spent when first seen: that period's alert counts as given.
                m_states.insert(key, TrackedState{current, window.resetsAt, current,
                                                  current >= 1.0 ? window.resetsAt : std::nullopt, current >= 1.0});
                continue;
            }
            TrackedState &state = *found;
            UsageAlertEvent event{UsageAlertKind::reset, cell.id, cell.displayName, window.label,
                                  UsageCells::glyphName(cell.glyph), state.fraction, current, window.resetsAt};
            std::optional<UsageAlertEvent> raised;

            const bool movedOn = state.resetsAt && window.resetsAt && *window.resetsAt > *state.resetsAt;
            const bool passed = state.resetsAt && *state.resetsAt <= now;
            // A lower share alone is not a renewal while the known reset time stands and lies
            // ahead. Without a reset time the drop itself must be large: 0.95 to 0.30 counts, 0.60
            // to 0.30 does not.
            const bool renewed = current < state.fraction
                && ((state.resetsAt && (movedOn || passed)) || (!state.resetsAt && state.fraction - current >= 0.5));
            if (renewed) {
                if (state.peakFraction >= resetAfterPeak) {
                    event.previousFraction = state.peakFraction;
                    raised = event;
                }
                // The new period starts its own peak and may alert again, even when the old peak
                // was too low to raise anything.
                state.peakFraction = current;
                state.alertedSpent = false;
                state.lastAlertedResetDate.reset();
            }
            // A share that dips from 1.0 to 0.98 and returns within the same period stays quiet.
            // Two missing reset times compare equal, so a window without one alerts once until it
            // is renewed.
            const bool spentAlready = state.alertedSpent && state.lastAlertedResetDate == window.resetsAt;
            if (current >= 1.0 && state.fraction < 1.0 && !spentAlready) {
                const bool weekly = (cell.weeklyID && *cell.weeklyID == window.id)
                    || (window.duration && *window.duration >= weeklySeconds);
                event.kind = weekly ? UsageAlertKind::weeklyLimitReached : UsageAlertKind::sessionLimitReached;
                event.previousFraction = state.fraction;
                raised = event;
                state.alertedSpent = true;
                state.lastAlertedResetDate = window.resetsAt;
            }
            state.fraction = current;
            state.resetsAt = window.resetsAt;
            state.peakFraction = std::max(state.peakFraction, current);
            // The state is already stored here, so a change that happened while muted is not
            // raised after unmuting.
            if (raised && m_deliver && !(m_isMuted && m_isMuted(cell.id)))
                m_deliver(*raised);
        }
    }
    // Windows that went away start afresh when they come back.
    for (auto it = m_states.begin(); it != m_states.end();)
        it = seen.contains(it.key()) ? std::next(it) : m_states.erase(it);
}
