/*
 * Checks how a wall time gets its offset from UTC, either from a VTIMEZONE block in the feed or
 * from a zone of the time-zone database found by name. It first covers the parts, offset texts,
 * feed definitions and name lookup, then the conversion of wall times at clock changes. The last
 * test shows which source wins for a given TZID and what is used when neither knows it.
 */
#include "CalendarTestSupport.h"

#include <gtest/gtest.h>

using namespace CalendarTest;

namespace {

// Dereferences the result without a check, so the body must be a definition that can be used;
// broken ones go through ICSTimeZone::read directly.
ICSTimeZone zoneOf(const QString &body)
{
    const QList<ICSParser::Component> blocks = ICSParser::components(body);
    return *ICSTimeZone::read(blocks.front());
}

// Both changes fall at 01:00 UTC: 03:00 at +0200 on the last Sunday of October and 02:00 at +0100
// on the last Sunday of March. Onset times are read with the offset in force before them.
const QString europe = QStringLiteral(
    "BEGIN:VTIMEZONE\nTZID:Europe Custom\n"
    "BEGIN:STANDARD\nDTSTART:19701025T030000\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\n"
    "BEGIN:DAYLIGHT\nDTSTART:19700329T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\n"
    "END:VTIMEZONE\n");

} // namespace

TEST(ICSZones, OffsetTexts)
{
    // A sign and four or six digits are needed, and outer spaces are ignored. +013045 is 3600 +
    // 1800 + 45 = 5445, and +2560 is taken as 25 hours and 60 minutes.
    const std::vector<std::pair<const char *, std::optional<int>>> cases = {
        {"+0100", 3600}, {"-0500", -18000}, {"+013045", 5445}, {" +0000 ", 0}, {"+2560", 93600},
        {"0100", std::nullopt}, {"+100", std::nullopt}, {"+01:00", std::nullopt}, {"+01000", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(ICSTimeZone::offset(QString::fromLatin1(text)), expected) << text;
}

TEST(ICSZones, UnusableDefinitionsGiveNoZone)
{
    const auto read = [](const char *text) {
        return ICSTimeZone::read(ICSParser::components(QString::fromLatin1(text)).front());
    };
    // Each definition lacks one thing: a STANDARD or DAYLIGHT block, then TZOFFSETTO, then the
    // TZID.
    EXPECT_FALSE(read("BEGIN:VTIMEZONE\nTZID:X\nBEGIN:OTHER\nEND:OTHER\nEND:VTIMEZONE\n"));
    EXPECT_FALSE(read("BEGIN:VTIMEZONE\nTZID:X\nBEGIN:STANDARD\nDTSTART:19700101T000000\nTZOFFSETFROM:+0100\nEND:STANDARD\nEND:VTIMEZONE\n"));
    EXPECT_FALSE(read("BEGIN:VTIMEZONE\nBEGIN:STANDARD\nDTSTART:19700101T000000\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0100\nEND:STANDARD\nEND:VTIMEZONE\n"));
}

TEST(ICSZones, FeedZoneOffsetsFollowTheirRules)
{
    const ICSTimeZone zone = zoneOf(europe);
    EXPECT_EQ(zone.secondsFromGMT(at("2024-07-01T12:00:00Z")), 7200);
    EXPECT_EQ(zone.secondsFromGMT(at("2024-01-15T12:00:00Z")), 3600);
    // The new offset holds from the very second of the change, 02:00 at +0100 or 01:00Z; one
    // second earlier the old one still applies.
    EXPECT_EQ(zone.secondsFromGMT(at("2024-03-31T01:00:00Z")), 7200);
    EXPECT_EQ(zone.secondsFromGMT(at("2024-03-31T00:59:59Z")), 3600);
    EXPECT_EQ(zone.secondsFromGMT(at("1960-01-01T00:00:00Z")), 3600); // before every onset: the earliest's offsetFrom
    const ICSTimeZone broken = zoneOf(QStringLiteral(
        "BEGIN:VTIMEZONE\nTZID:B\nBEGIN:STANDARD\nDTSTART:20000101T000000\nRRULE:FREQ=HOURLY\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0300\nEND:STANDARD\nEND:VTIMEZONE\n"));
    // The hourly rule cannot be read, yet its DTSTART still counts as an onset. Midnight at +0100
    // is 23:00Z on 31 December, so 22:59:59Z is the last second with the old offset.
    EXPECT_EQ(broken.secondsFromGMT(at("2000-01-01T00:00:00Z")), 10800);
    EXPECT_EQ(broken.secondsFromGMT(at("1999-12-31T22:59:59Z")), 3600);
    const ICSTimeZone india = zoneOf(QStringLiteral(
        "BEGIN:VTIMEZONE\nTZID:I\nBEGIN:STANDARD\nDTSTART:19700101T000000\nTZOFFSETFROM:+0530\nTZOFFSETTO:+0530\nEND:STANDARD\nEND:VTIMEZONE\n"));
    EXPECT_EQ(ICSZone::of(&india).instant(wall("2024-06-10T09:00:00")), at("2024-06-10T03:30:00Z"));
}

TEST(ICSZones, NamesOfTheDatabase)
{
    // A leading path is cut off until a database name remains, and surrounding quotes are removed.
    EXPECT_EQ(ICSZones::named(QStringLiteral("/example.org/20240101_1/America/New_York"))->id(), QByteArray("America/New_York"));
    EXPECT_EQ(ICSZones::named(QStringLiteral("\"Europe/Paris\""))->id(), QByteArray("Europe/Paris"));
    EXPECT_FALSE(ICSZones::named(QStringLiteral("EST")));
    // A name of three parts is kept whole, not cut down to its last two.
    EXPECT_EQ(ICSZones::named(QStringLiteral("America/Argentina/Buenos_Aires"))->id(), QByteArray("America/Argentina/Buenos_Aires"));
    // Names with ".." in them give no zone.
    EXPECT_FALSE(ICSZones::named(QStringLiteral("../../etc/passwd")));
    EXPECT_FALSE(ICSZones::named(QStringLiteral("Europe/../Berlin")));
    EXPECT_FALSE(ICSZones::named(QStringLiteral("..")));
    EXPECT_EQ(ICSZones::windows().size(), 42);
    // Each name in the table is looked up in the database of the machine running the test, so old
    // zone data there can make this fail.
    for (auto it = ICSZones::windows().cbegin(); it != ICSZones::windows().cend(); ++it)
        EXPECT_TRUE(QTimeZone(it.value().toUtf8()).isValid()) << it.key().toStdString();
}

TEST(ICSZones, GapsAndOverlapsOfDatabaseZonesArePinned)
{
    const QTimeZone newYork("America/New_York");
    // 02:30 on 2024-03-10 does not exist: read with the offset before the gap, it is 03:30 EDT.
    EXPECT_EQ(ICSZones::instant(newYork, wall("2024-03-10T02:30:00")), at("2024-03-10T07:30:00Z"));
    // 01:30 on 2024-11-03 happens twice: the first passage (EDT) is taken.
    EXPECT_EQ(ICSZones::instant(newYork, wall("2024-11-03T01:30:00")), at("2024-11-03T05:30:00Z"));
    // After the overlap 02:30 happens once, in winter time, five hours behind UTC.
    EXPECT_EQ(ICSZones::instant(newYork, wall("2024-11-03T02:30:00")), at("2024-11-03T07:30:00Z"));
    const QTimeZone berlin("Europe/Berlin");
    // The same two rules in Berlin: the missing 02:30 is read at +0100, giving 01:30Z, and the
    // doubled one at +0200, giving 00:30Z.
    EXPECT_EQ(ICSZones::instant(berlin, wall("2024-03-31T02:30:00")), at("2024-03-31T01:30:00Z"));
    EXPECT_EQ(ICSZones::instant(berlin, wall("2024-10-27T02:30:00")), at("2024-10-27T00:30:00Z"));
    EXPECT_EQ(ICSZones::offset(berlin, at("2024-07-01T00:00:00Z")), 7200);
    // Summer time is still applied centuries ahead.
    EXPECT_EQ(ICSZones::offset(berlin, at("2300-07-01T00:00:00Z")), 7200);
}

TEST(ICSZones, ResolvingTheZoneOfADateTime)
{
    const ICSExpansion expansion = expansionOf(corpus(QStringLiteral("zones.ics")));
    const auto zoneOfTZID = [&](const QString &id) {
        return expansion.zone(ICSDateTime{2024, 6, 1, 9, 0, 0, ICSDateTime::Kind::zoned(id)});
    };
    EXPECT_EQ(zoneOfTZID(QStringLiteral("W. Europe Standard Time")).known->id(), QByteArray("Europe/Berlin"));
    // The trailing space is not trimmed, so the name matches nothing and falls back to New York,
    // just like Nowhere.
    EXPECT_EQ(zoneOfTZID(QStringLiteral("W. Europe Standard Time ")).known->id(), QByteArray("America/New_York"));
    EXPECT_EQ(zoneOfTZID(QStringLiteral("Nowhere")).known->id(), QByteArray("America/New_York"));
    EXPECT_EQ(zoneOfTZID(QStringLiteral("Custom Standard Time")).feed->id, QStringLiteral("Custom Standard Time"));
    // A database name wins over the feed's own definition of it.
    const ICSExpansion defining = expansionOf(QStringLiteral(
        "BEGIN:VCALENDAR\nBEGIN:VTIMEZONE\nTZID:Europe/Berlin\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
        "TZOFFSETFROM:+0900\nTZOFFSETTO:+0900\nEND:STANDARD\nEND:VTIMEZONE\nEND:VCALENDAR\n"));
    EXPECT_TRUE(defining.zone(ICSDateTime{2024, 6, 1, 9, 0, 0, ICSDateTime::Kind::zoned(QStringLiteral("Europe/Berlin"))}).known);
    EXPECT_EQ(expansion.zone(ICSDateTime{2024, 6, 1, 9, 0, 0, ICSDateTime::Kind::utc()}).known->id(), QByteArray("UTC"));
}
