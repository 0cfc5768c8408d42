// What the bar shows of the inbox and the watch center, and what its side
// panels list and where: the feed, the inbox panel's rows, the placement
// of the bar and its side panels, and the display choice.
#include "Bar/BarFeed.h"
#include "Bar/BarInboxRows.h"
#include "Bar/BarPlacement.h"
#include "Bar/BarSideLayout.h"
#include "Bar/NotchDisplay.h"
#include "platform/Desktop/ScreenGeometry.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using Need = InboxEntry::Need;

InboxEntry alertEntry(Need need, QStringList agents = {}, std::optional<InboxEntry::Session> session = std::nullopt,
                      QString provider = QStringLiteral("postgres"))
{
    return InboxEntry::forAlert(need, {QUuid::createUuid(), QStringLiteral("m"), provider, agents}, session,
                                QStringLiteral("Orders"), QStringLiteral("3 new rows"), std::nullopt,
                                QDateTime::currentDateTimeUtc());
}

InboxEntry sessionEntry(Need need, std::optional<QString> note)
{
    return InboxEntry::forSession(need, {QUuid::createUuid(), QStringLiteral("claude"), {}}, QStringLiteral("Fix"),
                                  QStringLiteral("detail"), note, QDateTime::currentDateTimeUtc());
}

TEST(BarFeed, WorkingEntriesAreNeitherListedNorCountedAndOnlyLiveAlertsSnooze)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const InboxEntry fresh = alertEntry(Need::new_);
    const InboxEntry gone = alertEntry(Need::new_);
    const InboxEntry working = sessionEntry(Need::working, std::nullopt);
    const InboxEntry asking = sessionEntry(Need::answer, std::nullopt);
    auto canSnooze = [&](const InboxEntry &e) { return e.id() == fresh.id(); };

    const BarFeed feed = BarFeed::make({fresh, working, gone, asking}, canSnooze, now.addSecs(60), now, 2);
    EXPECT_EQ(feed.badge, 3);
    ASSERT_EQ(feed.entries.size(), 3);
    EXPECT_EQ(feed.entries[1].id(), gone.id());
    EXPECT_EQ(feed.snoozable, QSet<QString>{fresh.id()});
    EXPECT_TRUE(feed.muted);
    EXPECT_EQ(feed.notices, 2);

    // Nothing at all: nothing listed, no badge; a mute that ended is no mute.
    const BarFeed empty = BarFeed::make({}, canSnooze, now.addSecs(-1), now, 0);
    EXPECT_EQ(empty.badge, 0);
    EXPECT_TRUE(empty.entries.isEmpty());
    EXPECT_TRUE(empty.snoozable.isEmpty());
    EXPECT_FALSE(empty.muted);
}

TEST(BarFeed, ApplyingSaysWhetherTheBarIsPlacedAgainOrItsPanelRefitted)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    BarModel model;
    int published = 0;
    QObject::connect(&model, &BarModel::changed, [&] { ++published; });
    const InboxEntry a = alertEntry(Need::new_), b = alertEntry(Need::new_);

    // The first badge adds a rest dot: the layout changes.
    EXPECT_EQ(BarFeed::make({a}, {}, std::nullopt, now, 0).applyTo(model), BarFeed::Effect::relayout);
    EXPECT_EQ(published, 1);
    // A second entry changes the list, not the layout.
    EXPECT_EQ(BarFeed::make({a, b}, {}, std::nullopt, now, 0).applyTo(model), BarFeed::Effect::refit);
    // The same again changes nothing and tells nobody.
    EXPECT_EQ(BarFeed::make({a, b}, {}, std::nullopt, now, 0).applyTo(model), BarFeed::Effect::none);
    EXPECT_EQ(published, 2);
    // A mute alone is published but moves nothing.
    EXPECT_EQ(BarFeed::make({a, b}, {}, now.addSecs(10), now, 0).applyTo(model), BarFeed::Effect::none);
    EXPECT_TRUE(model.muted);
    EXPECT_EQ(published, 3);
}

