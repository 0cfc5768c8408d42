// The island's views as the view model hands them out: cells keyed by id
// (only a changed cell is told, a cell taken away leaves with a fade), where
// a cell sits on the top and bottom edges, what the panel draws when no
// compositor shows it, how card rows are drawn, and which active window
// counts as full screen.
#include "Notch/NotchTooltip.h"
#include "Notch/NotchViewModel.h"
#include "platform/Desktop/FullScreenWatcher.h"

#include "TestSupport/TestSupport.h"

#include <QtGui/QRegion>

#include <gtest/gtest.h>

namespace {

QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *name : list)
        out << QString::fromLatin1(name);
    return out;
}

NotchCell listCell(const QString &id, double fraction = 0.4)
{
    NotchCell c;
    c.id = id;
    c.displayName = id;
    c.windows << NotchRow{QStringLiteral("next-check"), QStringLiteral("Next check"), {}, fraction};
    c.headlineID = QStringLiteral("next-check");
    return c;
}

struct Model {
    NotchViewModel model;
    explicit Model(NotchEdge edge = NotchEdge::right, QStringList ids = names({"a", "b", "c"}))
    {
        NotchState &s = model.state();
        s.edge = edge;
        s.lines = {17, 17, 12};
        s.textHeight = [](const QString &) { return 12.0; };
        s.screenSize = QSizeF(1920, 1080);
        for (const QString &id : ids)
            s.cells << listCell(id);
        model.publish();
    }
    QStringList ids() const
    {
        QStringList list;
        for (const NotchCellList::Cell &c : model.cellList()->rows())
            list << c.id + (c.leaving ? QStringLiteral("~") : QString());
        return list;
    }
};

TEST(NotchCellList, OnlyTheCellThatChangedIsToldAndLeavingCellsFadeFirst)
{
    Model m;
    NotchCellList *list = m.model.cellList();
    EXPECT_EQ(m.ids(), names({"a", "b", "c"}));
    QList<int> changed;
    int inserted = 0, reset = 0;
    QObject::connect(list, &QAbstractItemModel::dataChanged, list,
                     [&](const QModelIndex &from, const QModelIndex &) { changed << from.row(); });
    QObject::connect(list, &QAbstractItemModel::rowsInserted, list, [&] { ++inserted; });
    QObject::connect(list, &QAbstractItemModel::modelReset, list, [&] { ++reset; });

    m.model.publish(); // nothing changed: nothing is told
    EXPECT_TRUE(changed.isEmpty());

    m.model.state().cells[1] = listCell(QStringLiteral("b"), 0.7);
    m.model.publish();
    EXPECT_EQ(changed, QList<int>{1});

    // A cell added between two others is inserted there; the others stay.
    changed.clear();
    m.model.state().cells.insert(1, listCell(QStringLiteral("n")));
    m.model.publish();
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(m.ids(), names({"a", "n", "b", "c"}));
    EXPECT_EQ(reset, 0);

    // One taken away stays, leaving, while its view fades, then goes.
    m.model.state().cells.removeAt(0);
    m.model.publish();
    EXPECT_EQ(m.ids(), names({"a~", "n", "b", "c"}));
    EXPECT_TRUE(TestSupport::spinUntil([&] { return m.ids() == names({"n", "b", "c"}); }, 3000)) << m.ids().join(u',').toStdString();
    // Back before it went, it simply stays.
    m.model.state().cells.removeAt(0);
    m.model.publish();
    m.model.state().cells.prepend(listCell(QStringLiteral("n")));
    m.model.publish();
    EXPECT_EQ(m.ids(), names({"n", "b", "c"}));
    EXPECT_EQ(reset, 0);
}

// On the top and bottom edges the whole cell, its ring and the label under
// it, is centred in the body: the label keeps about 13 points from the
// screen's bottom edge, as the ring keeps from the body's far side.
TEST(NotchCellPlacement, RingAndLabelAreCentredInTheBodyOnTopAndBottom)
{
    const double cellHeight = NotchViewModel::cellHeight({17, 17, 12});
    for (NotchEdge edge : {NotchEdge::top, NotchEdge::bottom}) {
        SCOPED_TRACE(NotchEdges::rawValue(edge).toStdString());
        Model m(edge);
        m.model.state().isExpanded = true;
        const QSizeF panel = m.model.panelSize();
        const double body = NotchLayout::bodyDepth(edge, m.model.state().lines);
        const QPointF ring = m.model.ringCentre(0);
        // Depth of the cell's top (its ring's top) and bottom (its label's
        // bottom) from the screen edge.
        const double ringDepth = edge == NotchEdge::top ? ring.y() : panel.height() - ring.y();
        const double nearSide = edge == NotchEdge::top ? ringDepth - 22 : ringDepth - 22 - (cellHeight - 44);
        const double farSide = body - (edge == NotchEdge::top ? ringDepth - 22 + cellHeight : ringDepth + 22);
        EXPECT_NEAR(nearSide, farSide, 1e-6);
        EXPECT_NEAR(nearSide, 13, 0.5);
    }
}

