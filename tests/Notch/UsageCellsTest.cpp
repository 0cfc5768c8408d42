// Usage readings as island cells: the rows the card draws, money counted
// and drawn once, a model's own mark and headline, and the card's sections.
#include "Notch/AgentSessionCells.h"
#include "Notch/NotchGlyphItem.h"
#include "Notch/NotchTooltip.h"
#include "Notch/NotchViewModel.h"
#include "Notch/UsageCells.h"

#include "Symbols/BrandMarks.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace {

// Builds limit windows and provider snapshots by hand, turns them into rows and cells through
// UsageCells and compares exact texts, row kinds and counts. The account tests go one step
// further: they place the cells in a NotchViewModel, expand and hover them, and read the map that
// tooltipCard returns. Reset times and pace are measured from this fixed moment, and a model that
// shows dated content gets the same value as its now before the card is read. The last test
// renders the glyph into an image and compares it with a stack painted directly.
const QDateTime usageCellsNow = QDateTime::fromString(QStringLiteral("2026-12-17T10:00:00Z"), Qt::ISODate);

// Only pace varies between callers: it adds the deficit part to a row's detail and sets paceAhead.
// Calendar, locale and reset format stay fixed so the texts can be compared word for word.
UsageCells::Reading usageCellsReading(bool pace)
{
    return {usageCellsNow, UsageCalendar{QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)},
            ResetTimeFormat::remaining, pace};
}

} // namespace

TEST(UsageCells, RowsReadAsTheCardDrawsThem)
{
    // The pace in numbers: 1800 of 3600 seconds remain, so half the period is over and 50% would
    // be on pace. With 60% used the row is ahead by 10 points, which reads "10% deficit".
    const LimitWindow session{.id = QStringLiteral("s"), .label = QStringLiteral("Session"), .usedFraction = 0.6,
                              .resetsAt = usageCellsNow.addSecs(1800), .duration = 3600};
    NotchRow row = UsageCells::row(session, Fidelity::official, usageCellsReading(true));
    EXPECT_EQ(row.trailing, QStringLiteral("Resets in 30 min"));
    EXPECT_EQ(row.detail, QStringLiteral("60% Used · 40% left · 10% deficit"));
    EXPECT_TRUE(row.paceAhead);
    EXPECT_EQ(NotchTooltip::rowKind(row), QStringLiteral("plain"));
    // A derived figure gets a tilde before the used share only, and with pace off the deficit part
    // is gone.
    row = UsageCells::row(session, Fidelity::derived, usageCellsReading(false));
    EXPECT_EQ(row.detail, QStringLiteral("~60% Used · 40% left"));

    // No usedFraction, only a count, so there is nothing to draw a bar from: the row becomes
    // compact and the count is its trailing text.
    const LimitWindow count{.id = QStringLiteral("c"), .label = QStringLiteral("Requests"), .used = 42};
    row = UsageCells::row(count, Fidelity::official, usageCellsReading(false));
    EXPECT_EQ(NotchTooltip::rowKind(row), QStringLiteral("compact"));
    EXPECT_EQ(row.trailing, QStringLiteral("42"));

    // A money window with a count is one money row: counted once by the
    // card's height and drawn with its bar and amounts.
    const LimitWindow money{.id = QStringLiteral("m"), .label = QStringLiteral("Credit"), .used = 12,
                            .money = UsageMoneyBreakdown{QStringLiteral("USD"), 0.125, 0.375}};
    row = UsageCells::row(money, Fidelity::official, usageCellsReading(false));
    EXPECT_EQ(NotchTooltip::rowKind(row), QStringLiteral("money"));
    // The share comes from the two amounts, not from the count of 12: 0.125 / (0.125 + 0.375) =
    // 25%.
    EXPECT_EQ(row.trailing, QStringLiteral("25% used"));
    NotchCell cell;
    cell.windows = {row};
    // The row has a count as well, but must not be counted as compact too, or the card would
    // reserve its height twice.
    EXPECT_EQ(cell.compactRowCount(), 0);
    EXPECT_EQ(cell.moneyRowCount(), 1);
    // moneyText takes no locale, so the process default is set for this one expectation. Each
    // amount is rounded by itself: 0.125 becomes $0.13 and 0.375 becomes $0.38, so the two shown
    // add up to a cent more than the total.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(NotchTooltip::moneyText(row), QStringLiteral("$0.13 used · $0.38 left"));
    // The default locale is shared by the whole process, so it goes to C before later tests run.
    // An ASSERT between the two calls could return early and skip this.
    QLocale::setDefault(QLocale::c());
    // An island row built by hand, money with a count, is no longer also compact.
    NotchRow handMade{QStringLiteral("h"), QStringLiteral("Hand"), {}, {}, 3.0};
    // Set by hand next to a count of 3.0; the money flag decides the kind before the count does.
    handMade.money = true;
    EXPECT_EQ(NotchTooltip::rowKind(handMade), QStringLiteral("money"));
}

