// The welcome window's model and controller over a real watch center (its
// connectors file in a temporary folder), a real autostart folder and the
// stored preferences; delays run by hand from a queue.
#include "Onboarding/OnboardingModel.h"
#include "Onboarding/OnboardingWindow.h"
#include "Settings/Connectors/ConnectorFormModel.h"
#include "Settings/Connectors/ProviderCatalogue.h"

#include "Shell/LoginItem.h"
#include "Tour/TourFlow.h"
#include "WatchCenter/WatchCenter.h"
#include "platform/Desktop/Autostart.h"
#include "TestSupport/TestSupport.h"

#include "Connectors/Secrets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Checks the welcome flow at two levels: the OnboardingModel cases drive a bare model through a
// context, while the OnboardingWindow cases show a QML window and act on its model or its items.
// Both build on WelcomeHome, whose temporary folder holds the watches, connectors, preferences and
// autostart entry, so results can be read from disk as well as from getters. Actions handed to
// `later` wait in WelcomeDelays until a test calls run(), which fixes their order. The imports
// here link in the static QML plugins that the windows load their types from.
Q_IMPORT_QML_PLUGIN(QuenlarkOnboardingPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)

namespace {

// Holds each delayed action with its delay, in the order asked for. It does not model elapsed
// time: run(300) leaves an action queued for 200 waiting, because only equal delays and zero
// delays match.
struct WelcomeDelays {
    QList<std::pair<int, std::function<void()>>> queued;
    // The returned function captures `this`, so this object must keep its address and outlive
    // whatever holds the function. That is why the tests declare WelcomeHome before the model or
    // window.
    std::function<void(int, std::function<void()>)> later()
    {
        return [this](int ms, std::function<void()> action) { queued.append({ms, std::move(action)}); };
    }
    // Runs what waits `ms` (and what that schedules with no delay).
    int run(int ms)
    {
        int ran = 0;
        // The index moves on only past an entry that does not match, since a removal shifts the
        // rest down. With (300, A) and (500, B) queued, run(300) takes A; if A queues (0, C), the
        // scan restarts, skips B, runs C and returns 2, with B still waiting.
        for (qsizetype i = 0; i < queued.size();) {
            if (queued[i].first == ms || queued[i].first == 0) {
                // Taken out before it is called: the action may append to `queued`, which could
                // move the storage under a reference, and an entry left in place would run again.
                auto action = queued.takeAt(i).second;
                action();
                ++ran;
                // Back to the front, so that entries the action has just added are looked at in
                // this same call.
                i = 0;
            } else {
                ++i;
            }
        }
        return ran;
    }
};

// Members are destroyed in reverse order, so the order here matters: the login item and the center
// go before the preferences, and the temporary folder is deleted last, when nothing here uses it
// any more.
struct WelcomeHome {
    QTemporaryDir home;
    std::shared_ptr<QSettings> defaults;
    std::unique_ptr<WatchCenter> center;
    std::shared_ptr<Autostart> autostart;
    std::unique_ptr<LoginItemController> loginItem;
    WelcomeDelays delays;

    WelcomeHome()
    {
        QDir().mkpath(home.filePath(QStringLiteral("watches")));
        // An explicit path with IniFormat keeps the test away from the preferences of the account
        // that runs it.
        defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("prefs.conf")), QSettings::IniFormat);
        WatchCenter::Services services;
        services.paths = AppPaths{home.filePath(QStringLiteral("watches")), home.filePath(QStringLiteral("state.json"))};
        // The same QSettings object is later given to the window's host, so a test can ask it
        // directly whether the completion was stored.
        services.defaults = defaults;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.clock = std::make_shared<SystemClock>();
        services.timers = false;
        center = std::make_unique<WatchCenter>(std::move(services));
        center->start(false, std::nullopt);
        // The config root lies in the temporary folder, so an entry that gets written lands there
        // and is missing at the start of each test.
        autostart = std::make_shared<Autostart>(home.filePath(QStringLiteral("config")), QStringLiteral("/usr/bin/quenlark"));
        loginItem = std::make_unique<LoginItemController>(std::make_shared<SystemLoginItem>(autostart));
    }

    // Lends raw pointers to the login item and the center, so the WelcomeHome must outlive the
    // model that gets the context. The edge and attention callbacks stay unset; a test that needs
    // them fills them in before it builds the model.
    OnboardingContext context()
    {
        OnboardingContext context;
        context.loginItem = loginItem.get();
        context.center = center.get();
        context.later = delays.later();
        return context;
    }
    // Looks for the file itself rather than asking the controller, so it proves what reached the
    // disk.
    bool autostartWritten() const { return QFileInfo::exists(autostart->path()); }
};

} // namespace

