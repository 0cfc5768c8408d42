/*
 * Checks how calendar text becomes dated events inside a window of time. One test compares all of
 * 2024 for six corpora with the results of peer libraries stored in expected.json: both sides are
 * brought to the same sorted rows, and the agreed differences are dropped from both before they
 * are compared. The other tests pin down what such rows cannot show, such as occurrence keys,
 * cancelled status, unreadable rules, limits and links. Floating and all-day events depend on the
 * local zone, which is either the process's own or America/New_York.
 */
#include "CalendarTestSupport.h"

#include "Calendar/JoinLink.h"
#include "Support/JSONValue.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace CalendarTest;

namespace {

// Holds just what both sides can state about an occurrence, with times in seconds since 1970.
// Equality covers all four fields, so a match must agree to the second and in its title.
struct Row {
    QString uid;
    QString summary;
    qint64 start;
    qint64 end;
    bool operator==(const Row &) const = default;
    bool operator<(const Row &other) const
    {
        // Compares the same four fields as the equality, start first, so only identical rows tie.
        // The matching itself does not need the order; it makes failures print by time.
        return std::tie(start, summary, uid, end) < std::tie(other.start, other.summary, other.uid, other.end);
    }
};

// GoogleTest finds this function by the type of its argument, so it must stay in the namespace of
// Row. Times are printed in UTC, whatever the local zone.
void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.uid.toStdString() << " " << QDateTime::fromSecsSinceEpoch(row.start, QTimeZone::utc()).toString(Qt::ISODate).toStdString()
         << "–" << QDateTime::fromSecsSinceEpoch(row.end, QTimeZone::utc()).toString(Qt::ISODate).toStdString() << " "
         << row.summary.toStdString();
}

