/*
 * Checks how an item's detail is worded, stripped of control characters, compared and found
 * through its provider. The earlier tests build ItemDetail values by hand and look at the result
 * of one operation. The last two go through DetailingProvider, a fake that makes its details from
 * saved field values, and follow the path from a kind's text to a provider and on to a built item.
 */
#include "Connectors/ConnectorProviders.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/ShownItem.h"
#include "ItemsTestSupport.h"

#include "../Connectors/FakeProvider.h"

#include <gtest/gtest.h>

namespace {

// An author given as a null QString still makes a Person, one whose name is empty, while
// std::nullopt leaves the author unset. The byline cases rely on that difference.
ItemDetail item(QString reference, std::optional<QString> state, QStringList glance = {},
                std::optional<QString> author = std::nullopt)
{
    ItemDetail detail;
    detail.reference = std::move(reference);
    detail.title = QStringLiteral("Title");
    detail.state = std::move(state);
    detail.glance = std::move(glance);
    if (author)
        detail.author = ItemDetail::Person{*author, std::nullopt};
    return detail;
}

TEST(ItemDetail, BylineJoinsReferenceStateAndAuthorOrGlance)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    struct Case {
        ItemDetail detail;
        QString byline;
    };
    // A glance takes the author's place: with G1 and G2 given, A is left out. Missing and empty
    // parts are skipped together with their dot, so an empty state and a glance of a null string
    // and G give "R · G", and an author with an empty name adds nothing.
    const QList<Case> cases{
        {item(u"R"_qs, u"S"_qs, {}, u"A"_qs), u"R"_qs + dot + u"S"_qs + dot + u"A"_qs},
        {item(u"R"_qs, u"S"_qs, {u"G1"_qs, u"G2"_qs}, u"A"_qs),
         u"R"_qs + dot + u"S"_qs + dot + u"G1"_qs + dot + u"G2"_qs},
        {item(u"R"_qs, std::nullopt), u"R"_qs},
        {item(QString(), u"S"_qs, {}, u"A"_qs), u"S"_qs + dot + u"A"_qs},
        {item(u"R"_qs, u""_qs, {QString(), u"G"_qs}), u"R"_qs + dot + u"G"_qs},
        {item(u"R"_qs, std::nullopt, {}, QString()), u"R"_qs},
    };
    for (const Case &each : cases)
        EXPECT_EQ(each.detail.byline(), each.byline);
}

// What a service sent is shown without its control characters; the body
// (HTML, sanitised apart) and every other field stay as they are.
TEST(ItemDetail, ShownDropsControlsFromEveryLineOfText)
{
    // This local hides the helper item() above, so the fields are filled in one by one.
    ItemDetail item;
    item.reference = QStringLiteral("a\u202Eb");
    item.title = QStringLiteral("Invoice\r\nPaid");
    // A tab turns into a space, so this ends as "open " and words on either side of a tab stay
    // apart. Line breaks are simply removed: "Invoice\r\nPaid" becomes "InvoicePaid".
    item.state = QStringLiteral("open\t");
    item.links = {{QStringLiteral("link\u0085"), QUrl(QStringLiteral("https://example.com/")), std::nullopt, false}};
    item.author = ItemDetail::Person{QStringLiteral("Ada\u2066"), std::nullopt};
    item.labels = {{QStringLiteral("bug\n"), QStringLiteral("ff0000")}};
    // QStringLiteral takes its length from the literal's array, so the NUL is part of the label
    // here and doesn't end it early.
    item.facts = {{QStringLiteral("From\u0000"), QStringLiteral("x\u202Dy")}};
    item.glance = {QStringLiteral("2\u2069 new")};
    item.bodyHTML = QStringLiteral("<p>line\none</p>");
    const ItemDetail shown = shownItem(item);
    EXPECT_EQ(shown.reference, QStringLiteral("ab"));
    EXPECT_EQ(shown.title, QStringLiteral("InvoicePaid"));
    EXPECT_EQ(shown.state, QStringLiteral("open "));
    EXPECT_EQ(shown.links[0].title, QStringLiteral("link"));
    EXPECT_EQ(shown.author->name, QStringLiteral("Ada"));
    EXPECT_EQ(shown.labels[0].name, QStringLiteral("bug"));
    EXPECT_EQ(shown.labels[0].color, QStringLiteral("ff0000"));
    EXPECT_EQ(shown.facts[0].label, QStringLiteral("From"));
    EXPECT_EQ(shown.facts[0].value, QStringLiteral("xy"));
    EXPECT_EQ(shown.glance, QStringList{QStringLiteral("2 new")});
    EXPECT_EQ(shown.bodyHTML, item.bodyHTML);
}

