/*
 * Rebuilds an address with one query item replaced, which the paging rules use to ask for the next
 * page.
 */
#include "REST/Paging.h"

std::optional<QUrl> Paging::withQueryItem(const QUrl &url, const QString &name, const QString &value)
{
    const std::optional<QString> encodedName = URLEncoding::encode(name);
    const std::optional<QString> encodedValue = URLEncoding::encode(value);
    if (!encodedName || !encodedValue || !url.isValid())
        return std::nullopt;
    // The query as sent, item by item, so every other item keeps its exact encoding.
    QStringList items;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &item : query.split(u'&', Qt::SkipEmptyParts)) {
        // Names are compared encoded, and every item of that name is dropped: setting cursor to b
        // in cursor=a&limit=5 gives limit=5&cursor=b.
        if (item.section(u'=', 0, 0) != *encodedName)
            items.append(item);
    }
    items.append(*encodedName + u'=' + *encodedValue);
    QUrl next = url;
    next.setQuery(items.join(u'&'), QUrl::StrictMode);
    if (!next.isValid())
        return std::nullopt;
    return next;
}
