/*
 * Tests the timing rules for quiet alerts: the mute window, the small JSON file that stores it,
 * and the lengths a user can ask for. The central path is MuteWindow::change, which takes the new
 * end or none, the file, the alert store and the current time, then updates the file and moves the
 * snoozes the old mute held. Since it starts from the stored window, successive calls in a test
 * depend on their order. The last test covers a mute file that is a link, cut short or a FIFO.
 */
#include "AlertTestSupport.h"

#include "Alerts/AlertStore.h"
#include "Alerts/Snooze.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

TEST(MuteWindow, CutsToWholeSecondsAndOpensUntilItsEnd)
{
    // Fractions are cut, not rounded: 9:00:00.999 becomes 9:00:00. The file stores whole seconds,
    // so without the cut a window would differ from itself after being written and read back.
    const MuteWindow w(at(9, 0, 0).addMSecs(999), at(9, 30, 0).addMSecs(500));
    EXPECT_EQ(w.opened, at(9, 0, 0));
    EXPECT_EQ(w.until, at(9, 30, 0));
    EXPECT_TRUE(w.isOpen(at(9, 29, 59)));
    // The end is exclusive: open at 9:29:59, closed at 9:30:00.
    EXPECT_FALSE(w.isOpen(at(9, 30, 0)));
    EXPECT_FALSE(w.ifOpen(at(9, 30, 0)));

    // At 9:10 the old window is still open, so the new one keeps its start of 9:00. At 9:40 the
    // old one has ended and the start becomes the current time.
    const MuteWindow extended = MuteWindow::opening(at(11, 0), at(9, 10), w);
    EXPECT_EQ(extended.opened, w.opened);
    EXPECT_EQ(MuteWindow::opening(at(11, 0), at(9, 40), w).opened, at(9, 40));
    EXPECT_EQ(MuteWindow::opening(at(11, 0), at(9, 40), std::nullopt).opened, at(9, 40));
}

TEST(MuteWindow, FileReadsStrictlyAndWriteOfNoneIsQuiet)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/mute.json";
    // Writing no mute where no file exists neither creates one nor fails. With a file present, as
    // at the end of this test, it deletes it.
    MuteWindow::write(std::nullopt, file);
    EXPECT_FALSE(QFile::exists(file));
    const MuteWindow w(at(9, 0), at(10, 0));
    MuteWindow::write(w, file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte, so key order, spacing and the UTC form of the times are all fixed
    // here.
    EXPECT_EQ(f.readAll(), QByteArray(R"({"opened":"2026-03-05T09:00:00Z","until":"2026-03-05T10:00:00Z"})"));
    f.close();
    EXPECT_EQ(MuteWindow::read(file), w);

    // An unknown key is accepted. A time without the T and Z, a missing end and text that is not
    // JSON each make the whole window unreadable.
    const std::pair<QByteArray, bool> cases[] = {
        {R"({"extra":1,"opened":"2026-03-05T09:00:00Z","until":"2026-03-05T10:00:00Z"})", true},
        {R"({"opened":"2026-03-05 09:00:00","until":"2026-03-05T10:00:00Z"})", false},
        {R"({"opened":"2026-03-05T09:00:00Z"})", false},
        {"garbage", false},
    };
    for (const auto &[bytes, reads] : cases) {
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
        EXPECT_EQ(MuteWindow::read(file).has_value(), reads) << bytes.toStdString();
    }
    MuteWindow::write(std::nullopt, file);
    EXPECT_FALSE(QFile::exists(file));
}

