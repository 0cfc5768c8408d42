// The island's drawing decisions as tables: card choice, ring bands and
// tints, local arcs, activity rings, the resting arcs of the orb and the
// handle, the unfolding stagger and a cell's spoken text.
#include "Notch/NotchArcItem.h"
#include "Notch/NotchLook.h"
#include "Notch/NotchShimmerItem.h"
#include "Notch/NotchViewModel.h"

#include <QtCore/QSet>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace NotchLook;

NotchCell monitor(const QString &id, std::optional<double> fraction, QString usedText = {})
{
    NotchCell cell;
    cell.id = id;
    cell.displayName = QStringLiteral("Orders");
    cell.glyph = QStringLiteral("postgres");
    NotchRow row;
    row.id = QStringLiteral("next-check");
    row.usedFraction = fraction;
    row.usedText = std::move(usedText);
    row.prefersUsedText = !row.usedText.isEmpty();
    cell.windows << row;
    cell.headlineID = row.id;
    return cell;
}

TEST(NotchLook, BandsFollowBlockOverrideAndLimits)
{
    struct Case { std::optional<double> f; bool blocked; std::optional<Band> override; Band band; Tint tint; };
    const Case cases[] = {
        {0.49, false, {}, Band::ample, Tint::accent},
        {0.5, false, {}, Band::watch, Tint::watch},
        {0.69, false, {}, Band::watch, Tint::watch},
        {0.7, false, {}, Band::critical, Tint::critical},
        {0.99, false, {}, Band::critical, Tint::critical},
        {1.0, false, {}, Band::exhausted, Tint::critical},
        {1.3, false, {}, Band::exhausted, Tint::critical},
        {std::nullopt, false, {}, Band::ample, Tint::accent},
        {0.1, true, Band::ample, Band::exhausted, Tint::critical},
        {0.95, false, Band::watch, Band::watch, Tint::watch},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(band(c.f, c.blocked, c.override), c.band) << c.f.value_or(-1) << c.blocked;
        EXPECT_EQ(bandTint(c.band), c.tint);
    }
    EXPECT_EQ(band(0.3, false, {}, Limits{0.25, 0.6}), Band::watch);
    EXPECT_DOUBLE_EQ(glyphOpacity(Band::exhausted, false), 0.35);
    EXPECT_DOUBLE_EQ(glyphOpacity(Band::exhausted, true), 0.7);
    EXPECT_DOUBLE_EQ(glyphOpacity(Band::critical, false), 1);
    EXPECT_DOUBLE_EQ(staleOpacity(true, false), 0.45);
    EXPECT_DOUBLE_EQ(staleOpacity(true, true), 0.75);
    EXPECT_DOUBLE_EQ(staleOpacity(false, false), 1);
}

TEST(NotchLook, LocalArcsTakeTheSpeedColourAndAtLeastASliver)
{
    struct Case { std::optional<double> speed; Tint tint; };
    for (const Case &c : {Case{std::nullopt, Tint::textSecondary}, Case{9.9, Tint::generationSlow}, Case{10, Tint::watch},
                          Case{20, Tint::ample}, Case{39.9, Tint::ample}, Case{40, Tint::generationFast}})
        EXPECT_EQ(speedTint(c.speed), c.tint) << c.speed.value_or(-1);
    EXPECT_DOUBLE_EQ(localArcFraction(std::nullopt), 1);
    EXPECT_DOUBLE_EQ(localArcFraction(0.01), 0.06);
    EXPECT_DOUBLE_EQ(localArcFraction(0.5), 0.5);
    EXPECT_DOUBLE_EQ(localArcFraction(1.7), 1);
}

