/*
 * Turns figures about locally loaded models into the text shown for them, and keeps the token
 * counts behind part of that text. Family detection works on the model's name alone, while the
 * memory, speed and context texts each choose a wording for a missing or tiny figure before they
 * format a number. Finished requests go into the ledger by instance and local day, and a summary
 * reads back one day's totals together with the latest request. Writing and reading share one day
 * calculation, which is what makes their keys meet.
 */
#include "Usage/LocalRuntime.h"

#include "Usage/UsageNumbers.h"

#include <cmath>

namespace LocalModelBrands {

QString rawValue(LocalModelBrand brand)
{
    switch (brand) {
    case LocalModelBrand::qwen: return QStringLiteral("qwen");
    case LocalModelBrand::gemma: return QStringLiteral("gemma");
    case LocalModelBrand::llama: return QStringLiteral("llama");
    case LocalModelBrand::deepseek: return QStringLiteral("deepseek");
    case LocalModelBrand::mistral: return QStringLiteral("mistral");
    }
    return QString();
}

// Works by trying rawValue on each brand listed here, so the two stay inverse without a second
// table of strings. A new brand must be added to this list as well as to the switch: otherwise its
// text is written but not read back, and ProviderGlyph::fromJson refuses it. The comparison is
// exact, so "Qwen" gives none.
std::optional<LocalModelBrand> fromRawValue(const QString &raw)
{
    for (auto brand : {LocalModelBrand::qwen, LocalModelBrand::gemma, LocalModelBrand::llama, LocalModelBrand::deepseek,
                       LocalModelBrand::mistral})
        if (rawValue(brand) == raw)
            return brand;
    return std::nullopt;
}

QString title(LocalModelBrand brand)
{
    switch (brand) {
    case LocalModelBrand::qwen: return QStringLiteral("Qwen");
    case LocalModelBrand::gemma: return QStringLiteral("Gemma");
    case LocalModelBrand::llama: return QStringLiteral("Llama");
    case LocalModelBrand::deepseek: return QStringLiteral("DeepSeek");
    case LocalModelBrand::mistral: return QStringLiteral("Mistral");
    }
    return QString();
}

// Narrows the name to one piece, then compares it with known prefixes. "library/Qwen2.5:7b" is
// lowered, cut to "qwen2.5:7b" and then to "qwen2.5"; the prefix "qwen" is followed by "2", so the
// family is qwen. Only the beginning counts: "deepseek-r1-distill-llama" is deepseek.
std::optional<LocalModelBrand> detect(const QString &modelName)
{
    struct Family {
        LocalModelBrand brand;
        QStringList prefixes;
    };
    static const QList<Family> families = {
        {LocalModelBrand::deepseek, {QStringLiteral("deepseek")}},
        {LocalModelBrand::qwen, {QStringLiteral("qwen"), QStringLiteral("qwq"), QStringLiteral("qvq")}},
        {LocalModelBrand::gemma,
         {QStringLiteral("gemma"), QStringLiteral("codegemma"), QStringLiteral("paligemma"), QStringLiteral("recurrentgemma"),
          QStringLiteral("shieldgemma"), QStringLiteral("embeddinggemma"), QStringLiteral("functiongemma"),
          QStringLiteral("medgemma")}},
        {LocalModelBrand::llama, {QStringLiteral("llama"), QStringLiteral("meta-llama"), QStringLiteral("codellama")}},
        {LocalModelBrand::mistral,
         {QStringLiteral("mistral"), QStringLiteral("ministral"), QStringLiteral("mixtral"), QStringLiteral("codestral"),
          QStringLiteral("devstral"), QStringLiteral("magistral")}},
    };
    const QString lowered = modelName.trimmed().toLower();
    // Skipping empty parts lets a name that ends in a slash keep its real last piece: "qwen3/"
    // still gives "qwen3". A blank name leaves no pieces, an empty candidate and so no family.
    const QStringList pieces = lowered.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString last = pieces.isEmpty() ? QString() : pieces.last();
    const int colon = last.indexOf(QLatin1Char(':'));
    QString candidate;
    // Three cases: no colon keeps the whole piece, a colon further in drops the tag, and a leading
    // colon is itself dropped, so ":qwen" is read as "qwen".
    if (colon < 0)
        candidate = last;
    else if (colon > 0)
        candidate = last.left(colon);
    else
        candidate = last.mid(1); // an empty piece before the colon is left out
    for (const Family &family : families)
        for (const QString &prefix : family.prefixes) {
            if (!candidate.startsWith(prefix))
                continue;
            // An exact match has to return here, because the read of the following character below
            // would be past the end of the candidate.
            if (candidate.size() == prefix.size())
                return family.brand;
            const QChar next = candidate.at(prefix.size());
            // The character after the prefix decides whether the family's word has ended. "llama3"
            // and "llama-guard" pass; "llamafoo" does not, and the search goes on with the
            // remaining prefixes.
            if ((next >= QLatin1Char('0') && next <= QLatin1Char('9')) || next == QLatin1Char('-') || next == QLatin1Char('_'))
                return family.brand;
        }
    return std::nullopt;
}

} // namespace LocalModelBrands