TEST(OnboardingModel, PrimaryOnEveryStep)
{
    WelcomeHome home;
    // The last argument is reduced motion; ReducedMotionNeverPulses is the case that passes true.
    OnboardingModel model(OnboardingStep::hello, home.context(), false);
    EXPECT_EQ(model.primaryTitle(), QStringLiteral("Continue"));
    EXPECT_FALSE(model.hasBack());
    // On the first step there is nowhere to go back to: the step stays, yet the direction still
    // turns to -1.
    model.back();
    EXPECT_EQ(model.flow().step, OnboardingStep::hello);
    EXPECT_EQ(model.direction(), -1);
    model.performPrimary();
    EXPECT_EQ(model.flow().step, OnboardingStep::island);
    // Island leads to the first-tool step, where the primary reads "Skip" and loses its prominence
    // because no tool is connected yet.
    model.performPrimary();
    EXPECT_EQ(model.primaryTitle(), QStringLiteral("Skip"));
    EXPECT_FALSE(model.primaryProminent());
    model.performPrimary();
    EXPECT_EQ(model.flow().step, OnboardingStep::ready);
    EXPECT_EQ(model.direction(), 1);
    // Reaching the last step is not enough to be ready: without a connected tool this stays false.
    EXPECT_FALSE(model.isReady());
    // The ready step's "Choose a Tool" and back by Skip.
    model.revisit(int(OnboardingStep::firstTool));
    EXPECT_EQ(model.flow().step, OnboardingStep::firstTool);
    model.performPrimary();
    EXPECT_EQ(model.flow().step, OnboardingStep::ready);
    EXPECT_EQ(model.primaryTitle(), QStringLiteral("Start"));
    bool closed = false;
    model.closeWindow = [&] { closed = true; };
    model.performPrimary();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(model.flow().isStarted);
}

TEST(OnboardingModel, APickMovesTheStoredEdgeAndPulsesOnce)
{
    WelcomeHome home;
    OnboardingContext context = home.context();
    NotchEdge stored = NotchEdge::right;
    int moves = 0;
    int attention = 0;
    // `stored` plays the saved preference: moveNotch writes it and currentEdge reads it back. The
    // callbacks hold these locals by reference, so they are declared before the model.
    context.currentEdge = [&] { return stored; };
    context.moveNotch = [&](NotchEdge edge) {
        stored = edge;
        ++moves;
    };
    context.attention = [&] { ++attention; };
    OnboardingModel model(OnboardingStep::island, std::move(context), false);
    EXPECT_EQ(model.notchEdgeText(), QStringLiteral("right"));

    // Picking the edge the island already has does nothing at all: no move, no announcement and no
    // pulse queued.
    model.moveNotch(QStringLiteral("right"));
    EXPECT_EQ(moves, 0);
    EXPECT_TRUE(model.announcement().isEmpty());
    EXPECT_TRUE(home.delays.queued.isEmpty());

    model.moveNotch(QStringLiteral("left"));
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(model.notchEdgeText(), QStringLiteral("left"));
    EXPECT_EQ(model.announcement(), QStringLiteral("Island moved to the left edge"));
    // The pulse waits for the move to finish, so the notch opens and attention is asked for only
    // once this delay has run.
    home.delays.run(OnboardingModel::afterMoveMs);
    EXPECT_TRUE(model.notchOpen());
    EXPECT_EQ(attention, 1);
    // A second pulse before the fold: one fold, after the second.
    model.pulseNotch(false);
    // Two callbacks wait here, one from the pulse after the move and one from the pulse just
    // above. This count relies on pulseMs differing from afterMoveMs: with equal values the
    // earlier run() would already have taken the first one.
    EXPECT_EQ(home.delays.run(OnboardingModel::pulseMs), 2);
    EXPECT_FALSE(model.notchOpen());
    EXPECT_TRUE(model.offersReplay());

    // Dragged elsewhere meanwhile: the step reads it, without a pulse.
    stored = NotchEdge::bottom;
    model.readEdge();
    EXPECT_EQ(model.notchEdgeText(), QStringLiteral("bottom"));
    EXPECT_FALSE(model.notchOpen());
}

