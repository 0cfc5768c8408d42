// The island as a window on the test display (Xvfb, openbox, xcompmgr):
// placed on each edge, live only inside its interactive rectangles (read
// back from the X server), and clicked with xdotool as a user would.
#include "Notch/NotchController.h"
#include "Notch/NotchWindow.h"

#include "IslandDriving.h"
#include "TestSupport/TestSupport.h"
#include "platform/Desktop/FloatingPanel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtGui/QWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(QuenlarkNotchPlugin)

namespace {

using IslandDriving::click;
using IslandDriving::inputShape;
using TestSupport::spinUntil;

QString run(const QString &program, const QStringList &arguments)
{
    return TestSupport::runTool(program, arguments);
}

class Below : public QWindow {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

struct Island {
    NotchViewModel model;
    QtNotchDesktop desktop;
    NotchWindow *window = nullptr;
    NotchController controller;
    explicit Island(NotchEdge edge)
        : controller(model, desktop, DelayScheduler::timers(), [this](const QRectF &frame) {
              auto made = std::make_unique<NotchWindow>(model, frame);
              window = made.get();
              made->attach(&controller);
              return made;
          })
    {
        model.state().edge = edge;
        for (const char *id : {"orders", "signups", "deploys"}) {
            NotchCell cell;
            cell.id = QString::fromLatin1(id);
            cell.displayName = cell.id;
            cell.windows << NotchRow{QStringLiteral("next-check"), QStringLiteral("Next check"), {}, 0.4};
            model.state().cells << cell;
        }
    }
};

class NotchWindowTest : public ::testing::Test {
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

// The window manager wraps a panel in a frame of its own when it maps it: a
// region set before that, and never changed, must still let clicks through
// the frame, on the first map and on every later one.
TEST_F(NotchWindowTest, APanelShapedBeforeItIsMappedLetsClicksThroughOnEveryShow)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Below below;
    below.setGeometry(screen);
    below.show();
    ASSERT_TRUE(spinUntil([&] { return below.isExposed(); }));
    ASSERT_TRUE(spinUntil([&] {
        click(screen.center());
        return spinUntil([&] { return below.presses > 0; }, 500);
    }));

    QWindow panel;
    FloatingPanel::prepare(&panel);
    panel.setGeometry(QRect(screen.topLeft() + QPoint(200, 200), QSize(160, 120)));
    FloatingPanel::setInputRegion(&panel, {QRect(0, 0, 20, 20)});
    for (int show = 1; show <= 2; ++show) {
        SCOPED_TRACE(show);
        panel.show();
        ASSERT_TRUE(spinUntil([&] { return panel.isExposed(); }));
        const int before = below.presses;
        EXPECT_TRUE(spinUntil([&] {
            click(panel.geometry().bottomRight() - QPoint(3, 3));
            return spinUntil([&] { return below.presses > before; }, 500);
        }, 5000)) << below.presses;
        panel.hide();
        ASSERT_TRUE(spinUntil([&] { return !panel.isExposed(); }));
    }
}

TEST_F(NotchWindowTest, PlacedOnEachEdgeWithItsInputShapeAndClicksOutsideReachTheWindowBelow)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Below below;
    below.setGeometry(screen);
    below.show();
    ASSERT_TRUE(spinUntil([&] { return below.isExposed(); }));
    // A freshly mapped window may miss the very first click while the window
    // manager settles on it; wait until the window below answers at all.
    ASSERT_TRUE(spinUntil([&] {
        click(screen.center());
        return spinUntil([&] { return below.presses > 0; }, 500);
    }));

    for (NotchEdge edge : {NotchEdge::right, NotchEdge::left, NotchEdge::top, NotchEdge::bottom}) {
        SCOPED_TRACE(NotchEdges::rawValue(edge).toStdString());
        Island island(edge);
        island.controller.relocate();
        ASSERT_NE(island.window, nullptr);
        QQuickView *view = island.window->view();
        ASSERT_TRUE(spinUntil([&] { return view->isExposed(); }));
        // Where the window server has it, once the window manager has mapped it.
        auto onEdge = [&] {
            const QRect g = view->geometry();
            switch (edge) {
            case NotchEdge::right: return g.right() == screen.right();
            case NotchEdge::left: return g.left() == screen.left();
            case NotchEdge::top: return g.top() == screen.top();
            case NotchEdge::bottom: return g.bottom() == screen.bottom();
            }
            return false;
        };
        const QRectF placed = NotchScreenPlacement::flipped(island.window->frame(), screen.height());
        EXPECT_TRUE(spinUntil([&] { return onEdge() && view->geometry() == placed.toRect(); }, 5000))
            << view->geometry().x() << "," << view->geometry().y();
        const QRect g = view->geometry();
        EXPECT_EQ(g, placed.toRect());
        const QString id = QString::number(view->winId());
        QString type;
        ASSERT_TRUE(spinUntil([&] {
            type = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")});
            return type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK"));
        })) << qPrintable(type);

        // Folded: the input shape is the pill alone.
        QList<QRect> expected;
        for (const QRectF &r : island.controller.interactiveRects())
            expected << r.toAlignedRect();
        ASSERT_EQ(expected.size(), 1);
        EXPECT_TRUE(spinUntil([&] { return inputShape(view) == expected; })) << inputShape(view).size();

        // A click in the panel's far corner, outside every live rectangle,
        // lands in the window below.
        const int before = below.presses;
        const QPoint corner = edge == NotchEdge::right || edge == NotchEdge::bottom ? g.topLeft() + QPoint(3, 3)
                                                                                   : g.bottomRight() - QPoint(3, 3);
        // A new dock window can swallow the first click while openbox settles
        // on it (as at the start above): click until one gets through.
        EXPECT_TRUE(spinUntil([&] {
            click(corner);
            return spinUntil([&] { return below.presses > before; }, 500);
        }, 5000)) << below.presses;
        EXPECT_FALSE(island.model.expanded());
        const int reached = below.presses;

        // A click on the pill reaches the island and unfolds it; the input
        // shape grows to the body and its handles.
        click(g.topLeft() + island.controller.interactiveRects().first().center().toPoint());
        EXPECT_TRUE(spinUntil([&] { return island.model.expanded(); }, 3000));
        expected.clear();
        for (const QRectF &r : island.controller.interactiveRects())
            expected << r.toAlignedRect();
        // The server keeps the shape as bands: the island and a card that
        // shows under the pointer overlap, so the region is compared.
        const auto region = [](const QList<QRect> &rects) {
            QRegion r;
            for (const QRect &rect : rects)
                r += rect;
            return r;
        };
        EXPECT_TRUE(spinUntil([&] { return region(inputShape(view)) == region(expected); }));
        EXPECT_EQ(below.presses, reached);
        QQuickItem *orb = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("orb"));
        ASSERT_NE(orb, nullptr);
        EXPECT_TRUE(spinUntil([&] { return orb->isVisible(); }));
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5")});
    }
}

} // namespace

