#include "Services/Airtable/AirtableQueryForms.h"

#include "Connectors/QueryForms.h"
#include "Services/Airtable/AirtableMonitors.h"
#include "Support/Times.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<AirtableQuery> airtableFormReading(const QString &text, const QString &kind)
{
    try {
        return AirtableQuery::reading(text, kind);
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

QList<std::optional<QString>> airtableFormWords(const QString &base, const QString &table, const QString &view)
{
    return {KeyValueQueryForms::word(u"base"_s, base), KeyValueQueryForms::word(u"table"_s, table),
            KeyValueQueryForms::word(u"view"_s, view)};
}

} // namespace

std::optional<AirtableRecordsForm> AirtableRecordsForm::fromQuery(const QString &text)
{
    const auto read = airtableFormReading(text, u"airtable.records"_s);
    if (!read)
        return std::nullopt;
    return AirtableRecordsForm{read->base, read->table, read->view.value_or(QString()), read->formula};
}

QString AirtableRecordsForm::query() const { return AirtableQuery::text(airtableFormWords(base, table, view), formula); }

const QStringList &AirtableChangesForm::windows()
{
    static const QStringList words{u"1h"_s, u"6h"_s, u"24h"_s, u"7d"_s};
    return words;
}

QString AirtableChangesForm::label(const QString &window) { return TimeWindow::words(window); }

std::optional<AirtableChangesForm> AirtableChangesForm::fromQuery(const QString &text)
{
    const auto read = airtableFormReading(text, u"airtable.changed"_s);
    if (!read)
        return std::nullopt;
    return AirtableChangesForm{read->base, read->table, read->view.value_or(QString()), read->formula,
                               read->within.value_or(defaultWindow())};
}

QString AirtableChangesForm::query() const
{
    auto words = airtableFormWords(base, table, view);
    if (within != defaultWindow())
        words.append(KeyValueQueryForms::word(u"within"_s, within));
    return AirtableQuery::text(words, formula);
}
