#include "Usage/LocalRuntimeAnswer.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An answer as the runtime documents it: two loaded models, one partly on
// the GPU, one kept for good (the year 1).
const QByteArray runtimeAnswerTwoModels = R"({"models": [
  {"name": "qwen3:8b", "model": "qwen3:8b", "size": 6654289920, "digest": "500a1f067a9f",
   "details": {"parent_model": "", "format": "gguf", "family": "qwen3", "families": ["qwen3"],
               "parameter_size": "8.2B", "quantization_level": "Q4_K_M"},
   "expires_at": "2026-12-18T01:04:31.83753+01:00", "size_vram": 4294967296, "context_length": 8192},
  {"name": "all-minilm:latest", "model": "all-minilm:latest", "size": 590000000,
   "details": {"quantization_level": "F16"}, "expires_at": "0001-01-01T00:00:00Z", "size_vram": 0}
]})";

} // namespace

TEST(LocalRuntimeAnswer, ReadsTheLoadedModelsOfAWholeAnswer)
{
    const LocalRuntimeAnswer::Read read = LocalRuntimeAnswer::loadedModels(runtimeAnswerTwoModels);
    ASSERT_TRUE(read.reading);
    EXPECT_TRUE(read.reasons.isEmpty()) << read.reasons.join(u'\n').toStdString();
    ASSERT_EQ(read.reading->models.size(), 2);
    EXPECT_FALSE(read.reading->measuresSpeed);
    const LocalRuntimeModel &qwen = read.reading->models.at(0);
    EXPECT_EQ(qwen.name, u"qwen3:8b"_s);
    EXPECT_EQ(qwen.modelKey, u"qwen3:8b"_s);
    EXPECT_EQ(qwen.memoryBytes, 6654289920);
    EXPECT_EQ(qwen.gpuMemoryBytes, 4294967296);
    EXPECT_EQ(qwen.contextLength, 8192);
    EXPECT_EQ(qwen.quantizationLevel, u"Q4_K_M"_s);
    EXPECT_EQ(qwen.memoryKind, LocalRuntimeModel::MemoryKind::allocation);
    // The fraction is cut to milliseconds; the zone is kept as the instant.
    EXPECT_EQ(qwen.expiresAt, QDateTime::fromString(u"2026-12-18T00:04:31.837Z"_s, Qt::ISODateWithMs));
    EXPECT_EQ(qwen.detail(QLocale(QLocale::English, QLocale::UnitedStates)),
              u"VRAM 4 GB · Context limit 8,192 tokens · Quantization Q4_K_M"_s);
    const LocalRuntimeModel &embed = read.reading->models.at(1);
    EXPECT_EQ(embed.expiresAt, std::nullopt) << "kept for good: no unload time";
    EXPECT_EQ(embed.unloadText(QDateTime::currentDateTimeUtc()), u"Unavailable"_s);
    EXPECT_EQ(embed.gpuMemoryBytes, 0);
    EXPECT_EQ(embed.contextLength, std::nullopt);
    EXPECT_EQ(read.reading->summary(), u"2 models loaded"_s);
}

TEST(LocalRuntimeAnswer, RefusesWhatIsNotAWholeListOfModels)
{
    const struct {
        const char *what;
        QByteArray body;
        const char *reason;
    } rows[] = {
        {"cut short", runtimeAnswerTwoModels.left(runtimeAnswerTwoModels.size() / 2), "not whole JSON"},
        {"empty", QByteArray(), "not whole JSON"},
        {"an error page", "<html>Bad Gateway</html>", "not whole JSON"},
        {"a list", "[1, 2]", "no list of models"},
        {"models not a list", R"({"models": {"name": "x"}})", "no list of models"},
        {"no models", R"({"error": "not found"})", "no list of models"},
        {"too large", QByteArray(LocalRuntimeAnswer::maxBytes + 1, ' '), "larger than 1048576 bytes"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const LocalRuntimeAnswer::Read read = LocalRuntimeAnswer::loadedModels(row.body);
        EXPECT_FALSE(read.reading);
        ASSERT_EQ(read.reasons.size(), 1);
        EXPECT_TRUE(read.reasons.first().contains(QLatin1String(row.reason))) << read.reasons.first().toStdString();
    }
}

TEST(LocalRuntimeAnswer, LeavesOutModelsItCannotUseAndIgnoresNewerFields)
{
    QByteArray body = R"({"version": 9, "models": [
      7,
      {"size": 12},
      {"name": "  llama3.2:3b ", "size": -5, "size_vram": 1.5, "context_length": 0, "expires_at": "soon",
       "details": {"quantization_level": 4}, "future": {"nested": [1, 2]}},
      {"name": "llama3.2:3b", "size": 1},
      {"model": "phi4:latest", "size": 1e3}
    ]})";
    const LocalRuntimeAnswer::Read read = LocalRuntimeAnswer::loadedModels(body);
    ASSERT_TRUE(read.reading);
    ASSERT_EQ(read.reading->models.size(), 2);
    const LocalRuntimeModel &llama = read.reading->models.at(0);
    EXPECT_EQ(llama.name, u"llama3.2:3b"_s);
    EXPECT_EQ(llama.memoryBytes, std::nullopt) << "a negative size is unknown";
    EXPECT_EQ(llama.gpuMemoryBytes, std::nullopt) << "a fractional size is unknown";
    EXPECT_EQ(llama.contextLength, std::nullopt);
    EXPECT_EQ(llama.expiresAt, std::nullopt);
    EXPECT_EQ(llama.quantizationLevel, std::nullopt);
    EXPECT_EQ(llama.detail(QLocale(QLocale::English, QLocale::UnitedStates)),
              u"Memory unavailable · Context limit Unavailable · Quantization Unavailable"_s);
    // A model with only its key is named by it.
    EXPECT_EQ(read.reading->models.at(1).name, u"phi4:latest"_s);
    EXPECT_EQ(read.reading->models.at(1).memoryBytes, 1000);
    EXPECT_EQ(read.reasons,
              (QStringList{u"Model 1 is not an object; left out."_s, u"Model 2 has no name; left out."_s,
                           u"Model 4 repeats \"llama3.2:3b\"; left out."_s}));
}

