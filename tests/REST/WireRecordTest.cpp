// Declared wire records: one list of fields gives the decoder and the
// messages, in the service's own key names.

#include "REST/JSONBody.h"
#include "REST/WireRecord.h"
#include "Transports/GraphQL.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Derives from `Wire::Record` with itself as the argument, which lets the base find this type's
// `wire` list and decode from it. The list ties a key, spelled as the service spells it, to the
// member it fills. Records nest: `Account` sits inside `Issue`, which sits inside `SearchPage`,
// and the path to a failing value grows with each level. `login` is a plain string, so an account
// without it fails to decode.
struct Account : Wire::Record<Account> {
    QString login;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"login", &Account::login)); }
};

// A record decoded by hand, inside a declared one.
struct Label {
    QString name;
    // Checks for an object before reading a member. The reader carries its path along, so a bad
    // name in here is still reported from the root, as `items.[0].labels.[0].name`.
    static Label decode(const JsonReader &r)
    {
        r.requireKind(JSONValue::Kind::object, u"an object");
        return {r.member(u"name").string()};
    }
};

// The member's type sets the rule for a missing or null value: a plain member such as `id` makes
// decoding fail, while an optional one is left empty.
struct Issue : Wire::Record<Issue> {
    qint64 id = 0;
    std::optional<QString> title;
    std::optional<Account> user;
    QList<Label> labels;
    // Not empty, so a kept default can be told apart from an empty list.
    QStringList tags{u"none"_s};
    std::optional<QString> page;
    // An int, unlike `id`, so a number such as 9999999999 is beyond its range and makes decoding
    // fail.
    std::optional<int> votes;
    // Keys and members need not share a name: `vote_count` fills `votes`. A braced list is a path,
    // so `page` is read from `href` inside `html` inside `_links`. `orDefault` is what lets the
    // plain list `tags` be null or missing.
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &Issue::id), Wire::field(u"title", &Issue::title),
                            Wire::field(u"user", &Issue::user), Wire::field(u"labels", &Issue::labels),
                            Wire::orDefault(u"tags", &Issue::tags),
                            Wire::field({u"_links", u"html", u"href"}, &Issue::page),
                            Wire::field(u"vote_count", &Issue::votes));
    }
};

// The order of the fields shows in the messages: `{}` lacks all three keys, and the one reported
// is `total_count`, the first in the list.
struct SearchPage : Wire::Record<SearchPage> {
    qint64 totalCount = 0;
    bool incompleteResults = false;
    QList<Issue> items;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"total_count", &SearchPage::totalCount),
                            Wire::field(u"incomplete_results", &SearchPage::incompleteResults),
                            Wire::field(u"items", &SearchPage::items));
    }
};

// Returns the detail of the failure, or `decoded` when the body was accepted, so a wrongly
// accepted body shows up as a plain mismatch in the comparison. Errors of other types pass through
// and fail the test.
QString wireFailure(const QByteArray &body, JSONKeyDecoding keys = JSONKeyDecoding::convertFromSnakeCase)
{
    try {
        JSONBody::decode<SearchPage>(body, u"Acme"_s, keys);
    } catch (const HTTPFetchError &error) {
        EXPECT_EQ(error.kind(), HTTPFetchError::Kind::unreadable);
        return error.detail().value_or(QString());
    }
    return u"decoded"_s;
}

