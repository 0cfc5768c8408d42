/*
 * Turns the text of an iCalendar feed into events and time zones. Folded lines are joined first,
 * then split into properties, then gathered into nested blocks, from which events are read field
 * by field. Broken block structure throws and ends the whole read, while a bad line is skipped and
 * an event lacking its essentials is only counted. Dates stay as clock readings with a note of
 * their kind; nothing here converts them to instants. The day arithmetic at the top works on plain
 * numbers and needs no time zone.
 */
#include "Calendar/ICSParser.h"

#include <vector>

// ---- Clock arithmetic ----

namespace CivilTime {

qint64 daysFromCivil(qint64 year, int month, int day)
{
    // Months beyond 1..12 are carried into the year; days beyond the month
    // simply run on into the next one.
    year += floorDiv(month - 1, 12);
    // Month 14 becomes 13 - 12 + 1 = 2 with the year one higher; month 0 becomes December of the
    // year before.
    month = int((month - 1) - floorDiv(month - 1, 12) * 12) + 1;
    // Years are counted from March here, so a leap day falls at the end of the year and does not
    // shift the months before it. January and February therefore belong to the previous year.
    year -= month <= 2;
    const qint64 era = floorDiv(year, 400);
    const qint64 yoe = year - era * 400;
    const qint64 doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + 1 - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 shifts the count so that 1970-01-01 is
    // day 0. The day is added last and unchecked: 31 April lands on 1 May.
    return era * 146097 + doe - 719468 + (day - 1);
}

// The inverse of daysFromCivil for real dates. It uses the same years from March and the same
// 400-year eras, and floorDiv keeps the day within the era from going negative for early dates.
void civilFromDays(qint64 days, qint64 &year, int &month, int &day)
{
    days += 719468;
    const qint64 era = floorDiv(days, 146097);
    const qint64 doe = days - era * 146097;
    // Takes out the leap days passed so far before dividing by 365; otherwise the last days of a
    // long stretch would count as the next year. For day 0 this is (135080 - 92 + 3 - 0) / 365 =
    // 369, the year 1969 from March.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

// Runs from 1 for Sunday to 7 for Saturday. The added 7 keeps the remainder positive for days
// before 1970: day -1 gives (-1 + 7 + 4) % 7 + 1 = 4, a Wednesday.
int weekday(qint64 days)
{
    // 1970-01-01 was a Thursday (5).
    return int(((days % 7) + 7 + 4) % 7) + 1;
}

bool isLeap(qint64 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be 1 to 12, since it indexes the table directly; unlike daysFromCivil,
// nothing is carried into the year.
int daysInMonth(qint64 year, int month)
{
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : lengths[month - 1];
}

} // namespace CivilTime

// ---- Dates ----

namespace {

// Line breaks count as content, so a bare date with a stray break is nine characters long and is
// not taken for a date.
bool isBlankButBreaks(QChar c)
{
    return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029) && c != QChar(0x85);
}

QString trimmedKeepingBreaks(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlankButBreaks(text[from]))
        ++from;
    while (to > from && isBlankButBreaks(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

bool isBlank(const QString &text)
{
    for (QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

} // namespace

// Takes the numbers from the digits alone and the layout from the text: eight characters are a
// date, and a "T" after the eighth with at least 15 characters is a date and time.
// "20240105T140000Z" gives 5 January 2024, 14:00 UTC. Anything else yields nothing.
std::optional<ICSDateTime> ICSDateTime::read(const QString &value, const QMap<QString, QString> &parameters)
{
    const QString text = trimmedKeepingBreaks(value);
    QList<int> digits;
    digits.reserve(text.size());
    for (QChar c : text) {
        if (c.isDigit())
            digits.append(c.digitValue());
    }
    auto number = [&](int from, int count) -> std::optional<int> {
        if (digits.size() < from + count)
            return std::nullopt;
        int result = 0;
        for (int i = from; i < from + count; ++i)
            result = result * 10 + digits[i];
        return result;
    };
    const auto year = number(0, 4);
    const auto month = number(4, 2);
    const auto day = number(6, 2);
    // Only the outer range is checked, not the length of the month. "20240231" passes and keeps
    // day 31; wall() then counts it as 2 March.
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    ICSDateTime result;
    result.year = *year;
    result.month = *month;
    result.day = *day;
    if (text.size() == 8) {
        result.kind = Kind::date();
        return result;
    }
    // A value declared as a plain date must have the eight-character form handled above, so a time
    // is not silently cut off.
    if (parameters.value(QStringLiteral("VALUE")).toUpper() == QLatin1String("DATE"))
        return std::nullopt;
    if (text.size() < 15 || text[8] != u'T')
        return std::nullopt;
    const auto hour = number(8, 2);
    const auto minute = number(10, 2);
    const auto second = number(12, 2);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    result.hour = *hour;
    result.minute = *minute;
    // A leap second (60) is folded into 59, which keeps the reading within its own minute.
    result.second = std::min(*second, 59);
    const QChar last = text.back();
    const QString zone = parameters.value(QStringLiteral("TZID"));
    // The trailing Z wins over a TZID parameter. A zone is kept by name only, so its definition
    // may come later in the feed; with neither, the time is floating.
    if (last == u'Z' || last == u'z')
        result.kind = Kind::utc();
    else if (!zone.isEmpty())
        result.kind = Kind::zoned(zone);
    else
        result.kind = Kind::floating();
    return result;
}

// Seconds since 1970-01-01 00:00 as read off the value's own clock. The kind is not included, so
// readings from different zones do not compare as moments in time.
qint64 ICSDateTime::wall() const
{
    return CivilTime::daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

ICSDateTime ICSDateTime::fromWall(qint64 wall, Kind kind)
{
    // Rounding down keeps the seconds of the day at zero or above before 1970: wall -1 gives day
    // -1 and second 86399, or 1969-12-31 23:59:59.
    const qint64 days = CivilTime::floorDiv(wall, 86400);
    const qint64 seconds = wall - days * 86400;
    ICSDateTime result;
    qint64 year = 0;
    CivilTime::civilFromDays(days, year, result.month, result.day);
    result.year = int(year);
    result.hour = int(seconds / 3600);
    result.minute = int(seconds / 60 % 60);
    result.second = int(seconds % 60);
    result.kind = std::move(kind);
    return result;
}

// Adds up number and unit pairs after an optional sign and a "P": "P1DT2H30M" is 86400 + 7200 +
// 1800 = 95400, and "-PT15M" is -900. One unknown unit makes the whole duration unreadable.
std::optional<double> ICSDuration::seconds(const QString &input)
{
    QString text = input.toUpper();
    double sign = 1;
    if (text.startsWith(u'-')) {
        sign = -1;
        text.remove(0, 1);
    } else if (text.startsWith(u'+')) {
        text.remove(0, 1);
    }
    if (!text.startsWith(u'P'))
        return std::nullopt;
    text.remove(0, 1);
    QString buffer;
    double total = 0;
    bool timePart = false;
    bool sawUnit = false;
    for (QChar c : text) {
        if (c.isDigit()) {
            buffer.append(QChar(u'0' + c.digitValue()));
            continue;
        }
        if (c == u'T') {
            timePart = true;
            continue;
        }
        bool ok = false;
        const double value = buffer.toDouble(&ok);
        if (buffer.isEmpty() || !ok)
            return std::nullopt;
        // Weeks and days count only before the "T", hours, minutes and seconds only after it. An
        // "M" before the "T" is therefore refused rather than read as minutes.
        double unit = 0;
        if (!timePart && c == u'W')
            unit = 604800;
        else if (!timePart && c == u'D')
            unit = 86400;
        else if (timePart && c == u'H')
            unit = 3600;
        else if (timePart && c == u'M')
            unit = 60;
        else if (timePart && c == u'S')
            unit = 1;
        else
            return std::nullopt;
        total += value * unit;
        buffer.clear();
        sawUnit = true;
    }
    // Refuses "P" and "PT", which hold no unit, and "PT15", whose number has none.
    if (!sawUnit || !buffer.isEmpty())
        return std::nullopt;
    return sign * total;
}

// ---- Lines and blocks ----

namespace ICSParser {

// Takes the nested blocks apart with a work list instead of one destructor call inside another, so
// a deep tree does not use up the call stack.
Component::~Component()
{
    if (children.isEmpty())
        return;
    std::vector<QList<Component>> pending;
    pending.push_back(std::move(children));
    while (!pending.empty()) {
        QList<Component> list = std::move(pending.back());
        pending.pop_back();
        // A list still shared with a copy is left alone: walking it for change would first copy it
        // whole. Its last owner takes it apart.
        if (list.isDetached()) {
            for (Component &child : list) {
                if (!child.children.isEmpty())
                    pending.push_back(std::move(child.children));
            }
        }
    }
}

// The match is exact, and property() stores names in upper case, so callers pass upper case. The
// pointer leads into this component's own list and is good only while that list stays unchanged.
const Property *Component::first(const QString &name) const
{
    for (const Property &property : properties) {
        if (property.name == name)
            return &property;
    }
    return nullptr;
}

QList<const Property *> Component::all(const QString &name) const
{
    QList<const Property *> result;
    for (const Property &property : properties) {
        if (property.name == name)
            result.append(&property);
    }
    return result;
}

// Joins a line that starts with a space or tab to the one before, dropping just that one
// character: "SUMMARY:Team" and "  call" give "SUMMARY:Team call". Empty lines vanish and do not
// interrupt a continuation.
QStringList unfolded(const QString &text)
{
    QStringList logical;
    const qsizetype size = text.size();
    qsizetype lineStart = 0;
    auto take = [&](qsizetype from, qsizetype to) {
        if (to > from && text[to - 1] == u'\r')
            --to;
        if (to <= from)
            return;
        const QChar lead = text[from];
        if ((lead == u' ' || lead == u'\t') && !logical.isEmpty())
            logical.back().append(QStringView(text).mid(from + 1, to - from - 1));
        else
            logical.append(text.mid(from, to - from));
    };
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i] == u'\n') {
            take(lineStart, i);
            lineStart = i + 1;
        }
    }
    // The last line may end without a break and would be lost without this call.
    take(lineStart, size);
    return logical;
}

// Splits a line such as "DTSTART;TZID=Europe/Berlin:20240105T140000" into name, parameters and
// value. It yields nothing when the name is empty, the colon is missing or a quote stays open.
// Names are put in upper case; values are kept as written.
std::optional<Property> property(const QString &line)
{
    const qsizetype size = line.size();
    qsizetype i = 0;
    while (i < size && line[i] != u';' && line[i] != u':')
        ++i;
    if (i == 0 || i == size)
        return std::nullopt;
    Property result;
    result.name = line.left(i).toUpper();
    while (i < size && line[i] == u';') {
        ++i;
        const qsizetype nameStart = i;
        while (i < size && line[i] != u'=' && line[i] != u';' && line[i] != u':')
            ++i;
        const QString name = line.mid(nameStart, i - nameStart).toUpper();
        QStringList values;
        if (i < size && line[i] == u'=') {
            ++i;
            while (true) {
                // The comma between two values is stepped over here, not where the loop continues,
                // so "a,,b" yields an empty value in the middle.
                if (i < size && line[i] == u',')
                    ++i;
                if (i < size && line[i] == u'"') {
                    // Everything up to the next quote is taken as it stands, so a colon, semicolon
                    // or comma in a quoted value does not end it.
                    const qsizetype close = line.indexOf(u'"', i + 1);
                    if (close < 0)
                        return std::nullopt;
                    values.append(line.mid(i + 1, close - i - 1));
                    i = close + 1;
                } else {
                    const qsizetype valueStart = i;
                    while (i < size && line[i] != u',' && line[i] != u';' && line[i] != u':')
                        ++i;
                    values.append(line.mid(valueStart, i - valueStart));
                }
                if (i < size && line[i] == u',')
                    continue;
                break;
            }
        }
        // Several values become one string with commas, and a parameter without "=" gets an empty
        // one. If a name is repeated, the last one counts.
        result.parameters.insert(name, values.join(u','));
        if (i >= size || (line[i] != u';' && line[i] != u':'))
            return std::nullopt;
    }
    if (i >= size || line[i] != u':')
        return std::nullopt;
    // Only the first colon outside quotes separates, so later ones, as in a web address, stay in
    // the value.
    result.value = line.mid(i + 1);
    return result;
}

QString unescaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\') {
            result.append(c);
            continue;
        }
        // Takes the escaped character in the same step, so an escaped backslash followed by "n"
        // stays a backslash and an "n" instead of becoming a line break. A lone backslash at the
        // end is dropped.
        if (++i >= text.size())
            break;
        const QChar next = text[i];
        result.append(next == u'n' || next == u'N' ? QChar(u'\n') : next);
    }
    return result;
}

// Keeps the blocks still open on a stack. BEGIN pushes one, and END moves the finished block into
// its parent, or into the result when none is left open. Text without blocks gives an empty list,
// not an error.
QList<Component> components(const QString &text)
{
    QList<Component> top;
    std::vector<Component> open;
    const QString begin = QStringLiteral("BEGIN");
    const QString end = QStringLiteral("END");
    for (const QString &line : unfolded(text)) {
        std::optional<Property> read = property(line);
        if (!read)
            continue;
        if (read->name == begin) {
            // Checked before the push, so exactly maximumDepth blocks may be open at once.
            if (open.size() >= size_t(maximumDepth))
                throw CalendarFeedError::unreadable(QStringLiteral("blocks are nested more than %1 deep").arg(maximumDepth));
            Component block;
            block.name = read->value.toUpper();
            open.push_back(std::move(block));
        } else if (read->name == end) {
            // END must name the innermost open block, ignoring case. Blocks that overlap are
            // refused, since no parent could be settled for them.
            if (open.empty() || open.back().name != read->value.toUpper())
                throw CalendarFeedError::unreadable(QStringLiteral("END:") + read->value + QStringLiteral(" closes nothing open"));
            Component block = std::move(open.back());
            open.pop_back();
            if (open.empty())
                top.append(std::move(block));
            else
                open.back().children.append(std::move(block));
        } else if (!open.empty()) {
            // Properties outside every block are dropped.
            open.back().properties.append(std::move(*read));
        }
    }
    // A feed cut off midway fails here as a whole, so a partial list is not taken for the full
    // one. The message names the outermost open block.
    if (!open.empty())
        throw CalendarFeedError::unreadable(QStringLiteral("BEGIN:") + open.front().name + QStringLiteral(" is never closed"));
    return top;
}

// Blank is judged after unescaping, so a value of nothing but escaped line breaks counts as absent
// too. Other text is returned untrimmed.
std::optional<QString> textOrNothing(const Component &component, const QString &name)
{
    const Property *found = component.first(name);
    if (!found)
        return std::nullopt;
    QString text = unescaped(found->value);
    if (isBlank(text))
        return std::nullopt;
    return text;
}

// Prefers the display name in CN and falls back to the address without its "mailto:".
QString person(const Property &property)
{
    const QString name = property.parameters.value(QStringLiteral("CN"));
    if (!isBlank(name))
        return name;
    QString value = property.value;
    value.remove(QStringLiteral("mailto:"), Qt::CaseInsensitive);
    return value;
}

QList<ICSDateTime> dates(const Property &property)
{
    QList<ICSDateTime> result;
    if (property.parameters.value(QStringLiteral("VALUE")).toUpper() == QLatin1String("PERIOD"))
        return result;
    // The pieces share the property's parameters, so one TZID applies to the whole list. An
    // unreadable piece is left out without losing the others.
    for (const QString &piece : property.value.split(u',', Qt::SkipEmptyParts)) {
        if (std::optional<ICSDateTime> date = ICSDateTime::read(piece, property.parameters))
            result.append(*date);
    }
    return result;
}

} // namespace ICSParser

