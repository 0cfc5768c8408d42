/*
 * Builds the detail item for a feed entry in two stages. The first works from a saved result row
 * alone, without reading the feed. The second starts from that item and lays a fresh reading of
 * the entry over it, so a title, link, author, date or body the feed leaves out keeps its saved
 * value.
 */
#include "Services/Feeds/RSSProvider.h"

#include "Connectors/ItemFields.h"
#include "Support/WebError.h"
#include "Transports/WebAccess.h"
#include "Transports/WebFetch.h"

#include <QtCore/QTimeZone>

using namespace Qt::StringLiterals;

std::optional<ItemDetail> RSSItems::entry(const SavedFields &row)
{
    // Either one is enough to show something: an absent title gives way to the id further down,
    // which this test guarantees is there to read.
    const std::optional<QString> title = row[u"TITLE"_s];
    const std::optional<QString> id = row[u"ID"_s];
    if (!title && !id)
        return std::nullopt;
    ItemDetail item;
    if (const std::optional<QString> feed = row[u"FEED"_s]) {
        item.reference = *feed;
    } else if (const std::optional<QString> address = row[u"FEED_URL"_s]) {
        // An address that cannot be parsed is shown as it was saved, so a bad one does not cost
        // the reader the whole item.
        try {
            item.reference = WebAddress::display(WebAddress::url(*address));
        } catch (const WebError &) {
            item.reference = *address;
        }
    } else {
        item.reference = u"Feed"_s;
    }
    item.title = title ? *title : *id;
    item.tone = ItemDetail::Tone::open;
    item.url = WebLink::url(row[u"LINK"_s]);
    if (const std::optional<QString> author = row[u"AUTHOR"_s])
        item.author = ItemDetail::Person{*author, std::nullopt};
    item.date = row.date(u"PUBLISHED"_s, QTimeZone::systemTimeZone());
    for (const QString &category : row.list(u"CATEGORIES"_s))
        item.labels.append(ItemDetail::Label{category, std::nullopt});
    // The row holds plain text, since RSSEntries::result strips the markup, so it is turned into
    // HTML for a field that views read as HTML.
    if (const std::optional<QString> summary = row[u"SUMMARY"_s])
        item.bodyHTML = PlainText::html(*summary);
    return item;
}

ItemDetail RSSItems::entry(const Feed::Entry &entry, const Feed &feed, const ItemDetail &saved)
{
    ItemDetail item = saved;
    if (std::optional<QString> title = entry.title())
        item.title = std::move(*title);
    if (feed.title)
        item.reference = *feed.title;
    if (const std::optional<QUrl> url = WebLink::url(entry.link()))
        item.url = url;
    if (std::optional<QString> author = entry.author())
        item.author = ItemDetail::Person{std::move(*author), std::nullopt};
    if (entry.published())
        item.date = entry.published();
    // Labels are replaced, not merged: the saved item already carries the row's categories, and
    // appending to them would show each twice.
    item.labels.clear();
    for (const QString &category : entry.categories())
        item.labels.append(ItemDetail::Label{category, std::nullopt});
    // The feed's own HTML: the views show it only through the sanitiser.
    if (std::optional<QString> content = entry.content())
        item.bodyHTML = std::move(content);
    else if (std::optional<QString> summary = entry.summary())
        item.bodyHTML = std::move(summary);
    item.facts.clear();
    if (feed.title && !feed.title->isEmpty())
        item.facts.append({u"Feed"_s, *feed.title});
    if (feed.link && !feed.link->isEmpty())
        item.facts.append({u"Site"_s, *feed.link});
    // rssLiveEntry sets this for a vanished entry too, so it marks that the feed was read again,
    // not that the entry is still in it.
    item.isLive = true;
    return item;
}

QString RSSProvider::openTitle() const
{
    return u"Open Article"_s;
}
