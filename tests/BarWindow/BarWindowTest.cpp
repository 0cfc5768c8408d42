// The bar as a window on the test display (Xvfb, openbox, xcompmgr), driven
// with xdotool as a user would move the pointer and click.
#include "Bar/BarWindow.h"

#include "TestSupport/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickView>

#include <gtest/gtest.h>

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
    EXPECT_FALSE(bar.expanded());

    // Near the tab: the poll expands the bar.
    const QPoint nearTab = (bar.tabRect().center() + view->position()).toPoint() - QPoint(8, 0);
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(nearTab.x()), QString::number(nearTab.y())});
    EXPECT_TRUE(spinUntil([&] { return bar.expanded(); }, 3000));
    EXPECT_EQ(bar.pollInterval(), BarWindow::fastPollMs);

    // Away: it folds again, and polls slowly while the pointer is far.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("200")});
    EXPECT_TRUE(spinUntil([&] { return !bar.expanded(); }, 3000));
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
    EXPECT_FALSE(bar.expanded());

    // Moved onto the tab: it expands as it did when it polled.
    const QPoint from = QCursor::pos();
    const QPoint nearTab = (bar.tabRect().center() + view->position()).toPoint() - QPoint(8, 0);
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                                    QString::number(nearTab.x() - from.x()), QString::number(nearTab.y() - from.y())});
    EXPECT_TRUE(spinUntil([&] { return bar.expanded(); }, 3000)) << qPrintable(run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")}));
    EXPECT_FALSE(bar.waitsForMotion());

    // Away again: it folds and goes back to sleep.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("-900"), QStringLiteral("0")});
    EXPECT_TRUE(spinUntil([&] { return !bar.expanded(); }, 3000));
    EXPECT_TRUE(spinUntil([&] { return bar.waitsForMotion(); }, 3000));
}

} // namespace
