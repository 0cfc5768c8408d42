/*
 * Decodes JSON text into typed records and checks both the values and the errors that come out.
 * Text is parsed into a JSONValue, a JsonReader wraps it, and static decode functions ask the
 * reader for members by name. Page hands over to Issue and Issue to Label, so one call on the
 * outer record walks the whole document. A mismatch leaves that walk as a JSONDecodingError, whose
 * kind, path and wording are compared exactly. The later tests decode straight into JSONValue and
 * LooseText to pin how numbers, text and null are treated.
 */
#include "Printing.h"
#include "Transports/HTTP.h"
#include "Support/JSONValue.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The defaulted comparison is what lets a test compare a whole QList<Label> at once.
struct Label {
    QString name;
    static Label decode(const JsonReader &r) { return {r.member(u"name").string()}; }
    bool operator==(const Label &) const = default;
};

struct Issue {
    qint64 number = 0;
    QString title;
    std::optional<QString> closedAt;
    QList<Label> labels;
    JSONValue extra;
    LooseText id;

    // Members are read in this order and the first failure ends the decoding, so the order decides
    // which error is reported. An item holding just a title fails on "number", which is why the
    // failure cases below can leave out later members.
    static Issue decode(const JsonReader &r)
    {
        Issue issue;
        issue.number = r.member(u"number").integer();
        issue.title = r.member(u"title").string();
        // Null and a missing member both give nullopt here. The failure cases rely on that: they
        // omit closed_at and still get as far as labels, extra and id.
        issue.closedAt = r.member(u"closed_at").optionalString();
        issue.labels = r.member(u"labels").decodeList<Label>();
        // The member has to be present, but its value may be of whatever kind, null included. With
        // "extra":null decoding goes on to id, while leaving extra out is a keyNotFound error.
        issue.extra = r.member(u"extra").decode<JSONValue>();
        // The id may be written as text or as a number, and both end up as text: 12 becomes "12".
        issue.id = r.member(u"id").decode<LooseText>();
        return issue;
    }
};

struct Page {
    QList<Issue> items;
    static Page decode(const JsonReader &r) { return {r.member(u"data").member(u"items").decodeList<Issue>()}; }
};

// Decodes the text as a Page and hands back the error that was thrown, so that callers can compare
// its parts outside a catch block.
JSONDecodingError decodingFailure(const char *json)
{
    const JSONValue value = JSONValue::fromData(QByteArray(json));
    try {
        JsonReader(value).decode<Page>();
    } catch (const JSONDecodingError &error) {
        return error;
    }
    // Reached when decoding succeeded. The failure is recorded without ending the test, and an
    // empty error is returned so the caller's loop can go on to its next case.
    ADD_FAILURE() << "decoded " << json;
    return JSONDecodingError(JSONDecodingError::Kind::dataCorrupted, {}, {});
}

} // namespace

TEST(JsonReader, DecodesTypedRecords)
{
    // The first number is written 3.0 on purpose: a fraction of zero still counts as an integer,
    // whereas 2.5 is refused in the failure cases.
    const JSONValue value = JSONValue::fromData(
        R"({"data":{"items":[
              {"number":3.0,"title":"A","closed_at":null,"labels":[{"name":"bug"}],"extra":{"n":1.0},"id":12},
              {"number":-4,"title":"B","closed_at":"2024-01-01","labels":[],"extra":[7.5,"x"],"id":"abc"}]}})");
    const Page page = JsonReader(value).decode<Page>();
    ASSERT_EQ(page.items.size(), 2);
    EXPECT_EQ(page.items[0].number, 3);
    EXPECT_EQ(page.items[0].closedAt, std::nullopt);
    EXPECT_EQ(page.items[0].labels, QList<Label>{Label{u"bug"_s}});
    EXPECT_EQ(page.items[0].id.value, u"12"_s);
    EXPECT_EQ(page.items[1].number, -4);
    EXPECT_EQ(page.items[1].closedAt, u"2024-01-01"_s);
    EXPECT_EQ(page.items[1].extra.text(), u"[7.5,\"x\"]"_s);
    EXPECT_EQ(page.items[1].id.value, u"abc"_s);
}