TEST(OnboardingModel, ReducedMotionNeverPulses)
{
    WelcomeHome home;
    OnboardingModel model(OnboardingStep::hello, home.context(), true);
    model.pulseNotch(true);
    model.pulseNotch(false);
    // Would run a fold if one had been queued; the checks below hold whether or not anything was
    // waiting.
    home.delays.run(OnboardingModel::pulseMs);
    EXPECT_FALSE(model.notchOpen());
    EXPECT_FALSE(model.offersReplay());
}

TEST(OnboardingModel, AConnectorAddedInTheFormMarksItsTile)
{
    WelcomeHome home;
    OnboardingModel model(OnboardingStep::firstTool, home.context(), false);
    int shown = 0;
    // Adds 1 for an opening and takes 1 off for a closing. Zero after the first closeForm() means
    // no stray closing was reported, and zero after the save means the opening was matched by one
    // closing.
    model.formShown = [&](bool open) { shown += open ? 1 : -1; };
    model.closeForm(); // nothing open: nothing happens
    EXPECT_EQ(shown, 0);

    model.openForm(QStringLiteral("shell"));
    ASSERT_NE(model.form(), nullptr);
    EXPECT_EQ(model.addingTitle(), QStringLiteral("New Shell command connector"));
    auto *form = qobject_cast<ConnectorFormModel *>(model.form());
    ASSERT_NE(form, nullptr);
    form->setValue(QStringLiteral("name"), QStringLiteral("local"));
    // Stops here with the form's own problem text, rather than failing later in a less clear way
    // when the save does nothing.
    ASSERT_TRUE(form->canSave()) << qPrintable(form->problemText());
    form->save();
    // Lets whatever the save put off with no delay happen now. After this the model has no form,
    // so `form` must not be used again.
    home.delays.run(0);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(model.form(), nullptr);
    EXPECT_EQ(model.connected(), QStringList{QStringLiteral("shell")});
    EXPECT_EQ(model.connectedText(), QStringLiteral("Shell command connected"));
    EXPECT_EQ(model.primaryTitle(), QStringLiteral("Continue"));
    // Stays false if the shell tile is missing, so the check covers both its presence and its
    // mark.
    bool marked = false;
    for (const QVariant &tile : model.tiles())
        if (tile.toMap().value(QStringLiteral("id")) == QStringLiteral("shell"))
            marked = tile.toMap().value(QStringLiteral("connected")).toBool();
    EXPECT_TRUE(marked);
    EXPECT_TRUE(model.isReady());

    // A link for a provider the catalogue lacks: to the step, no form.
    model.showConnectors(QStringLiteral("nothing-such"));
    EXPECT_EQ(model.flow().step, OnboardingStep::firstTool);
    EXPECT_EQ(model.form(), nullptr);
}

