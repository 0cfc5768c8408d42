// The island as the running application meets it: the saved style switches
// the presenter to the island, a shell-command monitor in a throwaway home
// finds a new row, and the island shows the monitor's cell and opens on it.
#include "Bar/BarPresenter.h"
#include "Notch/IslandSurface.h"
#include "Notch/NotchViewModel.h"

#include "Connectors/Secrets.h"
#include "IslandDriving.h"
#include "../Notch/LocalRuntimeServer.h"
#include "Notch/IslandPresenter.h"
#include "Notch/NotchScreenPlacement.h"
#include "Notch/NotchWindow.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <gtest/gtest.h>

namespace {

using IslandDriving::findItem;
using IslandDriving::islandView;
using TestSupport::spinUntil;

// Creates or truncates a file; its parent directory must exist already, hence the mkpath calls
// before each use. The QFile closes on return, so the script is complete on disk before a check
// runs it. A failed ASSERT leaves this helper alone, not the calling test, which goes on.
void write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(IslandPresenterWindow, AFiringShellMonitorGetsACellAndTheIslandOpensOnIt)
{
    // Without an X server the test skips, but where the run has promised one it fails instead, so
    // a broken display cannot pass for a quiet skip.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test promised a display";
        GTEST_SKIP() << "needs the display that scripts/test starts";
    }
    // The pointer is parked in the top left corner, far from the right edge: left over the island,
    // it could hold it open and spoil the folded check below. With --sync, xdotool returns after
    // the pointer has moved.
    TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                                     QStringLiteral("5"), QStringLiteral("5")});
    // Declared before the center and the presenter, so it is destroyed after them and the files
    // outlive their users.
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home")), scripts = dir.filePath(QStringLiteral("scripts"));
    QDir().mkpath(home + QStringLiteral("/watches"));
    QDir().mkpath(scripts);
    // One more line on every run: the second check finds a new row.
    write(scripts + QStringLiteral("/emit.sh"),
          "#!/bin/sh\nn=$(cat count 2>/dev/null || echo 0)\nn=$((n+1))\necho $n > count\nseq 1 $n\n");
    // A file written through QFile has no execute bit, and the monitor's body starts the script
    // directly as ./emit.sh.
    QFile::setPermissions(scripts + QStringLiteral("/emit.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The connector's directory is where ./emit.sh resolves and where the script keeps its count
    // file. The count carries over between runs: the first prints 1, the second prints 1 and 2, so
    // 2 is the new row.
    write(home + QStringLiteral("/connectors.json"),
          QStringLiteral(R"([{"isDefault": true, "name": "scripts", "provider": "shell", "settings": {"directory": "%1"}}])")
              .arg(scripts)
              .toUtf8());
    // With an hour between scheduled checks, the test drives the runs itself through checkNow
    // instead of waiting for the timer.
    write(home + QStringLiteral("/watches/lines.sql"), "-- name: Counted lines\n-- kind: shell.lines\n-- every: 1h\n./emit.sh\n");

    auto defaults = std::make_shared<QSettings>(home + QStringLiteral("/d.ini"), QSettings::IniFormat);
    defaults->setValue(QStringLiteral("notchStyle"), QStringLiteral("rings"));
    defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("right"));
    WatchCenter::Services services;
    services.paths = {home + QStringLiteral("/watches"), home + QStringLiteral("/state.json")};
    services.defaults = defaults;
    services.secrets = std::make_shared<MemorySecretStore>();
    WatchCenter center(std::move(services));
    BarPresenter presenter(center, defaults);
    IslandSurface::plugInto(presenter);
    QStringList sounds;
    // Sounds are recorded instead of played, so the test can tell that the alert asked for one.
    presenter.play = [&sounds](const QString &sound) { sounds << sound; };
    // This is the link from monitor to island: the center reports its fires here and peek opens
    // the island on them. It is set before start, so no check can fire unheard.
    center.onFire = [&presenter](const QList<WatchCenter::Fire> &fires) { presenter.peek(fires); };
    center.start(false, std::nullopt);
    presenter.show();

    // The island, not the bar, with the monitor's cell once it is checked.
    ASSERT_TRUE(spinUntil([&] { return islandView() && islandView()->isExposed(); }, 10000));
    QQuickView *view = islandView();
    EXPECT_FALSE(presenter.bar().view() && presenter.bar().view()->isVisible());
    auto *model = view->rootObject()->property("island").value<NotchViewModel *>();
    ASSERT_TRUE(spinUntil([&] { return center.items().size() == 1; }));
    const QString id = center.items().first().id;
    center.checkNow(id);
    // A set matchCount shows that a check has finished, and isRunning being false that none is
    // under way, so the next checkNow starts a run of its own. This first result is the baseline
    // and must leave the island folded.
    ASSERT_TRUE(spinUntil([&] {
        const WatchCenter::Item *item = center.item(id);
        return item && item->matchCount && !item->isRunning;
    }, 20000)) << center.items().first().runError.value_or(QStringLiteral("no error")).toStdString();
    EXPECT_FALSE(model->expanded());

    // The next check finds a new row: the monitor fires and the island opens
    // on its cell, now shown because it has something new.
    center.checkNow(id);
    ASSERT_TRUE(spinUntil([&] { return model->expanded(); }, 20000))
        << center.items().first().unacknowledged << " new, " << center.alerts().size() << " alerts, "
        << sounds.size() << " sounds, " << *center.items().first().matchCount << " matching";
    EXPECT_TRUE(center.inNotchNow().contains(id));
    ASSERT_TRUE(spinUntil([&] { return findItem(view->contentItem(), QStringLiteral("cell-") + id) != nullptr; }));
    // The pointer still rests in the corner, so index 0 comes from the peek, which selects the
    // monitor's cell without a hover.
    EXPECT_EQ(model->hoveredIndex(), 0);
    EXPECT_TRUE(model->state().cells.first().windows.first().usedText.startsWith(QLatin1Char('+')));
    EXPECT_FALSE(sounds.isEmpty());
    // The peek ends and the pointer is elsewhere: the island folds.
    EXPECT_TRUE(spinUntil([&] { return !model->expanded(); }, 10000));
}