TEST(WireRecord, DecodesEveryKindOfField)
{
    // The second item covers both ways to have no value: `title`, `user` and `tags` are null,
    // `vote_count` is missing, and the `_links` path stops at a null `html` before it reaches
    // `href`.
    const QByteArray body = R"({"total_count":2,"incomplete_results":false,"items":[
        {"id":1,"title":"First","user":{"login":"ada"},"labels":[{"name":"bug"}],"tags":["a","b"],
         "_links":{"html":{"href":"https://acme.test/1"}},"vote_count":3},
        {"id":2,"title":null,"user":null,"labels":[],"tags":null,"_links":{"html":null}}]})";
    // Decoded with snake-case conversion switched on, although the declared keys contain
    // underscores: a declared record looks up its keys as written.
    const SearchPage page = JSONBody::decode<SearchPage>(body, u"Acme"_s, JSONKeyDecoding::convertFromSnakeCase);
    EXPECT_EQ(page.totalCount, 2);
    EXPECT_FALSE(page.incompleteResults);
    ASSERT_EQ(page.items.size(), 2);
    const Issue &first = page.items[0];
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.title, u"First"_s);
    // Stops here if there is no user, since the next line dereferences it.
    ASSERT_TRUE(first.user);
    EXPECT_EQ(first.user->login, u"ada"_s);
    ASSERT_EQ(first.labels.size(), 1);
    EXPECT_EQ(first.labels[0].name, u"bug"_s);
    EXPECT_EQ(first.tags, (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(first.page, u"https://acme.test/1"_s);
    EXPECT_EQ(first.votes, 3);
    const Issue &second = page.items[1];
    EXPECT_EQ(second.title, std::nullopt);
    EXPECT_EQ(second.user, std::nullopt);
    EXPECT_TRUE(second.labels.isEmpty());
    // orDefault keeps the record's own default for null or missing.
    EXPECT_EQ(second.tags, QStringList{u"none"_s});
    // A null or missing step of a key path leaves an optional field empty.
    EXPECT_EQ(second.page, std::nullopt);
    EXPECT_EQ(second.votes, std::nullopt);
}

// A failure is located by the path of keys from the root, with list positions counted from zero in
// brackets. The wording separates an absent key, `has no`, from a value of the wrong type or a
// null, `has an unexpected`.
TEST(WireRecord, NamesTheServicesOwnKeysInEveryFailure)
{
    // A valid item placed in front of a broken one, so the path has to say `[1]` and not simply
    // the first position.
    const QByteArray item = R"({"id":1,"labels":[]})";
    struct Case {
        QByteArray body;
        QString message;
    };
    // Numbers that do not fit are worded differently from wrong types: 1.5 for an integer and
    // 9999999999 for an int both give `is not JSON`, without a path. A wrong type at the root has
    // no key to name, so `[]` gives `an unexpected shape`. With `html` set to a string, the path
    // ends at `_links.html`, the step that could not be entered, and not at `href`.
    const QList<Case> cases{
        // Missing keys, at the root and nested.
        {"{}", u"Acme's answer has no total_count"_s},
        {R"({"total_count":1,"incomplete_results":false})", u"Acme's answer has no items"_s},
        {R"({"total_count":1,"incomplete_results":false,"items":[)" + item + R"(,{"labels":[]}]})",
         u"Acme's answer has no items.[1].id"_s},
        // Wrong types.
        {R"({"total_count":"1"})", u"Acme's answer has an unexpected total_count"_s},
        {R"({"total_count":1.5})", u"Acme's answer is not JSON"_s},
        {R"({"total_count":1,"incomplete_results":false,"items":{}})", u"Acme's answer has an unexpected items"_s},
        {R"({"total_count":1,"incomplete_results":false,"items":[{"id":1,"labels":[],"title":7}]})",
         u"Acme's answer has an unexpected items.[0].title"_s},
        {R"({"total_count":1,"incomplete_results":false,"items":[{"id":1,"labels":[],"tags":[1]}]})",
         u"Acme's answer has an unexpected items.[0].tags.[0]"_s},
        // A null where a value is required.
        {R"({"total_count":null})", u"Acme's answer has an unexpected total_count"_s},
        {R"({"total_count":1,"incomplete_results":false,"items":[null]})",
         u"Acme's answer has an unexpected items.[0]"_s},
        // Through a nested declared record and a key path.
        {R"({"total_count":1,"incomplete_results":false,"items":[{"id":1,"labels":[],"user":{}}]})",
         u"Acme's answer has no items.[0].user.login"_s},
        {R"({"total_count":1,"incomplete_results":false,"items":[{"id":1,"labels":[],"_links":{"html":"x"}}]})",
         u"Acme's answer has an unexpected items.[0]._links.html"_s},
        // Through a record decoded by hand.
        {R"({"total_count":1,"incomplete_results":false,"items":[{"id":1,"labels":[{"name":2}]}]})",
         u"Acme's answer has an unexpected items.[0].labels.[0].name"_s},
        {R"({"total_count":1,"incomplete_results":false,"items":[{"id":1,"labels":[{}]}]})",
         u"Acme's answer has no items.[0].labels.[0].name"_s},
        // Out of range for an int.
        {R"({"total_count":1,"incomplete_results":false,"items":[{"id":1,"labels":[],"vote_count":9999999999}]})",
         u"Acme's answer is not JSON"_s},
        {"[]", u"Acme's answer has an unexpected shape"_s},
        {"<html>", u"Acme's answer is not JSON"_s},
    };
    // Each body is decoded under both key settings and must give the same message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        EXPECT_EQ(wireFailure(c.body), c.message);
        // The client's key decoding does not change what a declared record reads.
        EXPECT_EQ(wireFailure(c.body, JSONKeyDecoding::useDefaultKeys), c.message);
    }
}

