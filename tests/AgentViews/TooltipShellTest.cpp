// The one chrome of the cards beside a notch cell: the tail kept off the
// rounded corners, its curve from the base on the card's side to the tip in
// each of the four directions, and card and tail drawn as one outline whose
// tail lies where the clamped offset puts it.
#include "Agents/TooltipShape.h"

#include <gtest/gtest.h>

using namespace TooltipGeometry;

namespace {
constexpr double eps = 1e-3;
}

TEST(TooltipShell, TheOffsetStaysOnTheStraightPartOfTheSide)
{
    // limit = side / 2 - R - C / 2
    const double side = 300;
    const double limit = side / 2 - cornerRadius - tailBase / 2;
    EXPECT_NEAR(limit, 150 - 18.6154 - 16.3590, 1e-3);
    EXPECT_DOUBLE_EQ(clampedTailOffset(side, 40), 40);
    EXPECT_DOUBLE_EQ(clampedTailOffset(side, 500), limit);
    EXPECT_DOUBLE_EQ(clampedTailOffset(side, -500), -limit);
    // A side of 60 points has no straight part to spare: the tail centres.
    EXPECT_DOUBLE_EQ(clampedTailOffset(60, 25), 0);
    EXPECT_DOUBLE_EQ(clampedTailOffset(60, -25), 0);
    EXPECT_NEAR(clampedTailOffset(2 * (cornerRadius + tailBase / 2), 10), 0, 1e-9);
    // A reset card 225.641 wide (flat edges) and 78.974 long (side edges).
    EXPECT_NEAR(clampedTailOffset(225.641026, 500), 77.846, eps);
    EXPECT_NEAR(clampedTailOffset(78.974359, -500), -4.513, eps);
    EXPECT_EQ(clampedTailOffset(225.641026, -20), -20);
}

TEST(TooltipShell, TheTipPointsAwayFromTheCardInEachDirection)
{
    const QRectF across(10, 20, tailDepth, tailBase); // leading, trailing
    const QRectF along(10, 20, tailBase, tailDepth);  // up, down
    struct Case {
        Direction direction;
        QRectF frame;
        QPointF start, tip, end;
    } cases[] = {
        {Direction::leading, across, across.topLeft(), QPointF(across.right(), across.center().y()), across.bottomLeft()},
        {Direction::trailing, across, across.topRight(), QPointF(across.left(), across.center().y()), across.bottomRight()},
        {Direction::up, along, along.topLeft(), QPointF(along.center().x(), along.bottom()), along.topRight()},
        {Direction::down, along, along.bottomLeft(), QPointF(along.center().x(), along.top()), along.bottomRight()},
    };
    for (const Case &c : cases) {
        const QPainterPath path = tailPath(c.frame, c.direction);
        ASSERT_EQ(path.elementCount(), 1 + 3 + 3 + 1) << int(c.direction);
        EXPECT_EQ(QPointF(path.elementAt(0)), c.start) << int(c.direction);
        EXPECT_EQ(QPointF(path.elementAt(3)), c.tip) << int(c.direction);
        EXPECT_EQ(QPointF(path.elementAt(6)), c.end) << int(c.direction);
        // The sides bow inwards: the path stays within its frame.
        EXPECT_TRUE(c.frame.adjusted(-0.01, -0.01, 0.01, 0.01).contains(path.boundingRect())) << int(c.direction);
    }
    // The leading tail's first curve leaves the base along it.
    const QPainterPath leading = tailPath(across, Direction::leading);
    EXPECT_EQ(QPointF(leading.elementAt(1)), QPointF(across.left(), across.top() + 0.25 * across.height()));
    EXPECT_NEAR(leading.elementAt(2).x, across.right() - 0.42 * across.width(), 1e-9);
    EXPECT_NEAR(leading.elementAt(2).y, across.center().y() - 0.12 * across.height(), 1e-9);
    EXPECT_EQ(directionFromRawValue(QStringLiteral("up")), Direction::up);
    EXPECT_FALSE(directionFromRawValue(QStringLiteral("Up")));
    for (Direction d : {Direction::leading, Direction::trailing, Direction::up, Direction::down})
        EXPECT_EQ(directionFromRawValue(rawValue(d)), d);
}

TEST(TooltipShell, CardAndTailAreOneOutlineWithTheTailClearOfTheCorners)
{
    // The drawn outline's tip lies where the clamped offset puts it.
    struct Case { Direction direction; QPointF tip; };
    const QRectF rect(0, 0, 225.641026, 107.179487);
    const QRectF side(0, 0, 253.846154, 78.974359);
    for (const Case &c : {Case{Direction::up, QPointF(rect.center().x() + 77.846, rect.bottom() - 1)},
                          Case{Direction::down, QPointF(rect.center().x() + 77.846, 1)}}) {
        const QPainterPath path = silhouette(c.direction, rect, 500);
        EXPECT_TRUE(path.contains(c.tip)) << int(c.direction);
        EXPECT_FALSE(path.contains(QPointF(rect.center().x(), c.tip.y()))) << int(c.direction) << ": no tail in the middle";
    }
    for (const Case &c : {Case{Direction::leading, QPointF(side.right() - 1, side.center().y() - 4.513)},
                          Case{Direction::trailing, QPointF(1, side.center().y() - 4.513)}}) {
        const QPainterPath path = silhouette(c.direction, side, -500);
        EXPECT_TRUE(path.contains(c.tip)) << int(c.direction);
        EXPECT_FALSE(path.contains(QPointF(c.tip.x(), side.top() + 2))) << int(c.direction);
    }
    EXPECT_NEAR(body(Direction::leading, side).width(), 225.641026, eps);
    EXPECT_EQ(body(Direction::leading, side), QRectF(0, 0, side.width() - tailDepth, side.height()));
    EXPECT_EQ(body(Direction::trailing, side), QRectF(tailDepth, 0, side.width() - tailDepth, side.height()));
    EXPECT_EQ(body(Direction::down, rect), QRectF(0, tailDepth, rect.width(), rect.height() - tailDepth));
}