TEST(UsageCells, ModelCellsKeepTheirOwnMarkAndShowTheirSpeed)
{
    ProviderSnapshot runtime{.id = QStringLiteral("ollama"), .displayName = QStringLiteral("Ollama"),
                             .glyph = ProviderGlyph::mark(QStringLiteral("ollama"))};
    // Kind and reading are filled in before notchSnapshots is called, which yields one snapshot
    // per model, in the order listed.
    runtime.kind = ProviderKind::localRuntime;
    runtime.localRuntime = LocalRuntimeReading{{{.name = QStringLiteral("qwen3:8b")}, {.name = QStringLiteral("arctic-snowflake-embed")}}, false};
    const auto models = runtime.notchSnapshots();
    // A copy, because the list is const and only this model is to carry a speed.
    ProviderSnapshot qwen = models[0];
    qwen.showsLocalPerformance = true;
    // 457 over 10 gives the 45.7 tok/s expected as the headline.
    qwen.localPerformance = LocalModelPerformance{457, 10, usageCellsNow, false};
    const NotchCell first = UsageCells::cell(qwen, usageCellsReading(false));
    // The mark follows the model's name, qwen3:8b, and not the runtime's glyph set above.
    EXPECT_EQ(first.glyph, QStringLiteral("qwen"));
    EXPECT_EQ(first.headlineText, QStringLiteral("45.7 tok/s"));
    EXPECT_TRUE(first.modelSection.has_value());
    EXPECT_EQ(first.localModelName, QStringLiteral("qwen3:8b"));
    // A name with another brand's word in it keeps the runtime's mark.
    EXPECT_EQ(UsageCells::cell(models[1], usageCellsReading(false)).glyph, QStringLiteral("ollama"));
}

TEST(UsageCells, TheCardCarriesTheAccountSections)
{
    ProviderSnapshot account{.id = QStringLiteral("codex"), .displayName = QStringLiteral("Codex"),
                             .glyph = ProviderGlyph::mark(QStringLiteral("codex"))};
    // Present but empty: the section still appears, says "Pending" for today and keeps its full
    // set of 30 bars and 5 metrics.
    account.tokenUsage = CodexTokenUsage{};
    account.resetCredits = CodexResetCredits{2, {}};
    // Headline and weekly name the same window, which makes weeklyWindow() return null.
    account.headlineID = QStringLiteral("w");
    account.weeklyID = QStringLiteral("w");
    account.windows = {LimitWindow{.id = QStringLiteral("w"), .label = QStringLiteral("Week"), .usedFraction = 0.5}};
    NotchViewModel model;
    model.state().cells = {UsageCells::cell(account, usageCellsReading(false))};
    EXPECT_EQ(model.state().cells.first().weeklyWindow(), nullptr); // the headline is not drawn twice
    model.state().isExpanded = true;
    model.state().hoveredIndex = 0;
    model.now = usageCellsNow;
    const QVariantMap card = model.tooltipCard();
    EXPECT_EQ(card.value(QStringLiteral("resetCredits")).toMap().value(QStringLiteral("count")).toString(),
              QStringLiteral("2 unused resets"));
    const QVariantMap usage = card.value(QStringLiteral("tokenUsage")).toMap();
    EXPECT_EQ(usage.value(QStringLiteral("today")).toString(), QStringLiteral("Pending"));
    EXPECT_EQ(usage.value(QStringLiteral("bars")).toList().size(), 30);
    EXPECT_EQ(usage.value(QStringLiteral("metrics")).toList().size(), 5);
}