// `wireFailure` asks for snake-case conversion by default, so this also shows that the conversion
// does not let `totalCount` stand for `total_count`.
TEST(WireRecord, ReadsOnlyTheKeysAsWritten)
{
    // A camel-case spelling is not the service's key.
    EXPECT_EQ(wireFailure(R"({"totalCount":1,"incomplete_results":false,"items":[]})"),
              u"Acme's answer has no total_count"_s);
}

// A hand-written decoder hands over to a declared record here, and the path must run through both
// without a gap.
TEST(WireRecord, NestsInsideHandWrittenRecordsWithOnePath)
{
    struct Envelope {
        QList<Account> members;
        static Envelope decode(const JsonReader &r)
        {
            r.requireKind(JSONValue::Kind::object, u"an object");
            // Each `member` step extends the path, and `decodeList` adds the position, so
            // `Account` needs to know nothing of where it sits.
            return {r.member(u"data").member(u"members").decodeList<Account>()};
        }
    };
    try {
        JSONBody::decode<Envelope>(R"({"data":{"members":[{"login":"a"},{"login":3}]}})", u"Acme"_s,
                                   JSONKeyDecoding::useDefaultKeys);
        FAIL();
    } catch (const HTTPFetchError &error) {
        // Position 1 is the second member, whose login is the number 3. The first one decodes
        // without trouble.
        EXPECT_EQ(error.detail(), u"Acme's answer has an unexpected data.members.[1].login"_s);
    }
}

// The declared record is the payload of the GraphQL envelope, which holds it under `data`. That
// key therefore starts the path in a failure.
TEST(WireRecord, ServesGraphQLAnswers)
{
    struct Viewer : Wire::Record<Viewer> {
        QString login;
        std::optional<qint64> createdAt;
        static constexpr auto wire()
        {
            // `createdAt` is camel case because the key is written that way in the answer; no
            // conversion takes place.
            return Wire::fields(Wire::field(u"login", &Viewer::login), Wire::field(u"createdAt", &Viewer::createdAt));
        }
    };
    // A local type that shares its name with the `GraphQL::Answer` template. The alias below
    // passes this one in as the template's argument.
    struct Answer : Wire::Record<Answer> {
        Viewer viewer;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"viewer", &Answer::viewer)); }
    };
    using Reply = GraphQL::Answer<Answer>;
    EXPECT_EQ(JSONBody::decode<Reply>(R"({"data":{"viewer":{"login":"ada","createdAt":5}}})", u"Linear"_s,
                                      JSONKeyDecoding::useDefaultKeys)
                  .data.viewer.login,
              u"ada"_s);
    try {
        // `viewer` is present but empty, so the missing key is the required `login` one level
        // down. The optional `createdAt` is missing too and is not reported.
        JSONBody::decode<Reply>(R"({"data":{"viewer":{}}})", u"Linear"_s, JSONKeyDecoding::useDefaultKeys);
        FAIL();
    } catch (const HTTPFetchError &error) {
        EXPECT_EQ(error.detail(), u"Linear's answer has no data.viewer.login"_s);
    }
}

} // namespace
