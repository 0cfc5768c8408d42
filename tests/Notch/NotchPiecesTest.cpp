/*
 * Checks the small calculations behind the notch against exact numbers: its outline, the drop zone
 * on each screen edge, the badge text, which links open, where the panel lands and how its curves
 * move. The tests stand alone and share no state, so they can run in any order. The outline test
 * is the one that goes through the two helpers, which reduce a painter path to its end points and
 * look for the expected ones in order.
 */
#include "Notch/EdgeDropZones.h"
#include "Notch/NotchMotion.h"
#include "Notch/NotchScreenPlacement.h"
#include "Notch/RestingBadgeText.h"
#include "Notch/SideNotchShape.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QLineF>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

namespace {

// The outline's corner points: where each line and arc ends.
QList<QPointF> corners(const QPainterPath &path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() || e.isLineTo()) {
            points << QPointF(e.x, e.y);
        } else if (e.isCurveTo()) {
            // Qt stores a cubic curve as three elements: two control points, then the end point.
            // Only the third is kept, and the extra step of two lands the loop on it so that the
            // control points are not read as further corners.
            const QPainterPath::Element end = path.elementAt(i + 2);
            points << QPointF(end.x, end.y);
            i += 2;
        }
    }
    return points;
}

bool passesThrough(const QPainterPath &path, const QList<QPointF> &expected)
{
    const QList<QPointF> points = corners(path);
    qsizetype at = 0;
    // The expected points must appear in this order, but other corners may lie between them, so a
    // caller can list just the telling ones. The position is not advanced after a match, and an
    // empty list passes.
    for (const QPointF &want : expected) {
        while (at < points.size() && QLineF(points[at], want).length() > 1e-6)
            ++at;
        if (at == points.size())
            return false;
    }
    return true;
}

TEST(SideNotchShapeTest, OutlinesOnEachEdge)
{
    // With flare 10 and corner 12 on a 40 by 200 rectangle, the flare runs from (40, 0) to (30,
    // 10) and the corner from (12, 10) to (0, 22). The far end mirrors this at 200 - 22 = 178 and
    // 200 - 10 = 190.
    SideNotchShape shape{NotchEdge::right, std::nullopt, 10, 12};
    const auto radii = shape.radii(40, 200);
    EXPECT_EQ(radii.flare, 10);
    EXPECT_EQ(radii.corner, 12);
    EXPECT_TRUE(passesThrough(shape.path(QRectF(0, 0, 40, 200)),
                              {{40, 0}, {30, 10}, {12, 10}, {0, 22}, {0, 178}, {12, 190}, {30, 190}, {40, 200}}));
    shape.edge = NotchEdge::left;
    EXPECT_TRUE(passesThrough(shape.path(QRectF(0, 0, 40, 200)), {{0, 0}, {10, 10}, {40, 22}, {40, 178}, {0, 200}}));
    // On the top and bottom edges the depth is the height, so the rectangle is 200 by 40 instead
    // of 40 by 200.
    shape.edge = NotchEdge::top;
    EXPECT_TRUE(passesThrough(shape.path(QRectF(0, 0, 200, 40)), {{0, 0}, {10, 10}, {22, 40}, {178, 40}, {190, 10}}));
    shape.edge = NotchEdge::bottom;
    // A rectangle away from the origin shows that the outline is placed inside it and fills it
    // exactly.
    const QPainterPath bottom = shape.path(QRectF(5, 7, 200, 40));
    EXPECT_EQ(bottom.boundingRect(), QRectF(5, 7, 200, 40));

    struct Case { double d, l, curl, corner; double flare, rc; };
    // Radii shrink to fit. A depth of 20 leaves 10 for the flare and 10 for the corner, whatever
    // larger values were asked for. A length of 10 gives a flare of 5 at each end and nothing for
    // the corner, and an empty shape gives zeros.
    for (const Case &c : {Case{20, 200, 51.5 * NotchLayout::u, 29.634188, 10, 10}, Case{20, 100, 38.735043, 29.634188, 10, 10},
                          Case{40, 10, 10, 12, 5, 0}, Case{0, 0, 10, 12, 0, 0}}) {
        SideNotchShape s{NotchEdge::right, std::nullopt, c.curl, c.corner};
        EXPECT_NEAR(s.radii(c.d, c.l).flare, c.flare, 1e-6) << c.d << " " << c.l;
        EXPECT_NEAR(s.radii(c.d, c.l).corner, c.rc, 1e-6) << c.d << " " << c.l;
    }
    // Joined to a hardware notch, the radii no longer follow the requested curl and corner: the
    // corner comes out at 16, half of the 32 given here.
    SideNotchShape joined{NotchEdge::top, HardwareNotch{200, 32}, 38.735043, 29.634188};
    EXPECT_NEAR(joined.radii(100, 300).flare, 10.529915, 1e-6);
    EXPECT_EQ(joined.radii(100, 300).corner, 16);
}