TEST(MuteWindow, ChangeMovesTheHeldSnoozesWithTheMute)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/mute.json";
    AlertStore alerts(dir.path() + u"/alerts.json");

    auto first = MuteWindow::change(at(9, 30), file, alerts, at(9, 0));
    EXPECT_EQ(first.window, MuteWindow(at(9, 0), at(9, 30)));
    EXPECT_TRUE(first.moved.isEmpty());

    // The three alerts differ in one condition each. held was detected during the mute and is
    // snoozed to its end; before has the same end but was detected at 8:55, before the mute
    // opened; byHand was detected during the mute but ends at 9:20.
    WatchAlert held = makeAlert(u"a.sql"_qs, at(9, 5));
    held.snooze(at(9, 30));
    WatchAlert before = makeAlert(u"b.sql"_qs, at(8, 55));
    before.snooze(at(9, 30));
    WatchAlert byHand = makeAlert(u"c.sql"_qs, at(9, 6));
    byHand.snooze(at(9, 20));
    alerts.record({held, before, byHand});

    // Extending at 9:10 keeps the start of 9:00 and moves held from 9:30 to 11:00. The start must
    // survive, since it decides which alerts count as held by the mute.
    auto extended = MuteWindow::change(at(11, 0), file, alerts, at(9, 10));
    EXPECT_EQ(extended.window->opened, at(9, 0));
    ASSERT_EQ(extended.moved.size(), 1);
    EXPECT_EQ(alerts.alert(held.id)->snoozedUntil, at(11, 0));
    EXPECT_EQ(alerts.alert(before.id)->snoozedUntil, at(9, 30));
    EXPECT_EQ(alerts.alert(byHand.id)->snoozedUntil, at(9, 20));

    // Ending the mute pulls the held snooze back from 11:00 to the current time, 9:15, which makes
    // the alert due at once.
    auto ended = MuteWindow::change(std::nullopt, file, alerts, at(9, 15));
    EXPECT_FALSE(ended.window);
    EXPECT_EQ(alerts.alert(held.id)->snoozedUntil, at(9, 15)) << "ending wakes what the mute held";
    EXPECT_FALSE(QFile::exists(file));
    // Ending a mute when there is none is allowed and changes nothing.
    EXPECT_FALSE(MuteWindow::change(std::nullopt, file, alerts, at(9, 16)).window);

    // A stored mute whose end has passed counts as none.
    MuteWindow::write(MuteWindow(at(7, 0), at(8, 0)), file);
    // The new window starts at 9:20, not at the stored 7:00.
    EXPECT_EQ(MuteWindow::change(at(12, 0), file, alerts, at(9, 20)).window->opened, at(9, 20));
}

TEST(QuietPeriod, ParsesCommandLineLengths)
{
    // The unit is required and its case does not matter. The range runs from one minute to one
    // day: 24h equals 1440m and passes, while 1441m and 25h are refused, as are zero, a negative
    // number and a space before the unit.
    const std::pair<const char16_t *, std::optional<QuietPeriod>> cases[] = {
        {u"30m", QuietPeriod::minutes(30)}, {u"90M", QuietPeriod::minutes(90)}, {u"+5m", QuietPeriod::minutes(5)},
        {u"1440m", QuietPeriod::minutes(1440)}, {u"4h", QuietPeriod::minutes(240)}, {u"24h", QuietPeriod::minutes(1440)},
        {u"Tomorrow", QuietPeriod::tomorrow()}, {u"0m", std::nullopt}, {u"-5m", std::nullopt},
        {u"1441m", std::nullopt}, {u"25h", std::nullopt}, {u"2d", std::nullopt}, {u"h", std::nullopt},
        {u"30", std::nullopt}, {u"3 m", std::nullopt}, {u"", std::nullopt},
    };
    for (const auto &[text, period] : cases)
        EXPECT_EQ(QuietPeriod::fromArgument(text), period) << QString::fromUtf16(text).toStdString();
}

