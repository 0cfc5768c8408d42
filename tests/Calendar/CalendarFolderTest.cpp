/*
 * Runs CalendarFolderSource over real .ics files and compares calendars, events, to-dos and error
 * texts with fixed expectations. Sources that read dates get New York as their zone, so all-day
 * and date-only values do not depend on the machine. Tests that only read use the shared fixture
 * folder; those that write or change permissions first copy it into a temporary directory. The
 * last test keeps one source alive while files change under it and pumps the event loop until its
 * callback has run.
 */
#include "CalendarTestSupport.h"

#include "Calendar/CalendarFolder.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>

#include <unistd.h>

using namespace CalendarTest;

namespace {

QString folder()
{
    return fixturePath(QStringLiteral("folder"));
}

// Expected times are built in UTC. QDateTime compares instants, so they also match values the
// source gives in another zone.
QDateTime utc(const char *iso)
{
    return QDateTime::fromSecsSinceEpoch(at(iso), QTimeZone::utc());
}

// A copy of the fixture folder the test may change.
void copyFolder(const QString &from, const QString &to)
{
    // mkpath also succeeds when the directory exists, which it does for the top level of a
    // QTemporaryDir.
    QDir().mkpath(to);
    // Hidden entries are copied too, so the copy holds dot files as well. Without NoDotAndDotDot
    // the recursion would enter "." and never end.
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.isDir())
            copyFolder(entry.absoluteFilePath(), to + u'/' + entry.fileName());
        else
            QFile::copy(entry.absoluteFilePath(), to + u'/' + entry.fileName());
    }
}

// Only E and types derived from it are caught; anything else escapes and fails the test. When
// nothing is thrown the marker text comes back, so a comparison with an expected message fails
// readably.
template <typename E>
QString errorOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const E &error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(CalendarFolder, CalendarsAndListsOfAFolder)
{
    const CalendarFolderSource source(folder(), QTimeZone("America/New_York"));
    EXPECT_EQ(source.access(), CalendarAccess::full);
    // The title may differ from the id (work, Work) or equal it (home). The tasks list must not
    // show up here, nor the two calendars among the reminder lists.
    EXPECT_EQ(source.calendars(), (QList<CalendarInfo>{{QStringLiteral("home"), QStringLiteral("home"), QStringLiteral("On this computer")},
                                                       {QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("On this computer")}}));
    EXPECT_EQ(source.reminderLists(), (QList<CalendarInfo>{{QStringLiteral("tasks"), QStringLiteral("Errands"), QStringLiteral("On this computer")}}));
}

TEST(CalendarFolder, EventsOfTheCalendars)
{
    const CalendarFolderSource source(folder(), QTimeZone("America/New_York"));
    // No calendar filter is given, so both calendars are read for the one UTC day.
    const QList<CalendarEvent> events = source.events(utc("2024-01-10T00:00:00Z"), utc("2024-01-11T00:00:00Z"), std::nullopt);
    QStringList titles;
    for (const CalendarEvent &event : events)
        titles.append(event.title + u'@' + event.calendarID);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Dentist@home"), QStringLiteral("Standup (late)@work")}));
    // The instance with its own title, "Standup (late)", is still keyed by the 08:30 occurrence.
    // That value is what event() takes to find an instance again.
    EXPECT_EQ(events[1].occurrence, utc("2024-01-10T08:30:00Z"));
    EXPECT_EQ(events[1].calendarTitle, QStringLiteral("Work"));
    EXPECT_TRUE(events[0].isAllDay);
    // An all-day event starts at midnight in the source's zone: 00:00 in New York is 05:00 UTC in
    // January.
    EXPECT_EQ(events[0].start, utc("2024-01-10T05:00:00Z"));
    const QList<CalendarEvent> work = source.events(utc("2024-01-08T00:00:00Z"), utc("2024-01-13T00:00:00Z"), QStringList{QStringLiteral("work")});
    EXPECT_EQ(work.size(), 6);
    // The occurrence is found again; a single event around the row's start.
    EXPECT_TRUE(source.event(QString(), QStringLiteral("folder-standup@test"), utc("2024-01-11T08:30:00Z"), QDateTime()));
    // An event outside a series has no occurrence to look up, so single() is passed and the last
    // argument, the known start, tells where to search.
    const auto review = source.event(QString(), QStringLiteral("folder-review@test"), CalendarEvent::single(), utc("2024-01-09T15:00:00Z"));
    ASSERT_TRUE(review);
    EXPECT_EQ(review->join()->service, QStringLiteral("Jitsi"));
}