TEST(EdgeDropZonesTest, NearestEdgeAndZones)
{
    const QSizeF screen(1440, 900);
    EXPECT_EQ(EdgeDropZones::edge({1400, 450}, screen), NotchEdge::right);
    // Left and top are both 10 away, and left wins the tie. In the 100 by 100 case below all four
    // edges are 50 away, and right wins.
    EXPECT_EQ(EdgeDropZones::edge({10, 10}, screen), NotchEdge::left);
    EXPECT_EQ(EdgeDropZones::edge({720, 890}, screen), NotchEdge::bottom);
    EXPECT_EQ(EdgeDropZones::edge({50, 50}, QSizeF(100, 100)), NotchEdge::right);
    // A zone is centred along its edge: (900 - 200) / 2 = 350 here, and (1440 - 200) / 2 = 620 for
    // the top, where depth and length swap axes.
    EXPECT_EQ(EdgeDropZones::zone(NotchEdge::right, screen, 40, 200), QRectF(1400, 350, 40, 200));
    EXPECT_EQ(EdgeDropZones::zone(NotchEdge::top, screen, 40, 200), QRectF(620, 0, 200, 40));
}

TEST(RestingBadgeTextTest, MarksCountsAndSpokenText)
{
    // A fixed time keeps the countdown texts the same on every run.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
    using RestingBadgeText::Mark;
    struct Case { RestingBadge badge; Mark mark; QString count; bool bright; QString spoken; };
    // The count shows alerts first, then agents, then the time left muted, and is bright only when
    // there are alerts. Agents at work decide the mark even beside alerts, while the muted mark
    // needs both numbers to be zero.
    const Case cases[] = {
        {{3, 2, std::nullopt}, Mark::sparkles, QStringLiteral("3"), true, QStringLiteral("3 new alerts, 2 agents at work")},
        {{0, 1, std::nullopt}, Mark::sparkles, QStringLiteral("1"), false, QStringLiteral("1 agent at work")},
        {{1, 0, std::nullopt}, Mark::alertDot, QStringLiteral("1"), true, QStringLiteral("1 new alert")},
        {{0, 0, now.addSecs(45 * 60)}, Mark::muted, QStringLiteral("45m"), false, QStringLiteral("alerts muted")},
        {{2, 0, now.addSecs(600)}, Mark::alertDot, QStringLiteral("2"), true, QStringLiteral("2 new alerts, alerts muted")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RestingBadgeText::mark(c.badge), c.mark) << c.spoken.toStdString();
        EXPECT_EQ(RestingBadgeText::count(c.badge, now), c.count);
        EXPECT_EQ(RestingBadgeText::countIsBright(c.badge), c.bright);
        EXPECT_EQ(RestingBadgeText::spoken(c.badge), c.spoken);
    }
    EXPECT_EQ(RestingBadgeText::shortCountdown(now.addSecs(30), now), QStringLiteral("1m"));
    // Minutes round up, so 61 seconds read as 2m; two days and 5 seconds still read as 2d.
    EXPECT_EQ(RestingBadgeText::shortCountdown(now.addSecs(61), now), QStringLiteral("2m"));
    EXPECT_EQ(RestingBadgeText::shortCountdown(now.addSecs(3 * 3600), now), QStringLiteral("3h"));
    EXPECT_EQ(RestingBadgeText::shortCountdown(now.addSecs(2 * 86400 + 5), now), QStringLiteral("2d"));
}

// Cells, cards and the agenda hand links to the desktop; only web and
// mail links may open.
TEST(NotchLinksTest, OnlyWebAndMailLinksOpen)
{
    struct Case { const char *url; bool opens; };
    // QUrl lowercases the scheme, so HTTPS opens too. An accepted scheme is not enough: a web link
    // without a host and a mail link without an address are refused.
    for (const Case &c : {Case{"https://meet.example.com/abc", true}, Case{"http://example.com", true},
                          Case{"mailto:team@example.com", true}, Case{"HTTPS://example.com", true},
                          Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
                          Case{"quenlark://ack/1", false}, Case{"ssh://host", false}, Case{"https://", false},
                          Case{"mailto:", false}, Case{"", false}})
        EXPECT_EQ(NotchLinks::opens(QUrl(QString::fromLatin1(c.url))), c.opens) << c.url;
}

