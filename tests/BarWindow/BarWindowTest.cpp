// The bar as a window on the test display (Xvfb, openbox, xcompmgr), driven
// with xdotool as a user would move the pointer and click.
#include "Bar/BarWindow.h"

#include "AppSupport/PrivateDesktop.h"
#include "Inbox/InboxEntry.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QRasterWindow>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include "platform/Desktop/FloatingPanel.h"

#include <gtest/gtest.h>

#include <cstdlib>

Q_IMPORT_QML_PLUGIN(QuenlarkBarPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)

namespace {

using TestSupport::spinUntil;

QString run(const QString &program, const QStringList &arguments)
{
    return TestSupport::runTool(program, arguments);
}

// A plain window underneath that counts the clicks it gets.
class Below : public QWindow {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

class BarWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            if (TestSupport::serversRequired())
                FAIL() << "scripts/test promised a display";
            GTEST_SKIP() << "needs the display that scripts/test starts";
        }
    }
};

TEST_F(BarWindowTest, FoldedTabLetsClicksThroughAndExpandsWhenThePointerComesNear)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Below below;
    // Frameless, so the window manager's decorations do not move it off the edge.
    below.setFlags(Qt::Window | Qt::FramelessWindowHint);
    below.setGeometry(screen);
    below.show();
    ASSERT_TRUE(spinUntil([&] { return below.isExposed() && below.geometry() == screen; }));
    // On a fresh display the first click can be lost while the window
    // manager settles: the window below must have answered one before the
    // clicks that count.
    ASSERT_TRUE(spinUntil([&] {
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("300"),
                                        QStringLiteral("300"), QStringLiteral("click"), QStringLiteral("1")});
        return spinUntil([&] { return below.presses > 0; }, 500);
    }));
    below.presses = 0;

    BarWindow bar;
    bar.model().badge = 2;
    bar.show(NotchEdge::right);
    QQuickView *view = bar.view();
    ASSERT_TRUE(spinUntil([&] { return view->isExposed(); }));
    const QString id = QString::number(view->winId());

    // A dock window on every desktop (sticky: openbox says so with the
    // all-desktops number), off the taskbar, above others.
    QString type, state, desktop;
    ASSERT_TRUE(spinUntil([&] {
        type = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")});
        state = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
        desktop = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_DESKTOP")});
        return state.contains(QStringLiteral("SKIP_TASKBAR")) && desktop.contains(QStringLiteral("4294967295"));
    })) << qPrintable(state + desktop);
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER"))) << qPrintable(state);
    EXPECT_TRUE(type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK"))) << qPrintable(type);
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << qPrintable(state);

    // Centred on the right edge.
    const QSizeF size = bar.model().layout().panelSize();
    const QRect onEdge = QRectF(screen.right() + 1 - size.width(), screen.y() + (screen.height() - size.height()) / 2,
                                size.width(), size.height()).toRect();
    EXPECT_TRUE(spinUntil([&] { return view->geometry() == onEdge; }, 3000));
    ASSERT_EQ(view->geometry(), onEdge);

    // A click on the folded bar's window, beside the tab, reaches the window below.
    const QPoint beside = view->position() + QPoint(4, 4);
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(beside.x()), QString::number(beside.y()),
                                    QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(spinUntil([&] { return below.presses == 1; })) << below.presses;
    EXPECT_FALSE(bar.viewModel().expanded());

    // Near the tab: the poll expands the bar.
    const QPoint nearTab = (bar.viewModel().tabRect().center() + view->position()).toPoint() - QPoint(8, 0);
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(nearTab.x()), QString::number(nearTab.y())});
    EXPECT_TRUE(spinUntil([&] { return bar.viewModel().expanded(); }, 3000));
    EXPECT_EQ(bar.pollInterval(), BarWindow::fastPollMs);

    // Away: it folds again, and polls slowly while the pointer is far.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("200")});
    EXPECT_TRUE(spinUntil([&] { return !bar.viewModel().expanded(); }, 3000));
    EXPECT_GE(bar.pollInterval(), BarWindow::slowPollMs);
}

