#include "Usage/UsageCardSections.h"

#include <gtest/gtest.h>

namespace UsageCardSectionsTests {

using namespace Qt::StringLiterals;

using namespace UsageCardSections;

namespace {

QDateTime sectionsAt(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODate);
}

QStringList sectionLabels(const QList<Row> &rows)
{
    QStringList labels;
    for (const Row &row : rows)
        labels << row.label;
    return labels;
}

} // namespace

TEST(UsageCardSections, ModelRows)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime now = sectionsAt(u"2026-12-17T10:00:00Z"_s);
    ModelSection section{.model = {.name = u"llama3:8b"_s}};
    auto rows = modelRows(section, now, english);
    EXPECT_EQ(sectionLabels(rows), QStringList({u"Memory"_s, u"Context limit"_s, u"Quantization"_s, u"Unloads"_s}));
    EXPECT_EQ(rows[0].value, u"Unavailable"_s);
    EXPECT_EQ(rows[3].value, u"Unavailable"_s);
    EXPECT_EQ(rows.size(), modelRowCount(false, false));

    section.showsPerformance = true;
    rows = modelRows(section, now, english);
    EXPECT_EQ(rows[0], (Row{u"Last speed (derived)"_s, u"Not measured"_s, u""_s}));
    EXPECT_EQ(rows[1].value, u"—"_s);
    EXPECT_EQ(rows.last(), (Row{u"Measured"_s, u"—"_s, u""_s}));

    section.performance = LocalModelPerformance{95, 10, now.addSecs(-300), false};
    section.model.expiresAt = now.addSecs(-1);
    section.ledger = LocalTokenLedger::Summary{.today = {.requests = 4, .outputTokens = 0, .draftTokens = 2, .acceptedDraftTokens = 3}};
    rows = modelRows(section, now, english);
    ASSERT_EQ(rows.size(), modelRowCount(true, true));
    EXPECT_EQ(rows[0], (Row{u"Last speed (derived)"_s, u"9.5 tok/s"_s, u"generationSlow"_s}));
    EXPECT_EQ(rows[1].value, u"Very slow"_s);
    EXPECT_EQ(rows[5], (Row{u"Unloads"_s, u"Pending"_s, u""_s}));
    EXPECT_EQ(rows[6].value, u"5 min ago"_s);
    EXPECT_EQ(rows[9], (Row{u"Requests today"_s, u"4"_s, u""_s}));
    EXPECT_EQ(rows[10], (Row{u"Reasoning share"_s, u"—"_s, u""_s}));
    EXPECT_EQ(rows[11], (Row{u"Draft accepted"_s, u"150%"_s, u""_s}));
    section.performance = LocalModelPerformance{400, 10, now, false};
    EXPECT_EQ(modelRows(section, now, english)[0], (Row{u"Last speed (derived)"_s, u"40 tok/s"_s, u"generationFast"_s}));

    EXPECT_EQ(elapsedAgo(now.addSecs(-44), now), u"just now"_s);
    EXPECT_EQ(elapsedAgo(now.addSecs(-3900), now), u"1 hr 5 min ago"_s);
    EXPECT_EQ(elapsedAgo(now.addSecs(-7200), now), u"2 hr ago"_s);
}

TEST(UsageCardSections, ResetCredits)
{
    const QDateTime now = sectionsAt(u"2026-12-17T10:00:00Z"_s); // Thursday
    const UsageCalendar utc{QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)};
    CodexResetCredits one{1, {{u"a"_s, u"available"_s, now.addDays(3)}}};
    EXPECT_EQ(resetCreditsText(one, now, utc), (ResetCreditsText{u"1 unused reset"_s, u"Expires Sun 10:00\u202fAM"_s}));
    CodexResetCredits three{3, {{u"a"_s, u"available"_s, now.addDays(12)}, {u"b"_s, u"available"_s, std::nullopt}}};
    EXPECT_EQ(resetCreditsText(three, now, utc), (ResetCreditsText{u"3 unused resets"_s, u"Next expires Dec 29"_s}));
    EXPECT_EQ(resetCreditsText({3, {{u"a"_s, u"available"_s, now.addDays(7)}}}, now, utc).expiry, u"Next expires Dec 24"_s);
    EXPECT_EQ(resetCreditsText({3, {{u"a"_s, u"available"_s, now.addDays(6)}}}, now, utc).expiry, u"Next expires Wed 10:00\u202fAM"_s);
    EXPECT_EQ(resetCreditsText({1, {{u"a"_s, u"available"_s, now}}}, now, utc).expiry, std::nullopt);
    EXPECT_EQ(resetCreditsText({2, {{u"a"_s, u"used"_s, now.addDays(1)}}}, now, utc), (ResetCreditsText{u"2 unused resets"_s, std::nullopt}));
    EXPECT_EQ(resetCreditsText({0, {}}, now, utc).count, u"No unused resets"_s);
}

TEST(UsageCardSections, TokenUsage)
{
    const QDateTime now = sectionsAt(u"2026-12-17T10:00:00Z"_s);
    const QTimeZone utc = QTimeZone::utc();
    CodexTokenUsage usage;
    auto text = tokenUsageText(usage, now, utc);
    for (const Row &metric : text.metrics)
        EXPECT_EQ(metric.value, u"—"_s) << metric.label.toStdString();
    EXPECT_EQ(text.today, u"Pending"_s);
    EXPECT_EQ(text.thirtyDays, u"0"_s);
    ASSERT_EQ(text.bars.size(), 30);
    EXPECT_EQ(text.bars.count(0.0), 30);

    usage.summary = CodexTokenUsage::Summary{.lifetimeTokens = 2500, .longestRunningTurnSeconds = 3660, .currentStreakDays = 0,
                                             .longestStreakDays = 12};
    usage.dailyUsageBuckets = {{u"2026-12-17"_s, 0}, {u"2026-12-16"_s, 1}};
    text = tokenUsageText(usage, now, utc);
    EXPECT_EQ(sectionLabels(text.metrics),
              QStringList({u"Lifetime tokens"_s, u"Peak tokens"_s, u"Longest chat"_s, u"Current streak"_s, u"Longest streak"_s}));
    EXPECT_EQ(text.metrics[0].value, u"3K"_s);
    EXPECT_EQ(text.metrics[2].value, u"1h 1m"_s);
    EXPECT_EQ(text.metrics[3].value, u"0d"_s);
    EXPECT_EQ(text.metrics[4].value, u"12d"_s);
    EXPECT_EQ(text.today, u"0"_s);
    EXPECT_EQ(text.bars[28], 1.0); // one token is the whole height
    usage.dailyUsageBuckets = {{u"2026-12-17"_s, 500}, {u"2026-12-16"_s, 1000}};
    text = tokenUsageText(usage, now, utc);
    EXPECT_EQ(text.bars[29], 0.5);
    EXPECT_EQ(text.today, u"500"_s);
    EXPECT_EQ(text.thirtyDays, u"2K"_s);
}

} // namespace UsageCardSectionsTests
