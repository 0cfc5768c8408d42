/*
 * Talks to Shortcut's REST API and turns its answers into stories or into errors with readable
 * sentences. A client is tied to the fixed API base and carries the token in a header; the search
 * reads page after page through it, and each page's relative link is checked and rebuilt as a full
 * address before it is followed. The collected stories are then freed of duplicates. For replies
 * that fail, one function reads the text in the body, another picks the error from the kind of
 * failure and the status, and the table of rows supplies category and wording.
 */
#include "Services/Shortcut/ShortcutClient.h"

#include "Support/Text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QUrl ShortcutNames::apiBase()
{
    return QUrl(u"https://"_s + apiHost() + u"/api/v3"_s);
}

// The optional words are kept apart in m_said, which the notAllowed row adds to the end of its
// fixed sentence.
ShortcutError ShortcutError::notAllowed(std::optional<QString> said)
{
    ShortcutError e(Kind::notAllowed);
    e.m_said = std::move(said);
    return e;
}

const ShortcutError::Rows &ShortcutError::rows()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The sentences are functions because they depend on the error at hand, such as its
    // m_text.
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const ShortcutError &e) -> QString {
             // With m_said "Read only" the sentence goes on with " Shortcut says: Read only.";
             // without it nothing is added.
             return u"Shortcut did not allow this for the token's member. An Observer's token cannot use the API."_s
                    + (e.m_said ? u" Shortcut says: "_s + *e.m_said + u"."_s : QString());
         }},
        refusedRow(),
        {Kind::gone, CheckErrorCategory::notFound,
         [](const ShortcutError &e) -> QString {
             return u"This "_s + e.m_text + u" no longer exists in Shortcut, or the token cannot see it."_s;
         }},
        {Kind::noState, CheckErrorCategory::configuration,
         [](const ShortcutError &e) -> QString {
             return u"No workflow state "_s + e.m_text + u" in this workspace. Pick the state again."_s;
         }},
        unknownKindRow(),
        {Kind::tokenRefused, CheckErrorCategory::auth,
         [](const ShortcutError &) -> QString {
             return u"The token was refused. It may have been deleted, or its member removed from the workspace. "_s
                    u"Create a new one in Shortcut \u203A Settings \u203A Your Account \u203A API Tokens."_s;
         }},
    };
    return table;
}

// The body {"message":"Bad","errors":{"b":"x","a":"y"}} gives "Bad: a y: b x". A body that is not
// a JSON object, or holds no usable string, gives nothing.
std::optional<QString> ShortcutError::message(QByteArrayView body)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return std::nullopt;
    QStringList parts;
    if (const JSONValue *message = root->member(u"message"); message && message->isString())
        parts.append(message->stringValue());
    if (const JSONValue *errors = root->member(u"errors"); errors && errors->isObject()) {
        QList<std::pair<QString, QString>> entries;
        for (const JSONMember &member : errors->objectValue().members()) {
            if (member.value.isString())
                entries.append({member.name, member.value.stringValue()});
        }
        // Sorting by key makes the sentence the same whatever order the body lists its errors in.
        std::sort(entries.begin(), entries.end(),
                  [](const auto &a, const auto &b) { return Text::compareScalars(a.first, b.first) < 0; });
        for (const auto &[key, value] : entries)
            parts.append(key + u' ' + value);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u": "_s);
}

RESTError<ShortcutError> ShortcutError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                                const std::optional<QString> &said,
                                                const std::optional<QString> &about, const RESTRedactor &)
{
    // The classified kind is decided first; the status is looked at only for kinds that have no
    // case here.
    switch (classified.kind()) {
    case HTTPFetchError::Kind::unauthorized:
        return tokenRefused();
    case HTTPFetchError::Kind::forbidden:
        return notAllowed(said);
    case HTTPFetchError::Kind::notFound:
        // Without a noun for the missing thing there is no sentence to build, so the transport's
        // own error is passed on.
        if (about)
            return gone(*about);
        return classified;
    case HTTPFetchError::Kind::rateLimited:
        return classified;
    default:
        break;
    }
    if (reply.status == 400 || reply.status == 422)
        return refused(said ? *said + u"."_s : u"the request is not valid."_s);
    return classified;
}