// ---- Events and calendars ----

std::optional<ICSEvent> ICSEvent::read(const ICSParser::Component &component)
{
    using namespace ICSParser;
    // Only a UID that is not empty and a readable DTSTART are required. Any other field that is
    // missing or unreadable leaves the event standing.
    const Property *uid = component.first(QStringLiteral("UID"));
    if (!uid || uid->value.isEmpty())
        return std::nullopt;
    const Property *start = component.first(QStringLiteral("DTSTART"));
    if (!start)
        return std::nullopt;
    std::optional<ICSDateTime> startValue = ICSDateTime::read(start->value, start->parameters);
    if (!startValue)
        return std::nullopt;
    ICSEvent event;
    event.uid = uid->value;
    event.start = *startValue;
    if (const Property *summary = component.first(QStringLiteral("SUMMARY")))
        event.summary = unescaped(summary->value);
    if (const Property *end = component.first(QStringLiteral("DTEND")))
        event.end = ICSDateTime::read(end->value, end->parameters);
    // End and duration are both kept if both are given; nothing is chosen or worked out between
    // them here.
    if (const Property *duration = component.first(QStringLiteral("DURATION")))
        event.duration = ICSDuration::seconds(duration->value);
    if (const Property *rule = component.first(QStringLiteral("RRULE")))
        event.rule = rule->value;
    if (const Property *recurrence = component.first(QStringLiteral("RECURRENCE-ID")))
        event.recurrenceID = ICSDateTime::read(recurrence->value, recurrence->parameters);
    // EXDATE and RDATE may occur several times, each with its own list and zone, so the lists are
    // added together.
    for (const Property *exception : component.all(QStringLiteral("EXDATE")))
        event.exceptions += dates(*exception);
    for (const Property *addition : component.all(QStringLiteral("RDATE")))
        event.additions += dates(*addition);
    // An unknown status leaves the event's initial value in place.
    if (const Property *status = component.first(QStringLiteral("STATUS"))) {
        const QString value = status->value.toUpper();
        if (value == QLatin1String("CANCELLED"))
            event.status = CalendarEvent::Status::cancelled;
        else if (value == QLatin1String("TENTATIVE"))
            event.status = CalendarEvent::Status::tentative;
        else if (value == QLatin1String("CONFIRMED"))
            event.status = CalendarEvent::Status::confirmed;
    }
    if (const Property *transparency = component.first(QStringLiteral("TRANSP")))
        event.isTransparent = transparency->value.toUpper() == QLatin1String("TRANSPARENT");
    event.location = textOrNothing(component, QStringLiteral("LOCATION"));
    event.description = textOrNothing(component, QStringLiteral("DESCRIPTION"));
    if (const Property *url = component.first(QStringLiteral("URL")))
        event.url = url->value;
    for (const char *name : {"CONFERENCE", "X-GOOGLE-CONFERENCE", "X-MICROSOFT-SKYPETEAMSMEETINGURL"}) {
        for (const Property *line : component.all(QString::fromLatin1(name)))
            event.conference.append(line->value);
    }
    if (const Property *organizer = component.first(QStringLiteral("ORGANIZER")))
        event.organizer = person(*organizer);
    for (const Property *attendee : component.all(QStringLiteral("ATTENDEE"))) {
        const QString state = attendee->parameters.value(QStringLiteral("PARTSTAT")).toUpper();
        // A missing or unknown PARTSTAT stays none, which is kept apart from pending, an answer
        // explicitly still awaited.
        CalendarEvent::Answer answer = CalendarEvent::Answer::none;
        if (state == QLatin1String("ACCEPTED"))
            answer = CalendarEvent::Answer::accepted;
        else if (state == QLatin1String("DECLINED"))
            answer = CalendarEvent::Answer::declined;
        else if (state == QLatin1String("TENTATIVE"))
            answer = CalendarEvent::Answer::tentative;
        else if (state == QLatin1String("NEEDS-ACTION"))
            answer = CalendarEvent::Answer::pending;
        event.attendees.append(CalendarEvent::Attendee{person(*attendee), answer, false});
    }
    return event;
}