// Without a compositor the panel is cut to what it draws.
TEST(NotchDrawnRegion, TheBodyTheEndsAndTheShownCardButNotTheRoomAroundThem)
{
    Model m(NotchEdge::right);
    const QRectF folded = m.model.bodyRect();
    QRegion drawn = m.model.drawnRegion();
    EXPECT_TRUE(drawn.contains(folded.center().toPoint()));
    EXPECT_FALSE(drawn.contains(QPoint(2, 2))) << "the room the cards open into";
    EXPECT_LT(drawn.boundingRect().width() * drawn.boundingRect().height(),
              m.model.panelSize().width() * m.model.panelSize().height() / 4);

    m.model.state().isExpanded = true;
    m.model.state().hoveredIndex = 0;
    m.model.publish();
    drawn = m.model.drawnRegion();
    // The orb at rest paints its quarter arc round its centre, not the disc.
    const QPoint orb = m.model.orbCentre().toPoint();
    EXPECT_FALSE(drawn.contains(orb)) << "the orb's middle at rest";
    EXPECT_TRUE(drawn.intersects(QRect(orb - QPoint(36, 36), QSize(72, 72)))) << "the orb's arc";
    ASSERT_EQ(m.model.card(), QStringLiteral("tooltip"));
    EXPECT_TRUE(drawn.contains(m.model.tooltipRect().center().toPoint())) << "the card that shows";
}

// What a card row draws is what the card's height counts.
TEST(NotchTooltipRows, EachRowIsDrawnAsItsHeightIsCounted)
{
    struct Case {
        NotchRow row;
        const char *kind;
    };
    NotchRow bar{QStringLiteral("a"), QStringLiteral("Next check"), {}, 0.4};
    bar.detail = QStringLiteral("3 matching · in 25 s");
    NotchRow counted{QStringLiteral("b"), QStringLiteral("Rows")};
    counted.used = 3;
    NotchRow said{QStringLiteral("c"), QStringLiteral("Warning")};
    said.detail = QStringLiteral("slow");
    NotchRow money{QStringLiteral("d"), QStringLiteral("Spend"), {}, 0.2};
    money.money = true;
    money.used = 3;
    money.remaining = 7;
    const Case cases[] = {{bar, "plain"}, {counted, "compact"}, {said, "compact"}, {money, "money"},
                          {NotchRow{QStringLiteral("e"), QStringLiteral("Empty")}, "plain"}};
    for (const Case &c : cases)
        EXPECT_EQ(NotchTooltip::rowKind(c.row), QString::fromLatin1(c.kind)) << c.row.id.toStdString();
    EXPECT_EQ(NotchTooltip::moneyText(bar), QString());
    EXPECT_FALSE(NotchTooltip::moneyText(money).isEmpty());
}

TEST(FullScreenWatcher, AnotherApplicationsWindowFillingTheScreen)
{
    const QRect left(0, 0, 1920, 1080), right(1920, 0, 1280, 1024);
    using W = FullScreenWatcher::Window;
    struct Case {
        W window;
        QRect screen;
        bool fills;
    };
    const Case cases[] = {
        {W{1, left, true, 42}, left, true},                            // full screen
        {W{1, left, true, 42}, right, false},                          // on the other screen
        {W{1, right, true, 42}, right, true},
        {W{1, QRect(2, 1, 1917, 1078), false, 42}, left, true},         // covers it within 4 pixels
        {W{1, QRect(0, 30, 1920, 1050), false, 42}, left, false},       // a maximised window under a panel
        {W{1, QRect(100, 100, 800, 600), false, 42}, left, false},
        {W{1, left, true, 7}, left, false},                             // this process's own
        {W{9, left, true, 0}, left, false},                             // one of this process's windows
    };
    int i = 0;
    for (const Case &c : cases)
        EXPECT_EQ(FullScreenWatcher::fills(c.window, c.screen, 7, {9}), c.fills) << i++;
}

} // namespace
