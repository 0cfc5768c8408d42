#pragma once
// The values every part of the calendar connector exchanges: one occurrence
// of an event, a calendar, the access state of a store, the connector's and
// the feed's errors, and the interface of a calendar store (a feed, or this
// computer's calendar folder).

#include "Connectors/Connectors.h"
#include "Support/Errors.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>

#include <optional>

#include "Calendar/JoinLink.h"

struct CalendarEvent {
    enum class Answer { accepted, declined, tentative, pending, none };
    enum class Status { confirmed, tentative, cancelled, none };
    enum class Availability { busy, free, tentative, unavailable, unknown };

    struct Attendee {
        QString name;
        Answer answer = Answer::none;
        bool isMe = false;
        bool operator==(const Attendee &) const = default;
    };

    QString externalID;
    QString eventID;
    QDateTime occurrence;
    QString title;
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    QString calendarID;
    QString calendarTitle;
    QString accountTitle;
    std::optional<QString> location;
    std::optional<QUrl> url;
    std::optional<QString> notes;
    std::optional<QString> organizer;
    bool isOrganizer = false;
    Answer myAnswer = Answer::none;
    Availability availability = Availability::busy;
    Status status = Status::none;
    QList<Attendee> attendees;
    bool isRecurring = false;
    // A series repeating hourly or more often, which is shown at its first
    // time only: the check says how many there were.
    bool isShownOnce = false;
    std::optional<QTimeZone> timeZone;

    bool operator==(const CalendarEvent &) const = default;

    // 1970-01-01 00:00:00 UTC: the occurrence of an event that does not repeat.
    static QDateTime single();
    // externalID "@" whole seconds of the occurrence since 1970 (cut toward zero).
    QString id() const;
    // The meeting link of the url, the location or the notes, in that order.
    std::optional<JoinLink> join() const;
    // "A + 2": the other people of the event, or nothing.
    std::optional<QString> who() const;

    static QString answerName(Answer answer);
    static QString statusName(Status status);
    static QString availabilityName(Availability availability);
    static std::optional<Answer> answerNamed(const QString &text);
    static std::optional<Status> statusNamed(const QString &text);
    static std::optional<Availability> availabilityNamed(const QString &text);
};

struct CalendarInfo {
    QString id;
    QString title;
    QString account;
    bool operator==(const CalendarInfo &) const = default;
};

enum class CalendarAccess { full, notDetermined, denied, restricted, writeOnly };

// Access switched off; the user changes it in Settings.
class CalendarAccessOff : public ProviderError, public SettingsRecoverable {
public:
    enum class Case { denied, writeOnly };
    explicit CalendarAccessOff(Case which) : which(which) {}
    Case which;
    QString message() const override;
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::permission; }
    QUrl settingsURL() const override;
    bool operator==(const CalendarAccessOff &other) const { return which == other.which; }
};

class CalendarError : public ProviderError {
public:
    enum class Case { invalid, noConnector, unknownKind, notAllowedYet, restricted, noCalendars, calendarsGone, eventGone };
    Case which;
    std::optional<QString> text; // the sentence, the connector name or the kind

    CalendarError(Case which, std::optional<QString> text = std::nullopt) : which(which), text(std::move(text)) {}
    static CalendarError invalid(QString message) { return CalendarError(Case::invalid, std::move(message)); }
    QString message() const override;
    CheckErrorCategory checkCategory() const override;
    bool operator==(const CalendarError &other) const { return which == other.which && text == other.text; }
};

// Throws the error that stands for a state; nothing for full access.
void throwUnlessFull(CalendarAccess access);

// The errors of a feed: its address, its download and its text.
class CalendarFeedError : public ProviderError {
public:
    enum class Case { invalid, refused, redirect, unreachable, status, unreadable, webPage, notCalendar, tooLarge, rateLimited };
    Case which;
    QString text;   // the sentence, the host, the phrase
    QString detail; // unreachable: the system's description
    int code = 0;   // refused, status

    explicit CalendarFeedError(Case which, QString text = {}, int code = 0, QString detail = {})
        : which(which), text(std::move(text)), detail(std::move(detail)), code(code) {}
    static CalendarFeedError invalid(QString message) { return CalendarFeedError(Case::invalid, std::move(message)); }
    static CalendarFeedError unreadable(QString phrase) { return CalendarFeedError(Case::unreadable, std::move(phrase)); }
    QString message() const override;
    CheckErrorCategory checkCategory() const override;
    bool isThrottle() const override { return which == Case::rateLimited; }
    bool operator==(const CalendarFeedError &other) const
    {
        return which == other.which && text == other.text && detail == other.detail && code == other.code;
    }
};

// A calendar store. Shared by every check of the process: implementations
// serialise their own access and may be called from any thread.
class CalendarSource {
public:
    virtual ~CalendarSource();
    virtual CalendarAccess access() const = 0;
    // May prompt where the store has a prompt; called only by tests and adding.
    virtual CalendarAccess requestAccess() const = 0;
    virtual QList<CalendarInfo> calendars() const = 0;
    // The occurrences overlapping [from, to), of the listed calendars (all when absent).
    virtual QList<CalendarEvent> events(const QDateTime &from, const QDateTime &to,
                                        const std::optional<QStringList> &calendars) const = 0;
    // One occurrence again, or nothing when it is gone. `near` is when the
    // occurrence was last seen to start (the row's start): an event that does
    // not repeat is looked for around it, not around the current time.
    virtual std::optional<CalendarEvent> event(const QString &eventID, const QString &externalID,
                                               const QDateTime &occurrence, const QDateTime &near) const = 0;
};
