/*
 * Follows calendar and reminder monitors from their query text to what the user sees. Query text
 * is parsed into settings, events become result rows with a phase, an alert flag and the time of
 * the next change, and a provider ties this to a saved connector and a folder. Rows from a run are
 * then turned back into items and live details. Each provider gets its clock as a function and New
 * York as its zone, so phases and wordings are exact. Connectors are stored in a temporary
 * directory and secrets in memory.
 */
#include "CalendarTestSupport.h"

#include "Calendar/CalendarFolder.h"
#include "Calendar/CalendarProvider.h"
#include "Calendar/RemindersProvider.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/WatchDefinition.h"
#include "Connectors/Secrets.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

using namespace CalendarTest;

namespace {

QDateTime providerUtc(const char *iso)
{
    return QDateTime::fromSecsSinceEpoch(at(iso), QTimeZone::utc());
}

// Returns the message of a thrown E, or a marker when nothing is thrown. An exception of an
// unrelated type is not caught and fails the test, so the type is checked along with the text.
template <typename E>
QString providerErrorOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const E &error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

// A plain single event in the Work calendar, with the uid doubling as title so that rows are easy
// to recognise. The end is derived from the length: 30 minutes give start plus 1800 seconds. Tests
// change only the field they are about.
CalendarEvent meeting(const QString &uid, const QDateTime &start, qint64 minutes)
{
    CalendarEvent event;
    event.externalID = uid;
    event.eventID = uid;
    event.occurrence = CalendarEvent::single();
    event.title = uid;
    event.start = start;
    event.end = start.addSecs(minutes * 60);
    event.calendarID = QStringLiteral("work");
    event.calendarTitle = QStringLiteral("Work");
    return event;
}

// Looks the column up by name, so tests do not depend on column order. A cell without a value and
// a missing column give different markers, which keeps the two apart in a failure. The row must
// exist, so callers check the row count where it is in doubt.
QString cell(const ResultSet &result, qsizetype row, const char *column)
{
    for (qsizetype i = 0; i < result.columns.size(); ++i) {
        if (result.columns[i].name == QLatin1String(column))
            return result.rows.at(row).value(i).value_or(QStringLiteral("(null)"));
    }
    return QStringLiteral("(no column)");
}

// The id matters for change monitors: their snapshot is kept under it, so two definitions with the
// same id would share one.
WatchDefinition definition(const QString &kind, const QString &body, const QString &id = QStringLiteral("m.sql"))
{
    WatchDefinition made;
    made.id = id;
    made.kind = kind;
    made.body = body;
    return made;
}

} // namespace

