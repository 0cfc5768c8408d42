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
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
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
    // The pretend form draws the demo's tool by its mark, as every provider is drawn.
    {
        QQuickItem *mark = tour.card()->findChild<QQuickItem *>(QStringLiteral("tourFormMark"));
        ASSERT_NE(mark, nullptr);
        EXPECT_TRUE(mark->isVisible());
        EXPECT_EQ(mark->property("provider").toString(), QStringLiteral("github"));
        EXPECT_EQ(mark->property("name").toString(), QStringLiteral("GitHub"));
    }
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
    // The card names what the bar's Inbox button shows now (BarViewModel::inboxSymbol).
    EXPECT_TRUE(tour.message().contains(QStringLiteral("whose button now shows a full tray and its count")))
        << tour.message().toStdString();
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

namespace {

// The settings window's routes as the tour drives them; `leaving` also
// notes whether the demo alert still existed when its page was left.
struct TourSettings final : SettingsWindowing {
    explicit TourSettings(WatchCenter &center) : center(center) {}
    void show(bool) override {}
    void toggle() override {}
    void setSection(SettingsSection) override {}
    void setGeneralAnchor(GeneralAnchor) override {}
    void openMonitorsList() override { calls << QStringLiteral("monitors"); }
    void openMonitor(const QString &) override {}
    void openAgentsList() override { calls << QStringLiteral("agents"); }
    void openAlertsList() override { calls << QStringLiteral("alerts"); }
    void openAlert(const QUuid &id) override { calls << QStringLiteral("alert ") + id.toString(); }
    void openAgent(const QString &) override {}
    void openConnectorsList() override { calls << QStringLiteral("connectors"); }
    void editConnector(const QString &, const QString &) override {}
    void addConnector(const QString &) override {}
    void openMonitorChooser() override { calls << QStringLiteral("monitor chooser"); }
    void openConnectorChooser() override { calls << QStringLiteral("connector chooser"); }
    void leaveTourPages(const std::optional<QUuid> &alert) override
    {
        calls << QStringLiteral("leave ") + (alert ? alert->toString() : QStringLiteral("-"))
                     + (center.demoAlert() ? QStringLiteral(" while it exists") : QString());
    }
    WatchCenter &center;
    QStringList calls;
};

} // namespace

TEST(TourController, TheChooserStepsOpenTheChoosersAndSkipOnTheAlertPageLeavesItFirst)
{
    TourHome home;
    auto settings = std::make_shared<TourSettings>(*home.center);
    TourController tour(*home.center);
    tour.attach(TourHost{settings, {}, {}, home.defaults, nullptr});
    tour.later = [&home](int ms, std::function<void()> action) { home.queued.append({ms, std::move(action)}); };
    tour.start();
    tour.primary(); // → gear
    tour.primary(); // "Open it for me" → newMonitor: the list
    ASSERT_EQ(tour.step(), TourStep::newMonitor);
    EXPECT_EQ(settings->calls.value(settings->calls.size() - 1), QStringLiteral("monitors"));
    settings->calls.clear();
    tour.primary(); // "Show me": the chooser the next step speaks of
    ASSERT_EQ(tour.step(), TourStep::monitorChooser);
    EXPECT_TRUE(settings->calls.contains(QStringLiteral("monitor chooser"))) << settings->calls.join(u'|').toStdString();
    tour.next();
    ASSERT_EQ(tour.step(), TourStep::create);
    tour.primary(); // "Create monitor"
    home.run(TourController::createDelayMs);
    home.run(Tour::demoDelayMs);
    ASSERT_EQ(tour.step(), TourStep::alerted);
    const auto alert = home.center->demoAlert();
    ASSERT_TRUE(alert);
    tour.primary(); // "Show me": the alert's page
    home.center->setStatus(alert->id, WatchAlert::Status::acknowledged);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return tour.step() == TourStep::alertPage; }, 3000));
    EXPECT_TRUE(settings->calls.contains(QStringLiteral("alert ") + alert->id.toString()));
    settings->calls.clear();
    tour.skip();
    // Its page goes back to the list before the demo alert goes.
    EXPECT_EQ(settings->calls, QStringList{QStringLiteral("leave ") + alert->id.toString() + QStringLiteral(" while it exists")});
    EXPECT_FALSE(home.center->demoAlert());

    // Next into the chooser step opens it too; the connectors' steps open theirs.
    tour.start();
    settings->calls.clear();
    for (int i = 0; i < 40 && tour.isRunning() && tour.step() != TourStep::connectors; ++i) {
        tour.next();
        if (tour.step() == TourStep::monitorChooser)
            EXPECT_EQ(settings->calls.value(settings->calls.size() - 1), QStringLiteral("monitor chooser"));
    }
    ASSERT_EQ(tour.step(), TourStep::connectors);
    settings->calls.clear();
    tour.primary(); // "Show me"
    EXPECT_EQ(tour.step(), TourStep::connectorChooser);
    EXPECT_TRUE(settings->calls.contains(QStringLiteral("connector chooser"))) << settings->calls.join(u'|').toStdString();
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