TEST(QuietPeriod, TitlesMorningsAndSpokenEnds)
{
    // Whole hours are shown as hours, so 120 gives "2 Hours", while 90 stays in minutes. A count
    // of one takes the singular.
    EXPECT_EQ(QuietPeriod::minutes(90).title(), u"90 Minutes");
    EXPECT_EQ(QuietPeriod::minutes(90).shortTitle(), u"90m");
    EXPECT_EQ(QuietPeriod::minutes(120).title(), u"2 Hours");
    EXPECT_EQ(QuietPeriod::minutes(120).shortTitle(), u"2h");
    EXPECT_EQ(QuietPeriod::minutes(1).title(), u"1 Minute");
    EXPECT_EQ(QuietPeriod::minutes(60).title(), u"1 Hour");

    const QTimeZone berlin("Europe/Berlin");
    auto local = [&](int d, int h, int m) { return QDateTime(QDate(2026, 3, d), QTime(h, m), berlin); };
    // Early in the night, "tomorrow" means the morning about to come: 2:30 on the 5th gives 9:00
    // on the 5th. From 4:00 on, it is 9:00 on the 6th.
    EXPECT_EQ(QuietPeriod::tomorrowMorning(local(5, 2, 30), berlin), local(5, 9, 0));
    EXPECT_EQ(QuietPeriod::tomorrowMorning(local(5, 4, 0), berlin), local(6, 9, 0));
    EXPECT_EQ(QuietPeriod::tomorrowMorning(local(5, 23, 59), berlin), local(6, 9, 0));

    const QDateTime now = local(5, 10, 0);
    // An end on the same day shows just the clock time; one on the next day gets "tomorrow" in
    // front. The hour has no leading zero.
    EXPECT_EQ(QuietPeriod::until(local(5, 14, 30), now, berlin), u"14:30");
    EXPECT_EQ(QuietPeriod::until(local(6, 9, 0), now, berlin), u"tomorrow 9:00");
}

TEST(MuteWindow, WhatCannotBeReadIsSetAsideAndALinkIsNeverFollowed)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/mute.json";
    AlertStore alerts(dir.path() + u"/alerts.json");
    // QDir::System is needed to list the FIFO, which QDir::Files alone leaves out.
    auto asideFiles = [&] {
        return QDir(dir.path()).entryList({QStringLiteral("mute.json.unreadable-*")}, QDir::System | QDir::Files);
    };

    // A link to another file: the target keeps its bytes and mode; the link
    // itself is set aside and a file of our own takes its place.
    const QString target = dir.path() + u"/target";
    {
        QFile t(target);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write(R"({"opened":"2026-03-05T09:00:00Z","until":"2026-03-05T10:00:00Z"})");
    }
    // Readable by others, so the check of ReadOther further down would reveal a write that
    // narrowed the target's mode.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(target, file));
    // The target holds a valid window, so following the link would return it; an empty result
    // shows that the link itself was refused.
    EXPECT_FALSE(MuteWindow::read(file)); // never read through the link
    // The link counts as no stored mute, so a new window opens at 9:00. setAside carries the text
    // that tells the user what was moved.
    auto linked = MuteWindow::change(at(9, 30), file, alerts, at(9, 0));
    ASSERT_TRUE(linked.setAside);
    EXPECT_TRUE(linked.setAside->contains(u"symbolic link")) << linked.setAside->toStdString();
    EXPECT_EQ(linked.window, MuteWindow(at(9, 0), at(9, 30)));
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    EXPECT_EQ(MuteWindow::read(file), linked.window);
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), QByteArray(R"({"opened":"2026-03-05T09:00:00Z","until":"2026-03-05T10:00:00Z"})"));
    EXPECT_EQ(t.permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    ASSERT_EQ(asideFiles().size(), 1);
    EXPECT_TRUE(QFileInfo(dir.path() + u'/' + asideFiles().first()).isSymLink());
    // Clears the folder so that the later counts of one see just the file from their own round.
    for (const QString &name : asideFiles())
        QFile::remove(dir.path() + u'/' + name);

    // A truncated file and a FIFO: "--mute end" sets them aside (without
    // blocking on the FIFO) instead of deleting them.
    const std::function<void()> makers[] = {
        [&] {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Cut off in the middle of a key, as after an interrupted write.
            f.write(R"({"opened":"2026-03-05T09:00:00Z","unt)");
        },
        [&] {
            // mkfifo fails if the path already exists.
            QFile::remove(file);
            ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        },
    };
    for (const auto &make : makers) {
        make();
        // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
        // hang the test here.
        auto ended = MuteWindow::change(std::nullopt, file, alerts, at(9, 10));
        ASSERT_TRUE(ended.setAside);
        EXPECT_TRUE(ended.setAside->contains(file)) << ended.setAside->toStdString();
        EXPECT_FALSE(ended.window);
        EXPECT_FALSE(QFileInfo::exists(file));
        ASSERT_EQ(asideFiles().size(), 1);
        for (const QString &name : asideFiles())
            QFile::remove(dir.path() + u'/' + name);
    }
}