TEST(CalendarQuery, ReadsAndWritesItsWords)
{
    // Empty text and a default query stand for each other in both directions, so unset words are
    // not written out.
    EXPECT_EQ(CalendarQuery::parse(QString()), CalendarQuery());
    EXPECT_EQ(CalendarQuery().query(), QString());
    // Zero is a valid warning time and the lower bound; 60 is the upper one. A lead without a unit
    // counts as minutes.
    EXPECT_EQ(CalendarQuery::parse(QStringLiteral("lead:0m")).lead, 0);
    EXPECT_EQ(CalendarQuery::parse(QStringLiteral("lead:60")).lead, 60);
    // Spans are held in hours: 7d is 7 × 24 = 168. The unit may be upper case, so 2D is 48.
    EXPECT_EQ(CalendarQuery::parse(QStringLiteral("horizon:7d")).horizonHours, 168);
    EXPECT_EQ(CalendarQuery::parse(QStringLiteral("horizon:2D")).horizonHours, 48);
    // Keywords match in any case, while calendar names keep theirs. The list keeps its order and
    // its duplicates: A, B, A.
    const CalendarQuery mixed = CalendarQuery::parse(QStringLiteral("Lead:5m -AllDay status:Pending calendar:A calendar:B calendar:A"));
    EXPECT_EQ(mixed.lead, 5);
    EXPECT_TRUE(mixed.leaveOut.contains(CalendarQuery::LeaveOut::allDay));
    EXPECT_TRUE(mixed.pendingOnly);
    EXPECT_EQ(mixed.calendars, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")}));
    // One value above the range, one below it and one with an unknown unit all get the same
    // message, which quotes the word as written.
    for (const char *bad : {"lead:61m", "lead:-1m", "lead:5min"})
        EXPECT_EQ(providerErrorOf<CalendarError>([&] { CalendarQuery::parse(QString::fromLatin1(bad)); }),
                  QString::fromLatin1(bad) + QStringLiteral(" is not a warning time: write minutes from 0 to 60, like lead:5m."));
    // Unlike lead, a horizon needs its unit: a bare 12 could mean hours or days.
    EXPECT_EQ(providerErrorOf<CalendarError>([] { CalendarQuery::parse(QStringLiteral("horizon:12")); }),
              QStringLiteral("horizon:12 is not a span: write hours or days, like horizon:12h or horizon:7d."));
    // The message is about the first word of the text, lead:99, so one problem is reported at a
    // time.
    EXPECT_EQ(providerErrorOf<CalendarError>([] { CalendarQuery::parse(QStringLiteral("lead:99 horizon:0h")); }),
              QStringLiteral("lead:99 is not a warning time: write minutes from 0 to 60, like lead:5m."));
    EXPECT_EQ(providerErrorOf<CalendarError>([] { CalendarQuery::parse(QStringLiteral("status:accepted")); }),
              QStringLiteral("status:accepted is not known: the one status is status:pending."));
    CalendarQuery record;
    record.lead = 5;
    record.horizonHours = 12;
    record.calendars = {QStringLiteral("X")};
    record.pendingOnly = true;
    // Set in the opposite order to the one expected below: the writer has a fixed order, so equal
    // queries give equal text.
    record.leaveOut = {CalendarQuery::LeaveOut::solo, CalendarQuery::LeaveOut::allDay};
    EXPECT_EQ(record.query(), QStringLiteral("lead:5m horizon:12h calendar:X status:pending -allday -solo"));
    record = CalendarQuery();
    // 48 hours are written as 2d, while the 12 above stay hours because they do not fill a day.
    // Parsing the text gives the same record back.
    record.horizonHours = 48;
    EXPECT_EQ(record.query(), QStringLiteral("horizon:2d"));
    EXPECT_EQ(CalendarQuery::parse(record.query()), record);
}

TEST(CalendarMonitors, SettingsOfEachKind)
{
    using CalendarMonitors::settings;
    // settings() adds the limits of each monitor kind to what parsing accepts. For meetings 24
    // hours is the last value allowed and 25 the first refused.
    EXPECT_EQ(settings(CalendarMonitor::meetings, QStringLiteral("horizon:24h")).horizonHours, 24);
    EXPECT_EQ(providerErrorOf<CalendarError>([] { settings(CalendarMonitor::meetings, QStringLiteral("horizon:25h")); }),
              QStringLiteral("horizon: lists meetings from 1 to 24 hours ahead, like horizon:12h."));
    EXPECT_EQ(settings(CalendarMonitor::changes, QStringLiteral("horizon:1d")).horizonHours, 24);
    // 14 days are 336 hours; 15d makes 360 and is refused. The wording differs from that for
    // meetings because each kind has its own range.
    EXPECT_EQ(providerErrorOf<CalendarError>([] { settings(CalendarMonitor::changes, QStringLiteral("horizon:15d")); }),
              QStringLiteral("horizon: watches from 1 to 14 days ahead, like horizon:7d."));
    // Both this word and status:pending below parse without error. They are refused only because
    // the kind has no use for them.
    EXPECT_EQ(providerErrorOf<CalendarError>([] { settings(CalendarMonitor::changes, QStringLiteral("lead:5m")); }),
              QStringLiteral("lead: is for Meetings, which warn before they start."));
    EXPECT_EQ(providerErrorOf<CalendarError>([] { settings(CalendarMonitor::meetings, QStringLiteral("status:pending")); }),
              QStringLiteral("status:pending is for Invitations and changes, not Meetings."));
    // A meetings monitor without a lead warns five minutes ahead.
    EXPECT_EQ(settings(CalendarMonitor::meetings, QString()).lead, 5);
}

TEST(CalendarRows, MeetingsPhasesAndTheNextChange)
{
    // The events sit on the edges around 10:00 with a lead of 5 minutes: one starts at exactly
    // 10:05, one a second later, and one ends at exactly 10:00.
    const QDateTime now = providerUtc("2024-01-15T10:00:00Z");
    CalendarEvent running = meeting(QStringLiteral("running"), now.addSecs(-600), 30);
    CalendarEvent soon = meeting(QStringLiteral("soon"), now.addSecs(300), 30);
    CalendarEvent later = meeting(QStringLiteral("later"), now.addSecs(301), 30);
    CalendarEvent declined = meeting(QStringLiteral("declined"), now.addSecs(120), 30);
    declined.myAnswer = CalendarEvent::Answer::declined;
    CalendarEvent cancelled = meeting(QStringLiteral("cancelled"), now.addSecs(60), 30);
    cancelled.status = CalendarEvent::Status::cancelled;
    CalendarEvent ended = meeting(QStringLiteral("ended"), now.addSecs(-1800), 30);
    // The input is out of order on purpose. The cancelled event and the one ending at this very
    // moment drop out, and the rest come back by start: running, declined, soon, later.
    const QList<CalendarEvent> listed = CalendarRows::listed({later, soon, running, declined, cancelled, ended}, CalendarMonitor::meetings,
                                                             CalendarQuery(), now, now.addSecs(12 * 3600));
    ASSERT_EQ(listed.size(), 4);
    const CalendarRows::Answer answer = CalendarRows::meetings(listed, 5, now);
    EXPECT_EQ(cell(answer.result, 0, "TITLE"), QStringLiteral("running"));
    // A meeting under way keeps the phase "soon"; there is no separate word for it.
    EXPECT_EQ(cell(answer.result, 0, "PHASE"), QStringLiteral("soon"));
    // A declined meeting stays in the list but does not alert.
    EXPECT_EQ(cell(answer.result, 1, "TITLE"), QStringLiteral("declined"));
    EXPECT_EQ(cell(answer.result, 1, "ALERT"), QStringLiteral("false"));
    EXPECT_EQ(cell(answer.result, 2, "PHASE"), QStringLiteral("soon"));
    EXPECT_EQ(cell(answer.result, 2, "ALERT"), QStringLiteral("true"));
    EXPECT_EQ(cell(answer.result, 3, "PHASE"), QStringLiteral("later"));
    // The next change is when "later" enters its warning time: 10:05:01 minus 5 minutes is
    // 10:00:01. That comes before the running meeting's end at 10:20.
    EXPECT_EQ(answer.nextChange, now.addSecs(1));
    // The ID joins the event's id and its occurrence, and a single event has 0 there. Times are
    // written as seconds since 1970.
    EXPECT_EQ(cell(answer.result, 0, "ID"), QStringLiteral("running@0"));
    EXPECT_EQ(cell(answer.result, 0, "START"), QString::number(now.addSecs(-600).toSecsSinceEpoch()));
    EXPECT_EQ(answer.result.columns.size(), 21);
}

TEST(CalendarRows, ChangesAgainstThePreviousSnapshot)
{
    const QDateTime now = providerUtc("2024-01-15T10:00:00Z");
    const QDateTime until = now.addSecs(7 * 86400);
    const CalendarEvent in5days = meeting(QStringLiteral("five"), now.addSecs(5 * 86400), 60);
    // This event starts 6 days and 1 hour ahead, so inside the last day of the 7-day window; the
    // other lies well before it.
    const CalendarEvent in6days = meeting(QStringLiteral("six"), now.addSecs(6 * 86400 + 3600), 60);
    // Without an earlier snapshot nothing counts as new. The event near the window's end stays
    // quiet for now, the closer one alerts, and the change word falls back to "updated".
    const auto first = CalendarRows::changes({in5days, in6days}, std::nullopt, now, until);
    EXPECT_EQ(cell(first.result, 0, "ALERT"), QStringLiteral("true"));
    EXPECT_EQ(cell(first.result, 1, "ALERT"), QStringLiteral("false"));
    EXPECT_EQ(cell(first.result, 0, "CHANGE"), QStringLiteral("updated"));
    // Stands for what the previous run saw: both events at their old times, and how far that run
    // looked.
    const CalendarChanges::Snapshot snapshot({in5days, in6days}, until);
    // Start and end shift together and the uid stays, so the event is matched with its old self
    // and reads "moved", not "new". WAS_START then gives the old start.
    CalendarEvent moved = in5days;
    moved.start = moved.start.addSecs(3600);
    moved.end = moved.end.addSecs(3600);
    const CalendarEvent added = meeting(QStringLiteral("added"), now.addSecs(86400), 30);
    CalendarEvent invited = meeting(QStringLiteral("invited"), now.addSecs(2 * 86400), 30);
    // This event is as unknown to the snapshot as "added", but a pending answer makes it "invited"
    // instead of "new".
    invited.myAnswer = CalendarEvent::Answer::pending;
    const auto second = CalendarRows::changes({added, invited, moved, in6days}, snapshot, now, until);
    EXPECT_EQ(cell(second.result, 0, "CHANGE"), QStringLiteral("new"));
    EXPECT_EQ(cell(second.result, 1, "CHANGE"), QStringLiteral("invited"));
    EXPECT_EQ(cell(second.result, 2, "CHANGE"), QStringLiteral("moved"));
    EXPECT_EQ(cell(second.result, 2, "WAS_START"), QString::number(in5days.start.toSecsSinceEpoch()));
    EXPECT_EQ(cell(second.result, 3, "CHANGE"), QStringLiteral("updated"));
    // The same event was quiet on the first run. Now that the snapshot knows it, it alerts.
    EXPECT_EQ(cell(second.result, 3, "ALERT"), QStringLiteral("true"));
    // One row over the limit: 501 are cut to 500 and flagged. Exactly 500 are complete, so the
    // flag must then be off.
    QList<ResultRow> many(501, ResultRow{QStringLiteral("x")});
    EXPECT_TRUE(CalendarRows::result(many).isTruncated);
    EXPECT_EQ(CalendarRows::result(many).rows.size(), 500);
    many.removeLast();
    EXPECT_FALSE(CalendarRows::result(many).isTruncated);
}

TEST(CalendarProvider, DraftsRunsAndTheTestRunLeavesTheSnapshot)
{
    QTemporaryDir dir;
    const LocalConnectorStore store = LocalConnectorStore(dir.filePath(QStringLiteral("connectors.json")), std::make_shared<MemorySecretStore>());
    // Held by the test as well as by the provider, so that the stored snapshots can be looked at
    // further down.
    const auto sources = std::make_shared<CalendarSources>();
    const QDateTime now = providerUtc("2024-01-08T06:00:00Z");
    // The clock stands still at 06:00 UTC, which is 01:00 in New York, so each run below sees the
    // same moment.
    const CalendarProvider provider(store, sources, nullptr, [now] { return now; }, QTimeZone("America/New_York"));
    const QString folder = fixturePath(QStringLiteral("folder"));
    // problemAdding returns the text of a problem, whereas add and draft throw it. A missing
    // folder and a relative path get different advice.
    EXPECT_EQ(provider.problemAdding({{QStringLiteral("name"), QStringLiteral("cal")}}),
              QStringLiteral("Name the calendar folder your calendar tool keeps in sync, like ~/.calendars."));
    EXPECT_EQ(provider.problemAdding({{QStringLiteral("name"), QStringLiteral("cal")}, {QStringLiteral("folder"), QStringLiteral("cals")}}),
              QStringLiteral("Write the calendar folder's full path, like ~/.calendars."));
    // The name is trimmed: the refusal below calls the connector "cal". A second folder connector
    // is refused even under another name.
    provider.add({{QStringLiteral("name"), QStringLiteral(" cal ")}, {QStringLiteral("folder"), folder}});
    EXPECT_EQ(providerErrorOf<CalendarError>([&] { provider.add({{QStringLiteral("name"), QStringLiteral("other")}, {QStringLiteral("folder"), folder}}); }),
              QStringLiteral("This computer's calendars are already added as cal."));
    EXPECT_EQ(providerErrorOf<CalendarError>([&] {
                  provider.draft({{QStringLiteral("name"), QStringLiteral("f")}, {QStringLiteral("feed"), QStringLiteral("https://x.org/c.ics")},
                                  {QStringLiteral("refresh"), QStringLiteral("4m")}}, {});
              }),
              QStringLiteral("Refresh every takes minutes or hours from 5m to 24h, like 15m."));
    // A draft is brought into one form: webcal becomes https, and 24h becomes 24 × 60 = 1440m. The
    // feed's address comes back as the secret, since such links can grant access by themselves.
    const ConnectorDraft feed = provider.draft({{QStringLiteral("name"), QStringLiteral("f")},
                                                {QStringLiteral("feed"), QStringLiteral("webcal://x.org/c.ics")},
                                                {QStringLiteral("refresh"), QStringLiteral("24h")}}, {});
    EXPECT_EQ(feed.connector.settings.value(QStringLiteral("refresh")), QStringLiteral("1440m"));
    EXPECT_EQ(feed.secret, QStringLiteral("https://x.org/c.ics"));
    // Blanks and letter case do not matter, and hours are turned into minutes. A fraction such as
    // 1.5h gives no value instead of being rounded.
    EXPECT_EQ(CalendarProvider::minutes(QStringLiteral(" 15M ")), 15);
    EXPECT_EQ(CalendarProvider::minutes(QStringLiteral("2h")), 120);
    EXPECT_FALSE(CalendarProvider::minutes(QStringLiteral("1.5h")));

    // test() needs no name, as it only reads the folder and sums up what it finds.
    const ConnectorIdentity identity = provider.test({{QStringLiteral("folder"), folder}});
    EXPECT_EQ(identity.summary, (QStringList{QStringLiteral("2 calendars in 1 account"), QStringLiteral("On this computer")}));

    // One of the two named calendars does not exist. The run goes on with the other and says so in
    // a warning; only when none is left does it fail, as checked below.
    const QueryAnswer meetings = provider.run(definition(QStringLiteral("calendar.meetings"), QStringLiteral("lead:5m horizon:24h calendar:work calendar:gone")),
                                              QStringLiteral("quenlark:m.sql"));
    EXPECT_EQ(meetings.warnings, QStringList{QStringLiteral("One calendar this monitor names no longer exists; the others are read.")});
    ASSERT_EQ(meetings.result.rows.size(), 1);
    EXPECT_EQ(cell(meetings.result, 0, "TITLE"), QStringLiteral("Standup"));
    // The cell names one attendee and counts the rest.
    EXPECT_EQ(cell(meetings.result, 0, "ATTENDEES"), QStringLiteral("Ann + 1"));
    // The standup starts at 08:30 UTC; with a lead of 5 minutes it becomes "soon" at 08:25, which
    // is when the answer next changes.
    EXPECT_EQ(meetings.nextChange, providerUtc("2024-01-08T08:25:00Z"));
    // An empty result would look like a free day, so a monitor whose calendars are all gone
    // throws.
    EXPECT_EQ(providerErrorOf<CalendarError>([&] {
                  provider.run(definition(QStringLiteral("calendar.meetings"), QStringLiteral("calendar:gone")), QStringLiteral("quenlark:m.sql"));
              }),
              QStringLiteral("None of the calendars this monitor names exist any more. Pick them again."));
    EXPECT_EQ(providerErrorOf<CalendarError>([&] { provider.run(definition(QStringLiteral("calendar.later"), QString()), QString()); }),
              QStringLiteral("This version does not know the monitor type calendar.later."));

    const WatchDefinition changes = definition(QStringLiteral("calendar.changes"), QStringLiteral("horizon:7d"), QStringLiteral("c.sql"));
    // A run under the monitor's own tag stores a snapshot under the definition's id.
    provider.run(changes, QStringLiteral("quenlark:c.sql"));
    EXPECT_TRUE(sources->changes->snapshot(QStringLiteral("c.sql")));
    const auto held = sources->changes->snapshot(QStringLiteral("c.sql"))->starts.size();
    // The one-off tag marks a test run. It answers like any other run but must leave the stored
    // snapshot as it was, or trying a query would use up changes the monitor has yet to report.
    const QueryAnswer test = provider.run(changes, QueryTags::oneOff());
    EXPECT_EQ(sources->changes->snapshot(QStringLiteral("c.sql"))->starts.size(), held);
    // Nothing in the folder changed between the two runs, so the word is "updated".
    EXPECT_EQ(cell(test.result, 0, "CHANGE"), QStringLiteral("updated"));

    // The query names no horizon, so the 12 hours shown are the default for meetings. Words that
    // leave events out are spelled out in the order allday, nolink.
    const QList<ItemDetailFact> facts = provider.context(definition(QStringLiteral("calendar.meetings"), QStringLiteral("lead:10m -allday -nolink")));
    EXPECT_EQ(facts, (QList<ItemDetailFact>{{QStringLiteral("Calendars"), QStringLiteral("All")},
                                            {QStringLiteral("Warning"), QStringLiteral("10 min before")},
                                            {QStringLiteral("Showing"), QStringLiteral("next 12 h · leaving out all-day, without a join link")}}));
    // A query that cannot be parsed is shown as written instead of throwing, with its line breaks
    // folded into single spaces.
    EXPECT_EQ(provider.context(definition(QStringLiteral("calendar.meetings"), QStringLiteral("lead:99\n\nhorizon:1h"))),
              (QList<ItemDetailFact>{{QStringLiteral("Query"), QStringLiteral("lead:99 horizon:1h")}}));
    // Other kinds are not judged here: lead:99 would be an error in a calendar monitor, but this
    // kind belongs to another provider.
    EXPECT_FALSE(provider.queryProblem(QStringLiteral("github.issues"), QStringLiteral("lead:99")));
    EXPECT_EQ(provider.connectors().front().detail, QStringLiteral("This computer's calendars"));
    EXPECT_FALSE(provider.connectors().front().problem);
}

// Series repeating hourly or more often are shown once, at their first
// time, as before; now the check says how many there were.
TEST(CalendarProvider, EventsRepeatingWithinADayAreShownOnceWithAWarning)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cals"));
    // The subfolder is the calendar; the files written into it are its events.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/work")));
    // Writes one event to a file of its own. The rule brings its own line end, so an empty rule
    // leaves no blank line behind. ASSERT_TRUE returns only from the lambda, which for that reason
    // has to return nothing.
    const auto write = [&](const char *name, const char *rule, const char *start) {
        QFile file(folder + QStringLiteral("/work/") + QString::fromLatin1(name) + QStringLiteral(".ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:") + name + "@test\r\nSUMMARY:" + name
                   + "\r\nDTSTART:" + start + "\r\nDURATION:PT10M\r\n" + rule + "END:VEVENT\r\nEND:VCALENDAR\r\n");
    };
    // Two series repeat within a day. The daily series and the single event are there to show that
    // neither is counted in the warning.
    write("hourly", "RRULE:FREQ=HOURLY\r\n", "20240108T070000Z");
    write("minutely", "RRULE:FREQ=MINUTELY;INTERVAL=15\r\n", "20240108T090000Z");
    write("daily", "RRULE:FREQ=DAILY\r\n", "20240108T080000Z");
    write("once", "", "20240108T100000Z");
    const LocalConnectorStore store(dir.filePath(QStringLiteral("connectors.json")), std::make_shared<MemorySecretStore>());
    const QDateTime now = providerUtc("2024-01-08T06:00:00Z");
    const CalendarProvider provider(store, std::make_shared<CalendarSources>(), nullptr, [now] { return now; },
                                    QTimeZone("America/New_York"));
    provider.add({{QStringLiteral("name"), QStringLiteral("cal")}, {QStringLiteral("folder"), folder}});
    // The window runs from 06:00 to 18:00 UTC. Shown in full, the hourly series alone would have
    // eleven starts from 07:00 to 17:00, and the quarter-hourly one 36 from 09:00 to 17:45.
    const QueryAnswer answer = provider.run(definition(QStringLiteral("calendar.meetings"), QStringLiteral("horizon:12h")),
                                            QStringLiteral("quenlark:m.sql"));
    EXPECT_EQ(answer.warnings,
              QStringList{QStringLiteral("2 events repeat hourly or more often; each is shown once, at its first time.")});
    // Counting titles catches both a repeated row and a missing one, whatever the row order.
    QStringList titles;
    for (qsizetype row = 0; row < answer.result.rows.size(); ++row)
        titles.append(cell(answer.result, row, "TITLE"));
    EXPECT_EQ(titles.count(QStringLiteral("hourly")), 1);
    EXPECT_EQ(titles.count(QStringLiteral("minutely")), 1);
}

