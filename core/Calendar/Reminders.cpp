/*
 * Turns reminder priorities into names and back, and gives bad input and failed reads a message
 * and an error category. A reminder's numeric priority is grouped into three levels here, and the
 * lower-case level names are the ones that queries and result rows use. Access states become
 * exceptions in one place, which the provider calls before it reads reminders.
 */
#include "Calendar/Reminders.h"

QString ReminderPriorities::name(ReminderPriority priority)
{
    switch (priority) {
    case ReminderPriority::high:
        return QStringLiteral("high");
    case ReminderPriority::medium:
        return QStringLiteral("medium");
    case ReminderPriority::low:
        return QStringLiteral("low");
    }
    return {};
}

QString ReminderPriorities::label(ReminderPriority priority)
{
    QString text = name(priority);
    // Each level has a name, so there is a first letter to raise. A new level without a case in
    // name() would give an empty text and break this index.
    text[0] = text[0].toUpper();
    return text;
}

std::optional<ReminderPriority> ReminderPriorities::named(const QString &text)
{
    for (ReminderPriority priority : all()) {
        // The match is exact, so "High" finds nothing; the query parser lowers typed text first.
        if (name(priority) == text)
            return priority;
    }
    return std::nullopt;
}

std::optional<ReminderPriority> Reminder::priorityLevel() const
{
    // Both ends of each range count: 4 is still high and 6 is already low. 0, the default of a
    // Reminder, and values outside 1 to 9 have no level.
    if (priority >= 1 && priority <= 4)
        return ReminderPriority::high;
    if (priority == 5)
        return ReminderPriority::medium;
    if (priority >= 6 && priority <= 9)
        return ReminderPriority::low;
    return std::nullopt;
}

QString RemindersError::message() const
{
    switch (which) {
    case Case::invalid:
        return text.value_or(QString());
    case Case::noConnector:
        return text ? QStringLiteral("No Reminders connector is named ") + *text + u'.'
                    : QStringLiteral("No Reminders connector yet. Add one in Connectors.");
    case Case::unknownKind:
        return QStringLiteral("This version does not know the monitor type ") + text.value_or(QString()) + u'.';
    case Case::notAllowedYet:
        return QStringLiteral("Quenlark has not asked for your reminders yet: in Connectors, choose + › Reminders and press Test connector.");
    case Case::restricted:
        return QStringLiteral("A profile on this computer blocks access to reminders.");
    case Case::noLists:
        return QStringLiteral("The reminders folder has no lists.");
    case Case::listsGone:
        return QStringLiteral("None of the lists this monitor names exist any more. Pick them again.");
    case Case::gone:
        return QStringLiteral("This reminder is no longer in Reminders: it was completed or deleted.");
    }
    return {};
}

CheckErrorCategory RemindersError::checkCategory() const
{
    switch (which) {
    case Case::notAllowedYet:
    case Case::restricted:
        return CheckErrorCategory::permission;
    case Case::gone:
        return CheckErrorCategory::notFound;
    // Bad queries, unknown monitor types, a connector that is not found and lists that are missing
    // all count as configuration.
    default:
        return CheckErrorCategory::configuration;
    }
}

QString RemindersAccessOff::message() const
{
    return QStringLiteral("Reminders access is off. Let Quenlark read the reminders folder in the file manager.");
}

QUrl RemindersAccessOff::settingsURL() const
{
    return QUrl(QStringLiteral("quenlark://settings/connectors#reminders"));
}

void throwUnlessRemindersFull(CalendarAccess access)
{
    switch (access) {
    case CalendarAccess::full:
        return;
    case CalendarAccess::notDetermined:
        throw RemindersError(RemindersError::Case::notAllowedYet);
    case CalendarAccess::restricted:
        throw RemindersError(RemindersError::Case::restricted);
    case CalendarAccess::denied:
    // Write-only access ends like denied access, since reminders have to be read.
    case CalendarAccess::writeOnly:
        throw RemindersAccessOff();
    }
}

ReminderSource::~ReminderSource() = default;