TEST(LocalRuntimeAnswer, TakesAtMostItsCapOfModelsAndNoneIsAReading)
{
    QByteArray body = "{\"models\": [";
    for (int i = 0; i < 40; ++i)
        body += (i ? "," : "") + QStringLiteral("{\"name\": \"m%1:1b\"}").arg(i).toUtf8();
    body += "]}";
    LocalRuntimeAnswer::Read read = LocalRuntimeAnswer::loadedModels(body);
    ASSERT_TRUE(read.reading);
    EXPECT_EQ(read.reading->models.size(), LocalRuntimeAnswer::maxModels);
    EXPECT_EQ(read.reasons, QStringList{u"Only the first 32 of 40 models are shown."_s});

    read = LocalRuntimeAnswer::loadedModels(R"({"models": []})");
    ASSERT_TRUE(read.reading);
    EXPECT_TRUE(read.reading->models.isEmpty());
    EXPECT_EQ(read.reading->summary(), u"Server reachable · No models loaded"_s);
    // A runtime with nothing loaded has no cell.
    EXPECT_TRUE(LocalRuntimeAnswer::snapshot(*read.reading).notchSnapshots().isEmpty());
}

TEST(LocalRuntimeAnswer, AsksOnlyPlainHTTPOnThisMachine)
{
    const struct {
        const char *address;
        const char *endpoint; // empty: refused
    } rows[] = {
        {"http://127.0.0.1:11434", "http://127.0.0.1:11434/api/ps"},
        {" http://localhost:8080/ ", "http://localhost:8080/api/ps"},
        {"http://127.1.2.3:9/base", "http://127.1.2.3:9/base/api/ps"},
        {"http://[::1]:11434", "http://[::1]:11434/api/ps"},
        {"https://127.0.0.1:11434", ""},
        {"http://192.168.1.10:11434", ""},
        {"http://127.0.0.1.example.com:11434", ""},
        {"http://localhost.evil:11434", ""},
        {"http://user:secret@127.0.0.1:11434", ""},
        {"http://127.0.0.1:11434/?x=1", ""},
        {"file:///etc/passwd", ""},
        {"not an address", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.address);
        QString reason;
        const auto url = LocalRuntimeAnswer::endpoint(QString::fromUtf8(row.address), &reason);
        if (*row.endpoint) {
            ASSERT_TRUE(url);
            EXPECT_EQ(url->toString(), QString::fromUtf8(row.endpoint));
        } else {
            EXPECT_FALSE(url);
            EXPECT_FALSE(reason.isEmpty());
        }
    }
}

TEST(LocalRuntimeAnswer, TheRuntimesCellSplitsIntoItsModelsWithTheirOwnMarks)
{
    const LocalRuntimeAnswer::Read read = LocalRuntimeAnswer::loadedModels(runtimeAnswerTwoModels);
    ASSERT_TRUE(read.reading);
    const QList<ProviderSnapshot> cells = LocalRuntimeAnswer::snapshot(*read.reading).notchSnapshots();
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells.at(0).id, u"ollama-local:model:qwen3:8b"_s);
    EXPECT_EQ(cells.at(0).glyph, ProviderGlyph::ofModel(LocalModelBrand::qwen));
    EXPECT_EQ(cells.at(1).glyph, ProviderGlyph::symbol(u"server.rack"_s)) << "no family: the runtime's own glyph";
    EXPECT_EQ(cells.at(1).sourceProviderID, u"ollama-local"_s);
    EXPECT_TRUE(cells.at(0).hasReading());
}
