// The tour's controller over a real watch center: the card's buttons walk
// it, the demo monitor exists only in memory from "Create monitor", fires
// when the watching delay has run, and skip or done take all of it away and
// store the completion. Delays run by hand; the card draws offscreen.
#include "Onboarding/TourController.h"

#include "Tour/TourDemo.h"
#include "WatchCenter/WatchCenter.h"
#include "Connectors/Secrets.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDirIterator>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

namespace {

struct TourHome {
    QTemporaryDir home;
    std::shared_ptr<QSettings> defaults;
    std::unique_ptr<WatchCenter> center;
    QList<std::pair<int, std::function<void()>>> queued;

    TourHome()
    {
        QDir().mkpath(home.filePath(QStringLiteral("watches")));
        defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("prefs.conf")), QSettings::IniFormat);
        WatchCenter::Services services;
        services.paths = AppPaths{home.filePath(QStringLiteral("watches")), home.filePath(QStringLiteral("state.json"))};
        services.defaults = defaults;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.clock = std::make_shared<SystemClock>();
        services.timers = false;
        center = std::make_unique<WatchCenter>(std::move(services));
        center->onFire = [](const QList<WatchCenter::Fire> &) {};
        center->start(false, std::nullopt);
    }
    void attach(TourController &tour)
    {
        tour.attach(TourHost{{}, {}, {}, defaults, nullptr});
        tour.later = [this](int ms, std::function<void()> action) { queued.append({ms, std::move(action)}); };
    }
    void run(int ms)
    {
        for (qsizetype i = 0; i < queued.size(); ++i)
            if (queued[i].first == ms) {
                auto action = queued.takeAt(i).second;
                action();
                return;
            }
        ADD_FAILURE() << "nothing waits " << ms << " ms";
    }
    bool hasDemoMonitor() const
    {
        for (const auto &item : center->items())
            if (TourDemo::isDemo(item.id))
                return true;
        return false;
    }
    // Nothing of the demo reached the watches folder or the state files.
    QStringList storedFiles() const
    {
        QStringList files;
        QDirIterator it(home.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().section(u'/', -1);
        files.removeAll(QStringLiteral("prefs.conf"));
        return files;
    }
};

} // namespace

TEST(TourController, TheDemoFiresAfterWatchingAndSkipTakesItAway)
{
    TourHome home;
    TourController tour(*home.center);
    home.attach(tour);
    const QStringList storedBefore = home.storedFiles();
    tour.start();
    ASSERT_EQ(tour.step(), TourStep::island);
    ASSERT_NE(tour.card(), nullptr);
    EXPECT_TRUE(tour.card()->isVisible());
    EXPECT_EQ(tour.primaryTitle(), QStringLiteral("Next"));

    tour.primary();                                  // island → gear
    tour.primary();                                  // "Open it for me" → newMonitor
    EXPECT_EQ(tour.step(), TourStep::newMonitor);
    tour.primary();                                  // "Show me" → monitorChooser
    tour.primary();                                  // → create
    ASSERT_EQ(tour.step(), TourStep::create);
    EXPECT_FALSE(home.hasDemoMonitor());
    tour.primary();
    tour.primary();                                  // a second press creates nothing more
    EXPECT_TRUE(home.hasDemoMonitor());
    EXPECT_EQ(tour.primaryTitle(), QStringLiteral("Created"));
    home.run(TourController::createDelayMs);
    ASSERT_EQ(tour.step(), TourStep::watching);
    EXPECT_TRUE(tour.checking());
    EXPECT_FALSE(home.center->demoAlert());
    home.run(Tour::demoDelayMs);
    EXPECT_EQ(tour.step(), TourStep::alerted);
    const auto alert = home.center->demoAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->watchName, QStringLiteral("Deploys (demo)"));

    // Resolving the demo alert in the inbox moves the tour to its page.
    home.center->setStatus(alert->id, WatchAlert::Status::resolved);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return tour.step() == TourStep::alertPage; }, 3000));

    tour.skip();
    EXPECT_FALSE(tour.isRunning());
    EXPECT_FALSE(home.hasDemoMonitor());
    EXPECT_FALSE(home.center->demoAlert());
    EXPECT_FALSE(tour.card()->isVisible());
    EXPECT_TRUE(Tour::isCompleted(*home.defaults));
    EXPECT_EQ(home.storedFiles(), storedBefore);
}

TEST(TourController, SkipBeforeTheDemoFiresCancelsIt)
{
    TourHome home;
    TourController tour(*home.center);
    home.attach(tour);
    tour.start();
    for (int i = 0; i < 5; ++i)
        tour.primary();
    home.run(TourController::createDelayMs);
    ASSERT_EQ(tour.step(), TourStep::watching);
    tour.skip();
    home.run(Tour::demoDelayMs);
    EXPECT_FALSE(home.center->demoAlert());
    EXPECT_FALSE(home.hasDemoMonitor());
    // Started again, it begins at the island with nothing created.
    tour.start();
    EXPECT_EQ(tour.step(), TourStep::island);
    EXPECT_FALSE(tour.created());
}

TEST(TourController, BackOnlyInTheSettingsPartAndDoneEndsIt)
{
    TourHome home;
    TourController tour(*home.center);
    home.attach(tour);
    tour.start();
    tour.handleFlow(TourFlowEvent::islandOpened);
    EXPECT_EQ(tour.step(), TourStep::gear);
    EXPECT_FALSE(tour.hasBack());
    while (tour.step() != TourStep::done && tour.step() != TourStep::create)
        tour.next();
    for (int i = 0; tour.step() != TourStep::done && i < 20; ++i)
        tour.next();
    ASSERT_EQ(tour.step(), TourStep::done);
    EXPECT_TRUE(tour.hasBack());
    EXPECT_TRUE(tour.isDone());
    tour.back();
    EXPECT_EQ(tour.step(), TourStep::general);
    tour.next();
    tour.primary();
    EXPECT_FALSE(tour.isRunning());
    EXPECT_TRUE(Tour::isCompleted(*home.defaults));
    // Events after the end restart nothing.
    tour.handleFlow(TourFlowEvent::islandOpened);
    EXPECT_FALSE(tour.isRunning());
}