TEST_F(BarWindowTest, FoldedAndFarTheBarSleepsUntilThePointerMoves)
{
    // Far from the right edge's tab.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("200"), QStringLiteral("200")});
    BarWindow bar;
    bar.show(NotchEdge::right);
    QQuickView *view = bar.view();
    ASSERT_TRUE(spinUntil([&] { return view->isExposed(); }));
    // The test display has XInput 2: the bar waits for motion instead of polling.
    ASSERT_TRUE(spinUntil([&] { return bar.waitsForMotion(); }, 3000));

    // A still pointer costs no step (the slowest poll used to look every second).
    const int still = bar.steps();
    EXPECT_FALSE(spinUntil([&] { return bar.steps() != still; }, 1500));
    EXPECT_TRUE(bar.waitsForMotion());

    // Moved as a hand moves it (XTest motion; a warp makes no motion event),
    // still far: one look once a quick hand could be within reach, then
    // sleep again.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove_relative"), QStringLiteral("40"), QStringLiteral("0")});
    ASSERT_TRUE(spinUntil([&] { return bar.steps() > still; }, 3000));
    EXPECT_TRUE(spinUntil([&] { return bar.waitsForMotion(); }, 3000));
    EXPECT_LE(bar.steps(), still + 2);
    EXPECT_FALSE(bar.viewModel().expanded());

    // Moved onto the tab: it expands as it did when it polled.
    const QPoint from = QCursor::pos();
    const QPoint nearTab = (bar.viewModel().tabRect().center() + view->position()).toPoint() - QPoint(8, 0);
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                                    QString::number(nearTab.x() - from.x()), QString::number(nearTab.y() - from.y())});
    EXPECT_TRUE(spinUntil([&] { return bar.viewModel().expanded(); }, 3000)) << qPrintable(run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")}));
    EXPECT_FALSE(bar.waitsForMotion());

    // Away again: it folds and goes back to sleep.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("-900"), QStringLiteral("0")});
    EXPECT_TRUE(spinUntil([&] { return !bar.viewModel().expanded(); }, 3000));
    EXPECT_TRUE(spinUntil([&] { return bar.waitsForMotion(); }, 3000));
}

// ---- on a desktop of the test's own, without a compositor ----------------------

// A magenta window filling the screen: what shows where the bar draws nothing.
class Magenta : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), Qt::magenta); }
};

TEST_F(BarWindowTest, WithoutACompositorTheBarShowsTheDesktopBesideWhatItDraws)
{
    AppTestSupport::PrivateDesktop desktop(AppTestSupport::PrivateDesktop::Server::xvfb, QSize(1280, 800), false);
    ASSERT_TRUE(desktop.ok()) << "Xvfb did not start";
    const auto [passed, output] = desktop.runTest(QStringLiteral("BarPrivateDesktop.NoCompositor"));
    EXPECT_TRUE(passed) << output.toStdString();
}