// A file that cannot be opened or parsed gives an empty object, not an error. The comparison test
// notices this through its check that the peers' rows are not empty.
QJsonObject expected()
{
    QFile file(fixturePath(QStringLiteral("expected.json")));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

QList<Row> oracle(const QString &name)
{
    QList<Row> rows;
    for (const QJsonValue &value : expected().value(QStringLiteral("corpora")).toObject().value(name).toArray()) {
        const QJsonObject row = value.toObject();
        // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53, far
        // beyond these seconds.
        rows.append({row.value(QStringLiteral("uid")).toString(), row.value(QStringLiteral("summary")).toString(),
                     qint64(row.value(QStringLiteral("start")).toDouble()), qint64(row.value(QStringLiteral("end")).toDouble())});
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<Row> ours(const QString &name, qint64 from = at("2024-01-01T00:00:00Z"), qint64 to = at("2025-01-01T00:00:00Z"))
{
    // Passes the process's zone instead of the helper's fixed default, so this comparison also
    // depends on TZ having been set before main.
    const ICSExpansion expansion = expansionOf(corpus(name + QStringLiteral(".ics")), QTimeZone::systemTimeZone());
    QList<Row> rows;
    for (const CalendarEvent &event : expansion.occurrences(from, to).events)
        rows.append({event.externalID, event.title, event.start.toSecsSinceEpoch(), event.end.toSecsSinceEpoch()});
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Where the peer libraries and this engine part ways on purpose. An entry
// drops one occurrence (at `start`, or every one of the uid when it is 0)
// from both sides before they are compared.
struct Divergence {
    const char *uid;
    qint64 start;
    // Not read by the code: it keeps the reason beside the exemption.
    const char *why;
};

// These at() calls run before main, while static objects are set up. Each text ends in Z, so the
// values do not depend on whether TZ is already set by then.
const Divergence divergences[] = {
    {"standup@test", at("2024-01-10T08:30:00Z"),
     "a date-only EXDATE of a timed series removes that day's occurrence at the series' time; the peers match dates to nothing"},
    {"sameday@test", 0, "an all-day event whose DTEND equals its DTSTART lasts one day here; the peers give it no length"},
    {"windows-35@test", 0, "\"Mexico Standard Time\" is America/Mexico_City in the table here; the peers read another zone"},
    {"twice@test", at("2024-03-03T17:30:00Z"),
     "DTSTART counts as the first instant towards COUNT even when the rule would not make it; the peers add it beside COUNT"},
    {"vendor@test", 0, "a vendor path before a zone name is stripped here; the peers read the TZID in the local zone"},
    {"overlap@test", 0, "a reading that happens twice is its first passage here (RFC 5545); the peers take the second"},
};

// Works on its own copy of the rows. An entry with a start drops only the row at exactly that
// second: for standup@test the occurrence of 10 January goes, while the rest of the series is
// still compared.
QList<Row> without(QList<Row> rows)
{
    rows.removeIf([&](const Row &row) {
        for (const Divergence &divergence : divergences) {
            if (row.uid == QLatin1String(divergence.uid) && (divergence.start == 0 || divergence.start == row.start))
                return true;
        }
        return false;
    });
    return rows;
}

} // namespace

// Guards the ground the comparison stands on: in a zone without clock changes, each local day has
// 24 hours and the expected rows would not fit.
TEST(ICSExpansion, TheCalendarTestsRunInAZoneWithDaylightSaving)
{
    const QTimeZone local = QTimeZone::systemTimeZone();
    EXPECT_TRUE(local.hasDaylightTime()) << local.id().toStdString();
}

TEST(ICSExpansion, MatchesThePeerLibrariesOnEveryCorpus)
{
    for (const char *name : {"recurrence", "zones", "allday", "floating", "windows", "joinlinks"}) {
        SCOPED_TRACE(name);
        const QList<Row> theirs = without(oracle(QString::fromLatin1(name)));
        const QList<Row> mine = without(ours(QString::fromLatin1(name)));
        // Without this an unknown corpus name or an unreadable expected.json could leave nothing
        // to compare and still pass.
        EXPECT_FALSE(theirs.isEmpty());
        // Searches in both directions, so that an extra occurrence and a lost one are each
        // reported with the side they are on.
        for (const Row &row : mine)
            EXPECT_TRUE(theirs.contains(row)) << "only here: " << testing::PrintToString(row);
        for (const Row &row : theirs)
            EXPECT_TRUE(mine.contains(row)) << "only in the peers: " << testing::PrintToString(row);
    }
}

TEST(ICSExpansion, SingleEventsAndTheirWindow)
{
    // The second event has no DTEND and so has no length, which the checks on the window's edges
    // below rely on.
    const QString text = QStringLiteral(
        "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nSUMMARY:Talk\nDTSTART:20240115T100000Z\nDTEND:20240115T110000Z\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:z\nSUMMARY:Zero\nDTSTART:20240116T100000Z\nEND:VEVENT\nEND:VCALENDAR\n");
    const ICSExpansion expansion = expansionOf(text);
    const auto events = expansion.occurrences(at("2024-01-15T00:00:00Z"), at("2024-01-16T00:00:00Z")).events;
    ASSERT_EQ(events.size(), 1);
    // An event that does not repeat has the fixed key single() in place of a time, and its id ends
    // in "@0".
    EXPECT_EQ(events[0].occurrence, CalendarEvent::single());
    EXPECT_FALSE(events[0].isRecurring);
    EXPECT_EQ(events[0].externalID, QStringLiteral("a"));
    EXPECT_EQ(events[0].eventID, QStringLiteral("a"));
    EXPECT_EQ(events[0].id(), QStringLiteral("a@0"));
    // The talk lasts from 10:00 to 11:00. A window opening at 10:30 still shows it because they
    // overlap; one opening at 11:00 does not, since an end equal to `from` is already past.
    EXPECT_EQ(expansion.occurrences(at("2024-01-15T10:30:00Z"), at("2024-01-16T00:00:00Z")).events.size(), 1);
    EXPECT_EQ(expansion.occurrences(at("2024-01-15T11:00:00Z"), at("2024-01-16T00:00:00Z")).events.size(), 0);
    // A zero-length event at exactly `from` is in; at exactly `to` it is not.
    EXPECT_EQ(expansion.occurrences(at("2024-01-16T10:00:00Z"), at("2024-01-17T00:00:00Z")).events.size(), 1);
    EXPECT_EQ(expansion.occurrences(at("2024-01-16T00:00:00Z"), at("2024-01-16T10:00:00Z")).events.size(), 0);
}

TEST(ICSExpansion, OverridesExceptionsAndCancelledOccurrences)
{
    const ICSExpansion expansion = expansionOf(corpus(QStringLiteral("recurrence.ics")));
    const auto result = expansion.occurrences(at("2024-01-08T00:00:00Z"), at("2024-01-11T00:00:00Z"));
    // The pointers lead into result.events, so `result` must stay alive and unchanged while they
    // are used.
    QList<const CalendarEvent *> standups;
    for (const CalendarEvent &event : result.events) {
        if (event.externalID == QLatin1String("standup@test"))
            standups.append(&event);
    }
    ASSERT_EQ(standups.size(), 2); // the 10th is excluded by a date-only EXDATE
    EXPECT_EQ(standups[0]->title, QStringLiteral("Standup (moved)"));
    EXPECT_EQ(standups[0]->start, QDateTime::fromSecsSinceEpoch(at("2024-01-08T09:30:00Z"), QTimeZone::utc()));
    // The override moves the start from 08:30 to 09:30 UTC, but the occurrence keeps the original
    // 08:30. That key ties the moved meeting to its place in the series.
    EXPECT_EQ(standups[0]->occurrence, QDateTime::fromSecsSinceEpoch(at("2024-01-08T08:30:00Z"), QTimeZone::utc()));
    EXPECT_TRUE(standups[0]->isRecurring);
    // A cancelled occurrence stays in the result and carries its status, unlike one removed by
    // EXDATE, which is gone.
    EXPECT_EQ(standups[1]->status, CalendarEvent::Status::cancelled);
    EXPECT_EQ(standups[0]->timeZone->id(), QByteArray("Europe/Berlin"));
    // An override without a master is shown on its own, keyed by its RECURRENCE-ID.
    auto orphan = expansion.occurrences(at("2024-03-15T00:00:00Z"), at("2024-03-16T00:00:00Z")).events;
    orphan.removeIf([](const CalendarEvent &event) { return event.externalID != QLatin1String("orphan@test"); });
    ASSERT_EQ(orphan.size(), 1);
    EXPECT_TRUE(orphan[0].isRecurring);
    EXPECT_EQ(orphan[0].occurrence, QDateTime::fromSecsSinceEpoch(at("2024-03-15T10:00:00Z"), QTimeZone::utc()));
    EXPECT_EQ(orphan[0].location, std::nullopt);
}

TEST(ICSExpansion, WeeklyAcrossDaylightSavingKeepsTheClockTime)
{
    const ICSExpansion expansion = expansionOf(corpus(QStringLiteral("zones.ics")));
    QList<qint64> starts;
    for (const CalendarEvent &event : expansion.occurrences(at("2024-03-01T00:00:00Z"), at("2024-03-20T00:00:00Z")).events) {
        if (event.externalID == QLatin1String("weekly-ny@test"))
            starts.append(event.start.toSecsSinceEpoch());
    }
    ASSERT_EQ(starts.size(), 3);
    EXPECT_EQ(starts[1] - starts[0], 7 * 86400);
    // A meeting at the same New York clock time comes an hour earlier in UTC once the offset goes
    // from -5 to -4 hours: 604800 - 3600 = 601200 seconds.
    EXPECT_EQ(starts[2] - starts[1], 7 * 86400 - 3600); // 10 March moved the clocks forward
}

TEST(ICSExpansion, AllDayEventsCoverWholeLocalDays)
{
    const ICSExpansion expansion = expansionOf(corpus(QStringLiteral("allday.ics")), QTimeZone("America/New_York"));
    // The window is exactly the local day: midnight is 05:00 UTC before the change and 04:00 UTC
    // after it, which leaves 23 hours. Adding a fixed 86400 seconds to the start would run an hour
    // into the next day.
    const auto events = expansion.occurrences(at("2024-03-10T05:00:00Z"), at("2024-03-11T04:00:00Z")).events;
    const auto spring = std::find_if(events.begin(), events.end(), [](const CalendarEvent &e) { return e.externalID == QLatin1String("spring@test"); });
    ASSERT_NE(spring, events.end());
    EXPECT_EQ(spring->end.toSecsSinceEpoch() - spring->start.toSecsSinceEpoch(), 23 * 3600);
    EXPECT_TRUE(spring->isAllDay);
    // In autumn the offsets swap: from 04:00 UTC to 05:00 UTC on the next day is 25 hours.
    const auto autumn = expansion.occurrences(at("2024-11-03T04:00:00Z"), at("2024-11-04T05:00:00Z")).events;
    const auto fall = std::find_if(autumn.begin(), autumn.end(), [](const CalendarEvent &e) { return e.externalID == QLatin1String("autumn@test"); });
    ASSERT_NE(fall, autumn.end());
    EXPECT_EQ(fall->end.toSecsSinceEpoch() - fall->start.toSecsSinceEpoch(), 25 * 3600);
    // This UTC day runs from 20:00 to 20:00 in New York and so touches two local days, yet only
    // one event may appear, with the full 24 hours of an ordinary day.
    const auto same = expansion.occurrences(at("2024-04-15T00:00:00Z"), at("2024-04-16T00:00:00Z")).events;
    ASSERT_EQ(same.size(), 1);
    EXPECT_EQ(same[0].end.toSecsSinceEpoch() - same[0].start.toSecsSinceEpoch(), 86400);
}

// FREQ=HOURLY is not expanded. The event appears once at its DTSTART with isShownOnce set, and the
// series adds one to `unreadable`, so that nothing disappears unnoticed.
TEST(ICSExpansion, UnreadableRulesShowTheirStartAndAreCounted)
{
    const ICSExpansion expansion = expansionOf(QStringLiteral(
        "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:h\nSUMMARY:Hourly\nDTSTART:20240115T100000Z\nRRULE:FREQ=HOURLY\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:h\nSUMMARY:Second master\nDTSTART:20240115T120000Z\nEND:VEVENT\nEND:VCALENDAR\n"));
    const auto result = expansion.occurrences(at("2024-01-15T00:00:00Z"), at("2024-01-16T00:00:00Z"));
    EXPECT_EQ(result.unreadable, 1);
    // Both events share the UID "h" and both start inside the window. The first master wins and
    // the second is dropped, which is why one event is left.
    ASSERT_EQ(result.events.size(), 1);
    EXPECT_EQ(result.events[0].title, QStringLiteral("Hourly"));
    EXPECT_TRUE(result.events[0].isShownOnce);
}

TEST(ICSExpansion, HostileRulesEndInBoundedTime)
{
    // Started before the text is read, so the limit at the end covers parsing as well as both
    // expansions.
    QElapsedTimer timer;
    timer.start();
    const ICSExpansion expansion = expansionOf(corpus(QStringLiteral("hostile.ics")));
    // Far from its start, the yearly rule of every second of every day with a
    // COUNT of 2^63-1 must count its way there: it runs out of its budget and
    // counts as unreadable. So does nothing else: the daily COUNT from 1970
    // walks its periods within the cap.
    const auto june = expansion.occurrences(at("2024-06-01T00:00:00Z"), at("2024-06-02T00:00:00Z"));
    EXPECT_EQ(june.unreadable, 1);
    EXPECT_EQ(std::count_if(june.events.begin(), june.events.end(),
                            [](const CalendarEvent &event) { return event.externalID == QLatin1String("huge-count@test"); }), 1);
    // Near its start the daily rule of every second stops at 1000 per series.
    const auto result = expansion.occurrences(at("2024-01-01T00:00:00Z"), at("2024-01-02T00:00:00Z"));
    qsizetype daily = 0;
    qsizetype repeated = 0;
    for (const CalendarEvent &event : result.events) {
        daily += event.externalID == QLatin1String("every-second-daily@test");
        repeated += event.externalID == QLatin1String("repeated@test");
    }
    // A day has 86400 seconds, so the rule could make far more occurrences than the cap allows.
    // Reaching exactly the cap shows that the expansion was cut there and not given up.
    EXPECT_EQ(daily, ICSExpansion::maximumPerSeries);
    EXPECT_EQ(repeated, 1); // BYHOUR=9,9;COUNT=3: one instant a day, not two copies
    EXPECT_LT(timer.elapsed(), 30000); // generous for a debug build on a busy machine; the benchmark holds the target
}

TEST(ICSExpansion, LinksOfEvents)
{
    const ICSExpansion expansion = expansionOf(corpus(QStringLiteral("joinlinks.ics")));
    // Keyed by UID alone, which suits events that occur once in this window: a later occurrence
    // would replace an earlier one.
    QHash<QString, CalendarEvent> byUID;
    for (const CalendarEvent &event : expansion.occurrences(at("2024-08-01T00:00:00Z"), at("2024-08-07T00:00:00Z")).events)
        byUID.insert(event.externalID, event);
    EXPECT_EQ(byUID[QStringLiteral("conference@test")].url, QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")));
    // join() is asked here in place of the url field: it gives the meeting's address together with
    // the name of its service.
    EXPECT_EQ(byUID[QStringLiteral("teams@test")].join()->service, QStringLiteral("Teams"));
    EXPECT_EQ(byUID[QStringLiteral("wrapped@test")].join()->url, QUrl(QStringLiteral("https://zoom.us/j/987654321")));
    // Only web addresses are kept as an event's link.
    EXPECT_FALSE(byUID[QStringLiteral("unsafe-url@test")].url);
    EXPECT_FALSE(byUID[QStringLiteral("file-url@test")].url);
    // An ordinary https page is kept as the link although it belongs to no meeting service.
    EXPECT_EQ(byUID[QStringLiteral("web-url@test")].url, QUrl(QStringLiteral("https://example.org/event/6")));
}