TEST(NotchLook, ActivityRingsAndTheWeeklyRingStepAside)
{
    using S = NotchActivity::State;
    using K = ActivityRing::Kind;
    struct Case { std::optional<NotchActivity> activity; ActivityRing ring; };
    const Case cases[] = {
        {std::nullopt, {}},
        {NotchActivity{S::idle, 0, {}}, {}},
        {NotchActivity{S::success, 0, {}}, {}},
        {NotchActivity{S::working, 2, {}}, {K::spinningDots, Tint::textPrimary, 1.1, false}},
        {NotchActivity{S::working, 0, {}}, {K::shimmer, Tint::textPrimary, 1.4, false}},
        {NotchActivity{S::waiting, 0, {}}, {K::shimmer, Tint::watch, 2.2, true}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(activityRing(c.activity), c.ring);
    const NotchActivity working{S::working, 0, {}};
    EXPECT_FALSE(showsWeeklyRing(true, true, working));
    EXPECT_TRUE(showsWeeklyRing(false, true, working));
    EXPECT_TRUE(showsWeeklyRing(true, true, std::nullopt));
    EXPECT_TRUE(showsWeeklyRing(true, true, NotchActivity{S::idle, 0, {}}));
    EXPECT_FALSE(showsWeeklyRing(false, false, std::nullopt));
}

TEST(NotchLook, RestingArcsOfTheOrbAndTheHandleMirrorEachOther)
{
    struct Case { NotchEdge edge; Arc orb; Arc handle; };
    for (const Case &c : {Case{NotchEdge::right, {0.75, 1.0}, {0, 0.25}}, Case{NotchEdge::left, {0.5, 0.75}, {0.25, 0.5}},
                          Case{NotchEdge::top, {0.5, 0.75}, {0.75, 1.0}}, Case{NotchEdge::bottom, {0.25, 0.5}, {0, 0.25}}}) {
        EXPECT_EQ(orbArc(c.edge), c.orb) << NotchEdges::rawValue(c.edge).toStdString();
        EXPECT_EQ(moveHandleArc(c.edge), c.handle) << NotchEdges::rawValue(c.edge).toStdString();
    }
}

TEST(NotchLook, CellsArriveOneAfterAnotherAndTheOrbAfterThem)
{
    const double delays[] = {0, 0.045, 0.09, 0.135, 0.18, 0.18, 0.18};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(cellDelay(i), delays[i], 1e-12) << i;
    EXPECT_NEAR(orbDelay(0), 0, 1e-12);
    EXPECT_NEAR(orbDelay(3), 0.135, 1e-12);
    EXPECT_NEAR(orbDelay(4), 0.18, 1e-12);
    EXPECT_NEAR(orbDelay(9), 0.18, 1e-12);
    EXPECT_TRUE(endlessMotion(true, true, false));
    EXPECT_FALSE(endlessMotion(true, false, false));
    EXPECT_FALSE(endlessMotion(false, true, false));
    EXPECT_FALSE(endlessMotion(true, true, true));
}

TEST(NotchLook, CardChoiceFirstMatchWins)
{
    NotchState s;
    s.cells = {monitor(QStringLiteral("a"), 0.2), monitor(QStringLiteral("b"), 0.2)};
    s.cells[1].opensAgentCards = true;
    const CardInputs reset{false, QStringLiteral("b")};

    EXPECT_EQ(card(s, {}), Card::none);
    s.hoveredIndex = 0;
    s.activeResetProvider = QStringLiteral("b");
    EXPECT_EQ(card(s, reset), Card::none) << "folded: no card at all";

    s.isExpanded = true;
    EXPECT_EQ(card(s, reset), Card::tooltip) << "the reset card waits while a cell is hovered";
    s.hoveredIndex.reset();
    EXPECT_EQ(card(s, reset), Card::reset);
    EXPECT_EQ(resetCardIndex(s, reset), 1);
    EXPECT_EQ(card(s, CardInputs{false, QStringLiteral("gone")}), Card::none) << "a reset without its cell shows nothing";

    s.agentSession = NotchAgentSession{QStringLiteral("b"), QStringLiteral("s1")};
    s.sessionCounts.insert(QStringLiteral("b"), 1);
    EXPECT_EQ(card(s, CardInputs{true, QStringLiteral("b")}), Card::agent) << "the agent card comes before the reset card";
    EXPECT_EQ(card(s, CardInputs{false, QStringLiteral("b")}), Card::reset) << "no agent view, no agent card";
}

TEST(NotchLook, HeadlineAndSpokenText)
{
    EXPECT_EQ(spokenText(monitor(QStringLiteral("a"), 0.25, QStringLiteral("2"))), QStringLiteral("Orders, 2"));
    EXPECT_EQ(headlineText(monitor(QStringLiteral("a"), 0.25)), QStringLiteral("25%"));
    NotchCell empty;
    empty.displayName = QStringLiteral("Signups");
    EXPECT_EQ(headlineText(empty), QStringLiteral("—"));
    EXPECT_EQ(spokenText(empty), QStringLiteral("Signups, —"));
    EXPECT_FALSE(hasReading(empty));
}

TEST(NotchLook, GlyphTints)
{
    EXPECT_EQ(glyphBrandColor(QStringLiteral("snowflake"), false), snowflakeBlue);
    EXPECT_EQ(glyphBrandColor(QStringLiteral("postgres"), false), 0x0E5BDDu);
    EXPECT_EQ(glyphBrandColor(QStringLiteral("no-such-provider"), false), snowflakeBlue);
    EXPECT_EQ(glyphBrandColor(QStringLiteral("postgres"), true), std::nullopt) << "a stale cell draws in the primary ink";
    EXPECT_EQ(glyphBrandColor(QStringLiteral("bell.slash.fill"), false), std::nullopt);
    EXPECT_EQ(glyphBrandColor(QStringLiteral("ellipsis"), false), std::nullopt);
}

TEST(NotchLook, TheViewModelHandsEachCellItsLook)
{
    NotchViewModel model;
    NotchState &s = model.state();
    s.cells = {monitor(QStringLiteral("a"), 1.3), monitor(QStringLiteral("b"), 0.55), NotchCell{}};
    s.cells[2].id = QStringLiteral("c");
    s.cells[2].displayName = QStringLiteral("Never checked");
    s.cells[1].stale = true;
    s.activities.insert(QStringLiteral("b"), NotchActivity{NotchActivity::State::waiting, 0, {}});
    s.dividerBefore = QStringLiteral("c");
    s.refreshing.insert(QStringLiteral("a"));

    const QVariantMap a = model.cellLook(0);
    EXPECT_EQ(a.value(QStringLiteral("tint")).toString(), QStringLiteral("critical"));
    EXPECT_DOUBLE_EQ(a.value(QStringLiteral("fraction")).toDouble(), 1.0) << "drawn clamped";
    EXPECT_DOUBLE_EQ(a.value(QStringLiteral("glyphOpacity")).toDouble(), 0.35);
    EXPECT_TRUE(a.value(QStringLiteral("refreshing")).toBool());
    EXPECT_FALSE(a.value(QStringLiteral("divider")).toBool());

    const QVariantMap b = model.cellLook(1);
    EXPECT_EQ(b.value(QStringLiteral("tint")).toString(), QStringLiteral("watch"));
    EXPECT_DOUBLE_EQ(b.value(QStringLiteral("staleOpacity")).toDouble(), 0.45);
    EXPECT_EQ(b.value(QStringLiteral("activity")).toString(), QStringLiteral("shimmer"));
    EXPECT_EQ(b.value(QStringLiteral("activityTint")).toString(), QStringLiteral("watch"));
    EXPECT_DOUBLE_EQ(b.value(QStringLiteral("delay")).toDouble(), 0.045);

    const QVariantMap c = model.cellLook(2);
    EXPECT_FALSE(c.value(QStringLiteral("hasFraction")).toBool());
    EXPECT_EQ(c.value(QStringLiteral("text")).toString(), QStringLiteral("—"));
    EXPECT_DOUBLE_EQ(c.value(QStringLiteral("staleOpacity")).toDouble(), 0.45) << "no reading dims the ring";
    EXPECT_TRUE(c.value(QStringLiteral("divider")).toBool());
    EXPECT_TRUE(model.cellLook(7).isEmpty());
}

TEST(NotchDrawing, ArcsStartWhereAskedAndRunClockwise)
{
    // A quarter from three to six o'clock in a 100-point square, centre line
    // 5 points in: it starts at the right and ends at the bottom.
    const QPainterPath quarter = NotchArcItem::arcPath(100, 5, 0, 0.25);
    EXPECT_NEAR(quarter.pointAtPercent(0).x(), 95, 1e-6);
    EXPECT_NEAR(quarter.pointAtPercent(0).y(), 50, 1e-6);
    EXPECT_NEAR(quarter.pointAtPercent(1).x(), 50, 1e-6);
    EXPECT_NEAR(quarter.pointAtPercent(1).y(), 95, 1e-6);
    // A usage arc starts at twelve o'clock.
    const QPainterPath usage = NotchArcItem::arcPath(44, 2.9145, 0.75, 0.75 + 0.25);
    EXPECT_NEAR(usage.pointAtPercent(0).x(), 22, 1e-6);
    EXPECT_NEAR(usage.pointAtPercent(0).y(), 2.9145, 1e-6);
    EXPECT_NEAR(usage.pointAtPercent(1).x(), 44 - 2.9145, 1e-6);
    EXPECT_TRUE(NotchArcItem::arcPath(10, 8, 0, 1).isEmpty()) << "an inset beyond the radius draws nothing";
    EXPECT_TRUE(NotchArcItem::arcPath(44, 2, 0.3, 0.3).isEmpty());
}

TEST(NotchDrawing, ShimmerBandCrossesThenRests)
{
    const auto stops = NotchShimmerItem::band(1.4);
    EXPECT_NEAR(stops[0], 1.1, 1e-12);
    EXPECT_NEAR(stops[2], 1.7, 1e-12);
    EXPECT_NEAR(NotchShimmerItem::sweepPosition(0, 1.4), -0.4, 1e-9);
    EXPECT_NEAR(NotchShimmerItem::sweepPosition(0.7 * 1.4 / 2, 1.4), 0.5, 1e-9);
    EXPECT_NEAR(NotchShimmerItem::sweepPosition(0.7 * 1.4, 1.4), 1.4, 1e-9);
    EXPECT_NEAR(NotchShimmerItem::sweepPosition(1.3, 1.4), 1.4, 1e-9);
    EXPECT_NEAR(NotchShimmerItem::sweepPosition(1.4, 1.4), -0.4, 1e-9) << "the next sweep starts over";
    EXPECT_NEAR(NotchShimmerItem::breath(0, 2.2), 1, 1e-9);
    EXPECT_NEAR(NotchShimmerItem::breath(1.1, 2.2), 0.55, 1e-9);
    EXPECT_NEAR(NotchShimmerItem::breath(2.2, 2.2), 1, 1e-9);
    EXPECT_LE(1000 / NotchShimmerItem::frameMs, 30);
}

// A frame that would draw the same band is skipped: while the band rests
// after its sweep, and while it has not yet reached or has left the ring.
TEST(NotchDrawing, ShimmerFramesAreDrawnOnlyWhileTheBandMoves)
{
    const double period = 2.2;
    struct Case {
        double t;
        bool band;
    };
    for (const Case c : {Case{0, false}, Case{0.01, false}, Case{0.4, true}, Case{0.77, true}, Case{1.3, true},
                         Case{1.5, false}, Case{1.6, false}, Case{2.1, false}, Case{2.2, false}})
        EXPECT_EQ(NotchShimmerItem::shownBand(c.t, period) != -1, c.band) << c.t;
    // The middle of the sweep is drawn where the band is.
    EXPECT_NEAR(NotchShimmerItem::shownBand(0.77, period), NotchShimmerItem::sweepPosition(0.77, period), 1e-12);
    // The rest and the sweep's ends draw the same (nothing): over a whole
    // waiting period at 30 frames a second, about half the frames are not
    // repainted.
    int repaints = 0;
    double last = std::numeric_limits<double>::quiet_NaN();
    const int frames = int(period * 1000 / NotchShimmerItem::frameMs);
    for (int i = 0; i < frames; ++i) {
        const double shown = NotchShimmerItem::shownBand(i * NotchShimmerItem::frameMs / 1000.0, period);
        repaints += shown != last ? 1 : 0;
        last = shown;
    }
    EXPECT_LT(repaints, frames * 0.75);
    EXPECT_GT(repaints, frames / 3);
}

// The band counts as shown only while it lies over the ring's pixels: a
// band just off the ring's span draws exactly the bare track, one just over
// it does not, so the frames skipped at the sweep's ends change nothing.
TEST(NotchDrawing, AShimmerBandOffTheRingsSpanChangesNoPixel)
{
    struct Case {
        QSizeF size;
        double inset;
        qreal pixelRatio;
    };
    for (const Case c : {Case{{44, 44}, 8.461538461538462, 1}, Case{{44, 44}, 8.461538461538462, 2},
                         Case{{44, 44}, 0, 1}, Case{{60, 44}, 4, 1.5}}) {
        const auto span = NotchShimmerItem::ringSpan(c.size, c.inset);
        ASSERT_LT(span.from, span.to);
        NotchShimmerItem::Look look;
        look.color = QColor(90, 200, 250); // a colour no other test keeps pictures of
        look.size = c.size;
        look.inset = c.inset;
        look.running = true;
        look.pixelRatio = c.pixelRatio;
        look.band = -1;
        const QImage bare = NotchShimmerItem::picture(look);
        for (const double x : {span.from - 0.3, span.to + 0.3}) {
            look.band = x;
            EXPECT_EQ(NotchShimmerItem::picture(look), bare) << c.size.width() << " " << c.inset << " " << x;
        }
        for (const double x : {span.from - 0.3 + 0.08, span.to + 0.3 - 0.08}) {
            look.band = x;
            EXPECT_NE(NotchShimmerItem::picture(look), bare) << c.size.width() << " " << c.inset << " " << x;
        }
    }
    // On the island's ring the span is narrower than the square, so fewer
    // frames of a waiting period carry a band than the square alone gives.
    const auto span = NotchShimmerItem::ringSpan({44, 44}, 8.461538461538462);
    EXPECT_GT(span.from, 0.1);
    EXPECT_LT(span.to, 0.9);
    int square = 0, ring = 0;
    for (int i = 0; i < int(2200 / NotchShimmerItem::frameMs); ++i) {
        const double t = i * NotchShimmerItem::frameMs / 1000.0;
        square += NotchShimmerItem::shownBand(t, 2.2) != -1 ? 1 : 0;
        ring += NotchShimmerItem::shownBand(t, 2.2, span) != -1 ? 1 : 0;
    }
    EXPECT_LT(ring, square);
}

// A frame draws no gradient: the ring with its band at each place is drawn
// once and shown again, for every ring of the same look. Six rings, a few
// milliseconds apart, over two whole periods draw one picture per band place
// the first period passed, and nothing in the second.
TEST(NotchDrawing, ShimmerPicturesAreDrawnOncePerBandPlace)
{
    const double period = 2.2;
    NotchShimmerItem::Look look;
    look.color = QColor(255, 196, 10);
    look.size = QSizeF(44, 44);
    look.inset = 8.461538461538462;
    look.running = true;
    const int ticks = int(period * 1000 / NotchShimmerItem::frameMs);
    QSet<double> places;
    int drawnInFirst = 0;
    const int before = NotchShimmerItem::picturesDrawn();
    for (int sweep = 0; sweep < 2; ++sweep) {
        for (int i = 0; i < ticks; ++i)
            for (int ring = 0; ring < 6; ++ring) {
                const double t = sweep * period + i * NotchShimmerItem::frameMs / 1000.0 + ring * 0.003;
                look.band = NotchShimmerItem::bandPlace(NotchShimmerItem::shownBand(t, period));
                EXPECT_FALSE(NotchShimmerItem::picture(look).isNull());
                places.insert(look.band);
            }
        if (sweep == 0)
            drawnInFirst = NotchShimmerItem::picturesDrawn() - before;
    }
    EXPECT_EQ(drawnInFirst, places.size());
    EXPECT_EQ(NotchShimmerItem::picturesDrawn() - before, drawnInFirst) << "the second period drew again";
    EXPECT_GT(places.size(), 10);
    EXPECT_LE(places.size(), 2 * NotchShimmerItem::bandPlaces);

    // Another colour is another picture; a place is within half a step of
    // the band's middle, and no band stays no band.
    look.color = QColor(240, 240, 240);
    NotchShimmerItem::picture(look);
    EXPECT_EQ(NotchShimmerItem::picturesDrawn() - before, drawnInFirst + 1);
    for (const double x : {-0.29, 0.1234, 0.5, 0.987, 1.29})
        EXPECT_NEAR(NotchShimmerItem::bandPlace(x), x, 0.5 / NotchShimmerItem::bandPlaces) << x;
    EXPECT_EQ(NotchShimmerItem::bandPlace(-1), -1);

    // The band brightens the ring where it crosses: at its middle (0.5),
    // the ring's lowest point right of the centre, against the bare track.
    look.band = 0.5;
    const QImage banded = NotchShimmerItem::picture(look);
    look.band = -1;
    const QImage bare = NotchShimmerItem::picture(look);
    EXPECT_GT(qAlpha(banded.pixel(26, 35)), qAlpha(bare.pixel(26, 35)) + 60);
    EXPECT_GT(qAlpha(bare.pixel(26, 35)), 40) << "the track is drawn under the band";
}

} // namespace
