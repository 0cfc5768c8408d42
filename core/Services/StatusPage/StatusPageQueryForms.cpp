#include "Services/StatusPage/StatusPageQueryForms.h"

#include "Services/StatusPage/StatusPageClient.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<KeyValueFilters> statusPageFormWords(const QString &kind, const QString &query)
{
    try {
        return StatusPageQuery::filters(kind, query);
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

std::optional<QString> statusPageFormLevel(const KeyValueFilters &words, const QString &key, bool &ok)
{
    try {
        return StatusPageQuery::levelOf(words, key);
    } catch (const QuenlarkError &) {
        ok = false;
        return std::nullopt;
    }
}

QString statusPageFormJoin(const QStringList &words)
{
    return words.join(u' ');
}

} // namespace

const QStringList &StatusPageIncidentsForm::levels() { return StatusPageWords::levels(); }
const QStringList &StatusPageStatusForm::levels() { return StatusPageWords::levels(); }

std::optional<StatusPageIncidentsForm> StatusPageIncidentsForm::fromQuery(const QString &query)
{
    const auto words = statusPageFormWords(u"statuspage.incidents"_s, query);
    if (!words)
        return std::nullopt;
    bool ok = true;
    const auto impact = statusPageFormLevel(*words, u"impact"_s, ok);
    if (!ok)
        return std::nullopt;
    return StatusPageIncidentsForm{words->first(u"page"_s).value_or(QString()), impact.value_or(QString()),
                                   !words->flags.contains(u"-updates"_s)};
}

QString StatusPageIncidentsForm::query() const
{
    QStringList words;
    if (const auto word = KeyValueQueryForms::word(u"page"_s, page))
        words.append(*word);
    if (const auto word = KeyValueQueryForms::word(u"impact"_s, impact))
        words.append(*word);
    if (!updates)
        words.append(u"-updates"_s);
    return statusPageFormJoin(words);
}

std::optional<StatusPageComponentsForm> StatusPageComponentsForm::fromQuery(const QString &query)
{
    const auto words = statusPageFormWords(u"statuspage.components"_s, query);
    if (!words)
        return std::nullopt;
    return StatusPageComponentsForm{words->first(u"page"_s).value_or(QString()), words->values.value(u"component"_s),
                                    !words->flags.contains(u"-maintenance"_s)};
}

QString StatusPageComponentsForm::query() const
{
    QStringList words;
    if (const auto word = KeyValueQueryForms::word(u"page"_s, page))
        words.append(*word);
    words += KeyValueQueryForms::words(u"component"_s, components);
    if (!maintenance)
        words.append(u"-maintenance"_s);
    return statusPageFormJoin(words);
}

std::optional<StatusPageStatusForm> StatusPageStatusForm::fromQuery(const QString &query)
{
    const auto words = statusPageFormWords(u"statuspage.status"_s, query);
    if (!words)
        return std::nullopt;
    bool ok = true;
    const auto level = statusPageFormLevel(*words, u"level"_s, ok);
    if (!ok)
        return std::nullopt;
    return StatusPageStatusForm{words->first(u"page"_s).value_or(QString()), level.value_or(QString())};
}

QString StatusPageStatusForm::query() const
{
    QStringList words;
    if (const auto word = KeyValueQueryForms::word(u"page"_s, page))
        words.append(*word);
    if (const auto word = KeyValueQueryForms::word(u"level"_s, level))
        words.append(*word);
    return statusPageFormJoin(words);
}