TEST(CalendarFolder, RemindersOfTheLists)
{
    const CalendarFolderSource source(folder(), QTimeZone("America/New_York"));
    QList<Reminder> reminders = source.incompleteReminders(std::nullopt);
    // Sorting by id makes the indexes below independent of the order in which the files are read.
    std::sort(reminders.begin(), reminders.end(), [](const Reminder &a, const Reminder &b) { return a.id < b.id; });
    ASSERT_EQ(reminders.size(), 4); // two to-dos in one file both count; the completed one does not
    const Reminder &first = reminders[0];
    EXPECT_EQ(first.id, QStringLiteral("todo-first@test"));
    EXPECT_FALSE(first.due);
    EXPECT_FALSE(first.priorityLevel());
    const Reminder &milk = reminders[1];
    EXPECT_EQ(milk.title, QStringLiteral("Buy milk"));
    EXPECT_TRUE(milk.isDateOnly);
    // A date without a time becomes midnight in New York, so January 10 is 05:00 UTC; isDateOnly
    // tells it from a real five o'clock.
    EXPECT_EQ(milk.due, utc("2024-01-10T05:00:00Z"));
    EXPECT_EQ(milk.priorityLevel(), ReminderPriority::high);
    EXPECT_EQ(milk.url, QUrl(QStringLiteral("https://example.org/shop")));
    EXPECT_EQ(milk.listTitle, QStringLiteral("Errands"));
    EXPECT_EQ(milk.created, utc("2024-01-01T08:00:00Z"));
    const Reminder &report = reminders[2];
    EXPECT_FALSE(report.isDateOnly);
    EXPECT_EQ(report.due, utc("2024-01-10T16:00:00Z"));
    EXPECT_EQ(report.priorityLevel(), ReminderPriority::medium);
    EXPECT_FALSE(report.url); // only web links
    EXPECT_TRUE(report.isRecurring);
    EXPECT_EQ(report.notes, QStringLiteral("Quarterly numbers"));
    EXPECT_EQ(reminders[3].priorityLevel(), ReminderPriority::low);
    // Lookup by id still finds a completed to-do, which incompleteReminders leaves out. An unknown
    // id gives an empty result, not an error.
    EXPECT_TRUE(source.reminder(QStringLiteral("todo-done@test"))->isCompleted);
    EXPECT_FALSE(source.reminder(QStringLiteral("nothing")));
    // Naming a calendar that holds no to-dos gives an empty list and does not throw.
    EXPECT_TRUE(source.incompleteReminders(QStringList{QStringLiteral("work")}).isEmpty());
}

TEST(CalendarFolder, ASingleFileIsOneCalendar)
{
    // For a single file the id is the file name without its suffix, while the title, Team, is
    // separate from it.
    const CalendarFolderSource source(fixturePath(QStringLiteral("recurrence.ics")), QTimeZone("America/New_York"));
    EXPECT_EQ(source.calendars(), (QList<CalendarInfo>{{QStringLiteral("recurrence"), QStringLiteral("Team"), QStringLiteral("On this computer")}}));
    EXPECT_FALSE(source.events(utc("2024-01-15T00:00:00Z"), utc("2024-01-16T00:00:00Z"), std::nullopt).isEmpty());
}