TEST(BarInboxRows, CountsLinesAndControls)
{
    EXPECT_EQ(BarInboxRows::countText(0), QStringLiteral("Nothing needs you"));
    EXPECT_EQ(BarInboxRows::countText(1), QStringLiteral("1 needs you"));
    EXPECT_EQ(BarInboxRows::countText(3), QStringLiteral("3 need you"));

    EXPECT_EQ(BarInboxRows::line(sessionEntry(Need::answer, std::nullopt)), QStringLiteral("Claude asks: a choice"));
    EXPECT_EQ(BarInboxRows::line(sessionEntry(Need::finished, QStringLiteral("all green"))),
              QStringLiteral("Claude finished: all green"));
    EXPECT_EQ(BarInboxRows::line(sessionEntry(Need::finished, std::nullopt)), QStringLiteral("Claude finished"));
    EXPECT_EQ(BarInboxRows::line(alertEntry(Need::new_)), QStringLiteral("3 new rows"));

    const QStringList five{QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("cursor"),
                           QStringLiteral("vibe"), QStringLiteral("cortex")};
    const InboxEntry offered = alertEntry(Need::new_, five);
    const InboxEntry handed = alertEntry(Need::answer, five, InboxEntry::Session{QUuid::createUuid(), QStringLiteral("codex"), {}});
    const InboxEntry session = sessionEntry(Need::finished, std::nullopt);
    const auto rows = BarInboxRows::rows({offered, handed, session}, {offered.id(), session.id()});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].agentButtons, five.mid(0, 3));
    EXPECT_TRUE(rows[0].snoozes);
    EXPECT_TRUE(rows[0].acknowledges);
    EXPECT_EQ(rows[0].mark, BarInboxRows::Row::Mark::provider);
    // An alert an agent works on: no agent buttons, the provider's mark with the agent's badge.
    EXPECT_TRUE(rows[1].agentButtons.isEmpty());
    EXPECT_EQ(rows[1].mark, BarInboxRows::Row::Mark::provider);
    EXPECT_EQ(rows[1].agent, QStringLiteral("codex"));
    EXPECT_TRUE(rows[1].asks);
    EXPECT_FALSE(rows[1].snoozes);
    // A session alone: neither agent buttons nor acknowledge.
    EXPECT_EQ(rows[2].mark, BarInboxRows::Row::Mark::agent);
    EXPECT_FALSE(rows[2].acknowledges);
    EXPECT_TRUE(rows[2].snoozes);
}

TEST(BarInboxRows, AtMostSixRowsAndTheRestCounted)
{
    for (const auto &[count, rows, more] : std::vector<std::tuple<int, int, QString>>{
             {0, 0, QString()}, {6, 6, QString()}, {7, 6, QStringLiteral("1 more in the Inbox")},
             {20, 6, QStringLiteral("14 more in the Inbox")}}) {
        QList<InboxEntry> entries;
        for (int i = 0; i < count; ++i)
            entries << alertEntry(Need::new_);
        EXPECT_EQ(BarInboxRows::rows(entries, {}).size(), rows) << count;
        EXPECT_EQ(BarInboxRows::moreText(entries).value_or(QString()), more) << count;
    }
    // The panel's height follows its rows; with none, only the header and the padding below.
    const auto none = BarSideLayout::inbox(0, false);
    EXPECT_EQ(none.size, QSizeF(340 + 32, 40 + 8 + 32));
    const auto seven = BarSideLayout::inbox(6, true);
    EXPECT_EQ(seven.rows[1].top() - seven.rows[0].bottom(), 2);
    EXPECT_EQ(seven.size.height(), 16 + 40 + 6 * 44 + 5 * 2 + 2 + 28 + 8 + 16);
}

TEST(BarPlacement, TheBarSitsCentredOnItsEdgeAndTheMorePartGrowsAwayFromTheMiddle)
{
    // y-up: a 1000 × 800 screen whose top 25 points are a panel.
    const QRectF frame(0, 0, 1000, 800), visible(0, 0, 1000, 775);
    const QSizeF folded(56, 240), open(56, 384);
    EXPECT_EQ(BarPlacement::bar(NotchEdge::right, folded, 240, frame, visible), QRectF(944, 280, 56, 240));
    EXPECT_EQ(BarPlacement::bar(NotchEdge::left, folded, 240, frame, visible), QRectF(0, 280, 56, 240));
    // Open, the top stays where it was and the panel grows downwards.
    EXPECT_EQ(BarPlacement::bar(NotchEdge::right, open, 240, frame, visible), QRectF(944, 136, 56, 384));
    // Top and bottom bars sit inside the work area.
    EXPECT_EQ(BarPlacement::bar(NotchEdge::top, QSizeF(240, 56), 240, frame, visible), QRectF(380, 719, 240, 56));
    EXPECT_EQ(BarPlacement::bar(NotchEdge::bottom, QSizeF(384, 56), 240, frame, visible), QRectF(380, 0, 384, 56));
    // A bar longer than the room along the edge is kept inside it.
    EXPECT_EQ(BarPlacement::bar(NotchEdge::top, QSizeF(240, 56), 240, frame, QRectF(500, 0, 500, 775)).x(), 500);
}