TEST(BarPrivateDesktop, NoCompositor)
{
    if (!AppTestSupport::onPrivateDesktop() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "runs in a child on a desktop of its own";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Magenta backdrop;
    backdrop.setGeometry(screen);
    backdrop.show();
    ASSERT_TRUE(spinUntil([&] { return backdrop.isExposed(); }));
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("200"),
                                    QStringLiteral("200")});

    BarWindow bar;
    bar.show(NotchEdge::right);
    QQuickView *view = bar.view();
    ASSERT_TRUE(spinUntil([&] { return view->isExposed(); }));
    ASSERT_FALSE(FloatingPanel::CompositorWatch::instance()->compositing());

    QImage shot;
    const auto look = [&] { shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };
    const auto at = [&](QPointF inBar) { return shot.pixelColor((inBar + view->position()).toPoint()); };
    const auto dark = [](QColor c) { return c.red() + c.green() + c.blue() < 200; };
    const auto cutTo = [&](const QRegion &drawn) {
        const QList<QRect> shape = FloatingPanel::boundingShape(view);
        QRegion held;
        for (const QRect &r : shape)
            held += r;
        return !shape.isEmpty() && held == drawn;
    };

    // Folded: the window is cut to the tab; its far corner shows the desktop.
    ASSERT_TRUE(spinUntil([&] { return cutTo(bar.drawnRegion()); }, 5000));
    EXPECT_TRUE(spinUntil([&] { look(); return at(QPointF(2, 2)) == QColor(Qt::magenta); }, 5000))
        << at(QPointF(2, 2)).name().toStdString();
    EXPECT_TRUE(spinUntil([&] { look(); return dark(at(bar.viewModel().tabRect().center())); }, 5000));

    // Expanded: held to tab and column while the outline springs, then the column.
    bar.model().badge = 3;
    bar.expand();
    EXPECT_TRUE(bar.drawnShown().contains(bar.viewModel().tabRect().center().toPoint()));
    EXPECT_TRUE(bar.drawnShown().contains(bar.viewModel().columnRect().center().toPoint()));
    ASSERT_TRUE(spinUntil([&] { return cutTo(bar.drawnRegion()); }, 5000));
    EXPECT_TRUE(bar.drawnRegion().contains(bar.viewModel().columnRect().center().toPoint()));
    EXPECT_TRUE(spinUntil([&] { look(); return dark(at(bar.viewModel().columnRect().center())); }, 5000));
    const QPointF outside(bar.viewModel().columnRect().left() - 4, bar.viewModel().columnRect().top() + 2);
    if (outside.x() >= 0) {
        EXPECT_EQ(at(outside), QColor(Qt::magenta));
    }

    // The inbox count on the button's corner reaches past the column: it
    // shows whole, its end outside the column in its own colour.
    QQuickItem *badge = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("badge"));
    ASSERT_TRUE(badge);
    ASSERT_TRUE(spinUntil([&] { return badge->isVisible(); }, 5000));
    const QPointF badgeEnd = badge->mapToScene(QPointF(3, badge->height() / 2));
    ASSERT_FALSE(bar.viewModel().columnRect().contains(badgeEnd)) << "the count reaches past the column";
    const QColor countColour = badge->property("color").value<QColor>();
    EXPECT_TRUE(spinUntil([&] {
        look();
        const QColor seen = at(badgeEnd);
        return std::abs(seen.red() - countColour.red()) + std::abs(seen.green() - countColour.green())
                   + std::abs(seen.blue() - countColour.blue()) < 60;
    }, 5000)) << at(badgeEnd).name().toStdString() << " where the count is " << countColour.name().toStdString();

    // A side panel: its shadow's margin shows the desktop, its panel is drawn.
    bar.peek(QDateTime::currentDateTimeUtc().addSecs(30), BarLayout::Part::inbox);
    ASSERT_TRUE(spinUntil([&] { return bar.sideVisible() && bar.side()->isExposed(); }, 5000));
    QQuickView *side = bar.side();
    ASSERT_TRUE(spinUntil([&] { return !FloatingPanel::boundingShape(side).isEmpty(); }, 5000));
    const QPoint sideCorner = side->position() + QPoint(3, 3);
    const QPoint sideMiddle = side->geometry().center();
    EXPECT_TRUE(spinUntil([&] {
        look();
        return shot.pixelColor(sideCorner) == QColor(Qt::magenta) && shot.pixelColor(sideMiddle) != QColor(Qt::magenta);
    }, 5000)) << shot.pixelColor(sideCorner).name().toStdString() << " " << shot.pixelColor(sideMiddle).name().toStdString();

    // The peek a burst of alerts opens, folded before: six rows and the
    // "more" line. Every corner and the shadow's margin show the desktop.
    bar.fold();
    QList<InboxEntry> entries;
    for (int i = 0; i < 8; ++i)
        entries << InboxEntry::forAlert(InboxEntry::Need::new_,
                                        {QUuid::createUuid(), QStringLiteral("m"), QStringLiteral("shell"), {}},
                                        std::nullopt, QStringLiteral("Alert %1").arg(i), std::nullopt, std::nullopt,
                                        QDateTime::currentDateTimeUtc());
    bar.model().entries = entries;
    bar.model().badge = int(entries.size());
    bar.model().publish();
    bar.peek(QDateTime::currentDateTimeUtc().addSecs(30), BarLayout::Part::inbox);
    ASSERT_TRUE(spinUntil([&] { return bar.sideVisible() && side->isExposed(); }, 5000));
    ASSERT_TRUE(spinUntil([&] { return side->size() == QSize(372, 384); }, 5000)) << side->width() << "x" << side->height();
    const QRect peek = side->geometry();
    const QList<QPoint> beside{peek.topLeft() + QPoint(3, 3), peek.topRight() + QPoint(-3, 3),
                               peek.bottomLeft() + QPoint(3, -3), peek.bottomRight() + QPoint(-3, -3),
                               QPoint(peek.center().x(), peek.bottom() - 4), QPoint(peek.left() + 4, peek.center().y())};
    EXPECT_TRUE(spinUntil([&] {
        look();
        if (shot.pixelColor(peek.center()) == QColor(Qt::magenta))
            return false;
        for (const QPoint &p : beside)
            if (shot.pixelColor(p) != QColor(Qt::magenta))
                return false;
        return true;
    }, 5000)) << [&] {
        std::string seen;
        for (const QPoint &p : beside)
            seen += shot.pixelColor(p).name().toStdString() + " ";
        return seen + "middle " + shot.pixelColor(peek.center()).name().toStdString();
    }();
    bar.hide();
}

