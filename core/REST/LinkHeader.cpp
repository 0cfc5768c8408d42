/*
 * Scans a link header one bracketed address at a time, takes the first whose parameters hold every
 * wanted token, and returns it only after checking it against the page it came from.
 */
#include "REST/LinkHeader.h"

std::optional<QUrl> LinkHeader::next(const HTTPReply &reply, const QUrl &from, const QString &service,
                                     const QStringList &requiring)
{
    const std::optional<QString> header = reply.header(u"link");
    if (!header)
        return std::nullopt;
    QStringList wanted{QStringLiteral("rel=\"next\"")};
    wanted.append(requiring);

    const QString &text = *header;
    qsizetype open = text.indexOf(u'<');
    std::optional<QString> chosen;
    while (open >= 0) {
        const qsizetype close = text.indexOf(u'>', open + 1);
        if (close < 0)
            return std::nullopt;
        // Parameters run up to the next opening bracket, or to the end of the text when none
        // follows, since mid reads a length of -1 as the rest.
        const qsizetype following = text.indexOf(u'<', close + 1);
        QString parameters = text.mid(close + 1, following < 0 ? -1 : following - close - 1);
        parameters.remove(u' ');
        const bool matches = std::all_of(wanted.cbegin(), wanted.cend(),
                                         [&](const QString &token) { return parameters.contains(token); });
        if (matches) {
            chosen = text.mid(open + 1, close - open - 1);
            break;
        }
        open = following;
    }
    if (!chosen)
        return std::nullopt;

    const QUrl url(*chosen, QUrl::StrictMode);
    const bool sameHost = url.host() == from.host();
    const bool samePort = url.port() == from.port();
    // The raw text must begin with https: in lower case, and a port left out reads as -1, so an
    // address spelling out :443 does not match a page address without one.
    if (!url.isValid() || url.isRelative() || !chosen->startsWith(u"https:") || !sameHost || !samePort) {
        const QString home = from.host().isEmpty() ? QStringLiteral("its API") : from.host();
        throw HTTPFetchError::unreadable(service + QStringLiteral(" pointed the next page away from ") + home);
    }
    return url;
}