TEST(RemindersQuery, WordsDefaultsAndKinds)
{
    // Reminder queries always name their lists, so the default writes list:all where a calendar
    // query writes nothing.
    EXPECT_EQ(RemindersQuery().query(), QStringLiteral("list:all"));
    // Once a list is named, list:All has no effect and is dropped. Letter case does not matter for
    // the keywords or the priority.
    const RemindersQuery query = RemindersQuery::parse(QStringLiteral("lead:2h horizon:1d list:All list:a priority:High"));
    EXPECT_EQ(query.lead, 120);
    EXPECT_EQ(query.horizonHours, 24);
    EXPECT_EQ(query.lists, QStringList{QStringLiteral("a")});
    EXPECT_EQ(query.priority, ReminderPriority::high);
    // 120 minutes are whole hours and go back to 2h. The 90 below are not, so they stay minutes
    // and gain their unit.
    EXPECT_EQ(query.query(), QStringLiteral("lead:2h horizon:1d list:a priority:high"));
    EXPECT_EQ(RemindersQuery::parse(QStringLiteral("lead:90")).query(), QStringLiteral("lead:90m list:all"));
    EXPECT_EQ(providerErrorOf<RemindersError>([] { RemindersQuery::parse(QStringLiteral("horizon:12")); }),
              QStringLiteral("horizon:12 is not a span: write hours or days from 1h to 14d, like horizon:1d."));
    // A day has 1440 minutes, so 1441 is the first value refused.
    EXPECT_EQ(providerErrorOf<RemindersError>([] { RemindersQuery::parse(QStringLiteral("lead:1441")); }),
              QStringLiteral("lead:1441 is not a warning time: write minutes or hours up to a day, like lead:15m or lead:2h."));
    EXPECT_EQ(providerErrorOf<RemindersError>([] { RemindersQuery::parse(QStringLiteral("priority:urgent")); }),
              QStringLiteral("priority:urgent is not known: write priority:high, priority:medium or priority:low."));
    // The word itself is valid; the kind for new reminders refuses it because it does not work
    // with due times.
    EXPECT_EQ(providerErrorOf<RemindersError>([] { RemindersMonitors::query(RemindersMonitor::added, QStringLiteral("lead:5m")); }),
              QStringLiteral("lead: and horizon: are for Due soon and overdue."));
}