// The compositor stops while the application runs: the peek panel first
// shown with a compositor, then shown again, shows the desktop beside it.
TEST_F(BarWindowTest, WhenTheCompositorStopsThePeekPanelShowsTheDesktopBesideIt)
{
    AppTestSupport::PrivateDesktop desktop(AppTestSupport::PrivateDesktop::Server::xvfb, QSize(1280, 800), true);
    ASSERT_TRUE(desktop.ok()) << "Xvfb did not start";
    const auto [passed, output] = desktop.runTest(QStringLiteral("BarPrivateDesktop.CompositorStops"));
    EXPECT_TRUE(passed) << output.toStdString();
}

TEST(BarPrivateDesktop, CompositorStops)
{
    if (!AppTestSupport::onPrivateDesktop() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "runs in a child on a desktop of its own";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Magenta backdrop;
    backdrop.setGeometry(screen);
    backdrop.show();
    ASSERT_TRUE(spinUntil([&] { return backdrop.isExposed(); }));
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("200"),
                                    QStringLiteral("200")});
    ASSERT_TRUE(spinUntil([&] { return FloatingPanel::CompositorWatch::instance()->compositing(); }, 5000));

    BarWindow bar;
    QList<InboxEntry> entries;
    for (int i = 0; i < 8; ++i)
        entries << InboxEntry::forAlert(InboxEntry::Need::new_,
                                        {QUuid::createUuid(), QStringLiteral("m"), QStringLiteral("shell"), {}},
                                        std::nullopt, QStringLiteral("Alert %1").arg(i), std::nullopt, std::nullopt,
                                        QDateTime::currentDateTimeUtc());
    bar.model().entries = entries;
    bar.model().badge = int(entries.size());
    bar.show(NotchEdge::right);
    ASSERT_TRUE(spinUntil([&] { return bar.view()->isExposed(); }));
    bar.peek(QDateTime::currentDateTimeUtc().addSecs(30), BarLayout::Part::inbox);
    ASSERT_TRUE(spinUntil([&] { return bar.sideVisible() && bar.side()->isExposed(); }, 5000));
    QQuickView *side = bar.side();

    const QString compositor = qEnvironmentVariable("QUENLARK_TEST_COMPOSITOR");
    ASSERT_FALSE(compositor.isEmpty());
    run(QStringLiteral("kill"), {compositor});
    ASSERT_TRUE(spinUntil([&] { return !FloatingPanel::CompositorWatch::instance()->compositing(); }, 5000));

    QImage shot;
    const auto look = [&] { shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };
    const auto besideShowsTheDesktop = [&] {
        const QRect peek = side->geometry();
        const QList<QPoint> beside{peek.topLeft() + QPoint(3, 3), peek.bottomRight() + QPoint(-3, -3),
                                   QPoint(peek.center().x(), peek.bottom() - 4)};
        return spinUntil([&] {
            look();
            if (shot.pixelColor(peek.center()) == QColor(Qt::magenta))
                return false;
            for (const QPoint &p : beside)
                if (shot.pixelColor(p) != QColor(Qt::magenta))
                    return false;
            return true;
        }, 5000);
    };
    EXPECT_TRUE(besideShowsTheDesktop()) << "while it shows";
    bar.fold();
    bar.peek(QDateTime::currentDateTimeUtc().addSecs(30), BarLayout::Part::inbox);
    ASSERT_TRUE(spinUntil([&] { return bar.sideVisible() && side->isExposed(); }, 5000));
    EXPECT_TRUE(besideShowsTheDesktop()) << "peeked again";
    bar.hide();
}