// Opening at login is opt-in: the switch shows the real state, and only
// "Start" with the switch turned on writes the autostart entry. Closing in
// any way stores the completion; closing early changes nothing else.
TEST(OnboardingWindow, StartWritesAutostartOnlyWhenTurnedOn)
{
    // Each pass builds its own WelcomeHome, so an entry or a completion stored by one pass cannot
    // satisfy the checks of the other.
    for (const bool turnOn : {false, true}) {
        WelcomeHome home;
        OnboardingWindow welcome(*home.center);
        int tours = 0;
        welcome.attach(OnboardingHost{home.loginItem.get(), home.defaults, {}, [&] { ++tours; }});
        // Set before show(), so that the delays of the window's model land in the hand-run queue.
        welcome.later = home.delays.later();
        welcome.show(OnboardingStep::ready);
        ASSERT_TRUE(welcome.hasWindow());
        EXPECT_FALSE(welcome.model()->opensAtLogin()) << "a first run starts with the switch off";
        welcome.model()->setOpensAtLogin(turnOn);
        welcome.model()->performPrimary();
        EXPECT_FALSE(welcome.hasWindow());
        EXPECT_EQ(home.autostartWritten(), turnOn);
        EXPECT_TRUE(Onboarding::isCompleted(*home.defaults));
        // The window is closed by now, so the outcome is read from the flow it left behind.
        ASSERT_TRUE(welcome.lastFlow());
        EXPECT_TRUE(welcome.lastFlow()->isStarted);
        // The tour may start only after performPrimary() has returned, so the event loop is spun
        // for up to three seconds.
        EXPECT_TRUE(TestSupport::spinUntil([&] { return tours == 1; }, 3000));
    }
}

TEST(OnboardingWindow, ClosedMidStepLeavesNoHalfState)
{
    WelcomeHome home;
    OnboardingWindow welcome(*home.center);
    int tours = 0;
    welcome.attach(OnboardingHost{home.loginItem.get(), home.defaults, {}, [&] { ++tours; }});
    welcome.later = home.delays.later();
    welcome.show(OnboardingStep::hello);
    // Two primaries go from hello over the island to the first-tool step, where a form is then
    // left open and unsaved.
    welcome.model()->performPrimary();
    welcome.model()->performPrimary();
    welcome.model()->openForm(QStringLiteral("shell"));
    welcome.model()->setOpensAtLogin(true);
    // The same window again: brought forward, still at its step.
    welcome.show(OnboardingStep::ready);
    EXPECT_EQ(welcome.model()->flow().step, OnboardingStep::firstTool);
    // Closes the window itself instead of using the primary, so the switch turned on above must
    // not reach the autostart folder.
    welcome.window()->close();
    EXPECT_FALSE(welcome.hasWindow());
    EXPECT_FALSE(welcome.lastFlow()->isStarted);
    EXPECT_FALSE(home.autostartWritten());
    EXPECT_TRUE(Onboarding::isCompleted(*home.defaults));
    EXPECT_TRUE(home.center->makeRegistry().connectors().isEmpty());
    // Gives a tour start that was posted to the event loop its chance to run, so that the zero
    // below means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(tours, 0);
    // Opened again: a new window and a new flow at the start.
    welcome.show(OnboardingStep::hello);
    // Compares the whole flow, not just the step, so nothing of the abandoned run may carry over.
    EXPECT_EQ(welcome.model()->flow(), OnboardingFlow(OnboardingStep::hello));
    EXPECT_TRUE(welcome.model()->form() == nullptr);
}

namespace {

// A local-dev connector, whose provider has recommended monitors.
void welcomeLocalConnector(WelcomeHome &home)
{
    QFile file(home.home.filePath(QStringLiteral("connectors.json")));
    // ASSERT_TRUE returns from this helper only; the calling test would carry on without the
    // connector.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The QFile destructor flushes and closes on return, so the text is on disk before a test
    // builds its model.
    file.write(R"([{"isDefault": true, "name": "laptop", "provider": "localdev", "settings": {}}])");
}

// Depth first, the item itself included; the first match wins and null means none. It follows
// childItems(), the visual tree, so it also finds items a Repeater created, which findChild() on
// the QObject tree can miss.
QQuickItem *welcomeItemUnder(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = welcomeItemUnder(child, name))
            return found;
    return nullptr;
}

// A null window gives null, so callers can assert on the result alone.
QQuickItem *welcomeItem(QQuickWindow *window, const QString &name)
{
    return window ? welcomeItemUnder(window->contentItem(), name) : nullptr;
}

} // namespace