namespace {

// The visual item tree under `root` (delegates of a repeater hang there,
// not among the QObject children).
QList<QQuickItem *> itemTree(QQuickItem *root)
{
    QList<QQuickItem *> items{root};
    for (qsizetype i = 0; i < items.size(); ++i)
        items += items[i]->childItems();
    return items;
}

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    for (QQuickItem *item : itemTree(root))
        if (item->objectName() == name)
            return item;
    return nullptr;
}

// Every endless animation in the item tree: the shimmers' frame timers and
// the spinning arcs' rotation animators.
int runningAnimations(QQuickItem *root, bool expectRings = false)
{
    int running = 0;
    int found = 0;
    for (QQuickItem *item : itemTree(root)) {
        if (item->inherits("NotchShimmerItem")) {
            ++found;
            running += item->property("animating").toBool() ? 1 : 0;
        }
        for (QObject *o : item->children())
            if (o->objectName() == QLatin1String("turn")) {
                ++found;
                running += o->property("running").toBool() ? 1 : 0;
            }
    }
    if (expectRings)
        EXPECT_GE(found, 2) << "the item tree holds the activity rings";
    return running;
}

// Whether the grabbed panel shows anything opaque at all.
int opaquePixels(QQuickView *view)
{
    const QImage image = view->grabWindow();
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            count += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
    return count;
}

TEST_F(NotchWindowTest, RendersOnEveryEdgeAndRunsNoEndlessAnimationWhileFolded)
{
    // The pointer in a corner, away from every edge's island: one left over
    // the island by an earlier test would hold it open.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5")});
    for (NotchEdge edge : {NotchEdge::right, NotchEdge::left, NotchEdge::top, NotchEdge::bottom}) {
        SCOPED_TRACE(NotchEdges::rawValue(edge).toStdString());
        Island island(edge);
        // One agent working through a queue (a turning dotted ring), one
        // waiting (a breathing shimmer).
        island.model.state().activities.insert(QStringLiteral("orders"), NotchActivity{NotchActivity::State::working, 2, {}});
        island.model.state().activities.insert(QStringLiteral("signups"), NotchActivity{NotchActivity::State::waiting, 0, {}});
        island.controller.relocate();
        ASSERT_NE(island.window, nullptr);
        QQuickView *view = island.window->view();
        ASSERT_TRUE(spinUntil([&] { return view->isExposed(); }));
        QQuickItem *root = view->rootObject();
        ASSERT_NE(root, nullptr);

        EXPECT_TRUE(spinUntil([&] { return opaquePixels(view) > 50; })) << "the folded pill is drawn";
        // Folded, no cell is drawn (a folded island holds none).
        QQuickItem *folded = findItem(root, QStringLiteral("cell-orders"));
        EXPECT_TRUE(!folded || !folded->isVisible());
        EXPECT_EQ(runningAnimations(root), 0);

        island.controller.togglePinned();
        ASSERT_TRUE(island.model.expanded());
        QQuickItem *cell = nullptr;
        EXPECT_TRUE(spinUntil([&] {
            cell = findItem(root, QStringLiteral("cell-orders"));
            return cell && cell->isVisible() && cell->opacity() == 1;
        }, 10000));
        EXPECT_TRUE(spinUntil([&] { return runningAnimations(root, true) == 2; }, 10000)) << runningAnimations(root);
        const int unfolded = opaquePixels(view);
        EXPECT_GT(unfolded, 200);

        // Unpinned, the island folds after its grace period.
        island.controller.togglePinned();
        ASSERT_TRUE(spinUntil([&] {
            island.controller.cursorMoved();
            return !island.model.expanded();
        }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(runningAnimations(root), 0) << "folding stops them at once";
        EXPECT_TRUE(spinUntil([&] {
            QQuickItem *gone = findItem(root, QStringLiteral("cell-orders"));
            return !gone || !gone->isVisible();
        }, 10000));
    }
}

} // namespace
