/*
 * Decides what a session offers in its current state and carries the chosen action out on the hub.
 * The state gives the first action and the overlay, and the record's archived flag gives the
 * second. Except for perform(), these functions change nothing. Menu items travel as their English
 * labels, which perform() compares literally, so a label must change in both places.
 */
#include "Agents/AgentSessionActions.h"

namespace AgentSessionActions {

// A running session can be stopped, one that is over can be resumed, and a state that is neither
// offers no first action.
First first(const AgentState &state)
{
    if (state.runs())
        return First::stop;
    if (state.isOver())
        return First::resume;
    return First::none;
}

// Without a record the session counts as not archived.
Second second(const std::optional<AgentRecord> &record)
{
    return record && record->archived ? Second::unarchive : Second::archive;
}

QString archiveHelp(First first)
{
    return first == First::stop ? QStringLiteral("Stop it and put it away") : QStringLiteral("Put it away");
}

// An ended, archived session gives "Resume" and "Unarchive"; the second item is there in every
// state.
QStringList menu(const AgentState &state, const std::optional<AgentRecord> &record)
{
    QStringList items;
    switch (first(state)) {
    case First::stop: items.append(QStringLiteral("Stop")); break;
    case First::resume: items.append(QStringLiteral("Resume")); break;
    case First::none: break;
    }
    items.append(second(record) == Second::unarchive ? QStringLiteral("Unarchive") : QStringLiteral("Archive"));
    return items;
}

// An unknown action does nothing. Without a record, archiving still stops the session but stores
// nothing.
void perform(AgentHubViewing &hub, const QUuid &id, const QString &action)
{
    const std::optional<AgentRecord> record = hub.record(id);
    if (action == QLatin1String("Stop")) {
        hub.stop(id);
    } else if (action == QLatin1String("Resume")) {
        hub.resume(id);
    } else if (action == QLatin1String("Archive")) {
        hub.stop(id);
        if (record) {
            // The flag is set on a copy, and replace() hands it to the hub.
            AgentRecord archived = *record;
            archived.archived = true;
            hub.replace(archived);
        }
    } else if (action == QLatin1String("Unarchive") && record) {
        AgentRecord back = *record;
        back.archived = false;
        hub.replace(back);
    }
}

Overlay overlay(const AgentState &state, bool hasTerminal)
{
    switch (state.kind) {
    case AgentState::Kind::preparing: return Overlay::preparing;
    case AgentState::Kind::failed: return Overlay::failed;
    // With a terminal present the overlay is the variant meant to lie over it.
    case AgentState::Kind::ended: return hasTerminal ? Overlay::endedOverTerminal : Overlay::ended;
    default: return Overlay::none;
    }
}

QString endedText(const std::optional<AgentRecord> &record)
{
    return record && record->archived ? QStringLiteral("This session is archived.")
                                      : QStringLiteral("This session ended.");
}

// An empty text means no button: setup can't be opened, there is no record, or the agent isn't
// missing.
QString setupButton(const AgentHubViewing &hub, const std::optional<AgentRecord> &record, bool canOpenSetup)
{
    if (!canOpenSetup || !record || !hub.isMissing(record->kind))
        return {};
    return QStringLiteral("Set Up ") + AgentAdapters::adapter(record->kind).name();
}

} // namespace AgentSessionActions