TEST(OnboardingModel, TheReadyStepOffersTheRecommendedMonitorsAndAddsThem)
{
    WelcomeHome home;
    OnboardingModel nothing(OnboardingStep::ready, home.context(), false);
    EXPECT_FALSE(nothing.showsRecommended()); // no connector: no offer

    welcomeLocalConnector(home);
    OnboardingModel model(OnboardingStep::ready, home.context(), false);
    const int offered = model.recommendedCount();
    // At least two, because the texts compared below use the plural.
    ASSERT_GE(offered, 2);
    EXPECT_TRUE(model.showsRecommended());
    const QString tool = ProviderEntry::named(QStringLiteral("localdev"))->name;
    EXPECT_EQ(model.recommendedDetail(), QString::number(offered) + QStringLiteral(" for ") + tool);
    EXPECT_EQ(model.recommendedShortDetail(), QString::number(offered) + QStringLiteral(" monitors for 1 tools"));
    EXPECT_EQ(model.recommendedAddLabel(),
              QStringLiteral("Add ") + QString::number(offered) + QStringLiteral(" monitors for ") + tool);
    EXPECT_FALSE(model.recommendedTitles().isEmpty());
    EXPECT_EQ(model.recommendedMarks().size(), 1);
    EXPECT_TRUE(model.recommendedProblem().isEmpty());

    // Writes one file per monitor into the watches folder. The count drops to 0, but the row stays
    // shown because it now carries the confirmation.
    model.addRecommended();
    EXPECT_EQ(model.recommendedCount(), 0);
    EXPECT_TRUE(model.showsRecommended()); // the confirmation
    EXPECT_EQ(model.addedTitle(), QStringLiteral("Added ") + QString::number(offered) + QStringLiteral(" monitors"));
    EXPECT_EQ(model.addedDetail(), QStringLiteral("They're in Settings › Monitors, to change as you like."));
    EXPECT_EQ(model.announcement(), QStringLiteral("Added ") + QString::number(offered) + QStringLiteral(" monitors"));
    EXPECT_EQ(QDir(home.home.filePath(QStringLiteral("watches"))).entryList(QDir::Files).size(), offered);
    // Nothing is offered twice.
    model.addRecommended();
    EXPECT_EQ(QDir(home.home.filePath(QStringLiteral("watches"))).entryList(QDir::Files).size(), offered);
    EXPECT_TRUE(model.showsRecommended());

    // One monitor: "It's".
    EXPECT_EQ(RecommendedMonitors::Outcome({1, std::nullopt}).message(), QStringLiteral("Added 1 monitor"));
}

