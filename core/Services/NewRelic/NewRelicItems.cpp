// The items of New Relic issue rows: at once from the row, and live from
// NerdGraph when the row is opened.

#include "Connectors/KeyValueFilters.h"
#include "Services/NewRelic/NewRelicProvider.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

QString newRelicItemWord(const QString &text)
{
    QString word = text.toLower();
    word.replace(u'_', u' ').replace(u'-', u' ');
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return word;
}

} // namespace

ItemDetail::Tone NewRelicItems::tone(const std::optional<QString> &priority, const std::optional<QString> &state)
{
    const QString upperState = state.value_or(QString()).toUpper();
    if (upperState == u"CLOSED"_s)
        return ItemDetail::Tone::success;
    if (upperState == u"DEACTIVATED"_s)
        return ItemDetail::Tone::neutral;
    if (!priority)
        return ItemDetail::Tone::open;
    const QString upper = priority->toUpper();
    if (upper == u"CRITICAL"_s)
        return ItemDetail::Tone::failed;
    if (upper == u"HIGH"_s)
        return ItemDetail::Tone::warning;
    return ItemDetail::Tone::open;
}

std::optional<ItemDetail> NewRelicItems::issue(const SavedFields &row, const std::optional<QUrl> &web)
{
    if (!row[u"ID"_s] && !row[u"TITLE"_s])
        return std::nullopt;
    ItemDetail item;
    const auto priority = row[u"PRIORITY"_s];
    const auto state = row[u"STATE"_s];
    item.reference = priority ? newRelicItemWord(*priority) : u"Issue"_s;
    item.title = row[u"TITLE"_s].value_or(u"Issue"_s);
    if (state)
        item.state = newRelicItemWord(*state);
    item.tone = tone(priority, state);
    item.url = web;
    const QStringList entities = row.list(u"ENTITIES"_s);
    if (!entities.isEmpty())
        item.facts.append({u"Entities"_s, entities.join(u", "_s)});
    if (const auto types = row[u"ENTITY_TYPES"_s])
        item.facts.append({u"Entity types"_s, *types});
    if (!entities.isEmpty())
        item.glance = {entities.size() == 1 ? entities.first()
                                            : entities.first() + u" +"_s + QString::number(entities.size() - 1)};
    item.remoteImages = true;
    return item;
}

ItemDetail NewRelicItems::issue(const SavedFields &row, const std::function<NewRelicConnection()> &signIn,
                                const ItemClock &clock)
{
    const QString id = *row[u"ID"_s];
    const NewRelicConnection connection = signIn();
    const QString document = NewRelicIssues::document(
        connection.account, u"ids: ["_s + GraphQLText::literal(id) + u"]"_s, std::nullopt, clock.now);    const NewRelicIssuePage page = NewRelicIssues::page(document, connection.client, connection.account);
    const NewRelicIssue *found = nullptr;
    for (const NewRelicIssue &each : page.issues) {
        if (each.issueId == id) {
            found = &each;
            break;
        }
    }
    if (!found)
        throw NewRelicError::gone();
    const ResultRow cells = NewRelicIssues::row(*found);
    QHash<QString, QString> values;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (cells[i])
            values.insert(NewRelicIssues::columns()[i].name, *cells[i]);
    }
    auto item = NewRelicItems::issue(SavedFields(values), NewRelicRegions::web(connection.client.region));
    if (!item)
        throw NewRelicError::gone();
    QStringList titles;
    for (const QString &title : found->title.value_or(QStringList())) {
        if (!Text::trimmedWhitespaceAndNewlines(title).isEmpty())
            titles.append(u"<li>"_s + PlainText::escaped(title) + u"</li>"_s);
    }
    if (titles.size() >= 2)
        item->bodyHTML = u"<h4>Incidents</h4>\n<ul>\n"_s + titles.join(u'\n') + u"\n</ul>"_s;
    item->isLive = true;
    return *item;
}
