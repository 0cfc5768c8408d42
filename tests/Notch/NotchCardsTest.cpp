// The island's cards: the staged opening of an agent card, its fitting and
// closing, the usage-reset card's words and place, the cards' tails and the
// glass or solid surface.
#include "Notch/NotchCards.h"
#include "Notch/NotchGlass.h"
#include "Notch/NotchRegions.h"
#include "Notch/NotchTooltip.h"
#include "Notch/NotchViewModel.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

namespace {

constexpr double cardsEps = 1e-3;

NotchCell cardsCell(const QString &id)
{
    NotchCell c;
    c.id = id;
    c.displayName = id;
    c.opensAgentCards = true;
    return c;
}

void fill(NotchState &s, int cells = 3)
{
    s.lines = {17, 17, 12};
    s.textHeight = [](const QString &) { return 12.0; };
    s.edge = NotchEdge::top;
    s.screenSize = QSizeF(1920, 1080);
    for (int i = 0; i < cells; ++i)
        s.cells << cardsCell(QStringLiteral("c%1").arg(i));
}

TEST(NotchCards, AnAgentCardStartsFromTheShowingTooltipOrAtItsStandardSize)
{
    NotchState s;
    fill(s);
    s.isExpanded = true;
    const NotchAgentSession a{QStringLiteral("c1"), QStringLiteral("a")};

    const auto standard = NotchCards::agentCardStart(s, a);
    ASSERT_TRUE(standard);
    EXPECT_EQ(*standard, (NotchCards::AgentCardStart{QSizeF(560, 96), 32}));

    s.hoveredIndex = 1;
    const auto fromTooltip = NotchCards::agentCardStart(s, a);
    ASSERT_TRUE(fromTooltip);
    const double height = s.cardHeight(s.cells[1]);
    EXPECT_NEAR(fromTooltip->size.width(), 225.641026, cardsEps);
    EXPECT_EQ(fromTooltip->size.height(), height);
    EXPECT_EQ(fromTooltip->ringInset, height / 2);

    s.agentSession = a;
    EXPECT_FALSE(NotchCards::agentCardStart(s, {QStringLiteral("c1"), QStringLiteral("b")}))
        << "a second session of the open card's cell only switches";
    EXPECT_TRUE(NotchCards::agentCardStart(s, {QStringLiteral("c2"), QStringLiteral("b")}));
}

TEST(NotchCards, OpeningStagesAtOnceAndWidensOnTheNextTurn)
{
    NotchViewModel model;
    fill(model.state());
    model.state().isExpanded = true;
    model.state().hoveredIndex = 0;
    const double height = model.state().cardHeight(model.state().cells[0]);
    QList<bool> stagedWhenSized;
    QObject::connect(&model, &NotchViewModel::changed, [&] { stagedWhenSized << model.agentCardStaged(); });

    model.openAgentSession({QStringLiteral("c0"), QStringLiteral("s1")});
    EXPECT_TRUE(model.agentCardStaged());
    EXPECT_NEAR(model.state().agentCardSize.width(), 225.641026, cardsEps);
    EXPECT_EQ(model.state().agentCardSize.height(), height);
    EXPECT_EQ(model.state().agentCardRingInset, height / 2);
    EXPECT_EQ(model.agentCardSession().value(QStringLiteral("sessionId")).toString(), QStringLiteral("s1"));

    QCoreApplication::processEvents();
    EXPECT_FALSE(model.agentCardStaged());
    EXPECT_EQ(model.state().agentCardSize, QSizeF(560, height)) << "only the width changes";
    EXPECT_EQ(model.state().agentCardRingInset, 32);
    EXPECT_EQ(stagedWhenSized, (QList<bool>{true, false})) << "the views hear of the staging before the sizes";

    // Another session of the same cell keeps size and place.
    model.fitAgentCard(200);
    model.openAgentSession({QStringLiteral("c0"), QStringLiteral("s2")});
    EXPECT_FALSE(model.agentCardStaged());
    EXPECT_EQ(model.state().agentCardSize, QSizeF(560, 200));
    EXPECT_EQ(model.state().agentSession->sessionId, QStringLiteral("s2"));
}

TEST(NotchCards, FittingClampsAndALateCloseChangesNothing)
{
    NotchViewModel model;
    fill(model.state());
    model.state().isExpanded = true;
    for (const auto &[content, height] : {std::pair{40.0, 96.0}, {512.2, 400.0}, {120.1, 121.0}}) {
        model.fitAgentCard(content);
        EXPECT_EQ(model.state().agentCardSize.height(), height) << content;
    }

    model.openAgentSession({QStringLiteral("c2"), QStringLiteral("B")});
    model.closeAgentCard(QStringLiteral("c2"), QStringLiteral("A"));
    ASSERT_TRUE(model.state().agentSession) << "the card built for A closes nothing once B shows";
    model.closeAgentCard(QStringLiteral("c2"), QStringLiteral("B"));
    EXPECT_FALSE(model.state().agentSession);
    model.closeAgentCard(QStringLiteral("c2"), QStringLiteral("B"));
    EXPECT_FALSE(model.state().agentSession);
}

TEST(NotchCards, CardsOpenAwayFromTheirEdge)
{
    EXPECT_EQ(NotchCards::tooltipDirection(NotchEdge::right), QStringLiteral("leading"));
    EXPECT_EQ(NotchCards::tooltipDirection(NotchEdge::left), QStringLiteral("trailing"));
    EXPECT_EQ(NotchCards::tooltipDirection(NotchEdge::top), QStringLiteral("down"));
    EXPECT_EQ(NotchCards::tooltipDirection(NotchEdge::bottom), QStringLiteral("up"));
}

TEST(NotchCards, ResetCardWords)
{
    const QTimeZone utc = QTimeZone::utc();
    const QDateTime at(QDate(2026, 3, 2), QTime(15, 45), utc);
    struct Case {
        UsageAlertKind kind;
        std::optional<QDateTime> resets;
        const char *title, *subtitle, *status, *resetLine;
        bool critical;
    };
    const Case cases[] = {
        {UsageAlertKind::reset, at, "Claude Reset", "5-hour limit refreshed", "Quota is available (0% used)",
         "Next reset 3:45 PM", false},
        {UsageAlertKind::sessionLimitReached, std::nullopt, "Claude Limit Reached", "5-hour limit is spent",
         "Session limit reached (100% used)", "", true},
        {UsageAlertKind::weeklyLimitReached, at, "Claude Weekly Limit", "5-hour limit is spent",
         "Weekly limit reached (100% used)", "Resets at 3:45 PM", true},
    };
    for (const Case &c : cases) {
        UsageAlertEvent event{c.kind, QStringLiteral("claude"), QStringLiteral("Claude"), QStringLiteral("5-hour"),
                              QStringLiteral("claude"), 0.9, 0, c.resets};
        NotchCards::ResetCardText text = NotchCards::resetCardText(event, QLocale(QLocale::English, QLocale::UnitedStates), utc);
        // Locale data differ on the space before "PM"; the words are the point.
        text.resetLine.replace(QChar(0x202f), QLatin1Char(' '));
        const NotchCards::ResetCardText expected{QString::fromUtf8(c.title), QString::fromUtf8(c.subtitle),
                                                 QString::fromUtf8(c.status), QString::fromUtf8(c.resetLine), c.critical};
        EXPECT_EQ(text, expected) << text.title.toStdString() << " / " << text.resetLine.toStdString();
    }
    // The C locale's short time has seconds; the card shows hours and minutes.
    UsageAlertEvent event{UsageAlertKind::reset, QStringLiteral("claude"), QStringLiteral("Claude"), QStringLiteral("5-hour"),
                          QStringLiteral("claude"), 0.9, 0, at};
    EXPECT_EQ(NotchCards::resetCardText(event, QLocale::c(), utc).resetLine, QStringLiteral("Next reset 15:45"));
}

TEST(NotchCards, TheResetCardShowsAtItsCellOnlyWhileNothingElseAsks)
{
    NotchViewModel model;
    fill(model.state());
    const UsageAlertEvent event{UsageAlertKind::reset, QStringLiteral("c1"), QStringLiteral("Claude"),
                                QStringLiteral("5-hour"), QStringLiteral("claude"), 1, 0, std::nullopt};
    model.showResetAlert(event);
    EXPECT_FALSE(model.resetCard().value(QStringLiteral("shown")).toBool()) << "folded";

    model.state().isExpanded = true;
    const QVariantMap card = model.resetCard();
    ASSERT_TRUE(card.value(QStringLiteral("shown")).toBool());
    EXPECT_EQ(card.value(QStringLiteral("rect")).toRectF(), NotchRegions(model.state(), model.panelSize()).resetCardRect(1));
    EXPECT_EQ(card.value(QStringLiteral("title")).toString(), QStringLiteral("Claude Reset"));

    model.state().hoveredIndex = 0;
    EXPECT_FALSE(model.resetCard().value(QStringLiteral("shown")).toBool()) << "a hovered cell's tooltip comes first";
    EXPECT_EQ(model.card(), QStringLiteral("tooltip"));
    model.state().hoveredIndex.reset();

    model.showResetAlert(UsageAlertEvent{UsageAlertKind::reset, QStringLiteral("gone")});
    EXPECT_FALSE(model.resetCard().value(QStringLiteral("shown")).toBool()) << "no cell, no card";

    model.showResetAlert(event);
    model.dismissResetAlert();
    EXPECT_FALSE(model.activeResetAlert());
    EXPECT_FALSE(model.state().activeResetProvider);
    EXPECT_EQ(model.card(), QString());
}

TEST(NotchCards, TheResetCardGrowsToItsContentAndStartsAfreshForTheNextAlert)
{
    NotchViewModel model;
    fill(model.state());
    model.state().isExpanded = true;
    const UsageAlertEvent event{UsageAlertKind::sessionLimitReached, QStringLiteral("c1"), QStringLiteral("Claude"),
                                QStringLiteral("5-hour"), QStringLiteral("claude"), 1, 0, std::nullopt};
    model.fitResetCard(200);
    EXPECT_FALSE(model.state().resetCardHeight) << "no alert, nothing to fit";
    model.showResetAlert(event);
    const QRectF standard = model.resetCard().value(QStringLiteral("rect")).toRectF();
    EXPECT_NEAR(standard.height(), 78.974359 + 28.205128 + 10.529915, cardsEps);

    // Content taller than 105u: the card takes its height (a whole point),
    // still hung below the island at the same place.
    model.fitResetCard(92.3);
    EXPECT_EQ(model.state().resetCardHeight, 93);
    const QRectF grown = model.resetCard().value(QStringLiteral("rect")).toRectF();
    EXPECT_NEAR(grown.height(), 93 + 28.205128 + 10.529915, cardsEps);
    EXPECT_EQ(grown.top(), standard.top());
    EXPECT_NEAR(NotchRegions(model.state(), model.panelSize()).resetCardCentre(1).y(),
                grown.top() + 10.529915 + (93 + 28.205128) / 2, cardsEps);
    // Shorter content never shrinks it below its standard size.
    model.fitResetCard(40);
    EXPECT_NEAR(*model.state().resetCardHeight, 78.974359, cardsEps);

    // Along a side edge the card's length along the edge is its height.
    model.fitResetCard(120);
    model.state().edge = NotchEdge::right;
    EXPECT_NEAR(NotchRegions(model.state(), model.panelSize()).resetCardRect(1).height(), 120, cardsEps);

    model.showResetAlert(UsageAlertEvent{UsageAlertKind::reset, QStringLiteral("c2")});
    EXPECT_FALSE(model.state().resetCardHeight) << "another alert is measured afresh";
}

TEST(NotchCards, GlassNeedsACompositorAndTransparency)
{
    using NotchGlass::Dim;
    using NotchGlass::Ink;
    const auto glass = NotchSurfaceStyle::glass, dark = NotchSurfaceStyle::darkGlass, solid = NotchSurfaceStyle::solid;
    struct Case {
        NotchGlass::Setting setting;
        bool glassy, clear;
        Dim island, card;
        Ink ink;
        bool border;
    };
    const Case cases[] = {
        {{glass, true, false, true}, true, false, Dim::none, Dim::liquidGlassTooltipDim, Ink::readableTooltipTextSecondary, false},
        {{glass, true, false, false}, true, false, Dim::none, Dim::none, Ink::textSecondary, false},
        {{glass, true, true, true}, false, false, Dim::none, Dim::none, Ink::textSecondary, true},
        {{glass, false, false, true}, false, false, Dim::none, Dim::none, Ink::textSecondary, false},
        {{dark, true, false, true}, true, true, Dim::darkGlassDim, Dim::darkGlassTooltipDim, Ink::readableTooltipTextSecondary, false},
        {{dark, true, true, false}, false, false, Dim::darkGlassDim, Dim::darkGlassTooltipDim, Ink::textSecondary, true},
        {{dark, false, false, true}, false, false, Dim::none, Dim::none, Ink::textSecondary, false},
        {{solid, true, false, true}, false, false, Dim::none, Dim::none, Ink::textSecondary, false},
        {{solid, true, true, true}, false, false, Dim::none, Dim::none, Ink::textSecondary, true},
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(row++);
        EXPECT_EQ(NotchGlass::glassy(c.setting), c.glassy);
        EXPECT_EQ(NotchGlass::clearVariant(c.setting), c.clear);
        EXPECT_EQ(NotchGlass::islandDim(c.setting), c.island);
        EXPECT_EQ(NotchGlass::cardDim(c.setting), c.card);
        EXPECT_EQ(NotchGlass::secondaryInk(c.setting), c.ink);
        EXPECT_EQ(NotchGlass::cardBorder(c.setting), c.border);
    }
}

// Nothing blurs the desktop below a card: a white window under it must not
// wash its rows out, nor a black one.
TEST(NotchCards, CardTextReadsOverAnyDesktop)
{
    for (const auto style : {NotchSurfaceStyle::glass, NotchSurfaceStyle::darkGlass, NotchSurfaceStyle::solid})
        for (const bool compositing : {true, false})
            for (const bool reduce : {true, false}) {
                const NotchGlass::Setting setting{style, compositing, reduce, true};
                SCOPED_TRACE(int(style) * 4 + compositing * 2 + reduce);
                const QColor ground = NotchGlass::cardGround(setting);
                for (const QColor desktop : {QColor(Qt::white), QColor(Qt::black), QColor(255, 255, 0), QColor(128, 128, 128)}) {
                    const QColor seen = NotchGlass::over(ground, desktop);
                    EXPECT_GE(NotchGlass::contrast(NotchGlass::primaryInkColor(setting), seen), 4.5);
                    EXPECT_GE(NotchGlass::contrast(NotchGlass::secondaryInkColor(setting), seen), 4.5);
                }
                // Glass stays glass: only as opaque as reading needs.
                if (NotchGlass::glassy(setting))
                    EXPECT_LT(ground.alphaF(), 1.0);
            }
    // The old 62 % ground let a white window wash out the secondary rows.
    EXPECT_LT(NotchGlass::contrast(QColor(194, 194, 194),
                                   NotchGlass::over(QColor::fromRgbF(0.07f, 0.07f, 0.08f, 0.62f), Qt::white)),
              4.5);
}

TEST(NotchCards, TooltipRowsGroupOnlyWithTheirNeighbours)
{
    const auto row = [](const char *id, std::optional<QString> group) {
        NotchRow r;
        r.id = QString::fromLatin1(id);
        r.group = std::move(group);
        return r;
    };
    const QString a = QStringLiteral("A"), b = QStringLiteral("B");
    const auto groups = NotchTooltip::groupedWindows({row("1", a), row("2", a), row("3", {}), row("4", b), row("5", a)});
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].id, a);
    EXPECT_EQ(groups[0].rows.size(), 2);
    EXPECT_EQ(groups[1].id, QStringLiteral("3"));
    EXPECT_FALSE(groups[1].title);
    EXPECT_EQ(groups[2].title, b);
    EXPECT_EQ(groups[3].id, a) << "a group that comes back is listed again";
    EXPECT_EQ(NotchTooltip::groupedWindows({row("1", {}), row("2", {})}).size(), 1);
}