TEST(OnboardingModel, AFailedAddKeepsTheOfferAndSaysWhy)
{
    WelcomeHome home;
    welcomeLocalConnector(home);
    // The watches folder's place is taken by a file: nothing can be saved.
    QDir(home.home.filePath(QStringLiteral("watches"))).removeRecursively();
    // Opening for writing creates an empty file where the folder was. Unlike taking away write
    // permission, this also stops a save when the tests run as root.
    QFile blocker(home.home.filePath(QStringLiteral("watches")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    OnboardingModel model(OnboardingStep::ready, home.context(), false);
    const int offered = model.recommendedCount();
    ASSERT_GE(offered, 1);
    model.addRecommended();
    // A failed add still leaves an outcome. With 0 added, the offer keeps its full count, and the
    // outcome's message serves as the problem text instead of a confirmation.
    ASSERT_TRUE(model.recommendedOutcome());
    EXPECT_EQ(model.recommendedOutcome()->added, 0);
    EXPECT_EQ(model.recommendedCount(), offered);
    EXPECT_TRUE(model.showsRecommended());
    EXPECT_FALSE(model.recommendedProblem().isEmpty());
    EXPECT_EQ(model.recommendedProblem(), model.recommendedOutcome()->message());
    EXPECT_TRUE(model.addedTitle().isEmpty());
}

// The row in the window: its button adds the monitors, and the row becomes
// the confirmation; the list tightens when five rows stand in it.
TEST(OnboardingWindow, TheRecommendedRowAddsTheMonitors)
{
    WelcomeHome home;
    welcomeLocalConnector(home);
    OnboardingWindow welcome(*home.center);
    welcome.attach(OnboardingHost{home.loginItem.get(), home.defaults, {}, [] {}});
    welcome.later = home.delays.later();
    welcome.show(OnboardingStep::ready);
    ASSERT_TRUE(welcome.hasWindow());
    QQuickWindow *window = welcome.window();
    QQuickItem *offer = welcomeItem(window, QStringLiteral("recommendedOffer"));
    QQuickItem *button = welcomeItem(window, QStringLiteral("addRecommended"));
    QQuickItem *added = welcomeItem(window, QStringLiteral("recommendedAdded"));
    QQuickItem *list = welcomeItem(window, QStringLiteral("readyList"));
    // The offer and the confirmation both exist from the start and swap visibility, so both
    // pointers can be fetched once, before the click.
    ASSERT_TRUE(offer && button && added && list);
    EXPECT_TRUE(offer->isVisible());
    EXPECT_FALSE(added->isVisible());
    EXPECT_EQ(list->property("spacing").toReal(), 8); // four rows: connected, so nothing is missing
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Add ") + QString::number(welcome.model()->recommendedCount()));
    const auto detail = welcomeItem(window, QStringLiteral("recommendedDetail"));
    ASSERT_TRUE(detail);
    // Either wording passes, since the row may show the full detail or the short one.
    EXPECT_TRUE(detail->property("text").toString() == welcome.model()->recommendedDetail()
                || detail->property("text").toString() == welcome.model()->recommendedShortDetail());

    // Emits the button's signal directly, with no pointer event. Its handlers run before this
    // returns, so the checks below need no waiting.
    QMetaObject::invokeMethod(button, "clicked");
    EXPECT_FALSE(offer->isVisible());
    EXPECT_TRUE(added->isVisible());
    EXPECT_FALSE(QDir(home.home.filePath(QStringLiteral("watches"))).entryList(QDir::Files).isEmpty());
    window->close();
}

// The first-tool step's grid: every tool's name reads whole (two lines at
// most), and the last, shorter row stands in the middle under the others.
TEST(OnboardingWindow, TheToolGridKeepsWholeNamesAndCentresItsLastRow)
{
    WelcomeHome home;
    OnboardingWindow welcome(*home.center);
    welcome.attach(OnboardingHost{home.loginItem.get(), home.defaults, {}, [] {}});
    welcome.later = home.delays.later();
    welcome.show(OnboardingStep::firstTool);
    ASSERT_TRUE(welcome.hasWindow());
    QQuickWindow *window = welcome.window();
    QQuickItem *rows = welcomeItem(window, QStringLiteral("tileRows"));
    ASSERT_NE(rows, nullptr);
    // The rows get their size from a layout pass that comes after show(), so widths and truncation
    // mean nothing until then.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return rows->height() > 0; }, 5000));
    const qsizetype tiles = welcome.model()->tiles().size();
    ASSERT_GT(tiles, 6);
    int names = 0;
    // A std::function rather than `auto`, because the lambda has to call itself by name.
    const std::function<void(QQuickItem *)> look = [&](QQuickItem *item) {
        if (item->objectName() == QStringLiteral("tileName")) {
            ++names;
            EXPECT_FALSE(item->property("truncated").toBool()) << item->property("text").toString().toStdString();
        }
        for (QQuickItem *child : item->childItems())
            look(child);
    };
    look(rows);
    // Guards against an empty success: if the names were not found, no truncation check would have
    // run.
    EXPECT_EQ(names, tiles);
    // Each row centred in the grid: the last as much as the full ones.
    QList<QQuickItem *> lines;
    // Children without width are left out, such as a Repeater, which is itself an item in the tree
    // but takes no space.
    for (QQuickItem *line : rows->childItems())
        if (line->width() > 0)
            lines << line;
    ASSERT_GE(lines.size(), 2);
    EXPECT_LT(lines.last()->width(), lines.first()->width() + 1);
    // Compares centres with one pixel of slack. In a grid 600 wide, a last row 280 wide must start
    // near 160, since 160 + 140 = 300; a row aligned left would have its centre at 140 and fail.
    for (QQuickItem *line : lines)
        EXPECT_NEAR(line->x() + line->width() / 2, rows->width() / 2, 1);
    window->close();
}
