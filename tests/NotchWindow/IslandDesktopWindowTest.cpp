// The island on an X11 desktop as a user meets it: a hover with the pointer
// unfolds it without a click, its context menu offers to mute alerts, a
// full-screen window of another application folds it. What must not touch
// the shared test display runs in a child of this executable on a desktop
// of its own: the compositor stopping (the desktop beside the island must
// show, not black) and the screen shrinking under the island.
#include "Bar/BarPresenter.h"
#include "Notch/IslandPresenter.h"
#include "Notch/IslandSurface.h"
#include "Notch/NotchController.h"
#include "Notch/NotchRegions.h"
#include "Notch/NotchWindow.h"
#include "Notch/UsageCells.h"

#include "Connectors/Secrets.h"
#include "IslandDriving.h"
#include "TestSupport/TestSupport.h"
#include "platform/Desktop/FloatingPanel.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QRasterWindow>
#include <QtGui/QScreen>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using IslandDriving::PrivateDesktop;
using TestSupport::spinUntil;

QString desktopRun(const QString &program, const QStringList &arguments) { return TestSupport::runTool(program, arguments); }

void pointTo(QPoint at)
{
    desktopRun(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    spinUntil([&] { return QCursor::pos() == at; }, 2000);
}

NotchCell monitorCell(const QString &id)
{
    NotchCell cell;
    cell.id = id;
    cell.displayName = id;
    cell.windows << NotchRow{QStringLiteral("next-check"), QStringLiteral("Next check"), {}, 0.4};
    cell.headlineID = QStringLiteral("next-check");
    return cell;
}

struct DesktopIsland {
    NotchViewModel model;
    QtNotchDesktop desktop;
    NotchWindow *window = nullptr;
    NotchController controller;
    explicit DesktopIsland(NotchEdge edge)
        : controller(model, desktop, DelayScheduler::timers(), [this](const QRectF &frame) {
              auto made = std::make_unique<NotchWindow>(model, frame);
              window = made.get();
              made->attach(&controller);
              return made;
          })
    {
        model.state().edge = edge;
        for (const char *id : {"orders", "signups", "deploys"})
            model.state().cells << monitorCell(QString::fromLatin1(id));
    }
};

// A window filling the screen in one bright colour, below everything.
class Backdrop : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), QColor(255, 0, 255));
    }
};

bool needsDisplay()
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        return true;
    return false;
}

#define REQUIRE_DISPLAY()                                                      \
    do {                                                                       \
        if (!needsDisplay()) {                                                 \
            if (TestSupport::serversRequired())                                \
                FAIL() << "scripts/test promised a display";                   \
            GTEST_SKIP() << "needs the display that scripts/test starts";      \
        }                                                                      \
    } while (0)

#define REQUIRE_PRIVATE_DESKTOP()                                                       \
    do {                                                                                \
        if (!IslandDriving::onPrivateDesktop() || !needsDisplay())                      \
            GTEST_SKIP() << "runs in a child on a desktop of its own (IslandDesktop.*)"; \
    } while (0)

// ---- on the shared test display ----------------------------------------------

// Button-less motion over the live pill reaches the island at once: nothing
// polls the pointer here (the controller was never shown), so only the
// window's own pointer events can unfold it.
TEST(IslandDesktop, AHoverUnfoldsTheIslandWithoutAClick)
{
    REQUIRE_DISPLAY();
    pointTo(QPoint(5, 5));
    DesktopIsland island(NotchEdge::right);
    island.controller.relocate();
    QQuickView *view = island.window->view();
    ASSERT_TRUE(spinUntil([&] { return view->isExposed(); }));
    const QRectF placed = NotchScreenPlacement::flipped(island.window->frame(), QtNotchDesktop::primaryHeight());
    ASSERT_TRUE(spinUntil([&] { return view->geometry() == placed.toRect(); }, 5000));
    EXPECT_FALSE(island.model.expanded());

    const QPoint pill = view->geometry().topLeft() + island.controller.interactiveRects().first().center().toPoint();
    QElapsedTimer hovered;
    hovered.start();
    pointTo(pill);
    EXPECT_TRUE(spinUntil([&] { return island.model.expanded(); }, 3000));
    // Only the pointer came: no button was pressed, nothing is pinned.
    EXPECT_FALSE(island.model.pinned());
    pointTo(QPoint(5, 5));
    EXPECT_TRUE(spinUntil([&] { return !island.model.expanded(); }, 3000)) << "the fold grace ends it";
}