TEST(NotchCards, TheTooltipShowsItsStatusInsteadOfItsRows)
{
    NotchViewModel model;
    fill(model.state());
    NotchCell &c = model.state().cells[1];
    c.plan = QStringLiteral("Pro");
    c.windows << NotchRow{QStringLiteral("w"), QStringLiteral("Hourly"), {}, 0.75};
    EXPECT_TRUE(model.tooltipCard().isEmpty()) << "nothing hovered";
    model.state().hoveredIndex = 1;
    QVariantMap card = model.tooltipCard();
    EXPECT_EQ(card.value(QStringLiteral("subtitle")).toString(), QStringLiteral("Pro"));
    const QVariantList groups = card.value(QStringLiteral("groups")).toList();
    ASSERT_EQ(groups.size(), 1);
    const QVariantMap first = groups[0].toMap().value(QStringLiteral("rows")).toList().at(0).toMap();
    EXPECT_EQ(first.value(QStringLiteral("value")).toString(), QStringLiteral("75%"));
    EXPECT_EQ(first.value(QStringLiteral("tint")).toString(), QStringLiteral("critical"));

    c.statusMessage = QStringLiteral("The server refused the login.");
    card = model.tooltipCard();
    EXPECT_EQ(card.value(QStringLiteral("status")).toString(), QStringLiteral("The server refused the login."));
    EXPECT_TRUE(card.value(QStringLiteral("groups")).toList().isEmpty());
}

} // namespace
