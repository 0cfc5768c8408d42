// The lists behind Airtable's pickers: bases, the tables of a base, and the
// views of one table. Ids from other fields are checked before they reach a
// request path.

#include "Services/Airtable/AirtableProvider.h"

using namespace Qt::StringLiterals;

namespace {

const NameCache::Thing airtableChoiceBaseThing{u"airtable.base"_s};
const NameCache::Thing airtableChoiceTableThing{u"airtable.table"_s};
const NameCache::Thing airtableChoiceViewThing{u"airtable.view"_s};

} // namespace

std::optional<QString> AirtableProvider::levelWords(const std::optional<QString> &word)
{
    if (!word)
        return std::nullopt;
    QString text = *word;
    text.replace(u'_', u' ').replace(u'-', u' ');
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QList<Choice> AirtableProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    const AirtableSession airtable = session(connector);
    QList<Choice> out;
    const auto remember = [&](const QString &name, const QString &id, const NameCache::Thing &thing) {
        if (airtable.names)
            airtable.names->remember(name, id, thing, airtable.connector);
    };
    if (list.name == u"bases"_s) {
        const auto bases = AirtableAPI::pages<AirtableBasePage>(airtable.client, {u"meta"_s, u"bases"_s}, {}, u"Bases"_s);
        for (const AirtableBase &base : bases.items) {
            remember(base.name, base.id, airtableChoiceBaseThing);
            out.append({base.id, base.name, levelWords(base.permissionLevel)});
        }
        return out;
    }
    if (list.name != u"tables"_s && list.name != u"views"_s)
        throw AirtableError::invalid(u"Airtable has no list named "_s + list.name + u"."_s);
    const QString base = list.within.value(u"base"_s);
    if (!AirtableQuery::isBaseID(base))
        return out;
    const auto schema = airtable.client.get<AirtableSchema>(QStringList{u"meta"_s, u"bases"_s, base, u"tables"_s}, {},
                                                            u"Base "_s + base);
    if (list.name == u"tables"_s) {
        for (const AirtableTable &table : schema.tables) {
            remember(table.name, table.id, airtableChoiceTableThing);
            const qsizetype n = table.fields.size();
            out.append({table.id, table.name, QString::number(n) + (n == 1 ? u" field"_s : u" fields"_s)});
        }
        return out;
    }
    const QString named = list.within.value(u"table"_s);
    const auto table = named.isEmpty() ? std::nullopt : schema.table(named);
    if (!table)
        return out;
    for (const AirtableTable::View &view : table->views) {
        remember(view.name, view.id, airtableChoiceViewThing);
        out.append({view.id, view.name, levelWords(view.type)});
    }
    return out;
}