TEST(BarPlacement, SidePanelsOverlapTheirPartTowardsTheScreenAndStayOnIt)
{
    const QRectF anchor(944, 400, 40, 40);
    const QRectF visible(0, 0, 1000, 775);
    EXPECT_EQ(BarPlacement::beside(NotchEdge::right, anchor, QSizeF(372, 200), visible), QRectF(584, 320, 372, 200));
    EXPECT_EQ(BarPlacement::beside(NotchEdge::left, QRectF(16, 400, 40, 40), QSizeF(372, 200), visible),
              QRectF(44, 320, 372, 200));
    EXPECT_EQ(BarPlacement::beside(NotchEdge::top, QRectF(480, 719, 40, 40), QSizeF(372, 200), visible),
              QRectF(314, 531, 372, 200));
    EXPECT_EQ(BarPlacement::beside(NotchEdge::bottom, QRectF(480, 16, 40, 40), QSizeF(372, 200), visible),
              QRectF(314, 44, 372, 200));
    // Clamped into the work area; unclamped without a screen.
    EXPECT_EQ(BarPlacement::beside(NotchEdge::right, QRectF(944, 740, 40, 40), QSizeF(372, 200), visible).y(), 575);
    EXPECT_EQ(BarPlacement::beside(NotchEdge::right, QRectF(944, 740, 40, 40), QSizeF(372, 200), std::nullopt).y(), 660);
    // A rectangle of the bar's view (y down) on screen (y up).
    EXPECT_EQ(BarPlacement::onScreen(QRectF(16, 10, 40, 40), QRectF(944, 280, 56, 240)), QRectF(960, 470, 40, 40));
    // The desktop's coordinates and y-up ones, both ways.
    EXPECT_EQ(ScreenGeometry::flipped(QRectF(960, 470, 40, 40), 800), QRectF(960, 290, 40, 40));
    EXPECT_EQ(ScreenGeometry::flipped(ScreenGeometry::flipped(QPointF(3, 4), 800), 800), QPointF(3, 4));
}

TEST(NotchDisplay, TheChosenScreenElseTheFirst)
{
    using Screen = std::pair<QString, std::optional<QString>>; // name, id
    const QList<Screen> screens{{QStringLiteral("A"), QStringLiteral("a")}, {QStringLiteral("B"), QStringLiteral("b")},
                                {QStringLiteral("C"), std::nullopt}};
    const std::function<std::optional<QString>(const Screen &)> idOf = [](const Screen &s) { return s.second; };
    EXPECT_EQ(NotchDisplay::saved(QStringLiteral("b")).screen(screens, idOf)->first, QStringLiteral("B"));
    EXPECT_EQ(NotchDisplay::saved(QStringLiteral("z")).screen(screens, idOf)->first, QStringLiteral("A"));
    EXPECT_EQ(NotchDisplay::saved(std::nullopt).screen(screens, idOf)->first, QStringLiteral("A"));
    EXPECT_EQ(NotchDisplay::saved(QString()), NotchDisplay{});
    EXPECT_EQ(NotchDisplay{}.savedText(), QString());
    EXPECT_FALSE(NotchDisplay::saved(QStringLiteral("b")).screen(QList<Screen>{}, idOf));
    EXPECT_EQ(NotchStyles::saved(QStringLiteral("rings")), NotchStyle::rings);
    EXPECT_EQ(NotchStyles::saved(QStringLiteral("Rings")), NotchStyle::inbox);
    EXPECT_EQ(NotchStyles::saved(std::nullopt), NotchStyle::inbox);
}

} // namespace
