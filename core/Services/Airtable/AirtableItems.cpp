/*
 * Builds the detail card of an Airtable record in one of two ways. The first needs only a saved
 * row and makes no request, so it shows what the row's summary kept. The other starts in live,
 * which checks the row's ids, signs in, reads the table's schema and then the record, and passes
 * both on to be laid out field by field.
 */
#include "Services/Airtable/AirtableItems.h"

#include "Connectors/KeyValueFilters.h"
#include "Services/Airtable/AirtableProvider.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Support/Times.h"

using namespace Qt::StringLiterals;

namespace {

// Must stay equal to the separator AirtableRows::summary joins with, since the cards split
// summaries on it.
const QString airtableItemDot = u" \u00b7 "_s;

void airtableState(ItemDetail &item, bool changed)
{
    if (changed) {
        item.state = u"Edited"_s;
        item.tone = ItemDetail::Tone::progress;
    } else {
        item.tone = ItemDetail::Tone::neutral;
    }
}

bool airtableLongText(const QString &type) { return type == u"multilineText"_s || type == u"richText"_s; }

} // namespace

// Of the row's cells only "ID" is required; a missing title falls back to it.
std::optional<ItemDetail> AirtableItems::record(const SavedFields &row, bool changed)
{
    const auto id = row[u"ID"_s];
    if (!id)
        return std::nullopt;
    ItemDetail item;
    item.reference = row[u"TABLE"_s].value_or(u"Record"_s);
    item.title = row[u"TITLE"_s].value_or(*id);
    airtableState(item, changed);
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    if (const auto summary = row[u"SUMMARY"_s]) {
        const QStringList parts = summary->split(airtableItemDot);
        for (const QString &part : parts) {
            // Splits at the first ": ", so "Due: 5: late" gives the fact Due with "5: late". A
            // piece with nothing after the colon makes no fact, but can still appear in the
            // glance.
            const qsizetype colon = part.indexOf(u": "_s);
            if (colon >= 0 && colon + 2 < part.size())
                item.facts.append({part.left(colon), part.mid(colon + 2)});
        }
        item.glance = parts.mid(0, 2);
    }
    item.remoteImages = true;
    return item;
}

ItemDetail AirtableItems::record(const AirtableRecord &record, const QString &base, const AirtableTable &table,
                                 bool changed)
{
    ItemDetail item;
    item.reference = table.name;
    item.title = AirtableRows::title(record, table).value_or(record.id);
    airtableState(item, changed);
    item.url = WebLink::url(AirtableRows::link(base, table.id, record.id));
    item.date = ISOTime::date(record.createdTime);
    QStringList blocks;
    for (const AirtableTable::Field &field : table.fields) {
        // The primary field is left out here because the title comes from it.
        if (table.primaryFieldId && field.id == *table.primaryFieldId)
            continue;
        const QString cell = record.cell(field.name);
        // Trimming is only for the test; a cell that is kept goes on with its own spacing.
        if (Text::trimmedWhitespaceAndNewlines(cell).isEmpty())
            continue;
        if (!airtableLongText(field.type)) {
            item.facts.append({field.name, cell});
            continue;
        }
        QString name = field.name;
        // The ampersand goes first, or the entities added after it would be escaped again: "A<B"
        // must become "A&lt;B", not "A&amp;lt;B".
        name.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s).replace(u'"', u"&quot;"_s);
        name.replace(u"\r\n"_s, u"\n"_s);
        blocks.append(u"<h4>"_s + name + u"</h4>\n"_s + PlainText::html(cell));
    }
    if (!blocks.isEmpty())
        item.bodyHTML = blocks.join(u'\n');
    if (const auto summary = AirtableRows::summary(record, table))
        item.glance = summary->split(airtableItemDot).mid(0, 2);
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

// ---------------------------------------------------------------- the provider's side

ItemDetail AirtableItems::live(const SavedFields &row, bool changed, const std::function<AirtableSession()> &signIn)
{
    const auto base = row[u"BASE"_s];
    const auto tableId = row[u"TABLE_ID"_s];
    const auto id = row[u"ID"_s];
    // All three ids are checked before signing in, so a row that cannot be used costs no request,
    // and no unchecked text reaches a path.
    if (!base || !AirtableQuery::isBaseID(*base) || !tableId || !KeyValueFilters::isName(*tableId) || !id
        || !KeyValueFilters::isName(*id))
        throw AirtableError::invalid(u"This alert's row does not say which Airtable record it is."_s);
    const AirtableSession airtable = signIn();
    // The schema is needed as well as the record, whose cells are keyed by field name and carry
    // neither field types nor the primary field.
    const auto schema = airtable.client.get<AirtableSchema>(QStringList{u"meta"_s, u"bases"_s, *base, u"tables"_s},
                                                            {}, u"Base "_s + *base);
    const auto table = schema.table(*tableId);
    // The message prefers the table name saved in the row and falls back to the id.
    if (!table)
        throw AirtableError::gone(u"Table "_s + row[u"TABLE"_s].value_or(*tableId));
    const auto record = AirtableAPI::decode<AirtableRecord>(
        airtable.client.get(airtable.client.url({*base, table->id, *id}, {}), u"This record"_s));
    return AirtableItems::record(record, *base, *table, changed);
}
