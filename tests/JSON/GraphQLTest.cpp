/*
 * Checks how a GraphQL request body is built and how an answer's data and errors are read. The
 * body tests cover variables given as Qt values, which may have no JSON form, and variables that
 * are JSON already. The answer tests decode data and errors separately from the same bytes, using
 * Viewer and GraphQLServiceError as the types to fill.
 */
#include "Printing.h"
#include "Transports/GraphQL.h"

#include <QtCore/QDateTime>
#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

struct Viewer {
    QString login;
    // The reader passed in stands at the answer's data member, not at its top level.
    static Viewer decode(const JsonReader &r) { return {r.member(u"viewer").member(u"login").string()}; }
};

struct GraphQLServiceError {
    QString message;
    std::optional<QString> code;
    static GraphQLServiceError decode(const JsonReader &r)
    {
        // The message is required, but the code may be missing along with the whole extensions
        // object.
        return {r.member(u"message").string(), r.member(u"extensions").member(u"code").optionalString()};
    }
    bool operator==(const GraphQLServiceError &) const = default;
};

} // namespace

TEST(GraphQLBody, HoldsQueryAndVariables)
{
    const auto body = GraphQL::body(u"query { viewer { login } }"_s);
    ASSERT_TRUE(body);
    EXPECT_FALSE(body->contains('\n'));
    const JSONValue parsed = JSONValue::fromData(*body);
    EXPECT_EQ(parsed.size(), 2);
    EXPECT_EQ(parsed[u"query"].stringValue(), u"query { viewer { login } }"_s);
    // Without variables the body still carries an empty object for them.
    EXPECT_TRUE(parsed[u"variables"].isObject());
    EXPECT_EQ(parsed[u"variables"].size(), 0);

    // A null variable is written as null and not dropped. The keys come out sorted, so after and
    // filter precede first in the expected text.
    const QVariantMap variables{
        {u"first"_s, 50},
        {u"after"_s, QVariant::fromValue(nullptr)},
        {u"filter"_s, QVariantMap{{u"state"_s, QStringList{u"open"_s}}, {u"weight"_s, 0.5}, {u"mine"_s, true}}},
    };
    const auto withVariables = GraphQL::body(u"query($first: Int) { x }"_s, variables);
    ASSERT_TRUE(withVariables);
    EXPECT_EQ(JSONValue::fromData(*withVariables)[u"variables"].text(),
              u"{\"after\":null,\"filter\":{\"mine\":true,\"state\":[\"open\"],\"weight\":0.5},\"first\":50}"_s);
}

TEST(GraphQLBody, RefusesVariablesWithoutAJSONForm)
{
    // A single value without a JSON form makes the whole body fail, however deep it sits: the last
    // one is a date two maps down. NaN and infinity are refused because JSON has no numbers for
    // them.
    const QVariant refused[] = {
        QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
        QByteArray("bytes"),
        std::nan(""),
        HUGE_VAL,
        QVariantList{1, QDateTime::currentDateTimeUtc()},
        QVariantMap{{u"deep"_s, QVariantMap{{u"when"_s, QDate(2024, 1, 1)}}}},
    };
    for (const auto &value : refused)
        EXPECT_FALSE(GraphQL::body(u"q"_s, QVariantMap{{u"v"_s, value}})) << value.typeName();
}

TEST(GraphQLBody, TakesReadyJSONVariables)
{
    // These variables are JSON values already, so this overload returns the bytes directly with no
    // failure to check. The slash isn't escaped.
    const QByteArray body = GraphQL::body(u"q"_s, JSONObject{{u"id"_s, JSONValue::fromString(u"a/b"_s)}});
    EXPECT_EQ(body, QByteArray(R"({"query":"q","variables":{"id":"a/b"}})"));
}

TEST(GraphQLText, LiteralsAreJSONStringLiterals)
{
    struct Case { QString text; QString literal; };
    // Quotes, backslashes and control characters are escaped; slashes and letters beyond ASCII
    // stay as they are.
    const Case cases[] = {
        {u""_s, u"\"\""_s},
        {u"a\"b\\c/d"_s, u"\"a\\\"b\\\\c/d\""_s},
        {u"line\nbreak"_s, u"\"line\\nbreak\""_s},
        {u"tab\tcr\r\u0001"_s, u"\"tab\\tcr\\r\\u0001\""_s},
        {u"caf\u00e9 \u6f22"_s, u"\"caf\u00e9 \u6f22\""_s},
        {u"cursor==:abc"_s, u"\"cursor==:abc\""_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GraphQLText::literal(c.text), c.literal) << c.literal.toStdString();
    EXPECT_FALSE(GraphQLText::literal(u"a\nb"_s).contains(u'\n'));
}

TEST(GraphQLAnswer, DataAndErrorsAreReadApart)
{
    const QByteArray both =
        R"({"data":{"viewer":{"login":"ada"}},"errors":[{"message":"Partial","extensions":{"code":"X"}}],"extensions":{}})";
    const JSONValue value = JSONValue::fromData(both);
    // Errors next to the data don't stop the data from being read, so a partial answer has to be
    // checked for both.
    EXPECT_EQ(JsonReader(value).decode<GraphQL::Answer<Viewer>>().data.login, u"ada"_s);
    const auto errors = JsonReader(value).decode<GraphQL::Errors<GraphQLServiceError>>().errors;
    ASSERT_TRUE(errors);
    EXPECT_EQ(*errors, QList<GraphQLServiceError>{(GraphQLServiceError{u"Partial"_s, u"X"_s})});
    EXPECT_EQ(GraphQL::errorsIn<GraphQLServiceError>(both), *errors);

    const QByteArray errorsOnly = R"({"errors":[{"message":"Not allowed"}]})";
    const JSONValue failed = JSONValue::fromData(errorsOnly);
    // With no data member the answer can't be decoded, yet errorsIn() still finds the reason in
    // the same bytes.
    EXPECT_THROW(JsonReader(failed).decode<GraphQL::Answer<Viewer>>(), JSONDecodingError);
    EXPECT_EQ(GraphQL::errorsIn<GraphQLServiceError>(errorsOnly),
              QList<GraphQLServiceError>{(GraphQLServiceError{u"Not allowed"_s, std::nullopt})});

    const JSONValue nullData = JSONValue::fromData(R"({"data":null})");
    try {
        JsonReader(nullData).decode<GraphQL::Answer<Viewer>>();
        // Without this line, a decode that returned normally would pass unnoticed.
        ADD_FAILURE() << "null data decoded";
    } catch (const JSONDecodingError &error) {
        EXPECT_EQ(error.kind(), JSONDecodingError::Kind::valueNotFound);
    }
    // A missing list of errors gives an empty optional and doesn't throw.
    EXPECT_FALSE(JsonReader(nullData).decode<GraphQL::Errors<GraphQLServiceError>>().errors);
}

TEST(GraphQLAnswer, UnreadableBodiesHaveNoErrors)
{
    // Text that isn't JSON, a missing or null list, a list of the wrong type, an error without a
    // message and a top-level array all give an empty list instead of an exception. An empty
    // result is therefore no sign that the request succeeded.
    const QByteArray bodies[] = {
        "", "<html>Bad gateway</html>", R"({"data":{}})", R"({"errors":null})", R"({"errors":"boom"})",
        R"({"errors":[{"code":1}]})", R"([1,2])",
    };
    for (const auto &body : bodies)
        EXPECT_TRUE(GraphQL::errorsIn<GraphQLServiceError>(body).isEmpty()) << body.toStdString();
}
