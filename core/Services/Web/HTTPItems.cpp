/*
 * Turns saved alert rows of the three HTTP checks into detail items, either from the row alone or
 * from the row plus a fresh read of its address. The value, element and page builders take an
 * optional Now: without it they show what was saved, with it they also say whether the alert still
 * stands. The live functions check the row's address, sign in, fetch, fill a Now and hand it to
 * the matching builder. A builder returns nothing when the row lacks the field that identifies it,
 * and the live functions turn that into an error.
 */
#include "Services/Web/HTTPProvider.h"

#include "Connectors/ItemFields.h"
#include "Services/Web/WebPhrases.h"
#include "Support/Text.h"
#include "Support/WebError.h"
#include "Transports/CheckDeadline.h"
#include "Transports/WebAccess.h"
#include "Transports/WebFetch.h"

using namespace Qt::StringLiterals;

namespace {

// Shown by the live functions both when a row has no address and when a builder finds its
// identifying field absent.
const QString httpItemsNoRow = u"This alert's row does not say which address or value it is about."_s;

QString httpItemsBlock(const QString &text)
{
    // The text comes from a remote answer, so it is escaped before it goes into HTML. Markup
    // inside a value is then displayed as text, and the pre element keeps the line breaks of
    // pretty-printed JSON.
    return u"<pre>"_s + PlainText::escaped(text) + u"</pre>"_s;
}

// The facts with an empty or absent value left out.
QList<ItemDetailFact> httpItemsFacts(const QList<std::pair<QString, std::optional<QString>>> &entries)
{
    QList<ItemDetailFact> facts;
    for (const auto &[label, value] : entries) {
        // Dropping empty entries here lets the builders list each possible fact unconditionally
        // and pass nullopt for those that do not apply, such as the live facts of a saved item.
        if (value && !value->isEmpty())
            facts.append({label, *value});
    }
    return facts;
}

// The fields shared by the three builders. The item counts as live exactly when the caller was
// given a Now.
ItemDetail httpItemsBase(const SavedFields &row, bool live)
{
    ItemDetail item;
    item.reference = HTTPItems::reference(row);
    item.remoteImages = true;
    item.isLive = live;
    return item;
}

} // namespace

// Gives the short form of the row's address. A row without a URL is called HTTP, and an address
// that cannot be parsed is shown as saved, so a WebError from a bad address never stops the item
// from being built.
QString HTTPItems::reference(const SavedFields &row)
{
    const std::optional<QString> url = row[u"URL"_s];
    if (!url)
        return u"HTTP"_s;
    try {
        return WebAddress::display(WebAddress::url(*url));
    } catch (const WebError &) {
        return *url;
    }
}

// Builds the item of an http.value row. PATH is required; a missing VALUE is normal and means
// nothing was found at the path when the alert was made.
std::optional<ItemDetail> HTTPItems::value(const SavedFields &row, const std::optional<Now> &now)
{
    const std::optional<QString> path = row[u"PATH"_s];
    if (!path)
        return std::nullopt;
    const std::optional<QString> saved = row[u"VALUE"_s];
    HTTPRule rule;
    // RULE holds the text written by HTTPRule::word. A word that fromWord cannot read is treated
    // as a changes rule, so the item still opens.
    if (const std::optional<QString> word = row[u"RULE"_s])
        rule = HTTPRule::fromWord(*word).value_or(HTTPRule::changes());
    const bool changes = rule.kind == HTTPRule::Kind::changes;

    ItemDetail item = httpItemsBase(row, now.has_value());
    if (!changes) {
        // The rule's label doubles as the state, with its first letter raised: a rule saved as
        // above:100 reads "Above 100".
        QString state = rule.label();
        state.replace(u'_', u' ').replace(u'-', u' ');
        if (!state.isEmpty())
            state[0] = state[0].toUpper();
        item.state = state;
    } else if (!saved) {
        item.state = u"Missing"_s;
    }
    item.title = *path + u" = "_s + saved.value_or(u"missing"_s);
    item.tone = ItemDetail::Tone::warning;
    item.url = WebLink::url(row[u"URL"_s]);
    if (saved)
        item.bodyHTML = httpItemsBlock(*saved);

    std::optional<QString> valueNow;
    // Two kinds of absence differ here. No Now leaves the fact out altogether, while a Now without
    // a value says "missing".
    if (now)
        valueNow = now->value ? now->value->text() : u"missing"_s;
    item.facts = httpItemsFacts({
        {u"Path"_s, path},
        {u"Rule"_s, changes ? u"Any change"_s : rule.label()},
        {u"Value now"_s, valueNow},
        {u"Value when alerted"_s, saved.value_or(u"missing"_s)},
        {u"Type"_s, row[u"TYPE"_s]},
        {u"HTTP status"_s, now ? std::optional(QString::number(now->status)) : std::nullopt},
    });
    if (now) {
        // A changes rule has no condition that could stop holding, so it is never marked cleared.
        // For the others a vanished value goes through the rule too: above, below and equals
        // clear, but a not rule still holds.
        if (!changes && !rule.holds(now->value)) {
            item.state = u"Cleared"_s;
            item.tone = ItemDetail::Tone::success;
        }
        // The fresh value replaces the saved body, and a value that is now gone removes it, so old
        // text is not shown as if it were current.
        item.bodyHTML = now->value ? std::optional(httpItemsBlock(now->value->pretty())) : std::nullopt;
    }
    return item;
}

