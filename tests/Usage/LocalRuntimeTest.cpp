#include "Usage/LocalRuntime.h"
#include "Usage/ProviderSnapshot.h"

#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QDateTime runtimeAt(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODate);
}

const QLocale runtimeEnglish(QLocale::English, QLocale::UnitedStates);

} // namespace

TEST(LocalModelBrand, DetectsTheFamilyOfTheLastPieceOnly)
{
    const struct {
        const char *name;
        std::optional<LocalModelBrand> brand;
    } rows[] = {{"Qwen2.5-Coder:7b", LocalModelBrand::qwen},
                {"  LLAMA3.1:8b \n", LocalModelBrand::llama},
                {"library/user/Llama-3.2-3B-GGUF:Q4_K_M", LocalModelBrand::llama},
                {"codellama:13b", LocalModelBrand::llama},
                {"deepseek-r1-distill-qwen-7b", LocalModelBrand::deepseek},
                {"gemma3n", LocalModelBrand::gemma},
                {"mistral", LocalModelBrand::mistral},
                {"models/:llama", LocalModelBrand::llama},
                {"qwenfoo", std::nullopt},
                {"mistral.7b", std::nullopt},
                {"phi3", std::nullopt},
                {"", std::nullopt},
                {"custom:qwen", std::nullopt},
                {"my-llama-finetune", std::nullopt},
                {"snowflake-arctic-embed", std::nullopt}};
    for (const auto &row : rows)
        EXPECT_EQ(LocalModelBrands::detect(QString::fromUtf8(row.name)), row.brand) << row.name;
    EXPECT_EQ(LocalModelBrands::fromRawValue(u"qwen"_s), LocalModelBrand::qwen);
    EXPECT_FALSE(LocalModelBrands::fromRawValue(u"Qwen"_s));
}

TEST(LocalRuntime, MemoryDetailAndUnloadTexts)
{
    LocalRuntimeModel m{.name = u"llama3"_s};
    EXPECT_EQ(m.memoryText(runtimeEnglish), u"\u2014"_s);
    EXPECT_EQ(m.detail(runtimeEnglish), u"Memory unavailable · Context limit Unavailable · Quantization Unavailable"_s);
    m.gpuMemoryBytes = 0;
    m.memoryBytes = 2147483648;
    EXPECT_EQ(m.memoryText(runtimeEnglish), u"2 GB"_s);
    m.memoryBytes = 1048575;
    EXPECT_EQ(m.memoryText(runtimeEnglish), u"1,024 KB"_s);
    m.gpuMemoryBytes = 3221225472;
    EXPECT_EQ(m.memoryText(runtimeEnglish), u"3 GB"_s);
    m.gpuMemoryBytes = qint64(4.4 * 1073741824.0);
    m.contextLength = 8192;
    m.quantizationLevel = u"Q4_K_M"_s;
    EXPECT_EQ(m.detail(runtimeEnglish), u"VRAM 4.4 GB · Context limit 8,192 tokens · Quantization Q4_K_M"_s);
    m.gpuMemoryBytes = 0;
    m.memoryKind = LocalRuntimeModel::MemoryKind::modelSize;
    EXPECT_TRUE(m.detail(runtimeEnglish).startsWith(u"Model size 1,024 KB"_s));
    m.memoryBytes = 0;
    EXPECT_EQ(m.memoryText(runtimeEnglish), u"0 B"_s);

    const QDateTime now = runtimeAt(u"2026-12-17T10:00:00Z"_s);
    EXPECT_EQ(m.unloadText(now, runtimeEnglish), u"Unavailable"_s);
    m.expiresAt = now;
    EXPECT_EQ(m.unloadText(now, runtimeEnglish), u"Pending"_s);
    m.expiresAt = now.addSecs(240);
    EXPECT_EQ(m.unloadText(now, runtimeEnglish), u"in 4 min."_s);

    EXPECT_EQ(LocalRuntimeReading{}.summary(), u"Server reachable · No models loaded"_s);
    EXPECT_EQ((LocalRuntimeReading{{m}, false}.summary()), u"1 model loaded"_s);
    EXPECT_EQ((LocalRuntimeReading{{m, m, m}, false}.summary()), u"3 models loaded"_s);
}