// The pointer rests on a local model's cell and then on an agent account's:
// each card shows its own section, whole inside the card (its height rule
// counts what it draws).
TEST(IslandDesktop, HoveringAUsageCellShowsItsCard)
{
    REQUIRE_DISPLAY();
    pointTo(QPoint(5, 5));
    DesktopIsland island(NotchEdge::right);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const UsageCells::Reading reading{now, UsageCalendar{}, ResetTimeFormat::remaining, true};
    ProviderSnapshot runtime{.id = QStringLiteral("ollama"), .displayName = QStringLiteral("Ollama"),
                             .glyph = ProviderGlyph::mark(QStringLiteral("ollama"))};
    runtime.kind = ProviderKind::localRuntime;
    runtime.localRuntime = LocalRuntimeReading{{LocalRuntimeModel{.name = QStringLiteral("qwen3:8b"), .memoryBytes = 5000000000}}, true};
    ProviderSnapshot modelCell = runtime.notchSnapshots().first();
    modelCell.showsLocalPerformance = true;
    ProviderSnapshot account{.id = QStringLiteral("codex"), .displayName = QStringLiteral("Codex"),
                             .glyph = ProviderGlyph::mark(QStringLiteral("codex"))};
    account.windows = {LimitWindow{.id = QStringLiteral("five-hour"), .label = QStringLiteral("5-hour limit"),
                                   .usedFraction = 0.3, .resetsAt = now.addSecs(3600), .duration = 18000}};
    account.tokenUsage = CodexTokenUsage{};
    account.resetCredits = CodexResetCredits{1, {{QStringLiteral("a"), QStringLiteral("available"), now.addDays(2)}}};
    island.model.state().cells = {UsageCells::cell(modelCell, reading), UsageCells::cell(account, reading)};
    island.model.now = now;
    island.controller.relocate();
    QQuickView *view = island.window->view();
    ASSERT_TRUE(spinUntil([&] { return view->isExposed(); }));
    pointTo(view->geometry().topLeft() + island.controller.interactiveRects().first().center().toPoint());
    ASSERT_TRUE(spinUntil([&] { return island.model.expanded(); }, 3000));

    const struct {
        QString cellId;
        int index;
        QString section;
    } hovers[] = {{modelCell.id, 0, QStringLiteral("modelSection")}, {QStringLiteral("codex"), 1, QStringLiteral("tokenUsageSection")}};
    for (const auto &hover : hovers) {
        SCOPED_TRACE(hover.cellId.toStdString());
        QQuickItem *cellItem = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (cellItem = IslandDriving::findItem(view->contentItem(), QStringLiteral("cell-") + hover.cellId)); }));
        pointTo(cellItem->mapToGlobal(QPointF(cellItem->width() / 2, cellItem->height() / 2)).toPoint());
        EXPECT_TRUE(spinUntil([&] { return island.model.hoveredIndex() == hover.index; }, 3000));
        QQuickItem *card = IslandDriving::findItem(view->contentItem(), QStringLiteral("tooltip"));
        ASSERT_NE(card, nullptr);
        QQuickItem *section = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            section = IslandDriving::findItem(card, hover.section);
            return card->property("shown").toBool() && card->opacity() >= 1 && section && section->isVisible()
                && section->height() > 0;
        }, 4000));
        // The card's content ends inside the card's shell once the card has
        // grown to its height (it animates on a loaded machine).
        QQuickItem *content = section->parentItem();
        QQuickItem *shell = content->parentItem();
        QPointF bottom;
        EXPECT_TRUE(spinUntil([&] {
            bottom = content->mapToItem(shell, QPointF(0, content->height()));
            return bottom.y() <= shell->height() + 0.5;
        }, 3000)) << "content " << content->height() << " ends at " << bottom.y() << " in a card of " << shell->height();
    }
    pointTo(QPoint(5, 5));
}

