// The next page of a "link"-paged list: followed only to https on the same
// host and port as the page just read.

#include "REST/LinkHeader.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The page just read, against which a next link is compared. It names no port, which matters for
// the :443 case below.
const QUrl from(u"https://api.acme.test/items?page=1"_s);

std::optional<QString> nextOf(const QString &header, const QStringList &requiring = {}, const QUrl &page = from)
{
    HTTPReply reply{200, {}, {}};
    // A null string stands for a reply with no Link header at all. An empty but non-null string
    // would still insert one.
    if (!header.isNull())
        reply.headers.insert(u"Link"_s, header);
    const auto next = LinkHeader::next(reply, page, u"Acme"_s, requiring);
    return next ? std::optional(next->toString()) : std::nullopt;
}

QString linkRefusal(const QString &header, const QUrl &page = from)
{
    // Any return without an error gives "followed". The link that was found is not looked at here.
    try {
        nextOf(header, {}, page);
    } catch (const HTTPFetchError &error) {
        return error.message();
    }
    return u"followed"_s;
}

TEST(LinkHeader, FindsTheNextLinkAmongOthers)
{
    const QString prev = u"<https://api.acme.test/items?page=0>; rel=\"prev\""_s;
    const QString next = u"<https://api.acme.test/items?page=2>; rel=\"next\""_s;
    EXPECT_EQ(nextOf(QString()), std::nullopt);
    EXPECT_EQ(nextOf(prev + u", <https://api.acme.test/items?page=9>; rel=\"last\""_s), std::nullopt);
    EXPECT_EQ(nextOf(prev + u", "_s + next), u"https://api.acme.test/items?page=2"_s);
    EXPECT_EQ(nextOf(u"<https://api.acme.test/items?page=2>; rel = \"next\""_s), u"https://api.acme.test/items?page=2"_s);
    // Matching is narrow: rel without quotes, REL in capitals and a target with no closing bracket
    // all count as no next page. They end the list quietly and raise no error.
    EXPECT_EQ(nextOf(u"<https://api.acme.test/items?page=2>; rel=next"_s), std::nullopt);
    EXPECT_EQ(nextOf(u"<https://api.acme.test/items?page=2>; REL=\"next\""_s), std::nullopt);
    EXPECT_EQ(nextOf(u"<https://api.acme.test/items?page=2; rel=\"next\""_s), std::nullopt);
    // A required token must be there too.
    const QString results = u"<https://api.acme.test/x>; rel=\"next\"; results=\"false\""_s;
    // The required token is looked for as written, so a link marked results="false" gives no next
    // page even though its rel is "next".
    EXPECT_EQ(nextOf(results, {u"results=\"true\""_s}), std::nullopt);
    EXPECT_EQ(nextOf(u"<https://api.acme.test/x>; rel=\"next\"; results=\"true\""_s, {u"results=\"true\""_s}),
              u"https://api.acme.test/x"_s);
}

TEST(LinkHeader, RefusesANextPageAwayFromTheHostPortOrHttps)
{
    const QString away = u"The answer could not be read: Acme pointed the next page away from api.acme.test."_s;
    // A relative target is refused along with plain http, another host and another port. Even
    // :443, the default for https, is refused, because the page just read names no port.
    for (const QString &target : {u"/items?page=2"_s, u"http://api.acme.test/items?page=2"_s,
                                  u"https://evil.test/items?page=2"_s, u"https://api.acme.test:8443/items"_s,
                                  u"https://api.acme.test:443/items"_s}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(linkRefusal(u"<"_s + target + u">; rel=\"next\""_s), away);
    }
    // This page address has no host to name, so the sentence falls back to "its API".
    EXPECT_EQ(linkRefusal(u"<https://api.acme.test/x>; rel=\"next\""_s, QUrl(u"file:relative"_s)),
              u"The answer could not be read: Acme pointed the next page away from its API."_s);
}

} // namespace