TEST(LocalRuntime, SpeedBandsAndTexts)
{
    const struct {
        qint64 tokens;
        double seconds;
        bool approximate;
        LocalModelPerformance::Band band;
        const char *speed;
        const char *headline;
    } rows[] = {{95, 10, false, LocalModelPerformance::Band::verySlow, "9.5 tok/s", "9.5 tok/s"},
                {200, 10, false, LocalModelPerformance::Band::smooth, "20 tok/s", "20 tok/s"},
                {150, 10, false, LocalModelPerformance::Band::slow, "15 tok/s", "15 tok/s"},
                {457, 10, false, LocalModelPerformance::Band::veryFast, "45.7 tok/s", "45.7 tok/s"},
                {1234, 10, false, LocalModelPerformance::Band::veryFast, "123.4 tok/s", "123 tok/s"},
                {9996, 10, false, LocalModelPerformance::Band::veryFast, "999.6 tok/s", "1K tok/s"},
                {15000, 10, false, LocalModelPerformance::Band::veryFast, "1,500 tok/s", "1.5K t/s"},
                {0, 10, false, LocalModelPerformance::Band::verySlow, "<0.1 tok/s", "<1 tok/s"},
                {0, 10, true, LocalModelPerformance::Band::verySlow, "~<0.1 tok/s", "~<1 tok/s"}};
    for (const auto &row : rows) {
        const LocalModelPerformance p{row.tokens, row.seconds, QDateTime(), row.approximate};
        EXPECT_EQ(p.band(), row.band) << row.tokens;
        EXPECT_EQ(p.speedText(runtimeEnglish), QString::fromUtf8(row.speed)) << row.tokens;
        EXPECT_EQ(p.headlineText(runtimeEnglish), QString::fromUtf8(row.headline)) << row.tokens;
    }
}

TEST(LocalTokenLedger, TodayAcrossADaylightSavingChange)
{
    // Berlin leaves summer time on 25 October 2026: that day is 25 hours long.
    LocalTokenLedger ledger(QTimeZone("Europe/Berlin"));
    EXPECT_FALSE(ledger.summary(u"ollama:model:llama3"_s, runtimeAt(u"2026-10-25T12:00:00Z"_s)));
    const auto predict = [&](const QString &at, qint64 in, qint64 out) {
        ledger.record({.instance = u"ollama:model:llama3"_s, .at = runtimeAt(at), .inputTokens = in, .outputTokens = out});
    };
    predict(u"2026-10-24T21:30:00Z"_s, 100, 10);  // 23:30 on the 24th (summer time)
    predict(u"2026-10-24T22:30:00Z"_s, 2000, 20); // 00:30 on the 25th
    predict(u"2026-10-25T22:30:00Z"_s, 10000, 2); // 23:30 on the 25th (winter time)
    predict(u"2026-10-25T23:30:00Z"_s, 5, 5);     // 00:30 on the 26th
    const auto sunday = ledger.summary(u"ollama:model:llama3"_s, runtimeAt(u"2026-10-25T12:00:00Z"_s));
    ASSERT_TRUE(sunday);
    EXPECT_EQ(sunday->today.requests, 2);
    EXPECT_EQ(sunday->today.inputTokens, 12000);
    EXPECT_EQ(sunday->tokensTodayText(), u"12k in · 22 out"_s);
    EXPECT_EQ(ledger.dayStart(runtimeAt(u"2026-10-25T22:59:00Z"_s)), runtimeAt(u"2026-10-24T22:00:00Z"_s));
    EXPECT_EQ(ledger.dayStart(runtimeAt(u"2026-10-25T23:00:00Z"_s)), runtimeAt(u"2026-10-25T23:00:00Z"_s));

    // A later day without requests keeps the last one and counts zero.
    const auto tuesday = ledger.summary(u"ollama:model:llama3"_s, runtimeAt(u"2026-10-27T09:00:00Z"_s));
    ASSERT_TRUE(tuesday);
    EXPECT_EQ(tuesday->today, LocalTokenLedger::Totals{});
    EXPECT_EQ(tuesday->tokensTodayText(), u"0 in · 0 out"_s);
    ASSERT_TRUE(tuesday->last);
    EXPECT_EQ(tuesday->last->inputTokens, 5);
}