// Matching is exact in case and spacing: "Open" and "open " give nothing.
TEST(ItemDetail, ToneReadsOnlyItsSevenExactWords)
{
    EXPECT_EQ(ItemTone::fromRawValue(u"warning"), ItemDetail::Tone::warning);
    EXPECT_EQ(ItemTone::fromRawValue(u"neutral"), ItemDetail::Tone::neutral);
    EXPECT_EQ(ItemTone::fromRawValue(u"Open"), std::nullopt);
    EXPECT_EQ(ItemTone::fromRawValue(u""), std::nullopt);
    EXPECT_EQ(ItemTone::fromRawValue(u"open "), std::nullopt);
    // The round trip shows that both directions agree for these five tones; the other two are tied
    // to their words above.
    for (const auto tone : {ItemDetail::Tone::open, ItemDetail::Tone::progress, ItemDetail::Tone::success,
                            ItemDetail::Tone::closed, ItemDetail::Tone::failed})
        EXPECT_EQ(ItemTone::fromRawValue(ItemTone::rawValue(tone)), tone);
}

// Equality has to reach into the lists: a single flag of one comment is enough. Writing through
// second detaches its shared list, so first keeps the old flag.
TEST(ItemDetail, AnyChangedFieldMakesItemsUnequal)
{
    ItemDetail first = item(u"R"_qs, u"open"_qs);
    first.comments.append({u"c1"_qs, std::nullopt, std::nullopt, u"<p>Hi</p>"_qs, false});
    ItemDetail second = first;
    EXPECT_EQ(first, second);
    second.comments[0].isHighlighted = true;
    EXPECT_NE(first, second);
}

// The 1800-second meeting holds second 1799 but not 1800, so of two meetings back to back only the
// later one contains the shared moment.
TEST(ItemDetail, IntervalCountsStartButNotEnd)
{
    const QDateTime start(QDate(2024, 3, 9), QTime(10, 0), QTimeZone::utc());
    const ItemDetail::Interval meeting{start, start.addSecs(1800)};
    EXPECT_TRUE(meeting.contains(start));
    EXPECT_TRUE(meeting.contains(start.addSecs(1799)));
    EXPECT_FALSE(meeting.contains(start.addSecs(1800)));
    EXPECT_FALSE(meeting.contains(start.addSecs(-1)));
}

// A provider that describes items of every kind but "tracker.raw".
class DetailingProvider : public FakeProvider, public ItemDetailing {
public:
    using FakeProvider::FakeProvider;

    bool hasItems(const QString &kind) const override { return kind != u"tracker.raw"; }
    // The ID field decides whether there is an item. An ID that is present but empty still makes
    // one, and the kind isn't looked at.
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &) const override
    {
        if (!fields.contains(u"ID"_qs))
            return std::nullopt;
        ItemDetail detail;
        detail.reference = fields.value(u"ID"_qs);
        return detail;
    }
    // Builds on item() and falls back to an empty detail, so without an ID the caller still gets a
    // detail marked live, with no reference.
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &) const override
    {
        ItemDetail detail = item(fields, kind).value_or(ItemDetail());
        detail.isLive = true;
        return detail;
    }
};

TEST(ItemDetailing, DefaultsNameTheProvider)
{
    const DetailingProvider provider(u"tracker"_qs, {}, u"Tracker"_qs);
    EXPECT_EQ(static_cast<const ItemDetailing &>(provider).openTitle(), u"Open in Tracker"_qs);
}

TEST(ItemDetailing, LookupsFindOnlyProvidersWithItemsOfTheKind)
{
    auto detailing = std::make_shared<DetailingProvider>(u"tracker"_qs);
    auto plain = std::make_shared<FakeProvider>(u"plain"_qs);
    const ConnectorRegistry registry({detailing, plain});

    // The result is the provider itself, not a copy, which is why the addresses can be compared. A
    // kind that hasItems() turns down gives null.
    EXPECT_EQ(itemDetailing(*detailing, u"tracker.issues"_qs), detailing.get());
    EXPECT_EQ(itemDetailing(*detailing, u"tracker.raw"_qs), nullptr);
    EXPECT_EQ(itemDetailing(*plain, u"plain.rows"_qs), nullptr);

    // The text before the dot picks the provider: "tracker.issues" leads to the one made with
    // "tracker".
    const auto found = itemDetailing(registry, u"tracker.issues"_qs);
    ASSERT_NE(found, nullptr);
    const auto built = found->item({{u"ID"_qs, u"T-1"_qs}}, u"tracker.issues"_qs);
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(built->reference, u"T-1"_qs);
    EXPECT_FALSE(found->item({}, u"tracker.issues"_qs).has_value());

    // A kind without a dot names its provider by the whole text.
    EXPECT_NE(itemDetailing(registry, u"tracker"_qs), nullptr);
    // Null covers three cases: the provider refuses the kind, the provider describes no items, or
    // no provider has that name.
    EXPECT_EQ(itemDetailing(registry, u"tracker.raw"_qs), nullptr);
    EXPECT_EQ(itemDetailing(registry, u"plain.rows"_qs), nullptr);
    EXPECT_EQ(itemDetailing(registry, u"nobody.rows"_qs), nullptr);
}

} // namespace
