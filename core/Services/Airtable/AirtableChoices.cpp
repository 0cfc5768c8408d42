// The lists behind Airtable's pickers: bases, the tables of a base, and the
// views of one table. Ids from other fields are checked before they reach a
// request path.

#include "Services/Airtable/AirtableProvider.h"
#include "Support/Text.h"

using namespace Qt::StringLiterals;

namespace {

const NameCache::Thing airtableChoiceBaseThing{u"airtable.base"_s};
const NameCache::Thing airtableChoiceTableThing{u"airtable.table"_s};
const NameCache::Thing airtableChoiceViewThing{u"airtable.view"_s};

// The service's permission level or view type as words ("read_only" → "Read only").
std::optional<QString> airtableWords(const std::optional<QString> &word)
{
    return word ? std::optional<QString>(Text::wordsOfIdentifier(*word)) : std::nullopt;
}

void airtableRemember(const AirtableSession &airtable, const QString &name, const QString &id,
                      const NameCache::Thing &thing)
{
    if (airtable.names)
        airtable.names->remember(name, id, thing, airtable.connector);
}

QList<Choice> airtableBases(const AirtableSession &airtable, const ChoiceList &, const QString &)
{
    QList<Choice> out;
    const auto bases = AirtableAPI::pages<AirtableBasePage>(airtable.client, {u"meta"_s, u"bases"_s}, {}, u"Bases"_s);
    for (const AirtableBase &base : bases.items) {
        airtableRemember(airtable, base.name, base.id, airtableChoiceBaseThing);
        out.append({base.id, base.name, airtableWords(base.permissionLevel)});
    }
    return out;
}

// The schema of the base the list names; none for a base that is not an id.
std::optional<AirtableSchema> airtableSchema(const AirtableSession &airtable, const ChoiceList &list)
{
    const QString base = list.within.value(u"base"_s);
    if (!AirtableQuery::isBaseID(base))
        return std::nullopt;
    return airtable.client.get<AirtableSchema>(QStringList{u"meta"_s, u"bases"_s, base, u"tables"_s}, {},
                                               u"Base "_s + base);
}

QList<Choice> airtableTables(const AirtableSession &airtable, const ChoiceList &list, const QString &)
{
    QList<Choice> out;
    const auto schema = airtableSchema(airtable, list);
    for (const AirtableTable &table : schema ? schema->tables : QList<AirtableTable>()) {
        airtableRemember(airtable, table.name, table.id, airtableChoiceTableThing);
        const qsizetype n = table.fields.size();
        out.append({table.id, table.name, QString::number(n) + (n == 1 ? u" field"_s : u" fields"_s)});
    }
    return out;
}

QList<Choice> airtableViews(const AirtableSession &airtable, const ChoiceList &list, const QString &)
{
    QList<Choice> out;
    const auto schema = airtableSchema(airtable, list);
    const QString named = list.within.value(u"table"_s);
    const auto table = !schema || named.isEmpty() ? std::nullopt : schema->table(named);
    if (!table)
        return out;
    for (const AirtableTable::View &view : table->views) {
        airtableRemember(airtable, view.name, view.id, airtableChoiceViewThing);
        out.append({view.id, view.name, airtableWords(view.type)});
    }
    return out;
}

} // namespace

QMap<QString, ServicePicker<AirtableSession>> AirtableChoices::pickers()
{
    return {{u"bases"_s, airtableBases}, {u"tables"_s, airtableTables}, {u"views"_s, airtableViews}};
}
