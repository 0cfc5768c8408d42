/*
 * Supplies the derived text of a calendar event and turns calendar failures into sentences and
 * check categories. An event yields an identifier, a join link and a short line on who else takes
 * part, each worked out from its fields on every call. Name tables translate the event's enums to
 * text and back. throwUnlessFull() is the gate for calendar access: it returns only for full
 * access and otherwise throws one of the error types worded here.
 */
#include "Calendar/CalendarEvent.h"

#include "Calendar/JoinLink.h"

// One fixed moment, the epoch in UTC. An event with this as its occurrence gets an id ending in
// "@0".
QDateTime CalendarEvent::single()
{
    static const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    return epoch;
}

QString CalendarEvent::id() const
{
    // Whole seconds, cut toward zero.
    const qint64 milliseconds = occurrence.toMSecsSinceEpoch();
    // The occurrence keeps apart events that share an externalID. With "abc" and an occurrence at
    // 1500 ms the id is "abc@1", so two occurrences within the same second would get the same id.
    return externalID + u'@' + QString::number(milliseconds / 1000);
}

std::optional<JoinLink> CalendarEvent::join() const
{
    // A missing url is passed as none instead of as empty text.
    return JoinLink::find({url ? std::optional<QString>(url->toString()) : std::nullopt, location, notes});
}

// Sums up the other attendees: none when there are none, the bare name for one, and a lead name
// with a count for more.
std::optional<QString> CalendarEvent::who() const
{
    QList<const Attendee *> others;
    // The loop must go by reference, since the list keeps pointers to the attendees themselves;
    // pointers to loop copies would dangle.
    for (const Attendee &attendee : attendees) {
        if (!attendee.isMe)
            others.append(&attendee);
    }
    if (others.isEmpty())
        return std::nullopt;
    if (others.size() == 1)
        return others.front()->name;
    // The organizer leads unless that is the user or is unknown; then the first other attendee
    // does.
    const QString lead = organizer && !isOrganizer ? *organizer : others.front()->name;
    qsizetype count = others.size();
    // The lead is not counted twice. With others A, B and C and organizer B the result is "B + 2";
    // if the organizer is not among them, it is "organizer + 3". Stopping at the first match keeps
    // a second person of the same name in the count.
    for (const Attendee *other : others) {
        if (other->name == lead) {
            --count;
            break;
        }
    }
    return lead + QStringLiteral(" + ") + QString::number(count);
}

namespace {

// Uses the enum's value as an index without a range check, so the value must lie within the table.
template <typename E>
QString nameIn(const char *const names[], E value)
{
    return QString::fromLatin1(names[int(value)]);
}

// Taking the array by reference lets the compiler work out its length. The match is exact, and
// unknown text gives none.
template <typename E, int N>
std::optional<E> namedIn(const char *const (&names)[N], const QString &text)
{
    for (int i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i]))
            return E(i);
    }
    return std::nullopt;
}

// Position is the enum's value in both directions, so a table must list its names in the order of
// its enum, starting at zero. A new enumerator needs its name at the same place.
const char *const answerNames[] = {"accepted", "declined", "tentative", "pending", "none"};
const char *const statusNames[] = {"confirmed", "tentative", "cancelled", "none"};
const char *const availabilityNames[] = {"busy", "free", "tentative", "unavailable", "unknown"};

} // namespace

QString CalendarEvent::answerName(Answer answer) { return nameIn(answerNames, answer); }
QString CalendarEvent::statusName(Status status) { return nameIn(statusNames, status); }
QString CalendarEvent::availabilityName(Availability availability) { return nameIn(availabilityNames, availability); }
std::optional<CalendarEvent::Answer> CalendarEvent::answerNamed(const QString &text) { return namedIn<Answer>(answerNames, text); }
std::optional<CalendarEvent::Status> CalendarEvent::statusNamed(const QString &text) { return namedIn<Status>(statusNames, text); }
std::optional<CalendarEvent::Availability> CalendarEvent::availabilityNamed(const QString &text)
{
    return namedIn<Availability>(availabilityNames, text);
}

QString CalendarAccessOff::message() const
{
    // This computer's calendars are a folder of files: access is the
    // folder's read permission.
    return which == Case::denied
        ? QStringLiteral("Calendar access is off. Let Quenlark read the calendar folder in the file manager.")
        : QStringLiteral("Quenlark can only add events. Let it read the calendar folder in the file manager.");
}

