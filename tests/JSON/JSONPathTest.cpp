/*
 * Checks how path text is parsed into steps and how those steps pick values out of a JSONValue.
 * The parsing tests compare the steps and the normal form that description() writes, or the exact
 * message of the WebError thrown by the constructor. The matching tests run paths over small
 * documents and compare the concrete path that each match reports, in order. Small helpers turn an
 * exception into its message and a match list into its paths, so the cases can be kept as tables.
 */
#include "Printing.h"
#include "Support/JSONPath.h"
#include "Support/WebError.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Step = JSONPath::Step;

namespace {

// The constructor does the parsing, so building the path is what throws. Each failure must also be
// of kind invalid and category configuration, which is checked here once for the whole table of
// problems.
QString parseFailure(const QString &text)
{
    try {
        const JSONPath path(text);
        ADD_FAILURE() << "parsed " << text.toStdString() << " as " << path.description().toStdString();
    } catch (const WebError &error) {
        EXPECT_EQ(error.kind(), WebError::Kind::invalid);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::configuration);
        return error.message();
    }
    // Reached when the text parsed. The empty message differs from each expected one, so the
    // caller's comparison fails too.
    return {};
}

// Wraps a problem in the sentence shared by the parse errors, quoting the path without its outer
// white space. A blank path has its own message and does not use this form.
QString sentence(const QString &trimmed, const QString &problem)
{
    return u"The path "_s + trimmed + u' ' + problem
        + u". Write it like $.data.items[0].status, with [*] for every element."_s;
}

// Keeps the order in which the matches were found, so comparing the lists also tests the order.
QStringList matchPaths(const char *path, const JSONValue &value)
{
    QStringList paths;
    for (const auto &match : JSONPath(QString::fromUtf8(path)).matches(value))
        paths.append(match.path);
    return paths;
}

} // namespace

TEST(JSONPathParsing, Steps)
{
    // The text is what gets parsed, and the description is the normal form expected back, which
    // may be spelled differently.
    struct Case { QString text; QList<Step> steps; QString description; };
    // The leading $ and the first dot are optional, and white space around the path or inside
    // brackets is dropped. The normal form starts with $, writes a wildcard as [*] and puts a name
    // in quotes when it could not stand bare: a*b is accepted after a dot but comes back as
    // ['a*b']. The last row is the largest 64-bit index; one more is refused among the problems
    // below.
    const Case cases[] = {
        {u"$"_s, {}, u"$"_s},
        {u"  $ \t"_s, {}, u"$"_s},
        {u"status"_s, {Step::member(u"status"_s)}, u"$.status"_s},
        {u".status"_s, {Step::member(u"status"_s)}, u"$.status"_s},
        {u"$.status"_s, {Step::member(u"status"_s)}, u"$.status"_s},
        {u"data.items[0].status"_s,
         {Step::member(u"data"_s), Step::member(u"items"_s), Step::index(0), Step::member(u"status"_s)},
         u"$.data.items[0].status"_s},
        {u"[0]"_s, {Step::index(0)}, u"$[0]"_s},
        {u"$[-1]"_s, {Step::index(-1)}, u"$[-1]"_s},
        {u"a.*"_s, {Step::member(u"a"_s), Step::every()}, u"$.a[*]"_s},
        {u"a[*]"_s, {Step::member(u"a"_s), Step::every()}, u"$.a[*]"_s},
        {u"a[ * ]"_s, {Step::member(u"a"_s), Step::every()}, u"$.a[*]"_s},
        {u"a[ 2 ]"_s, {Step::member(u"a"_s), Step::index(2)}, u"$.a[2]"_s},
        {u"a[+2]"_s, {Step::member(u"a"_s), Step::index(2)}, u"$.a[2]"_s},
        {u"a['x.y']"_s, {Step::member(u"a"_s), Step::member(u"x.y"_s)}, u"$.a['x.y']"_s},
        {u"a[\"x.y\"]"_s, {Step::member(u"a"_s), Step::member(u"x.y"_s)}, u"$.a['x.y']"_s},
        {u"a[\"it's\"]"_s, {Step::member(u"a"_s), Step::member(u"it's"_s)}, u"$.a['it's']"_s},
        {u"$['first name']"_s, {Step::member(u"first name"_s)}, u"$['first name']"_s},
        {u"['']"_s, {Step::member(u""_s)}, u"$['']"_s},
        {u"$.na_me-1$"_s, {Step::member(u"na_me-1$"_s)}, u"$.na_me-1$"_s},
        {u"$.\u00e9t\u00e9.\u0663"_s, {Step::member(u"\u00e9t\u00e9"_s), Step::member(u"\u0663"_s)},
         u"$.\u00e9t\u00e9.\u0663"_s},
        {u"$.a*b"_s, {Step::member(u"a*b"_s)}, u"$['a*b']"_s},
        {u"\u00a0status\u2003"_s, {Step::member(u"status"_s)}, u"$.status"_s},
        {u"a[9223372036854775807]"_s, {Step::member(u"a"_s), Step::index(std::numeric_limits<qint64>::max())},
         u"$.a[9223372036854775807]"_s},
    };
    for (const auto &c : cases) {
        const JSONPath path(c.text);
        EXPECT_EQ(path.steps, c.steps) << c.text.toStdString();
        EXPECT_EQ(path.description(), c.description) << c.text.toStdString();
    }
    // Two spellings that parse to the same steps also compare equal.
    EXPECT_EQ(JSONPath(u"a.*"_s), JSONPath(u"a[*]"_s));
    // The wildcard sits in the middle here, so looking at the last step alone would not be enough.
    EXPECT_TRUE(JSONPath(u"a[*].b"_s).isWildcard());
    EXPECT_FALSE(JSONPath(u"a[0].b"_s).isWildcard());
}

