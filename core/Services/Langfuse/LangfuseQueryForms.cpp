#include "Services/Langfuse/LangfuseQueryForms.h"

#include "Services/Langfuse/LangfuseMonitors.h"
#include "Support/Text.h"

using namespace Qt::StringLiterals;

namespace {

QString langfuseFormItem(const QString &item)
{
    QString out;
    for (const QChar c : item) {
        if (c != u',' && !Text::isWhiteSpace(c.unicode()))
            out.append(c);
    }
    return out;
}

std::optional<LangfuseFilters> langfuseFormFilters(const QString &kind, const QString &query)
{
    try {
        return LangfuseFilters(kind, query);
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

QString langfuseFormThreshold(const LangfuseFilters &filters)
{
    return filters.threshold ? JSONValue::numberText(*filters.threshold) : QString();
}

// "above:"/"below:" and the number, when the field reads as one.
std::optional<QString> langfuseFormNumber(const QString &word, QString text, bool dollars)
{
    text = Text::trimmedSpacesAndTabs(text);
    if (dollars) {
        while (text.startsWith(u'$'))
            text.remove(0, 1);
        while (text.endsWith(u'$'))
            text.chop(1);
    }
    const auto value = LangfuseFilters::number(text);
    if (!value)
        return std::nullopt;
    return word + u':' + JSONValue::numberText(*value);
}

} // namespace

QList<std::optional<QString>> LangfuseForms::lists(const QMap<QString, QStringList> &lists, const QStringList &order)
{
    QList<std::optional<QString>> words;
    for (const QString &word : order) {
        QStringList items;
        for (const QString &item : lists.value(word)) {
            const QString cleaned = langfuseFormItem(item);
            if (!cleaned.isEmpty())
                items.append(cleaned);
        }
        words.append(items.isEmpty() ? std::nullopt : std::optional(word + u':' + items.join(u',')));
    }
    return words;
}

namespace {

void langfuseAddAll(KeyValueQueryForms::Words &words, const QList<std::optional<QString>> &list)
{
    for (const auto &word : list)
        words.add(word);
}

} // namespace

std::optional<LangfuseErrorsForm> LangfuseErrorsForm::fromQuery(const QString &query)
{
    const auto f = langfuseFormFilters(u"langfuse.errors"_s, query);
    if (!f)
        return std::nullopt;
    return LangfuseErrorsForm{f->lookback, f->level, f->models, f->names, f->traces, f->environments};
}

QString LangfuseErrorsForm::query() const
{
    KeyValueQueryForms::Words words;
    words.add(u"lookback:"_s + lookback);
    if (level != u"error"_s)
        words.add(u"level:"_s + level);
    langfuseAddAll(words, LangfuseForms::lists({{u"model"_s, models}, {u"name"_s, names}, {u"trace"_s, traces},
                                                {u"environment"_s, environments}},
                                               {u"model"_s, u"name"_s, u"trace"_s, u"environment"_s}));
    return words.text();
}

std::optional<LangfuseCostForm> LangfuseCostForm::fromQuery(const QString &query)
{
    const auto f = langfuseFormFilters(u"langfuse.cost"_s, query);
    if (!f)
        return std::nullopt;
    return LangfuseCostForm{f->window, langfuseFormThreshold(*f), f->per, f->models, f->traces, f->environments};
}

QString LangfuseCostForm::query() const
{
    KeyValueQueryForms::Words words;
    words.add(u"window:"_s + window);
    words.add(langfuseFormNumber(u"above"_s, threshold, true));
    if (per != u"project"_s)
        words.add(u"per:"_s + per);
    langfuseAddAll(words, LangfuseForms::lists({{u"model"_s, models}, {u"trace"_s, traces}, {u"environment"_s, environments}},
                                               {u"model"_s, u"trace"_s, u"environment"_s}));
    return words.text();
}

std::optional<LangfuseLatencyForm> LangfuseLatencyForm::fromQuery(const QString &query)
{
    const auto f = langfuseFormFilters(u"langfuse.latency"_s, query);
    if (!f)
        return std::nullopt;
    return LangfuseLatencyForm{f->window, langfuseFormThreshold(*f), f->per, f->type, f->models, f->names, f->traces,
                               f->environments};
}

QString LangfuseLatencyForm::query() const
{
    KeyValueQueryForms::Words words;
    words.add(u"window:"_s + window);
    words.add(langfuseFormNumber(u"above"_s, threshold, false));
    if (per != u"project"_s)
        words.add(u"per:"_s + per);
    if (type != u"generation"_s)
        words.add(u"type:"_s + type);
    langfuseAddAll(words, LangfuseForms::lists({{u"model"_s, models}, {u"name"_s, names}, {u"trace"_s, traces},
                                                {u"environment"_s, environments}},
                                               {u"model"_s, u"name"_s, u"trace"_s, u"environment"_s}));
    return words.text();
}

std::optional<LangfuseScoresForm> LangfuseScoresForm::fromQuery(const QString &query)
{
    const auto f = langfuseFormFilters(u"langfuse.scores"_s, query);
    if (!f)
        return std::nullopt;
    return LangfuseScoresForm{f->score.value_or(QString()), langfuseFormThreshold(*f), f->lookback,
                              QSet<QString>(f->sources.cbegin(), f->sources.cend()), f->environments};
}

QString LangfuseScoresForm::query() const
{
    KeyValueQueryForms::Words words;
    words.add(KeyValueQueryForms::word(u"score"_s, score));
    words.add(langfuseFormNumber(u"below"_s, threshold, false));
    words.add(u"lookback:"_s + lookback);
    words.add(KeyValueQueryForms::setWord(u"source"_s, sources, LangfuseFilters::allSources()));
    // Environments are cleaned as every other list: a space or a comma
    // typed inside one would otherwise split the word or the list.
    langfuseAddAll(words, LangfuseForms::lists({{u"environment"_s, environments}}, {u"environment"_s}));
    return words.text();
}

std::optional<LangfuseFeedbackForm> LangfuseFeedbackForm::fromQuery(const QString &query)
{
    const auto f = langfuseFormFilters(u"langfuse.feedback"_s, query);
    if (!f)
        return std::nullopt;
    return LangfuseFeedbackForm{f->score.value_or(QString()), f->values, f->lookback, f->environments};
}

QString LangfuseFeedbackForm::query() const
{
    KeyValueQueryForms::Words words;
    words.add(KeyValueQueryForms::word(u"score"_s, score));
    langfuseAddAll(words, LangfuseForms::lists({{u"value"_s, values}}, {u"value"_s}));
    words.add(u"lookback:"_s + lookback);
    langfuseAddAll(words, LangfuseForms::lists({{u"environment"_s, environments}}, {u"environment"_s}));
    return words.text();
}