TEST(JsonReader, FailuresNameTheirPlace)
{
    struct Case {
        const char *json;
        JSONDecodingError::Kind kind;
        QString path;
        QString detail;
    };
    // The path joins names and [n] positions with dots. A missing key is reported at the object
    // that lacks it (data.items.[0]), a value of the wrong kind or null at the value itself
    // (data.items.[0].number). A failure at the root has no steps to show and its path reads
    // "shape".
    const Case cases[] = {
        {R"({"data":{"items":[{"number":1,"title":"A","labels":[],"extra":1,"id":1},
                              {"number":2,"title":7,"labels":[],"extra":1,"id":1}]}})",
         JSONDecodingError::Kind::typeMismatch, u"data.items.[1].title"_s,
         u"Expected a string but found a number."_s},
        {R"({"data":{"items":[{"title":"A"}]}})", JSONDecodingError::Kind::keyNotFound, u"data.items.[0]"_s,
         u"No value for the key \"number\"."_s},
        {R"({"data":{"items":[{"number":null}]}})", JSONDecodingError::Kind::valueNotFound,
         u"data.items.[0].number"_s, u"Expected an integer but found null."_s},
        {R"({"data":{"items":[{"number":2.5}]}})", JSONDecodingError::Kind::dataCorrupted,
         u"data.items.[0].number"_s, u"The number 2.5 is not a 64-bit integer."_s},
        {R"({"data":{"items":{}}})", JSONDecodingError::Kind::typeMismatch, u"data.items"_s,
         u"Expected an array but found an object."_s},
        {R"({"data":{"items":[{"number":1,"title":"A","labels":[{"name":"x"},{}],"extra":1,"id":1}]}})",
         JSONDecodingError::Kind::keyNotFound, u"data.items.[0].labels.[1]"_s, u"No value for the key \"name\"."_s},
        {R"({"data":{"items":[{"number":1,"title":"A","labels":[],"id":1}]}})",
         JSONDecodingError::Kind::keyNotFound, u"data.items.[0]"_s, u"No value for the key \"extra\"."_s},
        {R"({"data":{"items":[{"number":1,"title":"A","labels":[],"extra":null,"id":true}]}})",
         JSONDecodingError::Kind::typeMismatch, u"data.items.[0].id"_s, u"Neither text nor a number"_s},
        {R"([])", JSONDecodingError::Kind::typeMismatch, u"shape"_s, u"Expected an object but found an array."_s},
        {R"({"data":null})", JSONDecodingError::Kind::valueNotFound, u"data"_s,
         u"Expected an object but found null."_s},
        {R"({})", JSONDecodingError::Kind::keyNotFound, u"shape"_s, u"No value for the key \"data\"."_s},
    };
    for (const auto &c : cases) {
        const JSONDecodingError error = decodingFailure(c.json);
        EXPECT_EQ(error.kind(), c.kind) << c.json;
        EXPECT_EQ(JSONBody::path(error.codingPath()), c.path) << c.json;
        EXPECT_EQ(error.detail(), c.detail) << c.json;
    }
    // The message is the detail followed by the path in brackets.
    EXPECT_EQ(decodingFailure(R"({"data":{"items":[{"number":"1"}]}})").message(),
              u"Expected an integer but found a string. (at data.items.[0].number)"_s);
}

TEST(JsonReader, ElementKeysCarryTheirPosition)
{
    const JSONValue value = JSONValue::fromData("[[0,[1,2]]]");
    const JsonReader root(value);
    // Stepping to an element that does not exist throws nothing. Element 5 of the two-element
    // array [1,2] still gets a reader that knows its full path and reports itself as not present.
    const auto path = root.element(0).element(1).element(5).codingPath();
    ASSERT_EQ(path.size(), 3);
    EXPECT_EQ(path[2].intValue, 5);
    EXPECT_FALSE(root.element(0).element(1).element(5).isPresent());
    EXPECT_EQ(root.element(0).element(1).element(1).integer(), 2);
}

TEST(JSONValueDecoding, NumbersAreMadeAgainFromTheDecodedNumber)
{
    struct Case { const char *json; JSONValue expected; };
    // Decoding into a JSONValue rebuilds each number instead of copying its spelling. Parsing
    // alone keeps "-0", but the decoded value is "0", and since numbers compare by their text the
    // two would not be equal.
    const Case cases[] = {
        {"7", JSONValue::fromNumberText(u"7"_s)},
        {"7.5", JSONValue::fromNumberText(u"7.5"_s)},
        {"9.0e20", JSONValue::fromNumberText(JSONValue::numberText(9e20))},
        {"-0", JSONValue::fromNumberText(u"0"_s)},
        {"1.0", JSONValue::fromNumberText(u"1"_s)},
        // Beyond 64 bits an integer goes through a double.
        {"12345678901234567890123", JSONValue::fromNumberText(u"1.2345678901234568e+22"_s)},
        {"\"x\"", JSONValue::fromString(u"x"_s)},
        {"null", JSONValue()},
        {"{\"a\":[-0,1e2]}", JSONValue::fromObject({{u"a"_s, JSONValue::fromArray({JSONValue::fromInteger(0),
                                                                                     JSONValue::fromInteger(100)})}})},
    };
    for (const auto &c : cases) {
        const JSONValue value = JSONValue::fromData(QByteArray(c.json));
        EXPECT_EQ(JsonReader(value).decode<JSONValue>(), c.expected) << c.json;
    }
}

TEST(LooseText, ReadsTextOrNumbers)
{
    // A case without text is one where decoding has to throw.
    struct Case { const char *json; std::optional<QString> text; };
    const Case cases[] = {
        {"\"abc\"", u"abc"_s}, {"123", u"123"_s}, {"2.5", u"2.5"_s}, {"-7", u"-7"_s},
        {"\"\"", u""_s}, {"true", std::nullopt}, {"null", std::nullopt}, {"[1]", std::nullopt},
    };
    for (const auto &c : cases) {
        const JSONValue value = JSONValue::fromData(QByteArray(c.json));
        try {
            const LooseText loose = JsonReader(value).decode<LooseText>();
            // If decoding wrongly succeeds, the wrapped value cannot equal nullopt, so this line
            // also catches an error that was not thrown.
            EXPECT_EQ(std::optional<QString>(loose.value), c.text) << c.json;
        } catch (const JSONDecodingError &error) {
            EXPECT_FALSE(c.text) << c.json;
            EXPECT_EQ(error.message(), u"Neither text nor a number"_s);
        }
    }
    // A null member is a value of the wrong kind, but a missing one is absent.
    const JSONValue object = JSONValue::fromData("{\"a\":null}");
    // The object has no member b, so nothing is decoded and nothing is thrown.
    EXPECT_EQ(JsonReader(object).member(u"b").decodeIfPresent<LooseText>(), std::nullopt);
}
