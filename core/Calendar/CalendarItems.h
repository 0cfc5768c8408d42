#pragma once
// An alert row of a calendar monitor as an item: from the row alone, or with
// the event read again from its calendar.

#include "Calendar/CalendarEvent.h"
#include "Calendar/CalendarQuery.h"
#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"

namespace CalendarItems {

// What an item shows of one event.
struct Shown {
    QString title;
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    std::optional<QString> calendar;
    std::optional<QString> account;
    std::optional<JoinLink> join;
    std::optional<QString> location;
    std::optional<QString> organizer;
    bool isOrganizer = false;
    CalendarEvent::Answer answer = CalendarEvent::Answer::none;
    CalendarEvent::Status status = CalendarEvent::Status::none;
    std::optional<QString> who;
    qint64 invited = 0;
    std::optional<QString> phase;
    std::optional<QString> change;
    std::optional<QDateTime> wasStart;

    // Nothing when the row has no readable start or end.
    static std::optional<Shown> read(const SavedFields &fields, const QTimeZone &timeZone);
    // The live event over what its row showed.
    static Shown live(const CalendarEvent &event, const Shown &row);
};

// `calendarApp` is what opens this computer's calendars: the folder of the
// connector, when known.
ItemDetail item(const Shown &shown, const std::optional<CalendarEvent> &live, CalendarMonitor monitor, const QDateTime &now,
                const QTimeZone &timeZone, const std::optional<QUrl> &calendarApp);

} // namespace CalendarItems