// Takes global screen pixels, counted from the top left, and returns once the pointer has arrived.
void pointAt(QPoint at)
{
    TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                                     QString::number(at.x()), QString::number(at.y())});
}

// Maps the item's own centre to global pixels, as pointAt needs them. The result holds for the
// moment of the call; an item still moving will have left that point.
QPoint centreOf(QQuickItem *item)
{
    return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A local model runtime on loopback has a model loaded: as the running
// application, the island asks it, shows the model's cell beside the
// monitors', and the pointer resting on it shows the model's card.
TEST(IslandPresenterWindow, ALoadedLocalModelShowsItsCellAndItsCard)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test promised a display";
        GTEST_SKIP() << "needs the display that scripts/test starts";
    }
    pointAt(QPoint(5, 5));
    LocalRuntimeServer runtime;
    runtime.answer(200, localRuntimeOneModel());
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/watches"));
    auto defaults = std::make_shared<QSettings>(home + QStringLiteral("/d.ini"), QSettings::IniFormat);
    defaults->setValue(QStringLiteral("notchStyle"), QStringLiteral("rings"));
    defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("right"));
    // The presenter is pointed at the loopback server before it is built, so it asks this runtime
    // and not one that may be running on the machine.
    defaults->setValue(QLatin1String(IslandPresenter::runtimeAddressKey), runtime.address());
    WatchCenter::Services services;
    // The watches folder stays empty, so the model's cell is the sole one: the cell count is 1 and
    // its index is 0.
    services.paths = {home + QStringLiteral("/watches"), home + QStringLiteral("/state.json")};
    services.defaults = defaults;
    services.secrets = std::make_shared<MemorySecretStore>();
    WatchCenter center(std::move(services));
    BarPresenter presenter(center, defaults);
    IslandSurface::plugInto(presenter);
    center.start(false, std::nullopt);
    presenter.show();

    ASSERT_TRUE(spinUntil([&] { return islandView() && islandView()->isExposed(); }, 10000));
    QQuickView *view = islandView();
    auto *model = view->rootObject()->property("island").value<NotchViewModel *>();
    const QString id = QStringLiteral("ollama-local:model:qwen3:8b");
    ASSERT_TRUE(spinUntil([&] { return model->state().cellCount() == 1 && model->state().cells.first().id == id; }, 10000))
        << "the runtime was asked " << runtime.asked << " times";
    // The pointer onto the island unfolds it; onto the cell shows its card.
    ASSERT_TRUE(presenter.island.geometry);
    std::optional<QRectF> pill;
    // The notch rectangle is optional, so the wait stores it and tests it in one step; pill can be
    // dereferenced once this has passed.
    ASSERT_TRUE(spinUntil([&] { return (pill = presenter.island.geometry().notch).has_value(); }));
    // The island's geometry and xdotool count y from opposite ends of the screen, so the rectangle
    // is flipped about the primary screen's height before the pointer goes to its centre.
    pointAt(NotchScreenPlacement::flipped(*pill, QtNotchDesktop::primaryHeight()).center().toPoint());
    ASSERT_TRUE(spinUntil([&] { return model->expanded(); }, 5000));
    QQuickItem *cell = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (cell = findItem(view->contentItem(), QStringLiteral("cell-") + id)) != nullptr; }));
    QQuickItem *headline = findItem(cell, QStringLiteral("headline"));
    ASSERT_NE(headline, nullptr);
    EXPECT_TRUE(headline->property("text").toString().endsWith(QStringLiteral(" GB")))
        << headline->property("text").toString().toStdString();
    pointAt(centreOf(cell));
    ASSERT_TRUE(spinUntil([&] { return model->hoveredIndex() == 0; }, 5000));
    QQuickItem *card = nullptr;
    QQuickItem *section = nullptr;
    // Both items are looked up afresh on each pass, since the card may be created late. Being in
    // the tree is not enough: the card must report itself shown and the model section must have a
    // height.
    EXPECT_TRUE(spinUntil([&] {
        card = findItem(view->contentItem(), QStringLiteral("tooltip"));
        section = card ? findItem(card, QStringLiteral("modelSection")) : nullptr;
        return card && card->property("shown").toBool() && section && section->height() > 0;
    }, 5000));
    // Parks the pointer again, so that a later test does not start with it over the island.
    pointAt(QPoint(5, 5));
}

} // namespace