// Looks at the outermost blocks only and takes the first match. The pointer leads into the
// caller's list, which must outlive it.
const ICSParser::Component *ICSCalendar::calendarBlock(const QList<ICSParser::Component> &blocks)
{
    for (const ICSParser::Component &block : blocks) {
        if (block.name == QLatin1String("VCALENDAR"))
            return &block;
    }
    return nullptr;
}

ICSCalendar ICSCalendar::read(const QString &text)
{
    const QList<ICSParser::Component> blocks = ICSParser::components(text);
    const ICSParser::Component *block = calendarBlock(blocks);
    // Reached by well-formed text without a calendar, including empty text; broken nesting has
    // already thrown in components().
    if (!block)
        throw CalendarFeedError(CalendarFeedError::Case::notCalendar);
    return from(*block);
}

// Goes through the direct children once, in feed order. Zones and events may be mixed, because an
// event holds its zone only by name. An unreadable zone is skipped without being counted; an
// unreadable event raises the counter.
ICSCalendar ICSCalendar::from(const ICSParser::Component &calendarBlock)
{
    ICSCalendar calendar;
    for (const ICSParser::Component &child : calendarBlock.children) {
        if (child.name == QLatin1String("VTIMEZONE")) {
            if (std::optional<ICSTimeZone> zone = ICSTimeZone::read(child))
                calendar.zones.insert(zone->id, *zone);
        } else if (child.name == QLatin1String("VEVENT")) {
            if (std::optional<ICSEvent> event = ICSEvent::read(child))
                calendar.events.append(std::move(*event));
            else
                ++calendar.unreadable;
        }
    }
    calendar.name = ICSParser::textOrNothing(calendarBlock, QStringLiteral("X-WR-CALNAME"));
    return calendar;
}