TEST(JSONPathParsing, Problems)
{
    // Text of nothing but white space is treated like empty text.
    const QString empty = u"Write a path, like $.status or data.items[0].id."_s;
    EXPECT_EQ(parseFailure(u""_s), empty);
    EXPECT_EQ(parseFailure(u"  \t "_s), empty);

    struct Case { QString text; QString trimmed; QString problem; };
    // Bracket contents are judged before the closing bracket is looked for: a[2 holds a good index
    // and is reported as unclosed, while a[x is reported for its x. After a quoted name the ] must
    // follow at once, so a['x' ] counts as unclosed. A stray character is shown whole, a surrogate
    // pair included, and a stray space leaves three spaces in a row in the message.
    const Case cases[] = {
        {u"$status"_s, u"$status"_s, u"has s where a . or [ belongs"_s},
        {u"a b"_s, u"a b"_s, u"has   where a . or [ belongs"_s},
        {u"a]"_s, u"a]"_s, u"has ] where a . or [ belongs"_s},
        {u"$\U0001F600"_s, u"$\U0001F600"_s, u"has \U0001F600 where a . or [ belongs"_s},
        {u"a[2"_s, u"a[2"_s, u"has an unclosed ["_s},
        {u"a["_s, u"a["_s, u"has [], which is not an index, * or a quoted name"_s},
        {u"a[]"_s, u"a[]"_s, u"has [], which is not an index, * or a quoted name"_s},
        {u"a[  ]"_s, u"a[  ]"_s, u"has [], which is not an index, * or a quoted name"_s},
        {u"a['x"_s, u"a['x"_s, u"has an unclosed quote"_s},
        {u"a['"_s, u"a['"_s, u"has an unclosed quote"_s},
        {u"a['x\"]"_s, u"a['x\"]"_s, u"has an unclosed quote"_s},
        {u"a['x' ]"_s, u"a['x' ]"_s, u"has an unclosed ["_s},
        {u"a['x'"_s, u"a['x'"_s, u"has an unclosed ["_s},
        {u"a[?x]"_s, u"a[?x]"_s, u"uses a filter, which is not supported"_s},
        {u"a[ ?(@.x) ]"_s, u"a[ ?(@.x) ]"_s, u"uses a filter, which is not supported"_s},
        {u"a[x]"_s, u"a[x]"_s, u"has [x], which is not an index, * or a quoted name"_s},
        {u"a[ x y ]"_s, u"a[ x y ]"_s, u"has [x y], which is not an index, * or a quoted name"_s},
        {u"a[1.5]"_s, u"a[1.5]"_s, u"has [1.5], which is not an index, * or a quoted name"_s},
        {u"a[9223372036854775808]"_s, u"a[9223372036854775808]"_s,
         u"has [9223372036854775808], which is not an index, * or a quoted name"_s},
        {u"a[x"_s, u"a[x"_s, u"has [x], which is not an index, * or a quoted name"_s},
        {u"a..b"_s, u"a..b"_s, u"uses .., which is not supported"_s},
        {u"$..b"_s, u"$..b"_s, u"uses .., which is not supported"_s},
        {u"a."_s, u"a."_s, u"has a dot with no name after it"_s},
        {u"a.[0]"_s, u"a.[0]"_s, u"has a dot with no name after it"_s},
        {u"a. b"_s, u"a. b"_s, u"has a dot with no name after it"_s},
        {u"a.]"_s, u"a.]"_s, u"has a dot with no name after it"_s},
        {u"a.\u2028b"_s, u"a.\u2028b"_s, u"has a dot with no name after it"_s},
        {u" \ta b\t "_s, u"a b"_s, u"has   where a . or [ belongs"_s},
        // The first problem from the left is the one reported.
        {u"a[x].."_s, u"a[x].."_s, u"has [x], which is not an index, * or a quoted name"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseFailure(c.text), sentence(c.trimmed, c.problem)) << c.text.toStdString();
    // One message is spelled out in full, so the wording is also checked without the help of
    // sentence().
    EXPECT_EQ(parseFailure(u"a..b"_s),
              u"The path a..b uses .., which is not supported. Write it like $.data.items[0].status, with [*] for "
              u"every element."_s);
}

TEST(JSONPathMatching, MatchesInOrderWithTheirPaths)
{
    // Member z is written before b, and the second tags array is empty, so that sorting and empty
    // containers show up in the results below.
    const JSONValue value = JSONValue::fromData(R"({
        "items": [{"id": 1, "tags": ["x", "y"]}, {"id": 2, "tags": []}, {"name": "no id", "tags": ["z"]}],
        "a": {"z": 26, "b": 2},
        "": "empty name",
        "first name": "Ada",
        "nested": [[1, 2], [3]]
    })");

    struct Case { const char *path; QStringList paths; };
    // A negative index counts from the end: with three items, -3 is the first and -4 matches
    // nothing. Elements without the wanted member are skipped, as the third item is for id. Object
    // members come in name order, b before z, whatever the order in the text. A step that does not
    // fit the kind of value gives no match and no error.
    const Case cases[] = {
        {"$", {u"$"_s}},
        {"items[*].id", {u"$.items[0].id"_s, u"$.items[1].id"_s}},
        {"items[-1].name", {u"$.items[2].name"_s}},
        {"items[2]", {u"$.items[2]"_s}},
        {"items[3]", {}},
        {"items[-4]", {}},
        {"items[-3].id", {u"$.items[0].id"_s}},
        {"a.*", {u"$.a.b"_s, u"$.a.z"_s}},
        {"a[*]", {u"$.a.b"_s, u"$.a.z"_s}},
        {"items[*].tags[*]", {u"$.items[0].tags[0]"_s, u"$.items[0].tags[1]"_s, u"$.items[2].tags[0]"_s}},
        {"nested[*][*]", {u"$.nested[0][0]"_s, u"$.nested[0][1]"_s, u"$.nested[1][0]"_s}},
        {"['']", {u"$['']"_s}},
        {"['first name']", {u"$['first name']"_s}},
        {"items.id", {}},   // a name on an array
        {"a[0]", {}},       // an index on an object
        {"a.b[*]", {}},     // a wildcard on a number
        {"missing.*", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(matchPaths(c.path, value), c.paths) << c.path;

    // A path without steps matches the root itself, once.
    const auto all = JSONPath(u"$"_s).matches(value);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].value, value);
    const auto tags = JSONPath(u"items[*].tags[*]"_s).matches(value);
    // The three items hold two, zero and one tags, which makes three matches, the last being "z".
    ASSERT_EQ(tags.size(), 3);
    EXPECT_EQ(tags[2].value, JSONValue::fromString(u"z"_s));
}