namespace {

// A window standing for the settings or the Inbox window: named as they are
// and holding elements named as theirs are.
std::unique_ptr<QQuickWindow> tourTargetWindow(QQmlEngine &engine, const QByteArray &items)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nWindow { width: 800; height: 600; color: \"black\"\n" + items + "\n}", QUrl());
    auto window = std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow *>(component.create()));
    if (!window)
        ADD_FAILURE() << qPrintable(component.errorString());
    else
        window->show();
    return window;
}

// A bar's tab on the right edge (desktop coordinates, as the presenter answers).
struct TourPointerBar : NotchPresenting {
    void show() override {}
    void greet() override {}
    void peek(const QList<WatchCenter::Fire> &) override {}
    void askFirst(const QString &) override {}
    void pinOpen() override {}
    void toggleInbox() override {}
    std::optional<QRectF> reachFrame() override { return QRectF(1200, 300, 80, 200); }
    std::optional<QRectF> screenFrame() override { return QRectF(1260, 350, 20, 100); }
};

} // namespace

TEST(TourController, RingsTheElementTheStepTalksAboutInItsWindow)
{
    // The table of what each step rings, and where.
    using Target = std::optional<std::pair<TourPlace, QStringList>>;
    EXPECT_EQ(TourController::ringTarget(TourStep::island), Target());
    EXPECT_EQ(TourController::ringTarget(TourStep::monitorChooser), Target());
    EXPECT_EQ(TourController::ringTarget(TourStep::done), Target());
    EXPECT_EQ(TourController::ringTarget(TourStep::newMonitor), Target({TourPlace::settings, {QStringLiteral("newMonitor"), QStringLiteral("newMonitorButton")}}));
    EXPECT_EQ(TourController::ringTarget(TourStep::create), Target({TourPlace::settings, {QStringLiteral("row_monitors")}}));
    EXPECT_EQ(TourController::ringTarget(TourStep::resolve), Target({TourPlace::inbox, {QStringLiteral("action:resolve")}}));
    EXPECT_EQ(TourController::ringTarget(TourStep::agents), Target({TourPlace::settings, {QStringLiteral("row_agents")}}));
    EXPECT_EQ(TourController::ringTarget(TourStep::connectors), Target({TourPlace::settings, {QStringLiteral("addConnector")}}));
    EXPECT_EQ(TourController::ringTarget(TourStep::general), Target({TourPlace::settings, {QStringLiteral("row_general")}}));

    QQmlEngine engine;
    auto settings = tourTargetWindow(engine, R"(
        Item { objectName: "settingsView"; anchors.fill: parent
            Item { objectName: "row_monitors"; x: 20; y: 100; width: 180; height: 28 }
            Item { objectName: "newMonitor"; x: 700; y: 12; width: 28; height: 28 }
            Item { objectName: "addConnector"; x: 660; y: 12; width: 28; height: 28; visible: false }
        })");
    auto inbox = tourTargetWindow(engine, R"(
        Item { objectName: "inboxView"; anchors.fill: parent
            Item { objectName: "newMonitor"; x: 10; y: 10; width: 28; height: 28 }
            Item { objectName: "action:resolve"; x: 300; y: 540; width: 90; height: 24 }
        })");
    ASSERT_TRUE(settings && inbox);

    TourHome home;
    TourController tour(*home.center);
    home.attach(tour);
    tour.start();
    tour.updateOverlays();
    EXPECT_FALSE(TourController::ringIn(settings.get())); // the island's steps ring nothing inside windows
    tour.primary();                                       // → gear
    tour.primary();                                       // "Open it for me" → newMonitor
    ASSERT_EQ(tour.step(), TourStep::newMonitor);
    tour.updateOverlays();
    EXPECT_EQ(TourController::ringIn(settings.get()), QRectF(700, 12, 28, 28));
    // Only in the window the step belongs to, though the Inbox has an element of that name.
    EXPECT_FALSE(TourController::ringIn(inbox.get()));

    // Drawn: the ring's tint around the button, the button's inside untouched.
    const QImage shot = settings->grabWindow();
    const QColor edge = shot.pixelColor(shot.width() * 697 / 800, shot.height() * 26 / 600);
    EXPECT_GT(edge.lightness(), 60) << qPrintable(edge.name());
    EXPECT_EQ(shot.pixelColor(shot.width() * 714 / 800, shot.height() * 26 / 600), QColor(Qt::black));

    tour.primary();                                       // → monitorChooser: no ring
    tour.updateOverlays();
    EXPECT_FALSE(TourController::ringIn(settings.get()));
    tour.primary();                                       // → create: the Monitors row
    tour.updateOverlays();
    EXPECT_EQ(TourController::ringIn(settings.get()), QRectF(20, 100, 180, 28));

    tour.skip();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(TourController::ringIn(settings.get()));
    EXPECT_TRUE(settings->contentItem()->findChildren<QQuickItem *>(QStringLiteral("tourOverlay")).isEmpty());

    // A controller that goes while its ring stands (the application quitting)
    // takes the ring with it; the window draws on.
    {
        TourController second(*home.center);
        home.attach(second);
        second.start();
        second.primary();
        second.primary();
        second.updateOverlays();
        ASSERT_TRUE(TourController::ringIn(settings.get()));
    }
    EXPECT_FALSE(TourController::ringIn(settings.get()));
    EXPECT_FALSE(settings->grabWindow().isNull());
}

