/*
 * Gathers what the bar shows into one value and brings the model up to date with it. make() fills
 * in the inbox part and leaves agents and usage for the caller to set before applyTo(), which
 * otherwise writes them as they stand. applyTo() then tells the caller how much of the window has
 * to adapt.
 */
#include "Bar/BarFeed.h"

BarFeed BarFeed::make(const QList<InboxEntry> &inbox, const std::function<bool(const InboxEntry &)> &canSnooze,
                      const std::optional<QDateTime> &muteUntil, const QDateTime &now, int notices)
{
    BarFeed feed;
    feed.badge = Inbox::badge(inbox);
    for (const InboxEntry &entry : inbox) {
        // Working entries stay out of the list, though the badge above was computed from the whole
        // inbox.
        if (entry.need == InboxEntry::Need::working)
            continue;
        feed.entries << entry;
        if (entry.alert && canSnooze && canSnooze(entry))
            feed.snoozable.insert(entry.id());
    }
    // The mute ends at its exact moment: at `muteUntil` itself the bar is no longer muted.
    feed.muted = muteUntil && now < *muteUntil;
    feed.notices = notices;
    return feed;
}

BarFeed::Effect BarFeed::applyTo(BarModel &model) const
{
    // The layout and the list comparison must be taken before the fields are written, or there
    // would be no difference left to see.
    const BarLayout before = model.layout();
    const bool listChanged = model.entries != entries || model.agents != agents;
    bool dirty = false;
    auto set = [&dirty](auto &field, const auto &value) {
        if (field != value) {
            field = value;
            dirty = true;
        }
    };
    set(model.badge, badge);
    set(model.entries, entries);
    set(model.snoozable, snoozable);
    set(model.agents, agents);
    set(model.usage, usage);
    set(model.muted, muted);
    set(model.notices, notices);
    // One publish covers all the fields, and none goes out when nothing differs.
    if (dirty)
        model.publish();
    // A changed layout outranks a changed list. A new badge alone gives none unless it alters the
    // layout.
    if (model.layout() != before)
        return Effect::relayout;
    return listChanged ? Effect::refit : Effect::none;
}