// On a screen scaled by two the window's pixels are twice its points: the
// shapes given to the X server are in pixels, so the bar is cut to all it
// draws, not to its top-left quarter.
TEST_F(BarWindowTest, OnAScaledScreenTheShapesCoverAllThatIsDrawn)
{
    AppTestSupport::PrivateDesktop desktop(AppTestSupport::PrivateDesktop::Server::xvfb, QSize(1280, 800), false);
    ASSERT_TRUE(desktop.ok()) << "Xvfb did not start";
    const QByteArray before = qgetenv("QT_SCALE_FACTOR");
    qputenv("QT_SCALE_FACTOR", "2");
    const auto [passed, output] = desktop.runTest(QStringLiteral("BarPrivateDesktop.ScaledShapes"));
    if (before.isEmpty())
        qunsetenv("QT_SCALE_FACTOR");
    else
        qputenv("QT_SCALE_FACTOR", before);
    EXPECT_TRUE(passed) << output.toStdString();
}

TEST(BarPrivateDesktop, ScaledShapes)
{
    if (!AppTestSupport::onPrivateDesktop() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "runs in a child on a desktop of its own";
    BarWindow bar;
    bar.show(NotchEdge::right);
    QQuickView *view = bar.view();
    ASSERT_TRUE(spinUntil([&] { return view->isExposed(); }));
    ASSERT_EQ(view->devicePixelRatio(), 2.0);
    const auto held = [](QWindow *window) {
        QRegion region;
        for (const QRect &r : FloatingPanel::boundingShape(window))
            region += r;
        return region;
    };
    const auto doubled = [](const QRegion &points) {
        QRegion pixels;
        for (const QRect &r : points)
            pixels += QRect(r.topLeft() * 2, r.size() * 2);
        return pixels;
    };
    EXPECT_TRUE(spinUntil([&] { return held(view) == doubled(bar.drawnRegion()); }, 5000))
        << held(view).boundingRect().width() << "x" << held(view).boundingRect().height();

    bar.peek(QDateTime::currentDateTimeUtc().addSecs(30), BarLayout::Part::inbox);
    ASSERT_TRUE(spinUntil([&] { return bar.sideVisible() && bar.side()->isExposed(); }, 5000));
    const QRect panel = QRect(QPoint(0, 0), bar.side()->size()).adjusted(16, 16, -16, -16);
    EXPECT_TRUE(spinUntil([&] { return held(bar.side()).boundingRect() == QRect(panel.topLeft() * 2, panel.size() * 2); },
                          5000))
        << held(bar.side()).boundingRect().width() << "x" << held(bar.side()).boundingRect().height();
    bar.hide();
}

} // namespace
