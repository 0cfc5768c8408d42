/*
 * Checks how calendar text is read, layer by layer: raw text to unfolded lines, a line to a
 * property, lines to nested components, and single values to dates, durations and plain text. The
 * later tests run the whole path through ICSCalendar::read, from feed text to events. Failures
 * show in two ways: a bad single value gives an empty optional, while broken block structure
 * throws CalendarFeedError, whose full message is compared. The tests share no state, so their
 * order does not matter.
 */
#include "CalendarTestSupport.h"

#include <gtest/gtest.h>

using namespace CalendarTest;
using ICSParser::Component;
using ICSParser::Property;

namespace {

// The body has to end with its own line break, or END:VCALENDAR would be glued to its last line.
QString calendarOf(const QString &body)
{
    return QStringLiteral("BEGIN:VCALENDAR\r\n") + body + QStringLiteral("END:VCALENDAR\r\n");
}

// Gives the message of a CalendarFeedError, or "(read)" when nothing was thrown, so a feed wrongly
// accepted shows up as a plain text mismatch. Other exception types pass through to the test
// runner.
QString feedErrorOf(const QString &text)
{
    try {
        ICSCalendar::read(text);
    } catch (const CalendarFeedError &error) {
        return error.message();
    }
    return QStringLiteral("(read)");
}

} // namespace

TEST(ICSParser, LineEndsOfEveryKindGiveTheSameLogicalLines)
{
    const QStringList expected = {QStringLiteral("A:1"), QStringLiteral("B:2"), QStringLiteral("C:3")};
    EXPECT_EQ(ICSParser::unfolded(QStringLiteral("A:1\r\nB:2\r\nC:3\r\n")), expected);
    EXPECT_EQ(ICSParser::unfolded(QStringLiteral("A:1\nB:2\nC:3")), expected);
    // Mixed line ends are fine within one text, and the blank line at the end adds no empty entry.
    EXPECT_EQ(ICSParser::unfolded(QStringLiteral("A:1\r\nB:2\nC:3\r\n\r\n")), expected);
    // A lone carriage return does not end a line; it stays in the value.
    EXPECT_EQ(ICSParser::unfolded(QStringLiteral("A:1\rX\nB:2")), (QStringList{QStringLiteral("A:1\rX"), QStringLiteral("B:2")}));
}

TEST(ICSParser, FoldingBySpaceOrTabRemovesExactlyOneCharacter)
{
    // The fold takes away the line break and the one space or tab after it, so "Hello" and "world"
    // join without a gap.
    EXPECT_EQ(ICSParser::unfolded(QStringLiteral("DESCRIPTION:Hello\r\n world\r\n\tagain\r\n")),
              QStringList{QStringLiteral("DESCRIPTION:Helloworldagain")});
    // Of the two spaces, the first marks the fold and the second is content, which gives "a b".
    EXPECT_EQ(ICSParser::unfolded(QStringLiteral("X:a\r\n  b")), QStringList{QStringLiteral("X:a b")});
    // An orphan continuation starts a line of its own, its space kept.
    const QStringList orphan = ICSParser::unfolded(QStringLiteral(" SUMMARY:x\r\nA:1"));
    ASSERT_EQ(orphan.size(), 2);
    EXPECT_EQ(orphan[0], QStringLiteral(" SUMMARY:x"));
    // The name is not trimmed, so a lookup for SUMMARY would not match this line.
    EXPECT_EQ(ICSParser::property(orphan[0])->name, QStringLiteral(" SUMMARY"));
}