TEST(LocalTokenLedger, ContextShare)
{
    LocalTokenLedger::Summary s;
    EXPECT_EQ(s.contextText(8192), u"\u2014"_s);
    s.last = LocalPrediction{.instance = u"i"_s, .inputTokens = 6000};
    EXPECT_EQ(s.contextFraction(4096), 1.0);
    EXPECT_TRUE(s.contextText(4096).startsWith(u"100% · "_s));
    EXPECT_FALSE(s.contextFraction(0));
    EXPECT_EQ(s.contextText(std::nullopt), u"6000 tokens"_s);
    s.last->inputTokens = 12345;
    EXPECT_EQ(s.contextText(131072), u"9% · 12k"_s);
    s.last->inputTokens = 3440;
    EXPECT_EQ(s.contextText(8192), u"42% · 3440"_s);
}

TEST(LocalModelActivity, LabelsNotesAndKeys)
{
    EXPECT_EQ((LocalModelActivity{LocalModelActivity::Phase::generating, 0, {}}.note()), u"Generating"_s);
    const LocalModelActivity reading{LocalModelActivity::Phase::processingPrompt, 3, {}};
    EXPECT_EQ(reading.label(), u"Reading prompt"_s);
    EXPECT_EQ(reading.note(), u"Prompt · 3 queued"_s);
    const struct {
        const char *name;
        const char *key;
    } keys[] = {{"llama3", "llama3:latest"}, {" llama3:8b ", "llama3:8b"}, {"library/llama3", "library/llama3:latest"},
                {"host:5000/llama3", "host:5000/llama3:latest"}, {"Qwen3:4B", "Qwen3:4B"}, {"", ":latest"}};
    for (const auto &row : keys)
        EXPECT_EQ(localModelKey(QString::fromUtf8(row.name)), QString::fromUtf8(row.key)) << row.name;
}

TEST(ProviderSnapshot, HeadlineStatusAndCounts)
{
    ProviderSnapshot s{.id = u"m1"_s, .displayName = u"Orders"_s, .glyph = ProviderGlyph::mark(u"github"_s)};
    s.status = {ProviderStatus::Kind::error, u"timed out"_s};
    EXPECT_EQ(s.statusMessage(), u"Couldn't run the watch — timed out"_s);
    s.status = {ProviderStatus::Kind::stale, {}, runtimeAt(u"2026-12-17T10:00:00Z"_s)};
    EXPECT_EQ(s.statusMessage(), u"Waiting for the first check…"_s);
    EXPECT_EQ(s.headlineText(), u"—"_s);
    s.windows = {LimitWindow{.id = u"a"_s, .group = u"g"_s, .label = u"A"_s, .usedFraction = 0.5},
                 LimitWindow{.id = u"b"_s, .group = u"g"_s, .label = u"B"_s, .detail = u"d"_s},
                 LimitWindow{.id = u"c"_s, .label = u"C"_s, .remaining = 12345, .detail = u"x"_s, .usedText = u"ready"_s}};
    EXPECT_FALSE(s.statusMessage());
    EXPECT_EQ(s.headlineText(), u"50%"_s);
    EXPECT_EQ(s.windowGroupCount(), 1);
    EXPECT_EQ(s.compactRowCount(), 2);
    s.headlineID = u"c"_s;
    EXPECT_EQ(s.headlineText(), u"12k"_s);
    s.windows[2].prefersUsedText = true;
    EXPECT_EQ(s.headlineText(), u"ready"_s);
    s.headlineID = u"missing"_s;
    EXPECT_EQ(s.headlineText(), u"—"_s);
    s.weeklyID = u"missing"_s;
    EXPECT_EQ(s.weeklyWindow(), nullptr);
    s.headlineID = u"a"_s;
    s.weeklyID = u"a"_s;
    EXPECT_EQ(s.weeklyWindow(), nullptr);
    s.weeklyID = u"b"_s;
    ASSERT_NE(s.weeklyWindow(), nullptr);
    EXPECT_EQ(s.weeklyWindow()->id, u"b"_s);
}

