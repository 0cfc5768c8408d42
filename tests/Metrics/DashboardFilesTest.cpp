// The dashboards' inputs as the real readers give them: the alert store's
// mark of what it let go, and damaged check-log day files.

#include "Alerts/AlertStore.h"
#include "Metrics/Metrics.h"
#include "Watch/CheckDigest.h"
#include "Watch/CheckLog.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

QDateTime day(int d, int h, int m = 0)
{
    return QDateTime(QDate(2026, 12, d), QTime(h, m), QTimeZone::utc());
}

WatchAlert plain(const QDateTime &detected)
{
    return WatchAlert::make(QUuid::createUuid(), QStringLiteral("a.sql"), QStringLiteral("A"), detected,
                            AlertRule::newRows(), 1, 1, {}, std::nullopt, std::nullopt, std::nullopt);
}

} // namespace

TEST(DashboardFiles, AlertStoreKeepsTheLatestDetectionItLetGo)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("alerts.json"));
    {
        AlertStore store(file);
        QList<WatchAlert> alerts;
        for (int i = 0; i < 500; ++i)
            alerts.append(plain(day(10, 0).addSecs(60 * i)));
        alerts[300].set(WatchAlert::Status::resolved, day(12, 0)); // detected 10th 05:00, let go first
        store.record(alerts);
        EXPECT_FALSE(store.trimmedThrough()) << "nothing let go yet";
        EXPECT_FALSE(QFile::exists(AlertStore::trimmedFile(file)));
        store.record(plain(day(13, 0)));
        EXPECT_EQ(store.trimmedThrough(), day(10, 5));
        // A later trim that lets go an older alert keeps the later mark.
        store.record(plain(day(13, 1)));
        EXPECT_EQ(store.trimmedThrough(), day(10, 5));
        store.record(plain(day(13, 2)));
        EXPECT_GE(*store.trimmedThrough(), day(10, 5));
    }
    // The mark outlives the store, and the list file keeps its old form.
    EXPECT_GE(*AlertStore(file).trimmedThrough(), day(10, 5));
    EXPECT_GE(*AlertStore::readTrimmedThrough(file), day(10, 5));
    QFile list(file);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(AlertStore::decode(list.readAll()).has_value());
}

TEST(DashboardFiles, AStoreWithoutAMarkOrWithADamagedOneHasNone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("alerts.json"));
    AlertStore(file).record(plain(day(10, 0)));
    EXPECT_FALSE(AlertStore(file).trimmedThrough());
    QFile mark(AlertStore::trimmedFile(file));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.write("{\"trimmedThrough\": \"yesterday\"}");
    mark.close();
    AlertStore store(file);
    EXPECT_FALSE(store.trimmedThrough());
    EXPECT_EQ(store.all().size(), 1);
}

TEST(DashboardFiles, DamagedDayFilesAreReadUpToWhatIsWhole)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("checks"));
    QDir().mkpath(folder);
    auto line = [](const char *start, const char *outcome, const char *extra = "") -> QByteArray {
        return QByteArray("{") + extra + "\"kind\":\"postgres.custom-sql\",\"ms\":5,\"outcome\":\"" + outcome
             + "\",\"provider\":\"postgres\",\"start\":\"" + start + "\",\"v\":1,\"watch\":\"a.sql\"}\n";
    };
    QFile file(folder + QStringLiteral("/2026-12-15.jsonl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(line("2026-12-15T10:00:00Z", "quiet"));
    file.write(line("2026-12-15T10:05:00Z", "failed", "\"error\":\"teapot\","));        // unknown category
    file.write(QByteArray(line("2026-12-15T10:10:00Z", "quiet")).replace("\"v\":1", "\"v\":9")); // unknown version
    file.write(line("2026-12-15T10:15:00Z", "quiet"));
    file.write(line("2026-12-15T10:20:00Z", "failed").chopped(12));                     // cut off by a crash
    file.close();
    CheckLog log(folder);
    const QList<CheckRecord> records = log.records(day(15, 0));
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[1].error, CheckRecord::ErrorCategory::other);

    Metrics::Inputs in;
    in.period = DashboardPeriod::day;
    in.now = day(15, 12);
    in.calendar = DashboardCalendar::make(QTimeZone("Asia/Kolkata"), 2);
    in.monitors = {MonitorInfo{QStringLiteral("a.sql"), QStringLiteral("A"), QStringLiteral("postgres"),
                               QStringLiteral("Default"), true}};
    in.checks = records;
    in.checkLogStart = log.earliest();
    const Dashboard d = Metrics::dashboard(in);
    EXPECT_EQ(d.checks.total, 3);
    EXPECT_EQ(d.checks.errors, 1);
    ASSERT_EQ(d.checks.mix.size(), 1);
    EXPECT_EQ(d.checks.mix[0].category, CheckRecord::ErrorCategory::other);
    EXPECT_EQ(d.health[0].state, MonitorHealth::State::degraded) << "the last whole check answered";
    EXPECT_EQ(d.checksLoggedSince, day(15, 10));
}

