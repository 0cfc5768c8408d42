/*
 * Fills the three status-page form structs from a monitor's query text, through the same
 * StatusPageQuery parsing for each kind. A missing page or level becomes an empty string, and the
 * minus flags are turned round into the positive booleans the forms hold.
 */
#include "Services/StatusPage/StatusPageQueryForms.h"

#include "Services/StatusPage/StatusPageClient.h"

using namespace Qt::StringLiterals;

const QStringList &StatusPageIncidentsForm::levels() { return StatusPageWords::levels(); }
const QStringList &StatusPageStatusForm::levels() { return StatusPageWords::levels(); }

StatusPageIncidentsForm StatusPageIncidentsForm::read(const QString &query)
{
    const KeyValueFilters words = StatusPageQuery::filters(StatusPageKindWords::incidents(), query);
    // The text "page:github impact:major -updates" gives github, major and false; without the flag
    // the last value is true.
    return {words.first(u"page"_s).value_or(QString()),
            StatusPageQuery::levelOf(words, u"impact"_s).value_or(QString()), !words.flags.contains(u"-updates"_s)};
}

StatusPageComponentsForm StatusPageComponentsForm::read(const QString &query)
{
    const KeyValueFilters words = StatusPageQuery::filters(StatusPageKindWords::components(), query);
    // Page takes its first value, component its whole list. Without a component word the list is
    // empty, which the card words as every component.
    return {words.first(u"page"_s).value_or(QString()), words.values.value(u"component"_s),
            !words.flags.contains(u"-maintenance"_s)};
}

StatusPageStatusForm StatusPageStatusForm::read(const QString &query)
{
    const KeyValueFilters words = StatusPageQuery::filters(StatusPageKindWords::status(), query);
    return {words.first(u"page"_s).value_or(QString()), StatusPageQuery::levelOf(words, u"level"_s).value_or(QString())};
}