// The menu of a right press lists the mute lengths, and the end of a
// running mute with the time it has left.
TEST(IslandDesktop, TheContextMenuListsTheMuteEntries)
{
    REQUIRE_DISPLAY();
    pointTo(QPoint(5, 5));
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/watches"));
    auto defaults = std::make_shared<QSettings>(home + QStringLiteral("/d.ini"), QSettings::IniFormat);
    defaults->setValue(QStringLiteral("notchStyle"), QStringLiteral("rings"));
    WatchCenter::Services services;
    services.paths = {home + QStringLiteral("/watches"), home + QStringLiteral("/state.json")};
    services.defaults = defaults;
    services.secrets = std::make_shared<MemorySecretStore>();
    WatchCenter center(std::move(services));
    BarPresenter presenter(center, defaults);
    IslandSurface::plugInto(presenter);
    center.start(false, std::nullopt);
    presenter.show();
    ASSERT_TRUE(spinUntil([&] { return IslandDriving::islandView() && IslandDriving::islandView()->isExposed(); }));
    QQuickView *view = IslandDriving::islandView();
    auto *model = view->rootObject()->property("island").value<NotchViewModel *>();
    ASSERT_NE(model, nullptr);

    // The menu's entries: every title, the submenus' after their parent's.
    // The menu runs its own event loop: it is read and closed from a timer
    // that runs inside that loop.
    const auto openMenu = [&]() -> QStringList {
        QStringList titles;
        bool read = false;
        QTimer reader;
        reader.setInterval(50);
        QObject::connect(&reader, &QTimer::timeout, &reader, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || menu->objectName() != QStringLiteral("islandMenu"))
                return;
            for (QAction *action : menu->actions()) {
                titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
                if (action->menu())
                    for (QAction *length : action->menu()->actions())
                        titles << QStringLiteral("  ") + length->text();
            }
            read = true;
            reader.stop();
            menu->close();
        });
        reader.start();
        const QPoint at = view->geometry().topLeft()
            + NotchRegions(model->state(), QSizeF(view->geometry().size())).pillRect().center().toPoint();
        pointTo(at);
        desktopRun(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")});
        spinUntil([&] { return read; }, 5000);
        spinUntil([&] { return !QApplication::activePopupWidget(); }, 2000);
        return titles;
    };

    const QStringList plain = openMenu();
    EXPECT_EQ(plain, (QStringList{QStringLiteral("Keep open"), QStringLiteral("-"), QStringLiteral("Refresh now"),
                                  QStringLiteral("Mute Alerts"), QStringLiteral("  15 Minutes"),
                                  QStringLiteral("  30 Minutes"), QStringLiteral("  1 Hour"), QStringLiteral("  2 Hours"),
                                  QStringLiteral("-"), QStringLiteral("Quit Quenlark")}))
        << plain.join(QLatin1Char('|')).toStdString();

    center.setMute(QDateTime::currentDateTimeUtc().addSecs(3600));
    const QStringList muted = openMenu();
    ASSERT_GE(muted.size(), 9) << muted.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(muted.at(8), QStringLiteral("End Mute (1h left)")) << muted.join(QLatin1Char('|')).toStdString();
    pointTo(QPoint(5, 5));
}

// The island never takes the focus, yet Escape closes its menu; and a
// window of another application going full screen closes it too.
TEST(IslandDesktop, TheContextMenuClosesOnEscapeAndForAFullScreenWindow)
{
    REQUIRE_DISPLAY();
    pointTo(QPoint(5, 5));
    IslandSurface surface;
    for (const char *id : {"orders", "signups"})
        surface.model().state().cells << monitorCell(QString::fromLatin1(id));
    surface.show();
    ASSERT_NE(surface.window(), nullptr);
    QQuickView *view = surface.window()->view();
    ASSERT_TRUE(spinUntil([&] { return view->isExposed(); }));
    surface.controller().applyVisibility(NotchVisibility::alwaysShow);

    // The menu runs its own event loop: what the test does while it shows
    // runs from a timer inside that loop. A menu still open after a while is
    // closed by force, and the test says so.
    const auto whileShown = [&](const std::function<void()> &act) {
        bool acted = false, forced = false;
        QElapsedTimer shownFor;
        QTimer driver;
        driver.setInterval(50);
        QObject::connect(&driver, &QTimer::timeout, &driver, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || menu->objectName() != QStringLiteral("islandMenu") || !menu->isVisible())
                return;
            if (!shownFor.isValid())
                shownFor.start();
            if (!acted && shownFor.elapsed() > 300) {
                acted = true;
                act();
            } else if (shownFor.elapsed() > 6000) {
                forced = true;
                menu->close();
            }
        });
        driver.start();
        const QPoint at = view->geometry().topLeft() + surface.controller().interactiveRects().first().center().toPoint();
        pointTo(at);
        desktopRun(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")});
        spinUntil([&] { return acted && !QApplication::activePopupWidget(); }, 10000);
        driver.stop();
        EXPECT_TRUE(acted) << "the menu showed";
        EXPECT_FALSE(forced) << "the menu stayed open";
    };

    // Another application's window has the keyboard, as on a desktop in use.
    QProcess other;
    other.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("40x10+100+100"),
                                          QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted(5000));
    spinUntil([&] {
        return desktopRun(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")})
                   .trimmed() == QString::number(other.processId());
    }, 5000);
    whileShown([] { desktopRun(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}); });
    other.kill();
    other.waitForFinished(5000);

    QProcess player;
    whileShown([&] {
        player.start(QStringLiteral("xterm"), {QStringLiteral("-fullscreen"), QStringLiteral("-e"),
                                               QStringLiteral("sleep"), QStringLiteral("60")});
    });
    player.kill();
    player.waitForFinished(5000);
    pointTo(QPoint(5, 5));
    surface.hide();
}