namespace {

Dashboard dayDashboard(Metrics::Inputs in, const QDateTime &now)
{
    in.period = DashboardPeriod::week;
    in.now = now;
    in.calendar = DashboardCalendar::make(QTimeZone("Europe/Berlin"), 2);
    in.monitors = {MonitorInfo{QStringLiteral("a.sql"), QStringLiteral("A"), QStringLiteral("postgres"),
                               QStringLiteral("Default"), true}};
    return Metrics::dashboard(in);
}

} // namespace

// The dashboards read the log as day digests: the same figures as from its
// records, the lines it refuses refused alike; a day file that did not change
// is not read again, one that grew is read from where it was left, and one
// replaced is read anew.
TEST(DashboardFiles, DayDigestsAgreeWithTheRecordsAndFollowTheFiles)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("checks"));
    QDir().mkpath(folder);
    auto line = [](const char *start, const char *outcome, const char *extra = "") -> QByteArray {
        return QByteArray("{") + extra + "\"kind\":\"postgres.custom-sql\",\"ms\":5,\"outcome\":\"" + outcome
             + "\",\"provider\":\"postgres\",\"start\":\"" + start + "\",\"v\":1,\"watch\":\"a.sql\"}\n";
    };
    const auto write = [&](const QString &name, const QByteArray &bytes, QIODevice::OpenMode mode) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(mode));
        file.write(bytes);
    };
    write(QStringLiteral("2026-12-14.jsonl"),
          line("2026-12-14T10:00:00Z", "quiet") + line("2026-12-14T10:05:00Z", "failed", "\"error\":\"auth\",")
              // Read by the full reader: a space, an escape, another version, not JSON, a bad date.
              + QByteArray(line("2026-12-14T10:06:00Z", "quiet")).replace(",\"ms\"", ", \"ms\"")
              + QByteArray(line("2026-12-14T10:07:00Z", "transient")).replace("a.sql", "a\\u002esql")
              + QByteArray(line("2026-12-14T10:08:00Z", "quiet")).replace("\"v\":1", "\"v\":2")
              + "{\"watch\":\n"
              + QByteArray(line("2026-12-14T25:08:00Z", "quiet"))
              + QByteArray(line("2026-12-14T10:09:00Z", "fired", "\"connector\":\"Staging\",")),
          QIODevice::WriteOnly);
    write(QStringLiteral("2026-12-15.jsonl"),
          line("2026-12-15T09:00:00Z", "failed", "\"error\":\"teapot\",") + line("2026-12-15T09:00:00Z", "quiet")
              + line("2026-12-15T10:20:00Z", "failed").chopped(12),
          QIODevice::WriteOnly);
    const QDateTime now = day(16, 12);
    const QDateTime since = day(1, 0);
    CheckLog log(folder);
    Metrics::Inputs byRecords;
    byRecords.checks = log.records(since);
    Metrics::Inputs byDigests;
    byDigests.checkDays = log.digests(since);
    byDigests.checkDaysSince = since;
    ASSERT_EQ(byDigests.checkDays.size(), 2);
    EXPECT_EQ(byDigests.checkDays[0]->count + byDigests.checkDays[1]->count, byRecords.checks.size());
    EXPECT_EQ(byRecords.checks.size(), 7);
    const Dashboard expected = dayDashboard(byRecords, now);
    const Dashboard digested = dayDashboard(byDigests, now);
    EXPECT_EQ(digested.checks, expected.checks);
    EXPECT_EQ(digested.health, expected.health);
    // Of the two checks at 09:00 the later line, which answered, is the last.
    EXPECT_EQ(digested.health[0].state, MonitorHealth::State::degraded);
    EXPECT_EQ(log.earliest(), day(14, 10));

    // Nothing changed: the same digests, nothing read.
    const auto again = log.digests(since);
    EXPECT_EQ(again[0].get(), byDigests.checkDays[0].get());
    EXPECT_EQ(again[1].get(), byDigests.checkDays[1].get());

    // Today's file grows (its cut line ended, then one more check): only it
    // is read again, and the digest handed out before stays as it was.
    write(QStringLiteral("2026-12-15.jsonl"), "\n" + line("2026-12-15T11:00:00Z", "failed"), QIODevice::Append);
    const auto grown = log.digests(since);
    EXPECT_EQ(grown[0].get(), byDigests.checkDays[0].get());
    EXPECT_EQ(byDigests.checkDays[1]->count, 2);
    EXPECT_EQ(grown[1]->count, 3);
    Metrics::Inputs records;
    records.checks = CheckLog(folder).records(since);
    Metrics::Inputs digests;
    digests.checkDays = grown;
    digests.checkDaysSince = since;
    EXPECT_EQ(dayDashboard(digests, now).health, dayDashboard(records, now).health);
    EXPECT_EQ(dayDashboard(digests, now).health[0].state, MonitorHealth::State::failing);

    // The file replaced by another: read anew.
    QFile::remove(folder + QStringLiteral("/2026-12-15.jsonl"));
    write(QStringLiteral("2026-12-15.jsonl"), line("2026-12-15T12:00:00Z", "quiet"), QIODevice::WriteOnly);
    EXPECT_EQ(log.digests(since)[1]->count, 1);
    // Checks before `since` are left out.
    Metrics::Inputs later;
    later.checkDays = log.digests(day(14, 10).addSecs(301));
    later.checkDaysSince = day(14, 10).addSecs(301);
    EXPECT_EQ(dayDashboard(later, now).checks.total + dayDashboard(later, now).checks.previousTotal, 4);
}

