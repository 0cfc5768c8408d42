// HTTP monitor rows as items, and the monitor editor's forms.

#include "Connectors/ItemFields.h"
#include "QtPrinting.h"
#include "Services/Web/HTTPProvider.h"
#include "Services/Web/HTTPQueryForms.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each detail is built straight from saved row fields, so no server is involved. std::nullopt as
// the second argument means no fresh answer, while an HTTPItems::Now supplies one to set beside
// the saved values.
TEST(HTTPItems, ValueItems)
{
    const ItemDetail plain = *HTTPItems::value(
        SavedFields({{u"URL"_s, u"https://api.example.com:8443/v1/health"_s}, {u"PATH"_s, u"$.status"_s},
                     {u"VALUE"_s, u"ok"_s}}),
        std::nullopt);
    // The scheme is dropped, but the port and path stay. A row without a URL falls back to the
    // plain word HTTP, as the next case shows.
    EXPECT_EQ(plain.reference, u"api.example.com:8443/v1/health"_s);
    EXPECT_EQ(plain.title, u"$.status = ok"_s);
    EXPECT_EQ(plain.state, std::nullopt);
    EXPECT_EQ(plain.tone, ItemDetail::Tone::warning);
    // The third fact changes its label with the second argument: "Value when alerted" without a
    // fresh answer, "Value now" once there is one.
    EXPECT_EQ(plain.facts, (QList<ItemDetailFact>{{u"Path"_s, u"$.status"_s},
                                                   {u"Rule"_s, u"Any change"_s},
                                                   {u"Value when alerted"_s, u"ok"_s}}));
    EXPECT_EQ(plain.bodyHTML, u"<pre>ok</pre>"_s);
    EXPECT_TRUE(plain.remoteImages);
    EXPECT_FALSE(plain.isLive);

    // The saved text NULL is read as an absent value, not as a four-letter string, so both the
    // title and the state say it is missing.
    const ItemDetail missing = *HTTPItems::value(SavedFields({{u"PATH"_s, u"$.a"_s}, {u"VALUE"_s, u"NULL"_s}}), std::nullopt);
    EXPECT_EQ(missing.reference, u"HTTP"_s);
    EXPECT_EQ(missing.title, u"$.a = missing"_s);
    EXPECT_EQ(missing.state, u"Missing"_s);

    const ItemDetail below = *HTTPItems::value(SavedFields({{u"PATH"_s, u"$.a"_s}, {u"RULE"_s, u"below:-5"_s}}), std::nullopt);
    EXPECT_EQ(below.state, u"Below  5"_s);
    EXPECT_EQ(below.facts[1].value, u"below -5"_s);

    // Changes never clear; a path gone shows "missing" and no body.
    const ItemDetail gone = *HTTPItems::value(SavedFields({{u"PATH"_s, u"$.a"_s}, {u"VALUE"_s, u"<b>"_s}}),
                                              HTTPItems::Now{200, std::nullopt, {}, {}});
    EXPECT_EQ(gone.state, std::nullopt);
    EXPECT_EQ(gone.bodyHTML, std::nullopt);
    EXPECT_EQ(gone.facts[2], (ItemDetailFact{u"Value now"_s, u"missing"_s}));
    // With no PATH there is nothing to say what the value belongs to, so the result is empty
    // rather than a half-filled item.
    EXPECT_EQ(HTTPItems::value(SavedFields({{u"VALUE"_s, u"1"_s}}), std::nullopt), std::nullopt);
}

TEST(HTTPItems, ElementAndPageItems)
{
    // The javascript: link must not become the item's URL, so the monitored address takes its
    // place. VALUE is not valid JSON here and is still shown, as escaped text.
    const ItemDetail element = *HTTPItems::element(
        SavedFields({{u"KEY"_s, u"7"_s}, {u"PATH"_s, u"$.data"_s}, {u"VALUE"_s, u"not <json>"_s},
                     {u"URL"_s, u"https://api.example.com/o"_s}, {u"LINK"_s, u"javascript:alert(1)"_s}}),
        std::nullopt);
    EXPECT_EQ(element.title, u"7"_s);
    EXPECT_EQ(element.bodyHTML, u"<pre>not &lt;json&gt;</pre>"_s);
    EXPECT_EQ(element.url, QUrl(u"https://api.example.com/o"_s));
    EXPECT_EQ(element.glance, QStringList{u"7"_s});
    EXPECT_EQ(element.tone, ItemDetail::Tone::open);

    const ItemDetail status = *HTTPItems::page(SavedFields({{u"CHECK"_s, u"status"_s}}), std::nullopt);
    EXPECT_EQ(status.title, u"Status unknown"_s);
    EXPECT_EQ(status.state, u"Failing"_s);
    // No list of accepted statuses is given, and 204 counts as up although the alert was raised on
    // 500. The fresh page's title is blank, so the saved "Shop" is kept.
    const ItemDetail up = *HTTPItems::page(SavedFields({{u"CHECK"_s, u"status"_s}, {u"STATUS"_s, u"500"_s},
                                                         {u"TITLE"_s, u"Shop"_s}}),
                                           HTTPItems::Now{204, {}, u"<title> </title>"_s, u"text/html"_s});
    EXPECT_EQ(up.state, u"Up"_s);
    EXPECT_EQ(up.facts, (QList<ItemDetailFact>{{u"Page title"_s, u"Shop"_s},
                                                {u"Status when alerted"_s, u"500"_s},
                                                {u"Status now"_s, u"204"_s},
                                                {u"Content type now"_s, u"text/html"_s}}));
    const ItemDetail says = *HTTPItems::page(SavedFields({{u"CHECK"_s, u"contains"_s}, {u"TEXT"_s, u"Sale"_s}}),
                                             std::nullopt);
    EXPECT_EQ(says.title, u"Says \u201CSale\u201D"_s);
    EXPECT_EQ(says.tone, ItemDetail::Tone::success);
}