// Another application's window going full screen folds an island kept
// open; when it goes, the island opens again.
TEST(IslandDesktop, AFullScreenWindowOfAnotherApplicationFoldsTheIsland)
{
    REQUIRE_DISPLAY();
    pointTo(QPoint(5, 5));
    IslandSurface surface;
    for (const char *id : {"orders", "signups"})
        surface.model().state().cells << monitorCell(QString::fromLatin1(id));
    surface.show();
    ASSERT_NE(surface.window(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return surface.window()->view()->isExposed(); }));
    surface.controller().applyVisibility(NotchVisibility::alwaysShow);
    ASSERT_TRUE(surface.model().expanded());

    QProcess player;
    player.start(QStringLiteral("xterm"), {QStringLiteral("-fullscreen"), QStringLiteral("-e"), QStringLiteral("sleep"),
                                           QStringLiteral("60")});
    ASSERT_TRUE(player.waitForStarted(5000));
    EXPECT_TRUE(spinUntil([&] { return !surface.model().expanded(); }, 5000)) << "folded for the full-screen window";
    player.kill();
    player.waitForFinished(5000);
    EXPECT_TRUE(spinUntil([&] { return surface.model().expanded(); }, 5000)) << "open again once it went";
    surface.hide();
}

// ---- on a desktop of the test's own ---------------------------------------------

TEST(IslandDesktop, WithoutACompositorTheDesktopBesideTheIslandShows)
{
    REQUIRE_DISPLAY();
    PrivateDesktop desktop(PrivateDesktop::Server::xvfb, QSize(1920, 1080), true);
    ASSERT_TRUE(desktop.ok()) << "Xvfb did not start";
    const auto [passed, output] = desktop.runTest(QStringLiteral("IslandPrivateDesktop.CompositorStops"));
    EXPECT_TRUE(passed) << output.toStdString();
}

TEST(IslandDesktop, TheIslandFollowsItsScreenWhenItShrinksAndGrows)
{
    REQUIRE_DISPLAY();
    // Xvfb cannot change its screen and ignores xrandr --setmonitor; Xephyr
    // (shown on the test display) lets RandR resize its one screen.
    PrivateDesktop desktop(PrivateDesktop::Server::xephyr, QSize(1600, 1200), false);
    ASSERT_TRUE(desktop.ok()) << "Xephyr did not start";
    const auto [passed, output] = desktop.runTest(QStringLiteral("IslandPrivateDesktop.ScreenShrinksAndGrows"));
    EXPECT_TRUE(passed) << output.toStdString();
}