TEST(NotchScreenPlacementTest, FramesRoundingAndVisibleStretch)
{
    using namespace NotchScreenPlacement;
    // Here y grows upwards, so top() of a rectangle is its lower side and a panel on the top edge
    // ends at 800.
    const QRectF screen(0, 0, 1000, 800);
    // A fractional size grows to whole points; origins round halves away from zero.
    const QRectF f = frame(NotchEdge::top, QSizeF(317.2, 40.5), 0, 50, 29, screen);
    EXPECT_EQ(f.size(), QSizeF(318, 41));
    EXPECT_EQ(f.top() + f.height(), 800);
    EXPECT_EQ(roundHalfAway(12.5), 13);
    EXPECT_EQ(roundHalfAway(-12.5), -13);
    // Longer than the screen and both slacks: the lower bound wins.
    EXPECT_EQ(frame(NotchEdge::right, QSizeF(40, 2000), 0, 50, 29, screen).top(), 0 - 50 + 29);
    EXPECT_EQ(frame(NotchEdge::bottom, QSizeF(300, 40), 0, 50, 29, screen).top(), 0);
    EXPECT_EQ(frame(NotchEdge::left, QSizeF(40, 300), 0, 50, 29, screen).left(), 0);

    EXPECT_EQ(visibleRange(NotchEdge::top, QRectF(100, 760, 300, 40), screen), (AlongRange{0, 300}));
    // The range is measured within the panel: starting at -20, its first 20 points are off screen.
    EXPECT_EQ(visibleRange(NotchEdge::top, QRectF(-20, 760, 300, 40), screen), (AlongRange{20, 300}));
    // On a side edge the stretch is measured down from the panel's top.
    EXPECT_EQ(visibleRange(NotchEdge::right, QRectF(960, 700, 40, 300), screen), (AlongRange{200, 300}));

    // The second screen has no name, so the empty-name lookup below shows that it falls back to
    // the first screen rather than matching this one.
    const QList<NotchScreen> screens{{QStringLiteral("A"), screen, {}}, {QString(), screen, {}},
                                     {QStringLiteral("C"), screen, {}}};
    EXPECT_EQ(choose(screens, QStringLiteral("C")), &screens[2]);
    EXPECT_EQ(choose(screens, QStringLiteral("Z")), &screens[0]);
    EXPECT_EQ(choose(screens, QString()), &screens[0]);
    EXPECT_EQ(choose({}, QStringLiteral("A")), nullptr);
    // The lower side becomes the upper one, so the height counts too: 1080 - 20 - 40 = 1020.
    EXPECT_EQ(flipped(QRectF(10, 20, 30, 40), 1080), QRectF(10, 1020, 30, 40));
}

TEST(NotchMotionTest, SpringsSettleAndPlainCurvesKeepTheirLength)
{
    EXPECT_EQ(NotchMotion::crossfade().durationMs, 160);
    EXPECT_EQ(NotchMotion::merge().durationMs, 200);
    for (const NotchCurve &curve : {NotchMotion::unfold(), NotchMotion::greet(), NotchMotion::contents(),
                                    NotchMotion::glide(), NotchMotion::reading()}) {
        EXPECT_GT(curve.durationMs, 0);
        const QEasingCurve easing = curve.easing();
        // A curve that ended away from 1 would make the animation jump at its last frame.
        EXPECT_NEAR(easing.valueForProgress(1.0), 1.0, 1e-3);
        EXPECT_NEAR(easing.valueForProgress(0.0), 0.0, 1e-3);
    }
    // An underdamped unfold overshoots; the slower glide takes longer.
    const QEasingCurve unfold = NotchMotion::unfold().easing();
    double peak = 0;
    // Both ends are sampled, in steps of 0.01; dividing by 100.0 avoids integer division, which
    // would give 0 until the last step.
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, unfold.valueForProgress(i / 100.0));
    EXPECT_GT(peak, 1.0);
    EXPECT_GT(NotchMotion::glide().durationMs, NotchMotion::greet().durationMs);
}

} // namespace