TEST(ICSParser, QuotedParametersHoldCommasColonsAndSemicolons)
{
    const auto read = ICSParser::property(QStringLiteral("ATTENDEE;CN=\"Room 4, East\":mailto:x"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->parameters.value(QStringLiteral("CN")), QStringLiteral("Room 4, East"));
    EXPECT_EQ(read->value, QStringLiteral("mailto:x"));
    // A colon in quotes does not end the parameters. The first one outside quotes does, and later
    // colons belong to the value, hence "v:w".
    const auto colon = ICSParser::property(QStringLiteral("X;P=\"a:b;c\";Q=1:v:w"));
    ASSERT_TRUE(colon);
    EXPECT_EQ(colon->parameters.value(QStringLiteral("P")), QStringLiteral("a:b;c"));
    EXPECT_EQ(colon->value, QStringLiteral("v:w"));
    // The quote is never closed, so the colon after East counts as quoted text and no value can be
    // found.
    EXPECT_FALSE(ICSParser::property(QStringLiteral("ATTENDEE;CN=\"Room 4, East:mailto:x")));
    // Text between a closing quote and the next separator makes the whole line unreadable.
    EXPECT_FALSE(ICSParser::property(QStringLiteral("X;P=\"a\"b:v")));
    // Property and parameter names are upper-cased, an unquoted comma list stays one string, and
    // of a repeated parameter the last value wins.
    const auto multi = ICSParser::property(QStringLiteral("x;member=a,b;p=1;p=2:v"));
    ASSERT_TRUE(multi);
    EXPECT_EQ(multi->name, QStringLiteral("X"));
    EXPECT_EQ(multi->parameters.value(QStringLiteral("MEMBER")), QStringLiteral("a,b"));
    EXPECT_EQ(multi->parameters.value(QStringLiteral("P")), QStringLiteral("2"));
    EXPECT_FALSE(ICSParser::property(QStringLiteral(":value")));
    EXPECT_FALSE(ICSParser::property(QStringLiteral("NOCOLON")));
    EXPECT_FALSE(ICSParser::property(QStringLiteral("X;P=1")));
}

TEST(ICSParser, BlocksMustOpenAndCloseInOrder)
{
    // Block names compare without regard to case and are stored in upper case.
    EXPECT_EQ(ICSParser::components(QStringLiteral("BEGIN:vevent\nEND:VEVENT\n")).front().name, QStringLiteral("VEVENT"));
    EXPECT_EQ(feedErrorOf(QStringLiteral("BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VTODO\nEND:VCALENDAR\n")),
              QStringLiteral("The feed could not be read: END:VTODO closes nothing open."));
    EXPECT_EQ(feedErrorOf(QStringLiteral("END:VEVENT\n")),
              QStringLiteral("The feed could not be read: END:VEVENT closes nothing open."));
    // Two blocks are left open here; the message names the outer one, VCALENDAR, not the VEVENT
    // inside it.
    EXPECT_EQ(feedErrorOf(QStringLiteral("BEGIN:VCALENDAR\nBEGIN:VEVENT\n")),
              QStringLiteral("The feed could not be read: BEGIN:VCALENDAR is never closed."));
    // Empty text breaks no nesting rule, so it is refused for the lack of a VCALENDAR, as is the
    // well-formed event outside a calendar below.
    EXPECT_EQ(feedErrorOf(QString()), QStringLiteral("This address does not return a calendar (no BEGIN:VCALENDAR)."));
    EXPECT_EQ(feedErrorOf(QStringLiteral("BEGIN:VEVENT\nUID:a\nDTSTART:20240101\nEND:VEVENT\n")),
              QStringLiteral("This address does not return a calendar (no BEGIN:VCALENDAR)."));
}

TEST(ICSParser, DeepNestingIsRefusedAndLongTreesAreTornDownWithoutRecursion)
{
    QString deep;
    for (int i = 0; i < 100000; ++i)
        deep += QStringLiteral("BEGIN:X\n");
    // The ends match the beginnings in number, so depth is the one thing wrong with this feed.
    for (int i = 0; i < 100000; ++i)
        deep += QStringLiteral("END:X\n");
    EXPECT_EQ(feedErrorOf(QStringLiteral("BEGIN:VCALENDAR\n") + deep + QStringLiteral("END:VCALENDAR\n")),
              QStringLiteral("The feed could not be read: blocks are nested more than 64 deep."));
    // A tree built by hand far deeper than the cap still goes without overflowing the stack.
    {
        // The inner scope makes root's destructor run before the test ends. Destroying children by
        // plain recursion would take stack for each of the 200000 levels.
        Component root;
        root.name = QStringLiteral("ROOT");
        Component *at = &root;
        for (int i = 0; i < 200000; ++i) {
            at->children.append(Component());
            // Taking this pointer is sound because each list gets a single child, so no later
            // append moves a component already pointed to.
            at = &at->children.back();
            at->name = QStringLiteral("X");
        }
    }
    // Getting here is the result: a stack overflow would have ended the process.
    SUCCEED();
}

TEST(ICSParser, DatesAndDateTimes)
{
    using Type = ICSDateTime::Type;
    const QMap<QString, QString> berlin{{QStringLiteral("TZID"), QStringLiteral("Europe/Berlin")}};
    EXPECT_EQ(ICSDateTime::read(QStringLiteral("20240115"))->kind.type, Type::date);
    // The trailing Z wins over a TZID parameter, so the kind is utc and not zoned.
    const auto utc = ICSDateTime::read(QStringLiteral("20240115T090000Z"), berlin);
    ASSERT_TRUE(utc);
    EXPECT_EQ(utc->kind.type, Type::utc);
    EXPECT_EQ(utc->hour, 9);
    EXPECT_EQ(ICSDateTime::read(QStringLiteral("20240115T090000"), berlin)->kind, ICSDateTime::Kind::zoned(QStringLiteral("Europe/Berlin")));
    EXPECT_EQ(ICSDateTime::read(QStringLiteral("20240115T090000"))->kind.type, Type::floating);
    EXPECT_FALSE(ICSDateTime::read(QStringLiteral("20240115T0900")));
    EXPECT_FALSE(ICSDateTime::read(QStringLiteral("20241315")));
    // The day is checked against 31, not against the length of the month; month 13 above is
    // refused.
    EXPECT_EQ(ICSDateTime::read(QStringLiteral("20240231"))->day, 31);
    // A leap second, 60, is read as 59.
    EXPECT_EQ(ICSDateTime::read(QStringLiteral("20240115T235960"))->second, 59);
    // VALUE=date, in either case, asks for the bare date form, so a time part makes the value
    // unreadable.
    EXPECT_FALSE(ICSDateTime::read(QStringLiteral("20240115T090000"), {{QStringLiteral("VALUE"), QStringLiteral("date")}}));
    EXPECT_FALSE(ICSDateTime::read(QStringLiteral("2024-01-15")));
    EXPECT_FALSE(ICSDateTime::read(QStringLiteral("2024-01-15T09:00:00Z")));
    // 31 February runs on into March on the clock.
    EXPECT_EQ(ICSDateTime::read(QStringLiteral("20240231"))->wall(), wall("2024-03-02T00:00:00"));
    // A reading before 1970 is a negative count of seconds, and the year must still come out
    // right.
    EXPECT_EQ(ICSDateTime::fromWall(wall("1601-01-01T03:00:00"), ICSDateTime::Kind::floating()).year, 1601);
}

TEST(ICSParser, Durations)
{
    // Units add up: PT1H30M is 3600 + 1800 = 5400 and P1DT2H is 86400 + 7200 = 93600. Refused are
    // a missing P, number or unit, fractions, months, and hours without the T before them.
    const std::vector<std::pair<const char *, std::optional<double>>> cases = {
        {"PT1H30M", 5400}, {"-PT15M", -900}, {"P1W", 604800}, {"P1DT2H", 93600}, {"pt15m", 900}, {"+PT1S", 1},
        {"P", std::nullopt}, {"PT", std::nullopt}, {"PT1H30", std::nullopt}, {"PT1.5H", std::nullopt},
        {"P1M", std::nullopt}, {"P1H", std::nullopt}, {"1H", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(ICSDuration::seconds(QString::fromLatin1(text)), expected) << text;
}

TEST(ICSParser, Unescaping)
{
    // With the C++ escapes undone, the input ends in a single backslash, which is dropped. Both
    // the small and the capital N form become a line break.
    EXPECT_EQ(ICSParser::unescaped(QStringLiteral("a\\,b\\;c\\\\d\\ne\\Nf\\")), QStringLiteral("a,b;c\\d\ne\nf"));
}

TEST(ICSParser, EventsPeopleAndCounts)
{
    // Five VEVENT blocks go in. Events a and c are read, the one without a UID and b, whose DATE
    // value carries a time, count as unreadable, and the one nested in a is neither read nor
    // counted.
    const ICSCalendar calendar = ICSCalendar::read(calendarOf(QStringLiteral(
        "X-WR-CALNAME:   \r\n"
        "BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20240101T090000Z\r\nSUMMARY:One\\, two\r\n"
        "ATTENDEE;CN=   ;PARTSTAT=accepted:MAILTO:ops\r\nATTENDEE:mailto:someone@example.org\r\n"
        "ATTENDEE;PARTSTAT=NEEDS-ACTION;CN=Ann:mailto:ann@example.org\r\n"
        "ORGANIZER;CN=Boss:mailto:boss@example.org\r\nSTATUS:cancelled\r\nTRANSP:TRANSPARENT\r\n"
        "LOCATION: \r\nDESCRIPTION:Notes\r\nEXDATE:20240102T090000Z,bad,20240103T090000Z\r\n"
        "RDATE;VALUE=PERIOD:20240105T090000Z/PT1H\r\n"
        "BEGIN:VEVENT\r\nUID:nested\r\nDTSTART:20240101\r\nEND:VEVENT\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nDTSTART:20240101\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:b\r\nDTSTART;VALUE=DATE:20240101T090000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:c\r\nDTSTART:20240101\r\nDTEND:bad\r\nDURATION:P1M\r\nEND:VEVENT\r\n")));
    EXPECT_FALSE(calendar.name);
    EXPECT_EQ(calendar.unreadable, 2);
    ASSERT_EQ(calendar.events.size(), 2);
    const ICSEvent &event = calendar.events[0];
    EXPECT_EQ(event.summary, QStringLiteral("One, two"));
    ASSERT_EQ(event.attendees.size(), 3);
    // A blank CN falls back to the address, with its mailto: prefix removed in either case.
    EXPECT_EQ(event.attendees[0], (CalendarEvent::Attendee{QStringLiteral("ops"), CalendarEvent::Answer::accepted, false}));
    EXPECT_EQ(event.attendees[1].name, QStringLiteral("someone@example.org"));
    // A missing PARTSTAT gives none, which is kept apart from NEEDS-ACTION, read as pending.
    EXPECT_EQ(event.attendees[1].answer, CalendarEvent::Answer::none);
    EXPECT_EQ(event.attendees[2].answer, CalendarEvent::Answer::pending);
    EXPECT_EQ(event.organizer, QStringLiteral("Boss"));
    EXPECT_EQ(event.status, CalendarEvent::Status::cancelled);
    EXPECT_TRUE(event.isTransparent);
    EXPECT_FALSE(event.location);
    EXPECT_EQ(event.description, QStringLiteral("Notes"));
    // The entry "bad" is skipped by itself; the two good dates around it stay.
    EXPECT_EQ(event.exceptions.size(), 2);
    // The RDATE in PERIOD form adds no occurrence and does not make the event unreadable.
    EXPECT_TRUE(event.additions.isEmpty());
    // An unreadable DTEND or DURATION is dropped while the event is kept, so c has a start and no
    // length.
    EXPECT_FALSE(calendar.events[1].end);
    EXPECT_FALSE(calendar.events[1].duration);
}

TEST(ICSParser, CorporaRead)
{
    const ICSCalendar calendar = ICSCalendar::read(corpus(QStringLiteral("recurrence.ics")));
    EXPECT_EQ(calendar.name, QStringLiteral("Team"));
    EXPECT_EQ(calendar.unreadable, 0);
    // This count is tied to the corpus file: adding an event there means changing it here.
    EXPECT_EQ(calendar.events.size(), 13);
    const ICSCalendar zones = ICSCalendar::read(corpus(QStringLiteral("zones.ics")));
    EXPECT_EQ(zones.zones.size(), 2);
    EXPECT_TRUE(zones.zones.contains(QStringLiteral("Custom Standard Time")));
}