// Builds the item of an http.items row, which needs KEY. The saved element supplies the body until
// a fresh one is found.
std::optional<ItemDetail> HTTPItems::element(const SavedFields &row, const std::optional<Now> &now)
{
    const std::optional<QString> key = row[u"KEY"_s];
    if (!key)
        return std::nullopt;
    ItemDetail item = httpItemsBase(row, now.has_value());
    if (const std::optional<QString> saved = row[u"VALUE"_s]) {
        // VALUE holds the element's text, which need not be JSON when the element was a plain
        // string. Text that does not parse is shown unchanged.
        const std::optional<JSONValue> json = JSONValue::parse(saved->toUtf8());
        item.bodyHTML = httpItemsBlock(json ? json->pretty() : *saved);
    }
    item.title = row[u"TITLE"_s].value_or(*key);
    item.url = WebLink::url(row[u"LINK"_s]);
    // An element without a usable link of its own opens the address of the list instead.
    if (!item.url)
        item.url = WebLink::url(row[u"URL"_s]);
    item.glance = {*key};
    item.tone = ItemDetail::Tone::open;
    std::optional<QString> gone;
    if (now && !now->value)
        gone = u"no longer in the list"_s;
    item.facts = httpItemsFacts({
        {u"Key"_s, key},
        {u"List"_s, row[u"PATH"_s]},
        {u"HTTP status"_s, now ? std::optional(QString::number(now->status)) : std::nullopt},
        {u"Now"_s, gone},
    });
    if (now) {
        // An element that has left the list keeps the saved body set above, so the reader can
        // still see what it was.
        if (!now->value) {
            item.state = u"Gone"_s;
            item.tone = ItemDetail::Tone::neutral;
        } else {
            item.bodyHTML = httpItemsBlock(now->value->pretty());
        }
    }
    return item;
}

// Builds the item of an http.page row. CHECK decides how the rest is read: contains and lacks use
// the phrase in TEXT, and other words are handled as a status check.
std::optional<ItemDetail> HTTPItems::page(const SavedFields &row, const std::optional<Now> &now)
{
    const std::optional<QString> check = row[u"CHECK"_s];
    if (!check)
        return std::nullopt;
    const QString phrase = row[u"TEXT"_s].value_or(QString());
    ItemDetail item = httpItemsBase(row, now.has_value());
    const bool contains = *check == u"contains";
    const bool lacks = *check == u"lacks";
    if (contains) {
        item.title = u"Says \u201C"_s + phrase + u"\u201D"_s;
        item.state = u"Found"_s;
        item.tone = ItemDetail::Tone::success;
    } else if (lacks) {
        item.title = u"No longer says \u201C"_s + phrase + u"\u201D"_s;
        item.state = u"Missing"_s;
        item.tone = ItemDetail::Tone::warning;
    } else {
        item.title = u"Status "_s + row[u"STATUS"_s].value_or(u"unknown"_s);
        item.state = u"Failing"_s;
        item.tone = ItemDetail::Tone::failed;
    }
    item.url = WebLink::url(row[u"URL"_s]);

    std::optional<QString> title = row[u"TITLE"_s];
    std::optional<QString> saysNow;
    if (now) {
        if (contains || lacks) {
            // A reply without a body counts as not saying the phrase, which clears a contains
            // alert and leaves a lacks alert standing.
            const bool says = now->body && HTTPPage::says(*now->body, phrase);
            saysNow = says ? u"yes"_s : u"no"_s;
            // The alert clears when the page shows the opposite of what was saved: contains with
            // the phrase gone, or lacks with the phrase back.
            if ((contains && !says) || (lacks && says)) {
                item.state = u"Cleared"_s;
                item.tone = ItemDetail::Tone::success;
            }
        } else if (now->status >= 200 && now->status <= 299) {
            item.state = u"Up"_s;
            item.tone = ItemDetail::Tone::success;
        }
        if (now->body) {
            // The saved title stays when the fresh page has none, so an error page without a title
            // does not blank the fact.
            if (const std::optional<QString> fresh = HTTPPage::title(*now->body))
                title = fresh;
        }
    }
    item.facts = httpItemsFacts({
        {u"Page title"_s, title},
        {u"Status when alerted"_s, row[u"STATUS"_s]},
        {u"Status now"_s, now ? std::optional(QString::number(now->status)) : std::nullopt},
        {u"Content type"_s, row[u"TYPE"_s]},
        {u"Content type now"_s, now ? now->type : std::nullopt},
        {u"Says it now"_s, saysNow},
    });
    return item;
}