TEST(JSONPathMatching, FirstIsTheFirstMatchOrNone)
{
    const JSONValue value = JSONValue::fromData(R"({"a": [{"b": 1}, {"c": 2}, {"c": 3}], "s": "text"})");
    // The first element has no c and is passed over, so the result is the 2 from the second
    // element.
    EXPECT_EQ(JSONPath(u"a[*].c"_s).first(value), JSONValue::fromInteger(2));
    EXPECT_EQ(JSONPath(u"a[-1].c"_s).first(value), JSONValue::fromInteger(3));
    // A name does not spread over an array: the first element does have a b, but reaching it takes
    // an index or a wildcard.
    EXPECT_EQ(JSONPath(u"a.b"_s).first(value), std::nullopt);
    EXPECT_TRUE(JSONPath(u"a.b"_s).matches(value).isEmpty());
    EXPECT_EQ(JSONPath(u"s[0]"_s).first(value), std::nullopt);
    EXPECT_EQ(JSONPath(u"$"_s).first(value), value);
}

TEST(JSONPathMatching, WildcardOverObjectsUsesScalarOrder)
{
    // In UTF-16 this character starts with the unit 0xD83D, which is below 0xFFFD, yet its scalar
    // value is the higher one. The two orders therefore disagree on these names.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // Member b holds null and is still expected as a match, since a null member exists.
    const JSONValue value = JSONValue::fromObject(
        {{emoji, JSONValue::fromInteger(1)}, {u"\uFFFD"_s, JSONValue::fromInteger(2)}, {u"b"_s, JSONValue()}});
    QStringList paths;
    for (const auto &match : JSONPath(u"*"_s).matches(value))
        paths.append(match.path);
    EXPECT_EQ(paths, (QStringList{u"$.b"_s, u"$['\uFFFD']"_s, u"$['"_s + emoji + u"']"_s}));
}
