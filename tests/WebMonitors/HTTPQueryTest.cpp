// Reading HTTP monitor bodies, the rules on values and the page checks.

#include "Services/Web/HTTPMonitors.h"
#include "Services/Web/WebPhrases.h"
#include "Support/WebError.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Turns the outcome of parsing into text: the message of the thrown QuenlarkError, or an empty
// string when the body is accepted. A body accepted by mistake therefore shows up as a mismatch
// against the expected sentence.
QString httpQueryProblem(const QString &kind, const QString &body)
{
    try {
        HTTPQuery query(kind, body);
        return {};
    } catch (const QuenlarkError &error) {
        return error.message();
    }
}

TEST(HTTPQuery, LinesReadLikeOneLine)
{
    // Blank lines, CRLF, indentation and the Unicode line separator U+2028 must all split filters
    // just as one space does. Any of them left inside a value would make the two queries unequal.
    const HTTPQuery split(u"http.value"_s, u"url:https://api.example.com/health\n\n\r\n  path:$.status\u2028"_s);
    const HTTPQuery one(u"http.value"_s, u"url:https://api.example.com/health path:$.status"_s);
    EXPECT_EQ(split, one);
    EXPECT_EQ(one.url, u"https://api.example.com/health"_s);
    EXPECT_EQ(one.path->description(), u"$.status"_s);
    // Nothing in the body sets a rule or a status, so these are the defaults. The page check is
    // filled in even for http.value, where no page filter applies.
    EXPECT_EQ(one.rule, HTTPRule::changes());
    EXPECT_EQ(one.page, HTTPPageCheck::status({u"2xx"_s}));
}

TEST(HTTPQuery, RefusesWithTheFirstProblemInOrder)
{
    struct Case {
        QString kind;
        QString body;
        QString sentence;
    };
    // Several bodies have more than one fault, and the sentence fixes which is reported first. For
    // http.value, above:3 alone lacks both an address and a path, and the address wins. For
    // http.page, path:$.x also lacks an address, but the unknown filter wins.
    const QList<Case> cases = {
        {u"http.value"_s, u""_s, u"Say which address to read: url:https://api.example.com/health."_s},
        {u"http.value"_s, u"above:3"_s, u"Say which address to read: url:https://api.example.com/health."_s},
        {u"http.page"_s, u"path:$.x"_s,
         u"Unknown filter \"path:\". Use url:, status:, contains: or lacks:."_s},
        {u"http.value"_s, u"url:https://a.example.com/x"_s,
         u"Say which value to watch: path:$.status, or path:data.items[0].state."_s},
        {u"http.value"_s, u"url:http://a.example.com/x path:$.a"_s,
         u"Use https:// for a.example.com: plain http is only for this computer (localhost)."_s},
        {u"http.value"_s, u"url:/x path:$.a above:1 below:5"_s,
         u"Give one of above:, below:, equals: or not:, or none to alert on any change."_s},
        {u"http.value"_s, u"url:/x path:$.a above:abc"_s, u"above:abc is not a number, like above:100."_s},
        {u"http.value"_s, u"url:/x path:$.a above:inf"_s, u"above:inf is not a number, like above:100."_s},
        {u"http.value"_s, u"url:/x path:$.a below:nan"_s, u"below:nan is not a number, like below:100."_s},
        {u"http.value"_s, u"url:/x path:$.a above:+-1"_s, u"above:+-1 is not a number, like above:100."_s},
        {u"http.items"_s, u"url:/x"_s, u"Say where the list is: items:$.data, or items:$.results[*]."_s},
        {u"http.items"_s, u"url:/x items:$.a key:"_s,
         u"\"key:\" is not a filter: write key:value, like items:$.data[*]. Use url:, items:, key: or title:."_s},
        {u"http.page"_s, u"url:/x contains:+"_s, u"contains: needs a phrase, like contains:In+stock."_s},
        {u"http.page"_s, u"url:/x contains:%20"_s, u"contains: needs a phrase, like contains:In+stock."_s},
        {u"http.page"_s, u"url:/x status:200 contains:a"_s,
         u"Give one of status:, contains: or lacks:, or none to watch for a failing status."_s},
        {u"http.page"_s, u"url:/x status:600"_s,
         u"status:600 is not a status: write 200, 2xx, or several like 200,301."_s},
        {u"http.page"_s, u"url:/x status:20x"_s,
         u"status:20x is not a status: write 200, 2xx, or several like 200,301."_s},
        {u"http.nope"_s, u"url:/x"_s, u"http.nope is not a monitor type this version runs."_s},
    };
    // The body is streamed into the failure text because all cases share one assertion line.
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
    for (const Case &c : cases)
        EXPECT_EQ(httpQueryProblem(c.kind, c.body), c.sentence) << c.body.toStdString();
    // Just the opening words are compared, so the rest of the path sentence can change without
    // breaking this test.
    EXPECT_TRUE(httpQueryProblem(u"http.items"_s, u"url:/x items:$.a key:a..b"_s).startsWith(u"The path"_s));
}

