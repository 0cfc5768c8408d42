/*
 * Decides whether a navigation in the embedded view is allowed, cancelled or passed to the
 * browser, with cancel as the answer wherever no rule permits more.
 */
#include "Connectors/PageNavigation.h"

namespace {

QString comparable(const QUrl &address)
{
    if (!address.isValid())
        return {};
    QString text = address.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
    qsizetype start = 0, end = text.size();
    while (start < end && text[start] == u'/')
        ++start;
    while (end > start && text[end - 1] == u'/')
        --end;
    return text.mid(start, end - start);
}

} // namespace

PageNavigation PageNavigation::decide(const std::optional<QUrl> &address, Cause cause, bool isMainFrame,
                                      bool expectsLoad, const std::optional<QUrl> &page)
{
    switch (cause) {
    case Cause::link: {
        if (!address || address->isEmpty())
            return cancel();
        const QString scheme = address->scheme().toLower();
        if (scheme != u"http" && scheme != u"https" && scheme != u"mailto")
            return cancel();
        // A link to a place on the page shown is dropped, since handing it to the browser would
        // open the same page a second time outside the view.
        if (isWithin(*address, page))
            return cancel();
        return openInBrowser(*address);
    }
    case Cause::load:
        // Both conditions are needed: an embedded frame is refused even while a load is expected.
        return isMainFrame && expectsLoad ? allow() : cancel();
    case Cause::other:
        return cancel();
    }
    // Reached only if cause holds a value outside the enumeration.
    return cancel();
}

PageNavigation::Cause PageNavigation::causeOf(int navigationType)
{
    if (navigationType == -1)
        return Cause::load;
    if (navigationType == 0)
        return Cause::link;
    return Cause::other;
}

bool PageNavigation::isWithin(const QUrl &address, const std::optional<QUrl> &page)
{
    if (!address.hasFragment() || !page)
        return false;
    return comparable(address) == comparable(*page);
}