QUrl CalendarAccessOff::settingsURL() const
{
    return QUrl(QStringLiteral("quenlark://settings/connectors#calendar"));
}

// The optional text means different things by case: the whole message for invalid, a connector's
// name for noConnector, and a monitor type for unknownKind. The other cases ignore it.
QString CalendarError::message() const
{
    switch (which) {
    case Case::invalid:
        return text.value_or(QString());
    case Case::noConnector:
        return text ? QStringLiteral("No Calendar connector is named ") + *text + u'.'
                    : QStringLiteral("No Calendar connector yet. Add one in Connectors.");
    case Case::unknownKind:
        return QStringLiteral("This version does not know the monitor type ") + text.value_or(QString()) + u'.';
    case Case::notAllowedYet:
        return QStringLiteral("Quenlark has not asked for your calendars yet: in Connectors, choose + › Calendar and press Test connector.");
    case Case::restricted:
        return QStringLiteral("A profile on this computer blocks calendar access.");
    case Case::noCalendars:
        return QStringLiteral("The calendar folder has no calendars.");
    case Case::calendarsGone:
        return QStringLiteral("None of the calendars this monitor names exist any more. Pick them again.");
    case Case::eventGone:
        return QStringLiteral("This event is no longer in your calendar.");
    }
    return {};
}

CheckErrorCategory CalendarError::checkCategory() const
{
    switch (which) {
    case Case::notAllowedYet:
    case Case::restricted:
        return CheckErrorCategory::permission;
    case Case::eventGone:
        return CheckErrorCategory::notFound;
    // Covers invalid, noConnector, unknownKind, noCalendars and calendarsGone. A case added later
    // also lands here unless it is listed above.
    default:
        return CheckErrorCategory::configuration;
    }
}

// Denied and write-only access throw CalendarAccessOff, which also offers a settings link; access
// not yet asked for or restricted throws CalendarError. Callers that handle just one type miss the
// other.
void throwUnlessFull(CalendarAccess access)
{
    switch (access) {
    case CalendarAccess::full:
        return;
    case CalendarAccess::notDetermined:
        throw CalendarError(CalendarError::Case::notAllowedYet);
    case CalendarAccess::denied:
        throw CalendarAccessOff(CalendarAccessOff::Case::denied);
    case CalendarAccess::restricted:
        throw CalendarError(CalendarError::Case::restricted);
    case CalendarAccess::writeOnly:
        throw CalendarAccessOff(CalendarAccessOff::Case::writeOnly);
    }
}

// What text holds depends on the case: the full message for invalid, the destination for redirect,
// the subject of the sentence for unreachable, and the reason for unreadable. Only unreachable
// uses detail, and only status uses code.
QString CalendarFeedError::message() const
{
    switch (which) {
    case Case::invalid:
        return text;
    case Case::refused:
        return QStringLiteral("The feed address was refused or no longer exists: it may have been reset or unpublished. Copy it again.");
    case Case::redirect:
        return QStringLiteral("The feed sent Quenlark to ") + (text.isEmpty() ? QStringLiteral("another address") : text)
            + QStringLiteral(" without https, or through too many redirects.");
    case Case::unreachable:
        return text + QStringLiteral(" could not be reached: ") + detail;
    case Case::status:
        return QStringLiteral("The feed's server answered HTTP ") + QString::number(code) + u'.';
    case Case::unreadable:
        return QStringLiteral("The feed could not be read: ") + text + u'.';
    case Case::webPage:
        return QStringLiteral("This address returns a web page, not a calendar. Copy the ICS link, not the HTML one.");
    case Case::notCalendar:
        return QStringLiteral("This address does not return a calendar (no BEGIN:VCALENDAR).");
    case Case::tooLarge:
        return QStringLiteral("The feed is larger than 20 MB, which Quenlark does not read.");
    case Case::rateLimited:
        return QStringLiteral("The feed's server asked to slow down; the next refresh will try again.");
    }
    return {};
}

CheckErrorCategory CalendarFeedError::checkCategory() const
{
    switch (which) {
    case Case::refused:
        return CheckErrorCategory::auth;
    case Case::unreachable:
        return CheckErrorCategory::network;
    case Case::status:
        return CheckErrorCategory::server;
    case Case::unreadable:
        return CheckErrorCategory::other;
    case Case::rateLimited:
        return CheckErrorCategory::rateLimited;
    // Takes in invalid, redirect, webPage, notCalendar and tooLarge.
    default:
        return CheckErrorCategory::configuration;
    }
}

CalendarSource::~CalendarSource() = default;
