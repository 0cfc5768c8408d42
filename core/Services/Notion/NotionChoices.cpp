// The lists behind Notion's pickers: data sources and pages found by
// Notion's search, and the people properties of one data source. Search
// texts travel only inside the serialised body.

#include "Services/Notion/NotionProvider.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

const NameCache::Thing notionChoiceSourceThing{u"notion.source"_s};
const NameCache::Thing notionChoicePageThing{u"notion.page"_s};
const NameCache::Thing notionChoicePropertyThing{u"notion.property"_s};

// One record decodes both kinds of search result: a data source carries its title at the top
// level, a page carries it inside its properties. Both members are optional for that reason.
struct NotionChoiceHit : Wire::Record<NotionChoiceHit> {
    QString object, id;
    std::optional<QList<NotionRichText>> title;
    std::optional<NotionProperties> properties;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"object", &NotionChoiceHit::object), Wire::field(u"id", &NotionChoiceHit::id),
                            Wire::field(u"title", &NotionChoiceHit::title),
                            Wire::field(u"properties", &NotionChoiceHit::properties));
    }
};

} // namespace

// Prefers the top-level title, then the property of type title, then Untitled. Trimming serves
// just the blank test: the text is returned with its own spacing.
QString NotionProvider::searchName(const std::optional<QList<NotionRichText>> &title,
                                   const std::optional<NotionProperties> &properties)
{
    const QString text = NotionRichText::text(title);
    if (!Text::trimmedWhitespaceAndNewlines(text).isEmpty())
        return text;
    if (properties) {
        for (const auto &[name, property] : properties->entries) {
            if (property.value.type != u"title"_s)
                continue;
            if (!Text::trimmedWhitespaceAndNewlines(property.value.text).isEmpty())
                return property.value.text;
            // A page has a single title property, so a blank one ends the scan.
            break;
        }
    }
    return u"Untitled"_s;
}

namespace {

// Lists the people columns of the data source named under source in list.within, reading its
// schema afresh on each call.
QList<Choice> notionPeople(const NotionSession &notion, const ChoiceList &list, const QString &)
{
    QList<Choice> out;
    const QString source = list.within.value(u"source"_s);
    // With no source picked yet the list is empty, not an error. The ID check also keeps other
    // text out of the request path.
    if (source.isEmpty() || !NotionQuery::isID(source))
        return out;
    const auto dataSource =
        notion.client.get<NotionDataSource>(u"data_sources/"_s + source, {}, u"This database"_s);
    QList<NotionSchema::Column> people;
    if (dataSource.properties) {
        for (const auto &[name, column] : dataSource.properties->entries) {
            if (column.type == u"people"_s)
                people.append(column);
        }
    }
    // Comparing by scalars keeps the order independent of locale; columns that compare equal stay
    // in schema order.
    std::stable_sort(people.begin(), people.end(),
                     [](const auto &a, const auto &b) { return Text::compareScalars(a.name, b.name) < 0; });
    for (const NotionSchema::Column &column : people) {
        // The name cache is optional, so the pointer is tested before each use.
        if (notion.names)
            notion.names->remember(column.name, column.id, notionChoicePropertyThing, notion.connector);
        out.append({column.id, column.name, std::nullopt});
    }
    return out;
}

// Data sources or pages (`object`) found by Notion's search.
QList<Choice> notionSearch(const NotionSession &notion, const ChoiceList &list, const QString &object,
                           const NameCache::Thing *thing)
{
    QList<Choice> out;
    // An unpaired surrogate has no valid UTF-8 form, so such a text is refused before a request is
    // made.
    if (!QStringView(list.search).isValidUtf16())
        throw NotionError::invalid(u"The filter cannot be sent to Notion as written."_s);
    JSONObject body{
        {u"filter"_s, JSONValue::fromObject({{u"property"_s, JSONValue::fromString(u"object"_s)},
                                             {u"value"_s, JSONValue::fromString(object)}})},
        {u"sort"_s, JSONValue::fromObject({{u"direction"_s, JSONValue::fromString(u"descending"_s)},
                                           {u"timestamp"_s, JSONValue::fromString(u"last_edited_time"_s)}})}};
    if (!list.search.isEmpty())
        body.insert(u"query"_s, JSONValue::fromString(list.search));
    QList<NotionChoiceHit> hits;
    // The list of sources without a search text goes through pagesPost. A typed search, or a list
    // of pages, takes the results of one reply, which the descending sort fills with the latest
    // edits.
    if (list.name == u"sources"_s && list.search.isEmpty())
        hits = NotionAPI::pagesPost<NotionChoiceHit>(notion.client, u"search"_s, body, u"Search"_s).items;
    else
        hits = notion.client.post<NotionList<NotionChoiceHit>>(u"search"_s, NotionAPI::body(body), u"Search"_s).results;
    for (const NotionChoiceHit &hit : hits) {
        // The body already filters by object; this check keeps a hit of another type from being
        // offered or remembered under the wrong thing.
        if (hit.object != object)
            continue;
        const QString name = NotionProvider::searchName(hit.title, hit.properties);
        if (notion.names)
            notion.names->remember(name, hit.id, *thing, notion.connector);
        out.append({hit.id, name, std::nullopt});
    }
    return out;
}

} // namespace

// Both searches share notionSearch and differ in object type and cache thing. The key "sources" is
// also the list name notionSearch tests for, so the two spellings must stay equal.
QMap<QString, ServicePicker<NotionSession>> NotionChoices::pickers()
{
    return {{u"people"_s, notionPeople},
            {u"sources"_s,
             [](const NotionSession &notion, const ChoiceList &list, const QString &) {
                 return notionSearch(notion, list, u"data_source"_s, &notionChoiceSourceThing);
             }},
            {u"pages"_s, [](const NotionSession &notion, const ChoiceList &list, const QString &) {
                 return notionSearch(notion, list, u"page"_s, &notionChoicePageThing);
             }}};
}