QString LocalRuntimeModel::memoryText(const QLocale &locale) const
{
    std::optional<qint64> count;
    // The GPU count wins only from one byte up. A reported zero means nothing is held there, so
    // the overall count is shown instead; detail() labels that case "RAM".
    if (gpuMemoryBytes && *gpuMemoryBytes >= 1)
        count = gpuMemoryBytes;
    else
        count = memoryBytes;
    if (!count)
        return QStringLiteral("\u2014");
    struct Unit {
        const char *name;
        double size;
    };
    // Must stay ordered from largest to smallest, since the loop stops at the first unit that
    // fits: 1,536 bytes pass over EB to MB and stop at KB, giving 1.5.
    static const Unit units[] = {{"EB", std::ldexp(1.0, 60)}, {"PB", std::ldexp(1.0, 50)}, {"TB", std::ldexp(1.0, 40)},
                                 {"GB", std::ldexp(1.0, 30)}, {"MB", std::ldexp(1.0, 20)}, {"KB", 1024.0},
                                 {"B", 1.0}};
    const double bytes = double(*count);
    // Zero bytes reach none of the sizes, so plain bytes are the starting choice. The index is
    // that of the last entry and has to follow any change to the table.
    Unit chosen = units[6];
    for (const Unit &unit : units)
        if (bytes >= unit.size) {
            chosen = unit;
            break;
        }
    return UsageNumbers::localeUpToOneDecimal(bytes / chosen.size, locale) + QLatin1Char(' ') + QLatin1String(chosen.name);
}

QString LocalRuntimeModel::detail(const QLocale &locale) const
{
    QString label;
    // Missing and zero GPU counts are told apart: without a count the place is unknown and the
    // label is "Memory", with zero it is "RAM", and from one byte it is "VRAM". The model size
    // kind overrides all three.
    if (memoryKind == MemoryKind::modelSize)
        label = QStringLiteral("Model size");
    else if (!gpuMemoryBytes)
        label = QStringLiteral("Memory");
    else
        label = *gpuMemoryBytes >= 1 ? QStringLiteral("VRAM") : QStringLiteral("RAM");
    // Mirrors the choice made in memoryText, so a missing count reads "unavailable" here instead
    // of the dash that method would return. Both conditions must change together.
    const bool hasMemory = (gpuMemoryBytes && *gpuMemoryBytes >= 1) || memoryBytes;
    QString text = label + QLatin1Char(' ') + (hasMemory ? memoryText(locale) : QStringLiteral("unavailable"));
    text += QStringLiteral(" · Context limit ");
    text += contextLength ? UsageNumbers::localeInteger(*contextLength, locale) + QStringLiteral(" tokens")
                          : QStringLiteral("Unavailable");
    text += QStringLiteral(" · Quantization ") + quantizationLevel.value_or(QStringLiteral("Unavailable"));
    return text;
}

QString LocalRuntimeModel::unloadText(const QDateTime &now, const QLocale &locale) const
{
    if (!expiresAt)
        return QStringLiteral("Unavailable");
    // A time equal to now already counts as due, so the relative wording below is given only
    // moments still ahead.
    if (*expiresAt <= now)
        return QStringLiteral("Pending");
    return ResetCopy::relative(*expiresAt, now, locale);
}

QString LocalRuntimeReading::summary() const
{
    if (models.isEmpty())
        return QStringLiteral("Server reachable · No models loaded");
    return QStringLiteral("%1 %2 loaded").arg(models.size()).arg(models.size() == 1 ? QStringLiteral("model") : QStringLiteral("models"));
}

double LocalModelPerformance::speed() const
{
    return double(outputTokens) / generationSeconds;
}

// Each limit belongs to the faster band: 600 tokens in 30 seconds is exactly 20 per second and is
// smooth, not slow. The tests run upwards, so each one relies on those before it having failed.
LocalModelPerformance::Band LocalModelPerformance::band() const
{
    const double s = speed();
    if (s < 10)
        return Band::verySlow;
    if (s < 20)
        return Band::slow;
    if (s < 40)
        return Band::smooth;
    return Band::veryFast;
}

QString LocalModelPerformance::bandTitle(Band band)
{
    switch (band) {
    case Band::veryFast: return QStringLiteral("Very fast");
    case Band::smooth: return QStringLiteral("Smooth");
    case Band::slow: return QStringLiteral("Slow");
    case Band::verySlow: return QStringLiteral("Very slow");
    }
    return QString();
}

QString LocalModelPerformance::speedText(const QLocale &locale) const
{
    const QString mark = isApproximate ? QStringLiteral("~") : QString();
    const double s = speed();
    // Written as a negation so that a speed that is not a number lands here too. Zero tokens over
    // zero seconds gives such a value, and s < 0.1 would be false for it.
    if (!(s >= 0.1))
        return mark + QStringLiteral("<0.1 tok/s");
    return mark + UsageNumbers::localeUpToOneDecimal(s, locale) + QStringLiteral(" tok/s");
}