TEST(HTTPQuery, ReadsRulesPhrasesAndStatuses)
{
    // Thresholds are compared as doubles, so exponent form works: 1e3 is the same rule as 1000.
    EXPECT_EQ(HTTPQuery(u"http.value"_s, u"url:/x path:a above:1e3"_s).rule, HTTPRule::above(1000));
    // The sign the typed form allows.
    EXPECT_EQ(HTTPQuery(u"http.value"_s, u"url:/x path:a below:+2.5"_s).rule, HTTPRule::below(2.5));
    // In a phrase, + stands for a space and %2B for a real plus. Pluses have to be replaced before
    // percent codes are decoded; the other way round, a%2Bb would become a+b and then "a b".
    EXPECT_EQ(HTTPQuery(u"http.value"_s, u"url:/x path:a equals:In+stock"_s).rule, HTTPRule::equals(u"In stock"_s));
    EXPECT_EQ(HTTPQuery(u"http.value"_s, u"url:/x path:a equals:a%2Bb"_s).rule, HTTPRule::equals(u"a+b"_s));
    // A percent sign that starts no code is kept. The byte FF cannot occur in UTF-8, so %FF also
    // stays as typed instead of turning into a replacement character.
    EXPECT_EQ(HTTPQuery(u"http.value"_s, u"url:/x path:a equals:100%"_s).rule, HTTPRule::equals(u"100%"_s));
    EXPECT_EQ(HTTPQuery(u"http.value"_s, u"url:/x path:a not:%FF"_s).rule, HTTPRule::isNot(u"%FF"_s));
    // The outer pluses decode to spaces and are trimmed, while the one between the words stays.
    // The same trimming leaves contains:+ with no phrase, which is why that body is refused above.
    EXPECT_EQ(HTTPQuery(u"http.page"_s, u"url:/x lacks:++Sold+out++"_s).page, HTTPPageCheck::lacks(u"Sold out"_s));
    // Status classes are stored in lower case, so 3XX and 3xx make equal checks.
    EXPECT_EQ(HTTPQuery(u"http.page"_s, u"url:/x status:200,3XX"_s).page,
              HTTPPageCheck::status({u"200"_s, u"3xx"_s}));
    // Empty parts between commas are dropped, leaving an empty list. That is not the same as
    // omitting the filter, which gives the fine() list as on the next line.
    EXPECT_EQ(HTTPQuery(u"http.page"_s, u"url:/x status:,,"_s).page, HTTPPageCheck::status({}));
    EXPECT_EQ(HTTPQuery(u"http.page"_s, u"url:https://shop.example.com/p"_s).page,
              HTTPPageCheck::status(HTTPPageCheck::fine()));
    // A bare name such as uid is read as a path from the root, so it is described as $.uid.
    const HTTPQuery items(u"http.items"_s, u"url:/status/health items:$.data[*] key:uid title:name"_s);
    EXPECT_EQ(items.url, u"/status/health"_s);
    EXPECT_EQ(items.key->description(), u"$.uid"_s);
    EXPECT_EQ(items.title->description(), u"$.name"_s);
    // The address stays as written.
    EXPECT_EQ(HTTPQuery(u"http.page"_s, u"url:HTTPS://Shop.Example.com/p"_s).url, u"HTTPS://Shop.Example.com/p"_s);
}