TEST(TourController, RingsResolveInTheInboxAndNothingWhereTheElementIsHidden)
{
    QQmlEngine engine;
    auto inbox = tourTargetWindow(engine, R"(
        Item { objectName: "inboxView"; anchors.fill: parent
            Item { objectName: "action:resolve"; x: 300; y: 540; width: 90; height: 24 }
        })");
    auto settings = tourTargetWindow(engine, R"(
        Item { objectName: "settingsView"; anchors.fill: parent
            Item { objectName: "addConnector"; x: 660; y: 12; width: 28; height: 28; visible: false }
        })");
    ASSERT_TRUE(inbox && settings);
    TourHome home;
    TourController tour(*home.center);
    home.attach(tour);
    tour.start();
    // The walk to the Inbox: the demo made, fired, handed on.
    tour.primary();
    tour.primary();
    tour.primary();
    tour.primary();
    tour.primary();                                       // create
    home.run(TourController::createDelayMs);
    home.run(Tour::demoDelayMs);
    ASSERT_EQ(tour.step(), TourStep::alerted);
    tour.handleFlow(TourFlowEvent::agentStarted);         // → inbox
    tour.handleFlow(TourFlowEvent::inboxOpened);          // → resolve
    ASSERT_EQ(tour.step(), TourStep::resolve);
    tour.updateOverlays();
    EXPECT_EQ(TourController::ringIn(inbox.get()), QRectF(300, 540, 90, 24));
    EXPECT_FALSE(TourController::ringIn(settings.get()));
    tour.handleFlow(TourFlowEvent::resolved);             // → alertPage: the Inbox's ring goes
    tour.updateOverlays();
    EXPECT_FALSE(TourController::ringIn(inbox.get()));
    tour.skip();
}

TEST(TourController, ThePointerHoversTheBarAndLetsClicksThrough)
{
    TourHome home;
    auto bar = std::make_shared<TourPointerBar>();
    TourController tour(*home.center);
    tour.attach(TourHost{{}, {}, bar, home.defaults, nullptr});
    tour.later = [&home](int ms, std::function<void()> action) { home.queued.append({ms, std::move(action)}); };
    home.defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("right"));
    tour.start();
    ASSERT_NE(tour.pointer(), nullptr);
    EXPECT_TRUE(tour.pointer()->isVisible());
    // Centred on the bar's tab, in the same coordinates the bar gave.
    EXPECT_EQ(tour.pointer()->geometry(), QRect(1270 - 75, 400 - 75, 150, 150));
    EXPECT_EQ(tour.pointer()->property("action").toString(), QStringLiteral("Hover"));
    EXPECT_TRUE(tour.pointer()->flags().testFlag(Qt::WindowTransparentForInput));
    // The word sits to the left of the ring on a right-edge bar.
    const QRectF label = tour.pointer()->property("labelRect").toRectF();
    EXPECT_NEAR(label.center().x(), 75 - 54, 1);
    EXPECT_NEAR(label.center().y(), 75, 1);

    tour.primary();                                       // → gear: still over the bar while it is folded
    EXPECT_TRUE(tour.pointer()->isVisible());
    tour.primary();                                       // → newMonitor: the settings window's steps have none
    EXPECT_FALSE(tour.pointer()->isVisible());
    tour.skip();
    EXPECT_FALSE(tour.pointer()->isVisible());
}

namespace {

// The card standing inside a window (scene coordinates); none when it shows nowhere there.
std::optional<QRectF> tourCardIn(QQuickWindow *window)
{
    for (QQuickItem *card : window->contentItem()->findChildren<QQuickItem *>(QStringLiteral("tourCard")))
        if (card->isVisible())
            return card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    return std::nullopt;
}

// The window's bottom right corner, as drawn.
QColor tourCornerOf(QQuickWindow *window)
{
    const QImage shot = window->grabWindow();
    return shot.pixelColor(shot.width() * 790 / 800, shot.height() * 590 / 600);
}

} // namespace