TEST(CalendarFolder, MissingUnreadableAndBrokenFolders)
{
    // Construction does not fail on a missing path; the error comes with the first read. The same
    // source throws CalendarError from calendar calls and RemindersError from reminder calls, each
    // with its own wording.
    const CalendarFolderSource missing(QStringLiteral("/nonexistent/calendars"));
    EXPECT_EQ(errorOf<CalendarError>([&] { missing.calendars(); }),
              QStringLiteral("The calendar folder /nonexistent/calendars does not exist. Pick the folder your calendar tool keeps in sync."));
    EXPECT_EQ(errorOf<RemindersError>([&] { missing.incompleteReminders(std::nullopt); }),
              QStringLiteral("The reminders folder /nonexistent/calendars does not exist. Pick the folder your calendar tool keeps in sync."));
    const CalendarFolderSource notCalendar(fixturePath(QStringLiteral("folder/home/notes.txt")));
    EXPECT_EQ(errorOf<CalendarError>([&] { notCalendar.calendars(); }),
              QStringLiteral("The calendar folder ") + fixturePath(QStringLiteral("folder/home/notes.txt"))
                  + QStringLiteral(" is neither a folder nor an .ics file."));
    QTemporaryDir dir;
    copyFolder(folder(), dir.path());
    // A file that does not read is left out; the rest of its calendar stays.
    QFile broken(dir.path() + QStringLiteral("/work/broken.ics"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The event is closed as a VTODO and the calendar is never closed. The count below must stay
    // at 6, as in the untouched fixture.
    broken.write("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:x\nEND:VTODO\n");
    broken.close();
    const CalendarFolderSource source(dir.path(), QTimeZone("America/New_York"));
    EXPECT_EQ(source.events(utc("2024-01-08T00:00:00Z"), utc("2024-01-13T00:00:00Z"), QStringList{QStringLiteral("work")}).size(), 6);
    // Root reads a directory whatever its mode, so denial cannot be provoked. The skip stands
    // after the other checks so that they run for root as well.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    // Without read and execute permission the folder can be neither listed nor entered. The source
    // has already read it once, so access() has to notice the change instead of relying on that
    // earlier success.
    QFile::setPermissions(dir.path(), QFileDevice::WriteOwner);
    EXPECT_EQ(source.access(), CalendarAccess::denied);
    EXPECT_EQ(errorOf<CalendarAccessOff>([&] { source.calendars(); }),
              QStringLiteral("Calendar access is off. Let Quenlark read the calendar folder in the file manager."));
    EXPECT_EQ(errorOf<RemindersAccessOff>([&] { source.reminderLists(); }),
              QStringLiteral("Reminders access is off. Let Quenlark read the reminders folder in the file manager."));
    // Permissions are restored so that QTemporaryDir can delete its contents when it goes out of
    // scope.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(CalendarFolder, TheWatcherSeesAChange)
{
    QTemporaryDir dir;
    copyFolder(folder(), dir.path());
    CalendarFolderSource source(dir.path(), QTimeZone("America/New_York"));
    int changes = 0;
    source.watch([&] { ++changes; });
    // Pumps events until the callback has run or ten seconds have passed. A plain sleep would
    // block this thread's event loop, and nothing queued for it would be delivered.
    const auto waitForChange = [&] {
        const QDeadlineTimer deadline(10000);
        while (changes == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return changes > 0;
    };
    // A new item written the way sync tools write: a temporary file renamed into place.
    QFile item(dir.path() + QStringLiteral("/work/.new.tmp"));
    ASSERT_TRUE(item.open(QIODevice::WriteOnly));
    item.write("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:added@test\nSUMMARY:Added\nDTSTART:20240110T200000Z\nEND:VEVENT\nEND:VCALENDAR\n");
    // Closing flushes the text before the rename, so the .ics name never refers to a half-written
    // file.
    item.close();
    ASSERT_TRUE(QFile::rename(item.fileName(), dir.path() + QStringLiteral("/work/added.ics")));
    ASSERT_TRUE(waitForChange());
    const auto events = source.events(utc("2024-01-10T00:00:00Z"), utc("2024-01-11T00:00:00Z"), QStringList{QStringLiteral("work")});
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const CalendarEvent &e) { return e.title == QLatin1String("Added"); }));
    // An item changed in place is seen as well.
    changes = 0;
    QFile review(dir.path() + QStringLiteral("/work/review.ics"));
    // Truncating rewrites the file under its old name. No directory entry appears or disappears,
    // so watching names alone would not be enough. The counter was zeroed first, or waitForChange
    // would return at once.
    ASSERT_TRUE(review.open(QIODevice::WriteOnly | QIODevice::Truncate));
    review.write("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:folder-review@test\nSUMMARY:Moved review\nDTSTART:20240110T210000Z\nEND:VEVENT\nEND:VCALENDAR\n");
    review.close();
    ASSERT_TRUE(waitForChange());
    // The review was on January 9 at 15:00 UTC. Finding it in the window of January 10 shows that
    // both its new time and its new title were read.
    const auto moved = source.events(utc("2024-01-10T00:00:00Z"), utc("2024-01-11T00:00:00Z"), QStringList{QStringLiteral("work")});
    EXPECT_TRUE(std::any_of(moved.begin(), moved.end(), [](const CalendarEvent &e) { return e.title == QLatin1String("Moved review"); }));
}