// An API account's usage detail: shown only with usage, with its totals,
// the pricing phase of the dated schedule and a bar per day; the card's
// height rule reserves the block with its pricing rows.
TEST(UsageCells, AnAccountsUsageDetailShowsItsTotalsPricingAndDays)
{
    const QDateTime day1 = QDateTime::fromString(QStringLiteral("2026-12-15T00:00:00Z"), Qt::ISODate);
    ProviderSnapshot api{.id = QStringLiteral("deepseek"), .displayName = QStringLiteral("DeepSeek"),
                         .glyph = ProviderGlyph::mark(QStringLiteral("deepseek"))};
    api.status.kind = ProviderStatus::Kind::ok;
    api.windows = {LimitWindow{.id = QStringLiteral("balance"), .label = QStringLiteral("Balance"),
                               .money = UsageMoneyBreakdown{QStringLiteral("USD"), 2, 8}}};
    // The offset of 28800 seconds is 8 hours and shows as "UTC+8". The first group has one day
    // with 1000 + 500 + 500 = 2000 tokens, 4 requests and a cost of 0.4, then a day of zeros; the
    // second group has no days.
    api.usageDetail = ProviderUsageDetail{day1, usageCellsNow, 28800, QStringLiteral("USD"),
                                          {{QStringLiteral("k1"), QStringLiteral("Main"), QStringLiteral("deepseek-chat"),
                                            {{day1, 1000, 500, 500, 4, 0.4}, {day1.addDays(1), 0, 0, 0, 0, 0}}},
                                           {QStringLiteral("k2"), QStringLiteral("Idle"), QStringLiteral("deepseek-chat"), {}}}};
    const NotchCell cell = UsageCells::cell(api, usageCellsReading(false));
    EXPECT_EQ(cell.usageDetailGroups, 1) << "only the group with usage";

    NotchViewModel model;
    model.state().cells = {cell};
    model.state().isExpanded = true;
    model.state().hoveredIndex = 0;
    model.state().textHeight = [](const QString &) { return 12.0; };
    model.now = usageCellsNow; // a Thursday, 10:00 UTC: off-peak
    const QVariantMap detail = model.tooltipCard().value(QStringLiteral("usageDetail")).toMap();
    EXPECT_EQ(detail.value(QStringLiteral("zone")).toString(), QStringLiteral("UTC+8"));
    QStringList metrics;
    // Label and value are joined, so each expectation pins the place, the name and the number of a
    // metric at once.
    for (const QVariant &metric : detail.value(QStringLiteral("metrics")).toList())
        metrics << metric.toMap().value(QStringLiteral("label")).toString() + u'=' + metric.toMap().value(QStringLiteral("value")).toString();
    EXPECT_EQ(metrics.size(), 4);
    EXPECT_EQ(metrics.value(0), QStringLiteral("Tokens=2K"));
    EXPECT_EQ(metrics.value(2), QStringLiteral("Requests=4"));
    // The idle key k2 is left out of the count, just as it is left out of usageDetailGroups.
    EXPECT_EQ(metrics.value(3), QStringLiteral("API keys=1"));
    const QVariantMap pricing = detail.value(QStringLiteral("pricing")).toMap();
    EXPECT_EQ(pricing.value(QStringLiteral("text")).toString(), QStringLiteral("Off-peak pricing · baseline"));
    EXPECT_EQ(pricing.value(QStringLiteral("tint")).toString(), QStringLiteral("accent"));
    EXPECT_EQ(pricing.value(QStringLiteral("nextLabel")).toString(), QStringLiteral("Next peak"));
    const QVariantList tokens = detail.value(QStringLiteral("tokenBars")).toList();
    ASSERT_EQ(tokens.size(), 2) << "a day of the visible group without usage keeps its slot";
    // Token bars are scaled to the largest day: 2000 of 2000 fills the chart.
    EXPECT_DOUBLE_EQ(tokens.at(0).toDouble(), UsageDetailView::chartHeight);
    EXPECT_EQ(tokens.at(1).toDouble(), 0.0);
    // Cost bars are not stretched that way: 0.4 is the highest cost, yet it takes 0.4 of the
    // height. The product is a rounded double, hence the tolerance.
    EXPECT_NEAR(detail.value(QStringLiteral("costBars")).toList().at(0).toDouble(), 0.4 * UsageDetailView::chartHeight, 1e-9);

    // The height rule counts the block with its pricing rows, and without.
    const double with = model.state().cardHeight(model.state().cells.first());
    // The cell is not rebuilt; the switch is read when the height and the card are computed. Both
    // must follow it, or the reserved space would not match what the card contains.
    model.state().deepSeekPricingEnabled = false;
    const double without = model.state().cardHeight(model.state().cells.first());
    EXPECT_GT(with, without);
    EXPECT_FALSE(model.tooltipCard().value(QStringLiteral("usageDetail")).toMap().contains(QStringLiteral("pricing")));

    // No usage at all: no block, nothing reserved.
    api.usageDetail->groups = {{QStringLiteral("k2"), QStringLiteral("Idle"), QStringLiteral("deepseek-chat"), {}}};
    const NotchCell idle = UsageCells::cell(api, usageCellsReading(false));
    EXPECT_EQ(idle.usageDetailGroups, 0);
    // The snapshot still holds a usage detail, only with an idle group, and the cell drops it
    // altogether.
    EXPECT_FALSE(idle.usageDetail);
}