// A day file is read a block at a time: lines that straddle two blocks, a
// line longer than a block (read by the full reader) and a last line cut
// short give the digest the records give.
TEST(DashboardFiles, ADayFileLongerThanOneReadIsDigestedAsTheRecordsRead)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("checks"));
    QDir().mkpath(folder);
    QByteArray bytes;
    int written = 0;
    for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i, ++written) {
        const QTime time = QTime(0, 0).addSecs(i % 86400);
        // Monitor names of varying length, so the lines fall across the blocks at every offset.
        bytes += "{\"kind\":\"postgres.custom-sql\",\"ms\":" + QByteArray::number(i % 977) + ",\"outcome\":\""
                 + (i % 9 == 0 ? "failed\",\"error\":\"auth" : "quiet") + "\",\"provider\":\"postgres\",\"start\":\"2026-12-14T"
                 + time.toString(QStringLiteral("HH:mm:ss")).toLatin1() + "Z\",\"v\":1,\"watch\":\"m"
                 + QByteArray((i % 50) * 7 % 37, 'x') + QByteArray::number(i % 50) + ".sql\"}\n";
        if (i == 7000) {
            // One line of 1.5 MiB (a long connector name, spaces around the members): the full reader's.
            bytes += "{\"connector\": \"" + QByteArray(1536 * 1024, 'c')
                     + "\", \"kind\":\"postgres.custom-sql\",\"ms\":1,\"outcome\":\"quiet\",\"provider\":\"postgres\","
                       "\"start\":\"2026-12-14T12:00:00Z\",\"v\":1,\"watch\":\"long.sql\"}\n";
            ++written;
        }
    }
    bytes += "{\"kind\":\"postgres.custom-sql\",\"ms\":5,\"outcome\":\"quiet\",\"prov";
    QFile file(folder + QStringLiteral("/2026-12-14.jsonl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    CheckLog log(folder);
    const QDateTime since = day(1, 0);
    Metrics::Inputs byRecords;
    byRecords.checks = log.records(since);
    Metrics::Inputs byDigests;
    byDigests.checkDays = log.digests(since);
    byDigests.checkDaysSince = since;
    ASSERT_EQ(byDigests.checkDays.size(), 1);
    EXPECT_EQ(byRecords.checks.size(), written);
    EXPECT_EQ(byDigests.checkDays[0]->count, written);
    EXPECT_EQ(byDigests.checkDays[0]->monitors.size(), 51);
    const Dashboard expected = dayDashboard(byRecords, day(15, 12));
    const Dashboard digested = dayDashboard(byDigests, day(15, 12));
    EXPECT_EQ(expected.checks.total, written);
    EXPECT_EQ(digested.checks, expected.checks);
    EXPECT_EQ(digested.health, expected.health);
}