// Forms turn into query text and back. Where a query holds something the form has no place for,
// fromQuery gives nullopt, so that editing cannot silently drop part of it.
TEST(HTTPQueryForms, RoundTrips)
{
    EXPECT_EQ(HTTPPageForm().query(), QString());
    EXPECT_EQ(HTTPPageForm::fromQuery(QString()), HTTPPageForm());
    HTTPValueForm value{u"/health"_s, u"$.status"_s, u"equals"_s, u"In stock"_s};
    EXPECT_EQ(value.query(), u"url:/health path:$.status equals:In+stock"_s);
    EXPECT_EQ(HTTPValueForm::fromQuery(value.query()), value);
    // Because a space is written as +, a real + and a real % need escapes of their own: 50%
    // becomes 50%25 and a+b becomes a%2Bb.
    value = {u"/h"_s, u"a"_s, u"above"_s, u"50%"_s};
    EXPECT_EQ(value.query(), u"url:/h path:a above:50%25"_s);
    EXPECT_EQ(HTTPValueForm::fromQuery(value.query())->limit, u"50%"_s);
    value = {u"/h"_s, u"a"_s, u"equals"_s, u"a+b"_s};
    EXPECT_EQ(value.query(), u"url:/h path:a equals:a%2Bb"_s);
    EXPECT_EQ(HTTPValueForm::fromQuery(value.query())->limit, u"a+b"_s);
    // A bare + typed by hand reads as a space, which is why query() must escape a literal one.
    EXPECT_EQ(HTTPValueForm::fromQuery(u"url:/h path:a equals:a+b"_s)->limit, u"a b"_s);
    // A rule with an empty limit is left out completely, which leaves the same query as a form
    // with no rule.
    EXPECT_EQ((HTTPValueForm{u"/h"_s, u"a"_s, u"above"_s, QString()}).query(), u"url:/h path:a"_s);
    EXPECT_EQ(HTTPValueForm::fromQuery(u"url:/h path:a above:1 below:5"_s), std::nullopt);
    EXPECT_EQ(HTTPValueForm::fromQuery(u"url:/h title:name"_s), std::nullopt);
    EXPECT_EQ(HTTPValueForm::fromQuery(u"url:"_s), std::nullopt);
    EXPECT_EQ(HTTPPageForm::fromQuery(u"url:/p status:200 lacks:x"_s), std::nullopt);
    EXPECT_EQ((HTTPPageForm{u"/p"_s, u"status"_s, u"200, 301"_s}).query(), u"url:/p status:200,301"_s);
    EXPECT_EQ((HTTPPageForm{u"/p"_s, u"contains"_s, u"In stock"_s}).query(), u"url:/p contains:In+stock"_s);
    // The space inside the address is removed, since whitespace separates the parts of a query and
    // would cut the address short.
    EXPECT_EQ((HTTPItemsForm{u"https://a.example.com/x y"_s, u"$.data"_s, {}, {}}).query(),
              u"url:https://a.example.com/xy items:$.data"_s);
    // Line breaks, even a blank line, separate parts just as spaces do.
    EXPECT_EQ(HTTPItemsForm::fromQuery(u"url:/x\n\nitems:$.d\nkey:id"_s),
              (HTTPItemsForm{u"/x"_s, u"$.d"_s, u"id"_s, {}}));
    // The empty entry, for no rule, comes first. The comparison covers the order as well as the
    // names.
    EXPECT_EQ(HTTPValueForm::rules(), (QStringList{QString(), u"above"_s, u"below"_s, u"equals"_s, u"not"_s}));
}

} // namespace
