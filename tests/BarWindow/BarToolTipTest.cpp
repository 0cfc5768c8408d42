// Every icon-only control of the bar says its name on hover: the pointer
// rests on it (xdotool on the test display) and a tooltip window shows the
// control's help beside it, away from the screen edge.
#include "Bar/BarWindow.h"

#include "TestSupport/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <gtest/gtest.h>

namespace {

using TestSupport::spinUntil;

void moveTo(const QPoint &point)
{
    TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                                     QString::number(point.x()), QString::number(point.y())});
}

QList<QQuickItem *> named(QQuickItem *item, const QString &name)
{
    QList<QQuickItem *> found;
    if (item->objectName() == name)
        found << item;
    for (QQuickItem *child : item->childItems())
        found << named(child, name);
    return found;
}

QPoint centre(QQuickView *view, QQuickItem *item)
{
    return view->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2))).toPoint();
}

// The tooltip window on screen, if one shows.
QWindow *shownTip()
{
    for (QWindow *window : QGuiApplication::allWindows())
        if (window->objectName() == QStringLiteral("barToolTip") && window->isVisible())
            return window;
    return nullptr;
}

BarModel::Agent agent(const QString &id, const QString &kind, const QString &title, BarModel::Agent::Status status)
{
    BarModel::Agent a;
    a.id = id;
    a.kind = kind;
    a.title = title;
    a.project = QStringLiteral("storefront");
    a.status = status;
    return a;
}

class BarToolTipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            if (TestSupport::serversRequired())
                FAIL() << "scripts/test promised a display";
            GTEST_SKIP() << "needs the display that scripts/test starts";
        }
    }

    // Rests the pointer on the item and waits for the tooltip that names it,
    // shown left of the bar on the right edge.
    void expectTip(QQuickView *view, QQuickItem *item, const QString &expected)
    {
        SCOPED_TRACE(expected.toStdString());
        ASSERT_TRUE(item);
        const QPoint at = centre(view, item);
        moveTo(at);
        QWindow *tip = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            tip = shownTip();
            return tip && tip->property("text").toString() == expected;
        }, 4000)) << (tip ? qPrintable(tip->property("text").toString()) : "no tooltip");
        EXPECT_LT(tip->geometry().right(), view->geometry().left() + item->mapToScene(QPointF(0, 0)).x());
        EXPECT_TRUE(tip->screen()->geometry().contains(tip->geometry()));
        EXPECT_LE(std::abs(tip->geometry().center().y() - at.y()), 2);
    }
};

TEST_F(BarToolTipTest, HoveringEveryIconOnlyControlShowsItsName)
{
    moveTo(QPoint(200, 200));
    BarWindow bar;
    bar.model().badge = 2;
    bar.model().agents = {agent(QStringLiteral("a"), QStringLiteral("claude"), QStringLiteral("Guest checkout"),
                                BarModel::Agent::Status::asks),
                          agent(QStringLiteral("b"), QStringLiteral("codex"), QStringLiteral("Flag cleanup"),
                                BarModel::Agent::Status::working)};
    bar.show(NotchEdge::right);
    QQuickView *view = bar.view();
    ASSERT_TRUE(spinUntil([&] { return view->isExposed(); }));
    QQuickItem *root = view->rootObject();
    ASSERT_TRUE(root);

    // Near the tab the bar expands; the controls are then under the pointer.
    moveTo((bar.viewModel().tabRect().center() + view->position()).toPoint() - QPoint(8, 0));
    ASSERT_TRUE(spinUntil([&] { return bar.viewModel().expanded(); }, 3000));
    // No tooltip before the pointer rests on a control.
    EXPECT_EQ(shownTip(), nullptr);

    expectTip(view, named(root, QStringLiteral("inboxButton")).value(0), bar.viewModel().inboxHelp());
    const QList<QQuickItem *> dots = named(root, QStringLiteral("agentDot"));
    ASSERT_EQ(dots.size(), 2);
    const QVariantList help = bar.viewModel().property("agentDots").toList();
    for (int i = 0; i < 2; ++i)
        expectTip(view, dots[i], help[i].toMap().value(QStringLiteral("help")).toString());
    expectTip(view, named(root, QStringLiteral("moreButton")).value(0), QStringLiteral("More"));

    // The row of more actions: each names its action.
    bar.openMore();
    ASSERT_TRUE(spinUntil([&] { return !named(root, QStringLiteral("more-settings")).isEmpty(); }));
    for (const QVariant &action : bar.viewModel().moreActions()) {
        const QVariantMap map = action.toMap();
        expectTip(view, named(root, QStringLiteral("more-") + map.value(QStringLiteral("name")).toString()).value(0),
                  map.value(QStringLiteral("help")).toString());
    }

    // Away from the bar, it folds and the tooltip goes.
    TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("200")});
    EXPECT_TRUE(spinUntil([&] { return !bar.viewModel().expanded(); }, 3000));
    EXPECT_TRUE(spinUntil([] { return shownTip() == nullptr; }, 3000))
        << qPrintable(shownTip()->property("text").toString());
}

// The inbox panel open beside the bar: the inbox button's name shows clear
// of it, not across it.
TEST_F(BarToolTipTest, ANameShowsClearOfTheOpenSidePanel)
{
    moveTo(QPoint(200, 200));
    BarWindow bar;
    bar.model().badge = 2;
    bar.show(NotchEdge::right);
    QQuickView *view = bar.view();
    ASSERT_TRUE(spinUntil([&] { return view->isExposed(); }));
    bar.peek(QDateTime::currentDateTimeUtc().addSecs(60), BarLayout::Part::inbox);
    ASSERT_TRUE(spinUntil([&] { return bar.sideVisible() && bar.side()->isExposed(); }, 5000));
    const QRect panel = bar.side()->geometry().adjusted(16, 16, -16, -16);

    QQuickItem *inbox = named(view->rootObject(), QStringLiteral("inboxButton")).value(0);
    ASSERT_TRUE(inbox);
    moveTo(centre(view, inbox));
    QWindow *tip = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        tip = shownTip();
        return tip && tip->property("text").toString() == bar.viewModel().inboxHelp() && !tip->geometry().intersects(panel)
            && bar.sideVisible();
    }, 4000)) << (tip ? qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 over the panel at %6,%7 %8x%9")
                                       .arg(tip->property("text").toString())
                                       .arg(tip->geometry().x()).arg(tip->geometry().y())
                                       .arg(tip->geometry().width()).arg(tip->geometry().height())
                                       .arg(panel.x()).arg(panel.y()).arg(panel.width()).arg(panel.height()))
                       : "no tooltip");
    EXPECT_TRUE(tip->screen()->geometry().contains(tip->geometry()));
    moveTo(QPoint(200, 200));
    bar.hide();
}

} // namespace