TEST(IslandPrivateDesktop, CompositorStops)
{
    REQUIRE_PRIVATE_DESKTOP();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Backdrop backdrop;
    backdrop.setGeometry(screen);
    backdrop.show();
    ASSERT_TRUE(spinUntil([&] { return backdrop.isExposed(); }));

    DesktopIsland island(NotchEdge::right);
    island.controller.relocate();
    island.controller.togglePinned(); // open, with its orb and handle
    QQuickView *view = island.window->view();
    ASSERT_TRUE(spinUntil([&] { return view->isExposed(); }));
    ASSERT_TRUE(spinUntil([&] { return FloatingPanel::CompositorWatch::instance()->compositing(); }));
    EXPECT_TRUE(FloatingPanel::boundingShape(view).isEmpty()) << "a compositor shows the whole panel";

    const QString compositor = qEnvironmentVariable("QUENLARK_TEST_COMPOSITOR");
    ASSERT_FALSE(compositor.isEmpty());
    desktopRun(QStringLiteral("kill"), {compositor});
    ASSERT_TRUE(spinUntil([&] { return !FloatingPanel::CompositorWatch::instance()->compositing(); }, 5000));
    ASSERT_TRUE(spinUntil([&] { return !FloatingPanel::boundingShape(view).isEmpty(); }, 5000));

    // The panel's far corner (the room its cards open into) shows the
    // backdrop, and the island's body is drawn.
    const QRect g = view->geometry();
    const QPoint corner = g.topLeft() + QPoint(6, 6);
    // Beside the screen edge, where the body has no ring over it.
    const QPoint body(int(view->width()) - 3, int(island.model.bodyRect().center().y()));
    QImage shot;
    const auto colourAt = [&](QPoint p) { return shot.pixelColor(p - screen.topLeft()); };
    EXPECT_TRUE(spinUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return colourAt(corner) == QColor(255, 0, 255);
    }, 5000)) << "corner " << colourAt(corner).name().toStdString();
    const QColor drawn = colourAt(g.topLeft() + body);
    EXPECT_LT(drawn.red() + drawn.green() + drawn.blue(), 120) << drawn.name().toStdString();
    // Everything shaped away is nothing the island draws.
    const QRegion shape = island.model.drawnRegion();
    EXPECT_TRUE(shape.contains(body));
    EXPECT_FALSE(shape.contains(QPoint(6, 6)));

    // The orb and the handle at rest paint a quarter arc: the arc is drawn,
    // and the rest of the circle it belongs to shows the backdrop, not a
    // black disc.
    const double scale = island.model.state().sizeScale;
    const auto endControl = [&](QPointF centre, QVariantMap arc, const char *name) {
        const double mid = (arc.value(QStringLiteral("from")).toDouble() + arc.value(QStringLiteral("to")).toDouble()) / 2;
        const double radius = 28.581197 * scale;
        const QPoint onArc = (centre + radius * QPointF(std::cos(2 * M_PI * mid), std::sin(2 * M_PI * mid))).toPoint();
        EXPECT_TRUE(shape.contains(onArc)) << name;
        QList<QPoint> beside;
        for (double turn = 0; turn < 1; turn += 1.0 / 16)
            for (double r : {0.3 * radius, 0.6 * radius, 0.9 * radius}) {
                const QPoint p = (centre + r * QPointF(std::cos(2 * M_PI * turn), std::sin(2 * M_PI * turn))).toPoint();
                if (QRect(QPoint(0, 0), g.size()).contains(p) && !shape.contains(p))
                    beside << p;
            }
        EXPECT_FALSE(beside.isEmpty()) << name << ": the whole circle is drawn";
        EXPECT_TRUE(spinUntil([&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            const QColor arcColour = colourAt(g.topLeft() + onArc);
            if (arcColour.red() + arcColour.green() + arcColour.blue() >= 120)
                return false;
            for (const QPoint &p : beside)
                if (colourAt(g.topLeft() + p) != QColor(255, 0, 255))
                    return false;
            return true;
        }, 5000)) << name << ": arc " << colourAt(g.topLeft() + onArc).name().toStdString();
    };
    ASSERT_FALSE(island.model.hoveringSettings());
    endControl(island.model.orbCentre(), island.model.orbArc(), "orb");
    ASSERT_TRUE(island.model.showsMoveHandle());
    endControl(island.model.moveCentre(), island.model.moveArc(), "handle");
}

TEST(IslandPrivateDesktop, ScreenShrinksAndGrows)
{
    REQUIRE_PRIVATE_DESKTOP();
    pointTo(QPoint(5, 5));
    IslandSurface surface;
    for (const char *id : {"orders", "signups"})
        surface.model().state().cells << monitorCell(QString::fromLatin1(id));
    surface.show();
    ASSERT_NE(surface.window(), nullptr);
    QQuickView *view = surface.window()->view();
    ASSERT_TRUE(spinUntil([&] { return view->isExposed(); }));
    const auto onRightEdgeOf = [&](int width) { return view->geometry().right() == width - 1; };
    ASSERT_TRUE(spinUntil([&] { return onRightEdgeOf(1600); }, 5000)) << view->geometry().right();

    // The screen shrinks: the island, on the right edge, would be off it.
    desktopRun(QStringLiteral("xrandr"), {QStringLiteral("--output"), QStringLiteral("default"), QStringLiteral("--mode"),
                                   QStringLiteral("1280x960")});
    QElapsedTimer moved;
    moved.start();
    EXPECT_TRUE(spinUntil([&] { return onRightEdgeOf(1280); }, 1000))
        << "still at " << view->geometry().right() << " after " << moved.elapsed() << " ms";
    EXPECT_NEAR(view->geometry().center().y(), 480, 1) << "centred on the new height";

    desktopRun(QStringLiteral("xrandr"), {QStringLiteral("--output"), QStringLiteral("default"), QStringLiteral("--mode"),
                                   QStringLiteral("1600x1200")});
    EXPECT_TRUE(spinUntil([&] { return onRightEdgeOf(1600); }, 1000)) << view->geometry().right();
    surface.hide();
}

} // namespace