QString HTTPProvider::openTitle() const
{
    return u"Open Address"_s;
}

namespace {

// Marked noreturn so that callers can go on to dereference the optional they have just tested.
[[noreturn]] void httpItemsUnnamed()
{
    throw WebError::invalid(httpItemsNoRow);
}

// The row's address signed in to: its client and the address checked
// against the connector's site.
std::pair<WebClient, QUrl> httpItemsAddress(const SavedFields &row, const LiveDetail<WebClient>::SignIn &signIn)
{
    const std::optional<QString> address = row[u"URL"_s];
    if (!address)
        httpItemsUnnamed();
    // Signing in waits until the row is known to have an address, so an unusable row fails before
    // that work is done.
    WebClient web = signIn();
    QUrl url = web.access.address(*address);
    return {std::move(web), std::move(url)};
}

// Unwraps a builder's result, turning the nullopt of an incomplete row into the error that the
// caller of a live function receives.
ItemDetail httpItemsBuilt(const std::optional<ItemDetail> &built)
{
    if (!built)
        httpItemsUnnamed();
    return *built;
}

// The items body rebuilt from a saved row.
QString httpItemsQuery(const SavedFields &row)
{
    QString body = u"url:"_s + row[u"URL"_s].value_or(QString()) + u" items:"_s + row[u"PATH"_s].value_or(u"$"_s);
    if (const std::optional<QString> field = row[u"FIELD"_s])
        body += u" key:"_s + *field;
    return body;
}

} // namespace

ItemDetail HTTPItems::liveValue(const SavedFields &row, const LiveDetail<WebClient>::SignIn &signIn)
{
    const auto [web, url] = httpItemsAddress(row, signIn);
    const HTTPMonitor::Document document = HTTPMonitor::document(url, web);
    std::optional<JSONValue> fresh;
    if (const std::optional<QString> pathText = row[u"PATH"_s]) {
        // Only the path lookup is guarded. A path that cannot be read shows the value as missing,
        // while a failed fetch or a non-JSON answer has already thrown and reaches the caller.
        try {
            fresh = JSONPath(*pathText).first(document.json);
        } catch (const QuenlarkError &) {
        }
    }
    return httpItemsBuilt(value(row, Now{document.status, fresh, std::nullopt, std::nullopt}));
}

ItemDetail HTTPItems::liveElement(const SavedFields &row, const LiveDetail<WebClient>::SignIn &signIn)
{
    const auto [web, url] = httpItemsAddress(row, signIn);
    const HTTPMonitor::Document document = HTTPMonitor::document(url, web);
    std::optional<JSONValue> fresh;
    const std::optional<QString> wanted = row[u"KEY"_s];
    try {
        const HTTPKindQuery &items = HTTPQueries::items();
        // The list is searched with a monitor built from the row, so elements and key pick and
        // name elements just as the check did. A different way of forming keys here would make
        // present elements look gone.
        const HTTPMonitor monitor(items.kind, HTTPQuery(items, httpItemsQuery(row)));
        if (wanted) {
            for (const JSONValue &each : monitor.elements(document.json)) {
                if (monitor.key(each) == *wanted) {
                    // Keys may repeat in a list; the first element with the wanted key is the one
                    // shown.
                    fresh = each;
                    break;
                }
            }
        }
    } catch (const QuenlarkError &) {
    }
    return httpItemsBuilt(element(row, Now{document.status, fresh, std::nullopt, std::nullopt}));
}

ItemDetail HTTPItems::livePage(const SavedFields &row, const LiveDetail<WebClient>::SignIn &signIn)
{
    const auto [web, url] = httpItemsAddress(row, signIn);
    // The reply is used without client.check, unlike in HTTPMonitor::document, because a failing
    // status is itself something the page item reports.
    const HTTPReply reply = web.fetch(url, HTTPPage::accept());
    return httpItemsBuilt(
        page(row, Now{reply.status, std::nullopt, WebPhrase::bodyText(reply.body), reply.header(u"content-type")}));
}