TEST(ProviderSnapshot, RuntimeCellsKeepTheirPlacesAndTheirOwnMarks)
{
    ProviderSnapshot runtime{.id = u"ollama"_s, .displayName = u"Ollama"_s, .glyph = ProviderGlyph::mark(u"ollama"_s)};
    runtime.kind = ProviderKind::localRuntime;
    EXPECT_TRUE(runtime.notchSnapshots().isEmpty());
    EXPECT_EQ(runtime.statusMessage(), u"Connecting to Ollama…"_s);
    runtime.status = {ProviderStatus::Kind::error, u"refused"_s};
    EXPECT_EQ(runtime.statusMessage(), u"refused"_s);
    runtime.localRuntime = LocalRuntimeReading{};
    EXPECT_TRUE(runtime.hasReading());
    EXPECT_TRUE(runtime.notchSnapshots().isEmpty());
    EXPECT_EQ(runtime.statusMessage(), u"Server reachable · No models loaded"_s);

    runtime.localRuntime = LocalRuntimeReading{{{.name = u"a-qwen2:7b"_s}, {.name = u"qwen2.5:7b"_s},
                                                {.name = u"sha256-1234"_s, .modelKey = u"gemma3:4b"_s}},
                                               true};
    const auto cells = runtime.notchSnapshots();
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[0].id, u"ollama:model:a-qwen2:7b"_s);
    EXPECT_EQ(cells[0].glyph, ProviderGlyph::mark(u"ollama"_s)); // no loose match: the runtime's own mark
    EXPECT_EQ(cells[1].glyph, ProviderGlyph::ofModel(LocalModelBrand::qwen));
    EXPECT_EQ(cells[2].glyph, ProviderGlyph::ofModel(LocalModelBrand::gemma));
    EXPECT_TRUE(cells[1].localRuntimeMeasuresSpeed);
    EXPECT_EQ(cells[1].sourceProviderID, u"ollama"_s);
    EXPECT_EQ(cells[1].headlineText(), u"—"_s);

    ProviderSnapshot monitor{.id = u"m"_s, .displayName = u"M"_s, .glyph = ProviderGlyph::mark(u"github"_s)};
    const auto first = ProviderOrder::cells({monitor, runtime}, {});
    ASSERT_EQ(first.size(), 4);
    ProviderSnapshot b = cells[1], a = cells[0];
    const auto kept = ProviderOrder::cells({monitor, runtime}, {b, monitor, a});
    QStringList ids;
    for (const auto &cell : kept)
        ids << cell.id;
    EXPECT_EQ(ids, QStringList({u"m"_s, u"ollama:model:qwen2.5:7b"_s, u"ollama:model:a-qwen2:7b"_s, u"ollama:model:sha256-1234"_s}));
}

TEST(ProviderGlyph, JsonForm)
{
    for (const ProviderGlyph &glyph : {ProviderGlyph{}, ProviderGlyph::mark(u"snowflake"_s), ProviderGlyph::symbol(u"bell"_s),
                                       ProviderGlyph::ofAgents({u"codex"_s, u"claude"_s}), ProviderGlyph::ofModel(LocalModelBrand::qwen)}) {
        const auto back = ProviderGlyph::fromJson(glyph.toJson());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, glyph);
    }
    EXPECT_NE(ProviderGlyph{}, ProviderGlyph::mark(u"snowflake"_s));
    QString error;
    EXPECT_FALSE(ProviderGlyph::fromJson(QJsonObject{}, &error));
    EXPECT_EQ(error, u"Invalid number of keys found, expected one."_s);
    EXPECT_FALSE(ProviderGlyph::fromJson(QJsonObject{{u"mark"_s, QJsonObject{{u"_0"_s, u"a"_s}}}, {u"symbol"_s, QJsonObject{{u"_0"_s, u"b"_s}}}}));
    EXPECT_EQ(ProviderGlyph::fromJson(QJsonObject{{u"mark"_s, QJsonObject{{u"_0"_s, u"a"_s}}}, {u"other"_s, 1}}), ProviderGlyph::mark(u"a"_s));
    EXPECT_FALSE(ProviderGlyph::fromJson(QJsonObject{{u"agents"_s, QJsonObject{{u"_0"_s, QJsonArray{u"claude"_s, u"bard"_s}}}}}));
}
