// The dashboards' inputs as the real readers give them: the alert store's
// mark of what it let go, and damaged check-log day files.

#include "Alerts/AlertStore.h"
#include "Metrics/Metrics.h"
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
