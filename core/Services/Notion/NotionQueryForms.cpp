#include "Services/Notion/NotionQueryForms.h"

#include "Connectors/QueryForms.h"
#include "Services/Notion/NotionMonitors.h"
#include "Support/Times.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<NotionQuery> notionFormReading(const QString &text, const QString &kind)
{
    try {
        return NotionQuery::reading(text, kind);
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<NotionRowsForm> NotionRowsForm::fromQuery(const QString &text)
{
    const auto read = notionFormReading(text, u"notion.rows"_s);
    if (!read)
        return std::nullopt;
    return NotionRowsForm{read->source, read->person.value_or(QString()), read->filter};
}

QString NotionRowsForm::query() const
{
    return NotionQuery::text({KeyValueQueryForms::word(u"source"_s, source), KeyValueQueryForms::word(u"person"_s, person)},
                             filter);
}

const QStringList &NotionEditedForm::windows()
{
    static const QStringList words{u"1h"_s, u"6h"_s, u"24h"_s, u"7d"_s};
    return words;
}

QString NotionEditedForm::label(const QString &window) { return TimeWindow::words(window); }

std::optional<NotionEditedForm> NotionEditedForm::fromQuery(const QString &text)
{
    const auto read = notionFormReading(text, u"notion.edited"_s);
    if (!read)
        return std::nullopt;
    NotionEditedForm form;
    form.source = read->source;
    form.person = read->person.value_or(QString());
    form.filter = read->filter;
    form.within = read->within.value_or(defaultWindow());
    form.othersOnly = read->othersOnly;
    return form;
}

QString NotionEditedForm::query() const
{
    return NotionQuery::text({KeyValueQueryForms::word(u"source"_s, source),
                              KeyValueQueryForms::word(u"person"_s, person),
                              within == defaultWindow() ? std::nullopt : KeyValueQueryForms::word(u"within"_s, within),
                              othersOnly ? std::optional<QString>(u"by:others"_s) : std::nullopt},
                             filter);
}

std::optional<NotionCommentsForm> NotionCommentsForm::fromQuery(const QString &text)
{
    const auto read = notionFormReading(text, u"notion.comments"_s);
    if (!read)
        return std::nullopt;
    return NotionCommentsForm{read->pages, read->othersOnly};
}

QString NotionCommentsForm::query() const
{
    KeyValueQueryForms::Words words;
    words.add(KeyValueQueryForms::words(u"page"_s, pages));
    if (othersOnly)
        words.add(u"by:others"_s);
    return words.text();
}