TEST(TourController, TheCardStandsInTheStepsWindowAndTheEndDimsIt)
{
    QQmlEngine engine;
    auto settings = tourTargetWindow(engine, R"(
        Rectangle { objectName: "settingsView"; anchors.fill: parent; color: "white"
            Item { objectName: "newMonitor"; x: 700; y: 12; width: 28; height: 28 }
        })");
    auto inbox = tourTargetWindow(engine, R"(
        Item { objectName: "inboxView"; anchors.fill: parent
            Item { objectName: "action:resolve"; x: 300; y: 540; width: 90; height: 24 }
        })");
    ASSERT_TRUE(settings && inbox);
    inbox->hide();
    // Laid out at the windows' size before the tour starts.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return settings->contentItem()->width() == 800; }, 3000));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return inbox->contentItem()->height() == 600; }, 3000));
    TourHome home;
    TourController tour(*home.center);
    home.attach(tour);
    tour.reduceMotion = [] { return true; };
    tour.start();
    // The island's steps: beside the bar only.
    ASSERT_TRUE(tour.card() && tour.card()->isVisible());
    EXPECT_FALSE(tourCardIn(settings.get()));
    tour.primary();
    tour.primary(); // → newMonitor: into the settings window, at its bottom left above the sidebar's foot
    ASSERT_EQ(tour.step(), TourStep::newMonitor);
    auto at = tourCardIn(settings.get());
    ASSERT_TRUE(at);
    EXPECT_FALSE(tour.card()->isVisible());
    EXPECT_EQ(at->x(), 4);
    EXPECT_EQ(at->bottom(), 600 - 56);
    EXPECT_EQ(at->width(), 340);
    EXPECT_FALSE(tourCardIn(inbox.get()));
    // The ring still goes round the step's element.
    EXPECT_EQ(TourController::ringIn(settings.get()), QRectF(700, 12, 28, 28));

    tour.primary();
    tour.primary(); // → create: bottom right, and taller with the form
    ASSERT_EQ(tour.step(), TourStep::create);
    at = tourCardIn(settings.get());
    ASSERT_TRUE(at);
    EXPECT_EQ(at->right(), 800 - 16);
    EXPECT_EQ(at->bottom(), 600 - 16);

    // The window closed: the card goes back beside the bar, and returns when it opens.
    settings->hide();
    tour.updateOverlays();
    EXPECT_TRUE(tour.card()->isVisible());
    settings->show();
    tour.updateOverlays();
    EXPECT_FALSE(tour.card()->isVisible());
    ASSERT_TRUE(tourCardIn(settings.get()));

    // On to the Inbox's step: bottom left, 8 in.
    tour.primary();
    home.run(TourController::createDelayMs);
    home.run(Tour::demoDelayMs);
    tour.handleFlow(TourFlowEvent::agentStarted);
    ASSERT_EQ(tour.step(), TourStep::inbox);
    tour.updateOverlays();
    EXPECT_TRUE(tour.card()->isVisible()); // an island step
    EXPECT_FALSE(tourCardIn(settings.get()));
    inbox->show();
    tour.handleFlow(TourFlowEvent::inboxOpened);
    ASSERT_EQ(tour.step(), TourStep::resolve);
    at = tourCardIn(inbox.get());
    ASSERT_TRUE(at);
    EXPECT_EQ(at->x(), 8);
    EXPECT_EQ(at->bottom(), 600 - 8);
    EXPECT_FALSE(tourCardIn(settings.get()));
    EXPECT_FALSE(tour.card()->isVisible());
    inbox->hide();

    // The end: the settings window dims and the card stands in its middle,
    // without Skip and with "Done".
    EXPECT_EQ(tourCornerOf(settings.get()), QColor(Qt::white));
    while (tour.step() != TourStep::done)
        tour.next();
    at = tourCardIn(settings.get());
    ASSERT_TRUE(at);
    EXPECT_NEAR(at->center().x(), 400, 1);
    EXPECT_NEAR(at->center().y(), 300, 1);
    const QColor dimmed = tourCornerOf(settings.get());
    EXPECT_NEAR(dimmed.red(), 166, 3) << qPrintable(dimmed.name());
    EXPECT_EQ(tour.primaryTitle(), QStringLiteral("Done"));
    tour.primary();
    EXPECT_FALSE(tour.isRunning());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(tourCardIn(settings.get()));
    EXPECT_EQ(tourCornerOf(settings.get()), QColor(Qt::white));
    EXPECT_FALSE(tour.card()->isVisible());
}