ShortcutClient ShortcutAPI::client(const QString &token, std::shared_ptr<HTTPFetching> http)
{
    return ShortcutClient(ShortcutNames::apiBase(), {{u"Shortcut-Token"_s, token}}, {token}, std::move(http));
}

QUrl ShortcutAPI::next(const QString &link)
{
    const auto refuse = [] { return HTTPFetchError::unreadable(u"Shortcut's next page is not on its API"_s); };
    static const QString prefix = u"/api/v3/"_s;
    if (!link.startsWith(prefix) || link.contains(u'#') || link.contains(u'\\'))
        throw refuse();
    // Only the first "?" divides the link; later ones stay in the query.
    const qsizetype mark = link.indexOf(u'?');
    const QString path = mark < 0 ? link : link.left(mark);
    const QString query = mark < 0 ? QString() : link.mid(mark + 1);
    // Every step a plain one: no empty step ("//" would name another host),
    // no "." or ".." (written or percent-encoded) to climb out of the API.
    for (const QString &step : path.mid(1).split(u'/')) {
        // Decoding first exposes steps such as "%2e%2e" or a slash hidden as "%2F".
        const QString decoded = QUrl::fromPercentEncoding(step.toUtf8());
        if (decoded == u"."_s || decoded == u".."_s || decoded.contains(u'/') || decoded.contains(u'\\'))
            throw refuse();
    }
    // The loop lets empty steps through, so they are caught here; a single slash at the end still
    // passes.
    if (path.contains(u"//"_s))
        throw refuse();
    QUrl url;
    // Scheme and host come from constants, never from the link. Strict mode makes a malformed path
    // or query leave the address invalid, which the check below catches.
    url.setScheme(u"https"_s);
    url.setHost(ShortcutNames::apiHost());
    url.setPath(path, QUrl::StrictMode);
    if (mark >= 0)
        url.setQuery(query, QUrl::StrictMode);
    if (!url.isValid() || url.host() != ShortcutNames::apiHost() || !url.path().startsWith(prefix))
        throw refuse();
    return url;
}

namespace {

// An absent "next" marks the last page.
struct ShortcutSearchPage : Wire::Record<ShortcutSearchPage> {
    QList<ShortcutStory> data;
    std::optional<QString> next;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"data", &ShortcutSearchPage::data),
                            Wire::field(u"next", &ShortcutSearchPage::next));
    }
};

} // namespace

Paging::Pages<ShortcutStory> ShortcutAPI::search(const ShortcutClient &client, const QString &text)
{
    const Paging::Rule<ShortcutSearchPage> rule = [](const Paging::Seen &, const ShortcutSearchPage &page) {
        if (!page.next)
            return Paging::Next::end();
        // Checked even on the last page read, before anything is sent to it.
        return Paging::Next::follow(next(*page.next));
    };
    Paging::Pages<ShortcutStory> pages = Paging::collect<ShortcutStory, ShortcutSearchPage>(
        client.url(u"search/stories"_s,
                   {{u"query"_s, text}, {u"page_size"_s, u"100"_s}, {u"detail"_s, u"slim"_s}}),
        [&](const QUrl &url) { return client.get(url, std::nullopt); },
        [](const HTTPReply &reply) { return ShortcutClient::decode<ShortcutSearchPage>(reply); },
        [](ShortcutSearchPage &page) { return std::move(page.data); }, rule, searchPages);
    // Results can shift between two page requests and bring a story back: ids 7, 8 and then 8, 9
    // become 7, 8, 9.
    QSet<qint64> seen;
    QList<ShortcutStory> once;
    for (ShortcutStory &story : pages.items) {
        if (seen.contains(story.id))
            continue;
        seen.insert(story.id);
        once.append(std::move(story));
    }
    pages.items = std::move(once);
    return pages;
}
