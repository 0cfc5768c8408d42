#pragma once
// iCalendar text (RFC 5545 content lines) read into values: logical lines,
// properties, BEGIN/END blocks, dates and durations, events and the zones a
// feed defines. Tolerant: an unreadable line is skipped, an unreadable event
// counted; only blocks out of order, blocks nested too deep and a text
// without a calendar fail the whole text.

#include "Calendar/CalendarEvent.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <optional>

// A date or date-time as written, before any zone is applied.
struct ICSDateTime {
    enum class Type { zoned, date, utc, floating };
    struct Kind {
        Type type = Type::floating;
        QString zone; // the TZID of a zoned value
        bool operator==(const Kind &) const = default;
        static Kind zoned(QString id) { return {Type::zoned, std::move(id)}; }
        static Kind date() { return {Type::date, {}}; }
        static Kind utc() { return {Type::utc, {}}; }
        static Kind floating() { return {Type::floating, {}}; }
    };

    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    Kind kind;

    bool operator==(const ICSDateTime &) const = default;
    bool isDate() const { return kind.type == Type::date; }

    static std::optional<ICSDateTime> read(const QString &value, const QMap<QString, QString> &parameters = {});
    // The six fields as a clock reading: seconds since 1970 as if the reading were UTC.
    qint64 wall() const;
    static ICSDateTime fromWall(qint64 wall, Kind kind);
};

// Clock arithmetic on the proleptic Gregorian calendar, in whole seconds.
namespace CivilTime {
qint64 daysFromCivil(qint64 year, int month, int day); // days since 1970-01-01; day may overflow its month
void civilFromDays(qint64 days, qint64 &year, int &month, int &day);
int weekday(qint64 days); // 1 Sunday ... 7 Saturday
bool isLeap(qint64 year);
int daysInMonth(qint64 year, int month);
inline qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
} // namespace CivilTime

namespace ICSDuration {
std::optional<double> seconds(const QString &text);
}

namespace ICSParser {

struct Property {
    QString name;
    QMap<QString, QString> parameters;
    QString value;
    bool operator==(const Property &) const = default;
};

struct Component {
    QString name;
    QList<Property> properties;
    QList<Component> children;

    Component() = default;
    Component(const Component &) = default;
    Component(Component &&) noexcept = default;
    Component &operator=(const Component &) = default;
    Component &operator=(Component &&) noexcept = default;
    // Torn down level by level, never by recursion.
    ~Component();

    bool operator==(const Component &) const = default;
    const Property *first(const QString &name) const;
    QList<const Property *> all(const QString &name) const;
};

// Blocks nested deeper than this fail the text.
inline constexpr int maximumDepth = 64;

QStringList unfolded(const QString &text);
std::optional<Property> property(const QString &line);
QString unescaped(const QString &text);
// Throws CalendarFeedError::unreadable.
QList<Component> components(const QString &text);

} // namespace ICSParser

// A zone a feed defines in a VTIMEZONE block.
struct ICSTimeZone {
    struct Observance {
        ICSDateTime start;
        int offsetFrom = 0;
        int offsetTo = 0;
        std::optional<QString> rule;
        QList<ICSDateTime> additions;
        bool operator==(const Observance &) const = default;
    };
    QString id;
    QList<Observance> observances;

    bool operator==(const ICSTimeZone &) const = default;

    static std::optional<ICSTimeZone> read(const ICSParser::Component &component);
    static std::optional<int> offset(const QString &text);
    // The zone's offset from UTC at an instant, in seconds.
    int secondsFromGMT(qint64 instant) const;
};

struct ICSEvent {
    QString uid;
    QString summary;
    ICSDateTime start;
    std::optional<ICSDateTime> end;
    std::optional<double> duration;
    std::optional<QString> rule;
    QList<ICSDateTime> exceptions;
    QList<ICSDateTime> additions;
    std::optional<ICSDateTime> recurrenceID;
    CalendarEvent::Status status = CalendarEvent::Status::none;
    bool isTransparent = false;
    std::optional<QString> location;
    std::optional<QString> description;
    std::optional<QString> url;
    QStringList conference;
    std::optional<QString> organizer;
    QList<CalendarEvent::Attendee> attendees;

    bool operator==(const ICSEvent &) const = default;
    static std::optional<ICSEvent> read(const ICSParser::Component &component);
};

struct ICSCalendar {
    std::optional<QString> name;
    QHash<QString, ICSTimeZone> zones;
    QList<ICSEvent> events;
    int unreadable = 0;

    // Throws CalendarFeedError (unreadable, notCalendar).
    static ICSCalendar read(const QString &text);
    // The first top-level VCALENDAR block, or nothing.
    static const ICSParser::Component *calendarBlock(const QList<ICSParser::Component> &blocks);
    // The events and zones of a VCALENDAR block.
    static ICSCalendar from(const ICSParser::Component &calendarBlock);
};

namespace ICSParser {
inline ICSCalendar calendar(const QString &text) { return ICSCalendar::read(text); }
// Helpers the to-do reader shares with the event reader.
std::optional<QString> textOrNothing(const Component &component, const QString &name);
QString person(const Property &property);
QList<ICSDateTime> dates(const Property &property);
} // namespace ICSParser