TEST(RemindersProvider, DueRowsFromTheFolder)
{
    QTemporaryDir dir;
    const LocalConnectorStore store = LocalConnectorStore(dir.filePath(QStringLiteral("connectors.json")), std::make_shared<MemorySecretStore>());
    const auto mac = std::make_shared<MacSources>(MacSources{std::make_shared<CalendarSources>()});
    // 15:50 UTC is 10:50 in New York, ten minutes before the report is due and well into the day
    // the milk is due.
    const QDateTime now = providerUtc("2024-01-10T15:50:00Z");
    const RemindersProvider provider(store, mac, [now] { return now; }, QTimeZone("America/New_York"));
    const QString folder = fixturePath(QStringLiteral("folder"));
    provider.add({{QStringLiteral("name"), QStringLiteral(" reminders ")}, {QStringLiteral("folder"), folder}});
    EXPECT_EQ(providerErrorOf<RemindersError>([&] { provider.add({{QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("folder"), folder}}); }),
              QStringLiteral("This computer's reminders are already added as reminders."));
    EXPECT_EQ(provider.test({{QStringLiteral("folder"), folder}}).summary,
              (QStringList{QStringLiteral("1 list in 1 account"), QStringLiteral("On this computer"), QStringLiteral("4 reminders not done")}));
    const QueryAnswer due = provider.run(definition(QStringLiteral("reminders.due"), QStringLiteral("lead:15m horizon:1d list:tasks list:gone")), QString());
    EXPECT_EQ(due.warnings, QStringList{QStringLiteral("One list this monitor names no longer exists; the others are read.")});
    ASSERT_EQ(due.result.rows.size(), 2);
    EXPECT_EQ(cell(due.result, 0, "TITLE"), QStringLiteral("Buy milk"));
    EXPECT_EQ(cell(due.result, 0, "PHASE"), QStringLiteral("soon")); // due today, overdue from tomorrow
    EXPECT_EQ(cell(due.result, 0, "DATE_ONLY"), QStringLiteral("true"));
    EXPECT_EQ(cell(due.result, 1, "TITLE"), QStringLiteral("Send the report"));
    EXPECT_EQ(cell(due.result, 1, "PHASE"), QStringLiteral("soon"));
    // The report is due at 16:00, ten minutes ahead and so inside the lead of 15.
    EXPECT_EQ(cell(due.result, 1, "ALERT"), QStringLiteral("true"));
    // The report becomes overdue at 16:00 UTC. The date-only reminder turns only at New York's
    // midnight, 05:00 UTC the next day, so it does not set this time.
    EXPECT_EQ(due.nextChange, providerUtc("2024-01-10T16:00:00Z"));
    // The folder has just one reminder of medium priority, yet two rows come back: the word is a
    // threshold and not an exact match.
    const QueryAnswer added = provider.run(definition(QStringLiteral("reminders.new"), QStringLiteral("priority:medium")), QString());
    ASSERT_EQ(added.result.rows.size(), 2);
    EXPECT_EQ(cell(added.result, 0, "TITLE"), QStringLiteral("Send the report")); // the newer first
    // An empty query shows the defaults: a lead of 15 minutes and a horizon of one day.
    EXPECT_EQ(provider.context(definition(QStringLiteral("reminders.due"), QString())),
              (QList<ItemDetailFact>{{QStringLiteral("Lists"), QStringLiteral("All")},
                                     {QStringLiteral("Warning"), QStringLiteral("15 min before, and overdue")},
                                     {QStringLiteral("Showing"), QStringLiteral("due in the next 1 day, and overdue")}}));
    EXPECT_EQ(provider.choices(ChoiceList(QStringLiteral("lists"), QString(), {}), std::nullopt),
              (QList<Choice>{{QStringLiteral("tasks"), QStringLiteral("Errands"), QStringLiteral("On this computer")}}));
    EXPECT_EQ(providerErrorOf<RemindersError>([&] { provider.run(definition(QStringLiteral("reminders.later"), QString()), QString()); }),
              QStringLiteral("This version does not know the monitor type reminders.later."));
}

