#pragma once
// A local model runtime as the island shows it: the models it has loaded,
// their memory, context and quantization, how fast a model last generated,
// the family a model belongs to (read from its name), today's token ledger
// and what a model is busy with now.

#include "Usage/ResetCopy.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <optional>

enum class LocalModelBrand { qwen, gemma, llama, deepseek, mistral };

namespace LocalModelBrands {
QString rawValue(LocalModelBrand brand);
std::optional<LocalModelBrand> fromRawValue(const QString &raw);
QString title(LocalModelBrand brand);
// The family named by the last path piece of a model name, before its tag:
// a family prefix followed by nothing, a digit, "-" or "_". A name that
// merely contains a family ("custom:qwen", "qwenfoo") has none.
std::optional<LocalModelBrand> detect(const QString &modelName);
} // namespace LocalModelBrands

struct LocalRuntimeModel {
    enum class MemoryKind { allocation, modelSize };
    QString name;
    std::optional<qint64> memoryBytes;
    std::optional<qint64> contextLength;
    std::optional<QString> quantizationLevel;
    std::optional<qint64> gpuMemoryBytes;
    std::optional<QDateTime> expiresAt;
    MemoryKind memoryKind = MemoryKind::allocation;
    std::optional<QString> modelKey;

    // "4.4 GB" (powers of 1,024), or an em dash without a count.
    QString memoryText(const QLocale &locale = QLocale()) const;
    // "VRAM 4.4 GB · Context limit 8,192 tokens · Quantization Q4_K_M".
    QString detail(const QLocale &locale = QLocale()) const;
    // "in 4 min.", "Pending" once due, "Unavailable" without a time.
    QString unloadText(const QDateTime &now, const QLocale &locale = QLocale()) const;
    bool operator==(const LocalRuntimeModel &) const = default;
};

struct LocalRuntimeReading {
    QList<LocalRuntimeModel> models;
    bool measuresSpeed = false;
    // "3 models loaded", "Server reachable · No models loaded".
    QString summary() const;
    bool operator==(const LocalRuntimeReading &) const = default;
};

struct LocalModelPerformance {
    enum class Band { veryFast, smooth, slow, verySlow };
    qint64 outputTokens = 0;
    double generationSeconds = 0;
    QDateTime measuredAt;
    bool isApproximate = false;

    double speed() const;
    Band band() const;
    static QString bandTitle(Band band);
    // "12.3 tok/s", "<0.1 tok/s"; "~" first when approximate.
    QString speedText(const QLocale &locale = QLocale()) const;
    // "45.7 tok/s", "123 tok/s", "1.5K t/s", "<1 tok/s".
    QString headlineText(const QLocale &locale = QLocale()) const;
    bool operator==(const LocalModelPerformance &) const = default;
};

struct LocalPrediction {
    QString instance;
    QDateTime at;
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    std::optional<qint64> reasoningTokens;
    std::optional<double> tokensPerSecond;
    std::optional<double> timeToFirstToken;
    std::optional<double> generationSeconds;
    std::optional<qint64> draftTokens;
    std::optional<qint64> acceptedDraftTokens;
    bool operator==(const LocalPrediction &) const = default;
};

class LocalTokenLedger
{
public:
    struct Totals {
        qint64 requests = 0;
        qint64 inputTokens = 0;
        qint64 outputTokens = 0;
        qint64 reasoningTokens = 0;
        qint64 draftTokens = 0;
        qint64 acceptedDraftTokens = 0;
        bool operator==(const Totals &) const = default;
    };
    struct Summary {
        Totals today;
        std::optional<LocalPrediction> last;
        // "12k in · 3456 out".
        QString tokensTodayText() const;
        std::optional<double> contextFraction(std::optional<qint64> contextLength) const;
        // "42% · 3440", "6000 tokens", or an em dash.
        QString contextText(std::optional<qint64> contextLength) const;
        bool operator==(const Summary &) const = default;
    };

    explicit LocalTokenLedger(QTimeZone zone = QTimeZone::systemTimeZone()) : m_zone(std::move(zone)) {}
    // Files a finished request under its instance and the day it finished on
    // in the ledger's zone; the latest request of an instance is its last.
    void record(const LocalPrediction &prediction);
    std::optional<Summary> summary(const QString &instance, const QDateTime &now) const;
    // The start of the day containing `at` in the ledger's zone (the day key).
    QDateTime dayStart(const QDateTime &at) const;

private:
    QTimeZone m_zone;
    QHash<QString, QMap<QDateTime, Totals>> m_days;
    QHash<QString, LocalPrediction> m_last;
};

struct LocalModelActivity {
    enum class Phase { processingPrompt, generating };
    Phase phase = Phase::generating;
    qint64 queued = 0;
    QDateTime since;
    QString label() const;
    QString note() const;
    bool operator==(const LocalModelActivity &) const = default;
};

// The key per-model tables are held under: the name with ":latest" added
// when its last path piece carries no tag.
QString localModelKey(const QString &name);