// The agents cell hands its agents to its glyph, which draws them as the
// stack of their marks (sparkles only without any); other cells hand none.
TEST(UsageCells, TheAgentsCellDrawsItsAgentsAsAStack)
{
    NotchViewModel model;
    ProviderSnapshot account{.id = QStringLiteral("codex"), .displayName = QStringLiteral("Codex"),
                             .glyph = ProviderGlyph::mark(QStringLiteral("codex"))};
    account.agents = {QStringLiteral("claude")};
    // The first cell is the agents cell, which keeps the order of the kinds given. The account has
    // agents of its own too, so the empty list at index 1 shows they are not passed on.
    model.state().cells = {AgentSessionCells::agentsSnapshot({}, {AgentKind::claude, AgentKind::codex}, usageCellsNow),
                           UsageCells::cell(account, usageCellsReading(false))};
    const QVariantList looks = model.cells();
    ASSERT_EQ(looks.size(), 2);
    EXPECT_EQ(looks.at(0).toMap().value(QStringLiteral("agents")).toStringList(),
              (QStringList{QStringLiteral("claude"), QStringLiteral("codex")}));
    EXPECT_TRUE(looks.at(1).toMap().value(QStringLiteral("agents")).toStringList().isEmpty());

    // Paints the item straight into an image, without a window or scene. The painter arrives
    // plain, so the glyph has to bring its own scaling and smoothing.
    const auto drawn = [](const QStringList &agents) {
        NotchGlyphItem glyph;
        glyph.setSize(QSizeF(48, 48));
        glyph.setName(QStringLiteral("agents"));
        glyph.setAgents(agents);
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels; without the fill the exact comparison below could
        // fail at random.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        glyph.paint(&painter);
        return image;
    };
    QImage stack(48, 48, QImage::Format_ARGB32_Premultiplied);
    stack.fill(Qt::transparent);
    {
        // The inner block ends the painter, and with it the painting, before the image is
        // compared.
        QPainter painter(&stack);
        painter.setRenderHint(QPainter::Antialiasing);
        // The stack is laid out in a 24 by 24 square, so doubling it fills the 48 pixels of the
        // glyph's image.
        painter.scale(2, 2);
        BrandMarks::paintStack(painter, {QStringLiteral("claude"), QStringLiteral("codex")}, QRectF(0, 0, 24, 24), Qt::black);
    }
    EXPECT_EQ(drawn({QStringLiteral("claude"), QStringLiteral("codex")}), stack);
    EXPECT_NE(drawn({}), stack);
}