namespace {

// Turns a result row into the named fields that item() and detail() take. A cell without a value
// is left out, so a missing field means null; an empty text is still a value and is kept.
SavedFieldValues savedRow(const ResultSet &result, qsizetype row)
{
    SavedFieldValues fields;
    for (qsizetype i = 0; i < result.columns.size(); ++i) {
        if (const ResultCell value = result.rows.at(row).value(i))
            fields.insert(result.columns[i].name, *value);
    }
    return fields;
}

} // namespace

TEST(CalendarItems, RowsOpenAsItemsAndLiveDetails)
{
    QTemporaryDir dir;
    const LocalConnectorStore store(dir.filePath(QStringLiteral("connectors.json")), std::make_shared<MemorySecretStore>());
    const auto sources = std::make_shared<CalendarSources>();
    // Not const, and captured by reference below: assigning to it later moves the provider's
    // clock. It starts 12 minutes before the review.
    QDateTime now = providerUtc("2024-01-09T14:48:00Z");
    const CalendarProvider provider(store, sources, nullptr, [&now] { return now; }, QTimeZone("America/New_York"));
    const QString folder = fixturePath(QStringLiteral("folder"));
    provider.add({{QStringLiteral("name"), QStringLiteral("cal")}, {QStringLiteral("folder"), folder}});
    const QueryAnswer answer = provider.run(definition(QStringLiteral("calendar.meetings"), QStringLiteral("lead:15m horizon:2h")), QString());
    ASSERT_EQ(answer.result.rows.size(), 1);
    const SavedFieldValues row = savedRow(answer.result, 0);
    EXPECT_EQ(row.value(QStringLiteral("TITLE")), QStringLiteral("Design review"));

    // item() works from the saved row and does not claim to be current, so isLive is false further
    // down. The state and the warning tone come from the 12 minutes left, within the lead of 15.
    const std::optional<ItemDetail> item = provider.item(row, QStringLiteral("calendar.meetings"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->reference, QStringLiteral("Work · On this computer"));
    EXPECT_EQ(item->state, QStringLiteral("in 12 min"));
    EXPECT_EQ(item->tone, ItemDetail::Tone::warning);
    // With a join link, opening the item joins the meeting and also acknowledges it. The calendar
    // folder moves to the extra links.
    EXPECT_EQ(item->url, QUrl(QStringLiteral("https://meet.jit.si/quenlark-review")));
    EXPECT_EQ(item->openTitle, QStringLiteral("Join Jitsi"));
    EXPECT_TRUE(item->openingAcknowledges);
    ASSERT_EQ(item->links.size(), 1);
    EXPECT_EQ(item->links[0].url, QUrl::fromLocalFile(folder));
    EXPECT_EQ(item->glance, (QStringList{QStringLiteral("10:00-11:00"), QStringLiteral("Jitsi")}));
    EXPECT_FALSE(item->isLive);
    // A row of another kind gives no item, even if its fields would fit.
    EXPECT_FALSE(provider.item(row, QStringLiteral("github.issues")));

    // detail() reads the event again, so it can add the notes, with the address in them turned
    // into a link.
    const ItemDetail live = provider.detail(row, QStringLiteral("calendar.meetings"), std::nullopt);
    EXPECT_TRUE(live.isLive);
    EXPECT_EQ(live.bodyHTML.value_or(QString()).toStdString(), QStringLiteral("<pre class=\"notes\">Join at <a href=\"https://meet.jit.si/quenlark-review\">"
                                            "https://meet.jit.si/quenlark-review</a></pre>").toStdString());
    // 15:00 UTC is 10:00 in New York. The local time leads and the UTC range follows in brackets.
    EXPECT_EQ(live.facts.front(), (ItemDetail::Fact{QStringLiteral("When"), QStringLiteral("Tue Jan 9, 10:00-11:00 (1h) (15:00-16:00 UTC)")}));

    // A row whose event is gone reads "deleted", first of all in its facts.
    SavedFieldValues gone = row;
    // The uid contains an @ itself, so the occurrence is what follows the last one: nothing@test
    // and 0.
    gone.insert(QStringLiteral("ID"), QStringLiteral("nothing@test@0"));
    const ItemDetail deleted = provider.detail(gone, QStringLiteral("calendar.meetings"), std::nullopt);
    EXPECT_EQ(deleted.state, QStringLiteral("deleted"));
    EXPECT_EQ(deleted.tone, ItemDetail::Tone::failed);
    EXPECT_EQ(deleted.facts.front(), (ItemDetail::Fact{QStringLiteral("Status"), QStringLiteral("This event is no longer in your calendar.")}));
    EXPECT_TRUE(deleted.isLive);
    SavedFieldValues unsure = row;
    // A row without an ID cannot be looked up at all. That must be an error, since "deleted" would
    // be a claim about an event nobody identified.
    unsure.remove(QStringLiteral("ID"));
    EXPECT_EQ(providerErrorOf<CalendarError>([&] { provider.detail(unsure, QStringLiteral("calendar.meetings"), std::nullopt); }),
              QStringLiteral("This alert's row does not say which event it is."));
    // Months later the single event is still found around its row's start.
    now = providerUtc("2024-06-01T12:00:00Z");
    // The clock is now in June, far outside any monitor's window. The state is "ended", not
    // "deleted", so the search goes by the start saved in the row and not by the current time.
    EXPECT_EQ(provider.detail(row, QStringLiteral("calendar.meetings"), std::nullopt).state, QStringLiteral("ended"));
    QStringList picked;
    for (const Choice &choice : provider.choices(ChoiceList(QStringLiteral("calendars"), QString(), {}), std::nullopt))
        picked.append(choice.id + u'/' + choice.title + u'/' + choice.detail.value_or(QString()));
    // Plain character order: capitals first.
    EXPECT_EQ(picked.join(u',').toStdString(), "work/Work/On this computer,home/home/On this computer");
}

TEST(RemindersItems, RowsOpenAsItemsAndLiveDetails)
{
    QTemporaryDir dir;
    const LocalConnectorStore store(dir.filePath(QStringLiteral("connectors.json")), std::make_shared<MemorySecretStore>());
    const auto mac = std::make_shared<MacSources>(MacSources{std::make_shared<CalendarSources>()});
    const QDateTime now = providerUtc("2024-01-10T15:50:00Z");
    const RemindersProvider provider(store, mac, [now] { return now; }, QTimeZone("America/New_York"));
    const QString folder = fixturePath(QStringLiteral("folder"));
    provider.add({{QStringLiteral("name"), QStringLiteral("todo")}, {QStringLiteral("folder"), folder}});
    // Without a lead in the query the default of 15 minutes applies, which makes the report, ten
    // minutes away, a warning below.
    const QueryAnswer due = provider.run(definition(QStringLiteral("reminders.due"), QStringLiteral("list:tasks")), QString());
    ASSERT_EQ(due.result.rows.size(), 2);
    const SavedFieldValues milk = savedRow(due.result, 0);
    const SavedFieldValues report = savedRow(due.result, 1);

    // The report has no web link, so opening it leads to the reminders folder.
    const std::optional<ItemDetail> item = provider.item(report, QStringLiteral("reminders.due"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->reference, QStringLiteral("Errands · On this computer"));
    EXPECT_EQ(item->state, QStringLiteral("due in 10 min"));
    EXPECT_EQ(item->tone, ItemDetail::Tone::warning);
    EXPECT_EQ(item->url, QUrl::fromLocalFile(folder));
    EXPECT_EQ(item->labels, (QList<ItemDetail::Label>{{QStringLiteral("Medium priority"), std::nullopt}, {QStringLiteral("Repeats"), std::nullopt}}));
    // Due at 16:00 UTC, shown as 11:00 in New York.
    EXPECT_EQ(item->facts, (QList<ItemDetail::Fact>{{QStringLiteral("Due"), QStringLiteral("Wed Jan 10, 11:00")},
                                                    {QStringLiteral("Priority"), QStringLiteral("Medium")},
                                                    {QStringLiteral("List"), QStringLiteral("Errands (On this computer)")}}));
    // A date-only reminder has no hour to count down to, so it reads "due today". Its midnight has
    // passed, but it is not overdue before the day ends.
    EXPECT_EQ(provider.item(milk, QStringLiteral("reminders.due"))->state, QStringLiteral("due today"));
    // The reminder's own web page is offered as the first extra link.
    EXPECT_EQ(provider.item(milk, QStringLiteral("reminders.due"))->links.front().url, QUrl(QStringLiteral("https://example.org/shop")));
    EXPECT_FALSE(provider.item(milk, QStringLiteral("calendar.meetings")));

    const ItemDetail live = provider.detail(report, QStringLiteral("reminders.due"), std::nullopt);
    EXPECT_TRUE(live.isLive);
    EXPECT_EQ(live.tone, ItemDetail::Tone::open); // a live detail has no phase
    EXPECT_EQ(live.bodyHTML, QStringLiteral("<pre class=\"notes\">Quarterly numbers</pre>"));
    SavedFieldValues done = report;
    // This id belongs to a to-do that still exists in the folder but is completed. The detail
    // treats it like a missing one, which is why the state says "done or deleted".
    done.insert(QStringLiteral("ID"), QStringLiteral("todo-done@test"));
    const ItemDetail completed = provider.detail(done, QStringLiteral("reminders.due"), std::nullopt);
    EXPECT_EQ(completed.state, QStringLiteral("done or deleted"));
    EXPECT_EQ(completed.facts.front().value, QStringLiteral("This reminder is no longer in Reminders: it was completed or deleted."));
    // Still live: that the reminder is done or gone was just read from the folder, not taken from
    // the old row.
    EXPECT_TRUE(completed.isLive);
    SavedFieldValues unsure = report;
    // As for events, a row without an ID is an error and must not pass for a finished reminder.
    unsure.remove(QStringLiteral("ID"));
    EXPECT_EQ(providerErrorOf<RemindersError>([&] { provider.detail(unsure, QStringLiteral("reminders.due"), std::nullopt); }),
              QStringLiteral("This alert's row does not say which reminder it is."));
}
