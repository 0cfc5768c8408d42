#pragma once
// What the presenter publishes to the bar from the inbox and the watch
// center: the badge (every entry that needs the user), the entries listed
// (all but the working ones), which of them can be snoozed, the mute and the
// number of notices. Applying it writes each field only when it differs and
// says what the bar must do about it.

#include "Bar/BarModel.h"
#include "Inbox/InboxEntry.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>

#include <functional>
#include <optional>

struct BarFeed {
    int badge = 0;
    QList<InboxEntry> entries;
    QSet<QString> snoozable;
    bool muted = false;
    int notices = 0;
    QList<BarModel::Agent> agents;
    std::optional<QString> usage;

    static BarFeed make(const QList<InboxEntry> &inbox, const std::function<bool(const InboxEntry &)> &canSnooze,
                        const std::optional<QDateTime> &muteUntil, const QDateTime &now, int notices);

    enum class Effect { none, refit, relayout };
    // Writes the model and tells its observers once; `relayout` when the
    // bar's layout changed, else `refit` when the listed entries or agents did.
    Effect applyTo(BarModel &model) const;
};