QString LocalModelPerformance::headlineText(const QLocale &locale) const
{
    const QString mark = isApproximate ? QStringLiteral("~") : QString();
    const double s = speed();
    if (!(s >= 1))
        return mark + QStringLiteral("<1 tok/s");
    // From 1,000 tokens per second the number is asked for with 2 instead of 3 as its precision
    // argument and the unit shrinks to "t/s", keeping the headline short.
    if (s >= 1000)
        return mark + UsageNumbers::localeCompact(s, 2, locale) + QStringLiteral(" t/s");
    return mark + UsageNumbers::localeCompact(s, 3, locale) + QStringLiteral(" tok/s");
}

QString LocalTokenLedger::Summary::tokensTodayText() const
{
    return UsageNumbers::compactCount(today.inputTokens) + QStringLiteral(" in · ")
        + UsageNumbers::compactCount(today.outputTokens) + QStringLiteral(" out");
}

// Measures the latest request's input against the limit, not the day's total. An absent count or a
// limit of zero or less gives none, which also keeps the division valid. The result is capped at
// 1: 9,000 tokens against a limit of 8,192 is reported as full.
std::optional<double> LocalTokenLedger::Summary::contextFraction(std::optional<qint64> contextLength) const
{
    if (!last || !last->inputTokens || !contextLength || *contextLength <= 0)
        return std::nullopt;
    return std::min(double(*last->inputTokens) / double(*contextLength), 1.0);
}

// Falls back in steps: a dash without an input count, the bare count without a usable limit,
// otherwise share and count. For example, 3,440 of 8,192 is about 0.42.
QString LocalTokenLedger::Summary::contextText(std::optional<qint64> contextLength) const
{
    if (!last || !last->inputTokens)
        return QStringLiteral("\u2014");
    const auto fraction = contextFraction(contextLength);
    if (!fraction)
        return UsageNumbers::compactCount(*last->inputTokens) + QStringLiteral(" tokens");
    return UsageNumbers::percentText(*fraction) + QStringLiteral("% · ") + UsageNumbers::compactCount(*last->inputTokens);
}

// The moment is moved into the ledger's zone before its date is taken. In a zone two hours ahead
// of UTC, 23:30 UTC on 4 March is 01:30 on 5 March, so the key is the start of 5 March. Asking for
// the start of the day also copes with days whose midnight is skipped by a clock change.
QDateTime LocalTokenLedger::dayStart(const QDateTime &at) const
{
    return at.toTimeZone(m_zone).date().startOfDay(m_zone);
}

void LocalTokenLedger::record(const LocalPrediction &prediction)
{
    // Indexing creates the instance and the day with zero totals on first use. A count the request
    // lacks adds nothing, but the request itself is still counted.
    Totals &totals = m_days[prediction.instance][dayStart(prediction.at)];
    totals.requests += 1;
    totals.inputTokens += prediction.inputTokens.value_or(0);
    totals.outputTokens += prediction.outputTokens.value_or(0);
    totals.reasoningTokens += prediction.reasoningTokens.value_or(0);
    totals.draftTokens += prediction.draftTokens.value_or(0);
    totals.acceptedDraftTokens += prediction.acceptedDraftTokens.value_or(0);
    const auto last = m_last.constFind(prediction.instance);
    // Requests may arrive out of order: an older one adds to its own day's totals above but does
    // not displace a newer last one. On equal times the one recorded later wins.
    if (last == m_last.cend() || !(prediction.at < last->at))
        m_last.insert(prediction.instance, prediction);
}

// None means the instance was never recorded. An instance that was busy only on earlier days still
// gets a summary, with zero totals for today and its last request kept.
std::optional<LocalTokenLedger::Summary> LocalTokenLedger::summary(const QString &instance, const QDateTime &now) const
{
    const auto days = m_days.constFind(instance);
    const auto last = m_last.constFind(instance);
    if (days == m_days.cend() && last == m_last.cend())
        return std::nullopt;
    Summary summary;
    if (days != m_days.cend())
        summary.today = days->value(dayStart(now));
    if (last != m_last.cend())
        summary.last = *last;
    return summary;
}

QString LocalModelActivity::label() const
{
    return phase == Phase::generating ? QStringLiteral("Generating") : QStringLiteral("Reading prompt");
}

QString LocalModelActivity::note() const
{
    const QString base = phase == Phase::generating ? QStringLiteral("Generating") : QStringLiteral("Prompt");
    return queued >= 1 ? QStringLiteral("%1 · %2 queued").arg(base).arg(queued) : base;
}

QString localModelKey(const QString &name)
{
    const QString trimmed = name.trimmed();
    const QStringList pieces = trimmed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Only a colon in the last piece is a tag. "qwen3:8b" stays as it is, while "host:5000/qwen3"
    // has a port in an earlier piece and becomes "host:5000/qwen3:latest". Letter case is kept, so
    // keys differing in case stay distinct.
    if (!pieces.isEmpty() && pieces.last().contains(QLatin1Char(':')))
        return trimmed;
    return trimmed + QStringLiteral(":latest");
}