TEST(HTTPRule, LabelsNumbersAndWords)
{
    EXPECT_EQ(HTTPRule::above(300).label(), u"above 300"_s);
    EXPECT_EQ(HTTPRule::below(0.25).label(), u"below 0.25"_s);
    EXPECT_EQ(HTTPRule::equals(u"ok"_s).label(), u"is \"ok\""_s);
    EXPECT_EQ(HTTPRule::isNot(u"ok"_s).label(), u"is not \"ok\""_s);
    EXPECT_EQ(HTTPRule::changes().label(), u"changes"_s);
    // Numbers are written in short form: no trailing .0 on whole values, and an exponent for large
    // ones such as 1e+15.
    EXPECT_EQ(HTTPRule::number(-2), u"-2"_s);
    EXPECT_EQ(HTTPRule::number(1e15), u"1e+15"_s);
    EXPECT_EQ(HTTPRule::number(0.5), u"0.5"_s);

    EXPECT_EQ(HTTPRule::fromWord(u"changes"_s), HTTPRule::changes());
    // The word for changes takes no argument, so anything after it makes the text unreadable and
    // gives nullopt rather than a guess.
    EXPECT_EQ(HTTPRule::fromWord(u"changes:x"_s), std::nullopt);
    EXPECT_EQ(HTTPRule::fromWord(u"above:"_s), std::nullopt);
    EXPECT_EQ(HTTPRule::fromWord(u"above:x"_s), std::nullopt);
    // Only the first colon separates the rule from its value; later ones belong to the value.
    EXPECT_EQ(HTTPRule::fromWord(u"equals:a:b"_s), HTTPRule::equals(u"a:b"_s));
    // Whatever word() writes, fromWord() must read back as an equal rule. The samples carry a
    // space, a percent sign and a plus, the characters that phrase decoding treats specially.
    for (const HTTPRule &rule : {HTTPRule::above(100), HTTPRule::below(-5), HTTPRule::equals(u"In stock 50%"_s),
                                 HTTPRule::isNot(u"a+b"_s), HTTPRule::changes()})
        EXPECT_EQ(HTTPRule::fromWord(rule.word()), rule) << rule.word().toStdString();
}

TEST(HTTPRule, Holds)
{
    // A string counts as a number once its outer whitespace is removed. WebPhrase::number refuses
    // such whitespace, so the trimming has to happen before it is asked.
    EXPECT_TRUE(HTTPRule::above(3).holds(JSONValue::fromString(u" 4\t"_s)));
    // The comparison is strict: 3 is not above 3. A boolean is not taken as 1, and a missing value
    // satisfies neither threshold rule.
    EXPECT_FALSE(HTTPRule::above(3).holds(JSONValue::fromNumberText(u"3"_s)));
    EXPECT_FALSE(HTTPRule::above(3).holds(JSONValue::fromBool(true)));
    EXPECT_FALSE(HTTPRule::below(3).holds(std::nullopt));
    EXPECT_TRUE(HTTPRule::equals(u"true"_s).holds(JSONValue::fromBool(true)));
    EXPECT_TRUE(HTTPRule::equals(u"5"_s).holds(JSONValue::fromNumberText(u"5"_s)));
    // A missing value equals no text, so equals fails on it and isNot holds.
    EXPECT_FALSE(HTTPRule::equals(u"x"_s).holds(std::nullopt));
    EXPECT_TRUE(HTTPRule::isNot(u"x"_s).holds(std::nullopt));
    EXPECT_TRUE(HTTPRule::changes().holds(std::nullopt));
    // Objects are compared through their JSON text with keys sorted and no spaces, so the
    // b-before-a order here does not matter.
    const JSONValue object = *JSONValue::parse(R"({"b":1,"a":[true,null]})");
    EXPECT_TRUE(HTTPRule::equals(u"{\"a\":[true,null],\"b\":1}"_s).holds(object));
}

TEST(HTTPPageCheck, Accepts)
{
    // 2xx covers the whole class, so 204 passes, while a full number must match exactly. One
    // matching entry is enough, and an empty list accepts nothing.
    EXPECT_TRUE(HTTPPageCheck::accepts({u"2xx"_s}, 204));
    EXPECT_FALSE(HTTPPageCheck::accepts({u"200"_s}, 201));
    EXPECT_TRUE(HTTPPageCheck::accepts({u"3xx"_s, u"200"_s}, 302));
    EXPECT_FALSE(HTTPPageCheck::accepts({}, 200));
}

TEST(WebPhrase, NumbersAsTyped)
{
    EXPECT_EQ(WebPhrase::number(u"+5"), 5.0);
    EXPECT_EQ(WebPhrase::number(u"-0.5e1"), -5.0);
    EXPECT_EQ(WebPhrase::number(u" 5"), std::nullopt);
    EXPECT_EQ(WebPhrase::number(u"5 "), std::nullopt);
    EXPECT_EQ(WebPhrase::number(u"0x10"), std::nullopt);
    EXPECT_EQ(WebPhrase::number(u""), std::nullopt);
    EXPECT_EQ(WebPhrase::number(u"+"), std::nullopt);
    // Infinity is a valid result here, so a caller that needs a finite number must check for
    // itself. The query does: above:inf is refused as not a number.
    EXPECT_TRUE(std::isinf(*WebPhrase::number(u"inf")));
    // Matching ignores case and accents. An empty phrase is contained in nothing, unlike in an
    // ordinary substring search.
    EXPECT_TRUE(WebPhrase::contains(u"Caf\u00E9 OPEN"_s, u"cafe open"_s));
    EXPECT_FALSE(WebPhrase::contains(u"anything"_s, QString()));
}

} // namespace
