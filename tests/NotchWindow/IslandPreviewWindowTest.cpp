// The island as its developer preview opens it: the "rings" style saved, the
// presenter shown, then pinned open as the preview switch asks. On each edge
// the window sits on that edge of the screen, its X input shape is exactly
// the island's live rectangles, and a click outside them lands in the
// window below.
#include "Bar/BarPresenter.h"
#include "Notch/IslandSurface.h"
#include "Notch/NotchRegions.h"
#include "Notch/NotchViewModel.h"

#include "Connectors/Secrets.h"
#include "IslandDriving.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <gtest/gtest.h>

namespace {

using IslandDriving::click;
using IslandDriving::inputShape;
using IslandDriving::islandView;
using TestSupport::spinUntil;

class PreviewBelow : public QWindow {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

TEST(IslandPreviewWindow, PinnedOpenOnEachEdgeLiveOnlyInsideItsRectangles)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test promised a display";
        GTEST_SKIP() << "needs the display that scripts/test starts";
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    PreviewBelow below;
    below.setGeometry(screen);
    below.show();
    ASSERT_TRUE(spinUntil([&] { return below.isExposed(); }));
    ASSERT_TRUE(spinUntil([&] {
        click(screen.center());
        return spinUntil([&] { return below.presses > 0; }, 500);
    }));

    for (NotchEdge edge : {NotchEdge::right, NotchEdge::left, NotchEdge::top, NotchEdge::bottom}) {
        SCOPED_TRACE(NotchEdges::rawValue(edge).toStdString());
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("watches")));
        auto defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
        defaults->setValue(QStringLiteral("notchStyle"), QStringLiteral("rings"));
        defaults->setValue(QStringLiteral("notchEdge"), NotchEdges::rawValue(edge));
        WatchCenter::Services services;
        services.paths = {dir.filePath(QStringLiteral("watches")), dir.filePath(QStringLiteral("state.json"))};
        services.defaults = defaults;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.timers = false;
        WatchCenter center(std::move(services));
        BarPresenter presenter(center, defaults);
        IslandSurface::plugInto(presenter);
        center.start(false, std::nullopt);
        presenter.show();
        presenter.pinOpen(); // what QUENLARK_PREVIEW_NOTCH_OPEN does after launch

        ASSERT_TRUE(spinUntil([&] { return islandView() && islandView()->isExposed(); }, 10000));
        QQuickView *view = islandView();
        auto *model = view->rootObject()->property("island").value<NotchViewModel *>();
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(model->state().isPinned);
        EXPECT_TRUE(spinUntil([&] { return model->expanded(); }));
        EXPECT_EQ(model->state().edge, edge);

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
        EXPECT_TRUE(spinUntil(onEdge, 5000)) << view->geometry().x() << "," << view->geometry().y();

        // The input shape is the unfolded island with its handles, read back
        // from the X server.
        QList<QRect> expected;
        for (const QRectF &r : NotchRegions(model->state(), QSizeF(view->size())).interactive(false, std::nullopt))
            expected << r.toAlignedRect();
        ASSERT_EQ(expected.size(), 1);
        EXPECT_TRUE(spinUntil([&] { return inputShape(view) == expected; }, 5000)) << inputShape(view).size();

        // The tour's geometry lies inside the window: the island's rectangle
        // and its settings orb.
        const auto frame = presenter.screenFrame();
        const auto gear = presenter.gearScreenPoint();
        ASSERT_TRUE(frame && gear);
        EXPECT_TRUE(QRectF(view->geometry()).contains(*frame));
        EXPECT_TRUE(QRectF(view->geometry()).contains(*gear));
        EXPECT_TRUE(QRectF(expected.first().translated(view->geometry().topLeft())).contains(*gear));

        // The panel's far corner lies outside every live rectangle: a click
        // there reaches the window below, and the pinned island stays open.
        const QRect g = view->geometry();
        const QPoint corner = edge == NotchEdge::right || edge == NotchEdge::bottom ? g.topLeft() + QPoint(3, 3)
                                                                                   : g.bottomRight() - QPoint(3, 3);
        ASSERT_FALSE(expected.first().contains(corner - g.topLeft()));
        const int before = below.presses;
        EXPECT_TRUE(spinUntil([&] {
            click(corner);
            return spinUntil([&] { return below.presses > before; }, 500);
        }, 5000)) << below.presses;
        EXPECT_TRUE(model->expanded());
        TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("5"),
                                                         QStringLiteral("5")});
    }
}

} // namespace
