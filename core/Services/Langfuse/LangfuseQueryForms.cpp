/*
 * Turns a stored Langfuse query into the fields of an editor form, and a typed threshold back into
 * a query word. Each read function parses the query with the filters of its own kind and copies
 * the parsed values into the form. Thresholds pass through JSONValue::numberText in both
 * directions, so the field and the word spell a number alike.
 */
#include "Services/Langfuse/LangfuseQueryForms.h"

#include "Services/Langfuse/LangfuseMonitors.h"
#include "Support/Text.h"

using namespace Qt::StringLiterals;

namespace {

// The test is whether a threshold is present, not whether it is nonzero: 0 is shown as a number,
// an unset one as an empty field.
QString langfuseFormThreshold(const LangfuseFilters &filters)
{
    return filters.threshold ? JSONValue::numberText(*filters.threshold) : QString();
}

// "above:"/"below:" and the number, when the field reads as one.
QStringList langfuseFormNumber(const QString &word, QString text, bool dollars)
{
    text = Text::trimmedSpacesAndTabs(text);
    if (dollars) {
        // Signs are stripped from both ends, so "$12.5" and "12.5$" both give above:12.5.
        while (text.startsWith(u'$'))
            text.remove(0, 1);
        while (text.endsWith(u'$'))
            text.chop(1);
    }
    const auto value = LangfuseFilters::number(text);
    // Text the parser rejects gives an empty list, so no malformed word gets into the query.
    if (!value)
        return {};
    return {word + u':' + JSONValue::numberText(*value)};
}

} // namespace

LangfuseErrorsForm LangfuseErrorsForm::read(const QString &query)
{
    const LangfuseFilters f(LangfuseQueries::errors(), query);
    // The values go in by position and must follow the order of the struct's members; two swapped
    // lists would still compile.
    return LangfuseErrorsForm{f.lookback, f.level, f.models, f.names, f.traces, f.environments};
}

QStringList LangfuseCostForm::aboveWords(const QString &threshold)
{
    return langfuseFormNumber(u"above"_s, threshold, true);
}

LangfuseCostForm LangfuseCostForm::read(const QString &query)
{
    const LangfuseFilters f(LangfuseQueries::cost(), query);
    return LangfuseCostForm{f.window, langfuseFormThreshold(f), f.per, f.models, f.traces, f.environments};
}

QStringList LangfuseLatencyForm::aboveWords(const QString &threshold)
{
    return langfuseFormNumber(u"above"_s, threshold, false);
}

LangfuseLatencyForm LangfuseLatencyForm::read(const QString &query)
{
    const LangfuseFilters f(LangfuseQueries::latency(), query);
    return LangfuseLatencyForm{f.window, langfuseFormThreshold(f), f.per,    f.type,
                               f.models, f.names,                  f.traces, f.environments};
}

const QStringList &LangfuseScoresForm::allSources() { return LangfuseFilters::allSources(); }

QStringList LangfuseScoresForm::belowWords(const QString &threshold)
{
    return langfuseFormNumber(u"below"_s, threshold, false);
}

LangfuseScoresForm LangfuseScoresForm::read(const QString &query)
{
    const LangfuseFilters f(LangfuseQueries::scores(), query);
    // Turning the sources into a set drops repeats and their order.
    return LangfuseScoresForm{f.score.value_or(QString()), langfuseFormThreshold(f), f.lookback,
                              QSet<QString>(f.sources.cbegin(), f.sources.cend()), f.environments};
}

LangfuseFeedbackForm LangfuseFeedbackForm::read(const QString &query)
{
    const LangfuseFilters f(LangfuseQueries::feedback(), query);
    // The score is passed explicitly, so without one in the filters the field is empty and the
    // struct's "user-feedback" initialiser does not apply.
    return LangfuseFeedbackForm{f.score.value_or(QString()), f.values, f.lookback, f.environments};
}
