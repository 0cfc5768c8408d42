/*
 * Pins down how JSONValue and JSONObject read, write, compare and convert JSON. Reading goes
 * through fromData, which throws a WebError, or parse, which returns an empty optional for the
 * same bytes. A number is held as text, so many expectations concern its exact spelling and not
 * just its value. Objects keep their names unique and sorted by Unicode scalar, which fixes the
 * written form and makes the order in the source irrelevant to equality. The last tests cover
 * lenient lookups, conversion to double and conversion from QVariant trees.
 */
#include "Printing.h"
#include "Transports/HTTP.h"
#include "Support/JSONValue.h"
#include "Support/WebError.h"

#include <QtCore/QDateTime>
#include <QtCore/QVariant>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Parses and writes back in the default format, so one comparison covers both directions. Text
// that does not parse throws, which fails the calling test.
QByteArray compact(const char *json)
{
    return JSONValue::fromData(QByteArray(json)).data();
}

} // namespace

TEST(JSONValueReading, ScalarsKeepTheirKind)
{
    const JSONValue number = JSONValue::fromData("42");
    EXPECT_TRUE(number.isNumber());
    EXPECT_EQ(number.numberValue(), u"42"_s);

    const JSONValue string = JSONValue::fromData("\"42\"");
    EXPECT_TRUE(string.isString());
    EXPECT_EQ(string.stringValue(), u"42"_s);

    const JSONValue yes = JSONValue::fromData("true");
    EXPECT_TRUE(yes.isBool());
    EXPECT_TRUE(yes.boolValue());

    // The number 1 and the boolean true must stay apart, both in kind and in comparison.
    const JSONValue one = JSONValue::fromData("1");
    EXPECT_TRUE(one.isNumber());
    EXPECT_NE(one, JSONValue::fromBool(true));

    EXPECT_TRUE(JSONValue::fromData(" \n null \t").isNull());
}

// A number written with digits alone keeps them as they are. One with a fraction or an exponent is
// read as a double and spelled anew, so 1.10 becomes 1.1 and 1e2 becomes 100. The sign of a
// negative zero survives in both cases.
TEST(JSONValueReading, NumbersAreTextOfTheParsedNumber)
{
    struct Case { const char *json; QString text; };
    const Case cases[] = {
        {"0", u"0"_s},
        {"-0", u"-0"_s},
        {"-17", u"-17"_s},
        // Integers written as digits keep every digit, beyond any double.
        {"12345678901234567890123456789", u"12345678901234567890123456789"_s},
        {"1.10", u"1.1"_s},
        {"1.0", u"1"_s},
        {"-0.0", u"-0"_s},
        {"1e2", u"100"_s},
        {"2.5E-3", u"0.0025"_s},
        {"9.0e20", u"9e+20"_s},
        {"1e15", u"1e+15"_s},
        {"0.30000000000000004", u"0.30000000000000004"_s},
        {"1e-5", u"1e-05"_s},
        // Too small for a double reads as zero.
        {"1e-400", u"0"_s},
        {"-0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000001",
         u"-0"_s},
    };
    // The kind is checked too, because a value of another kind could not show that the number was
    // read.
    for (const auto &c : cases) {
        const JSONValue value = JSONValue::fromData(QByteArray(c.json));
        EXPECT_TRUE(value.isNumber()) << c.json;
        EXPECT_EQ(value.numberValue(), c.text) << c.json;
    }
}

TEST(JSONValueReading, RefusesWhatIsNotJSON)
{
    // The last two entries give their length explicitly because they contain a zero byte, at which
    // a plain C string would end. The first of them is five bytes: quote, a, zero, b, quote.
    const QByteArray cases[] = {
        "", " ", "{", "[", "[1,]", "[1 2]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "{1:2}", "01", "+1", ".5",
        "1.", "1e", "1e+", "-", "--1", "NaN", "Infinity", "tru", "nul", "True", "[1] x", "1 2", "'a'",
        "\"abc", "\"\\x\"", "\"\\u12\"", "\"\\u12G4\"",
        "\"a\nb\"",            // a raw line break inside a string
        "\"a\x01\"",           // a raw control character
        "\"\\ud800\"",         // a first surrogate half alone
        "\"\\ud800\\u0041\"",  // followed by something else
        "\"\\udc00\"",         // a second half alone
        "\"\xC3\"",            // a cut sequence
        "\"\xC0\xAF\"",        // an overlong slash
        "\"\xE0\x80\xAF\"",    // another overlong form
        "\"\xED\xA0\x80\"",    // an encoded surrogate
        "\"\xF4\x90\x80\x80\"", // above U+10FFFF
        "\"\xFF\"", "\xC3\xA9", // a stray byte; a letter outside a string
        "1e400", "-1e400",     // no double holds these
        QByteArray("\"a\0b\"", 5), QByteArray("1\0", 2),
    };
    for (const auto &bytes : cases) {
        // Both ways of reading must refuse the same input: parse by returning nothing, fromData by
        // throwing.
        EXPECT_FALSE(JSONValue::parse(bytes).has_value()) << bytes.toStdString();
        try {
            // The result is dropped because the exception is what is being tested.
            JSONValue::fromData(bytes);
            ADD_FAILURE() << "accepted " << bytes.toStdString();
        } catch (const WebError &error) {
            EXPECT_EQ(error.kind(), WebError::Kind::invalid);
            // The message is the same whatever made the text invalid.
            EXPECT_EQ(error.message(), u"The answer is not JSON"_s);
        }
    }
}

TEST(JSONValueReading, StringsAreUnescapedAndValidUnicodeKept)
{
    // Covers each short escape, hex digits in both cases, an escaped surrogate pair that becomes
    // one character, and raw UTF-8 sequences of two, three and four bytes. The raw 0x7F is
    // allowed, since JSON forbids just the control characters below 0x20.
    const JSONValue value = JSONValue::fromData("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u00E9\\ud83d\\ude00 \xC3\xA9 "
                                                "\xE6\xBC\xA2 \xF0\x9F\x9A\x80 \x7F\"");
    const QString expected = u"\"\\/\b\f\n\r\t\u00e9\u00e9"_s + QString::fromUcs4(U"\U0001F600") + u" \u00e9 \u6f22 "_s
        + QString::fromUcs4(U"\U0001F680") + u" \u007f"_s;
    EXPECT_EQ(value.stringValue(), expected);
    // An escaped zero becomes a real character of the string, although a raw zero byte is refused.
    EXPECT_EQ(JSONValue::fromData("\"\\u0000\"").stringValue(), QString(QChar(0)));
}


TEST(JSONValueReading, StringsEndAtTheFirstUnescapedQuote)
{
    // Texts with escapes or non-ASCII bytes: where they end, and each unit
    // they hold, whatever sits next to the closing quote.
    const struct {
        QByteArray json;
        QString text;
    } read[] = {
        {"\"\\\"\"", u"\""_s},
        {"\"\\\\\"", u"\\"_s},
        {"\"a\\\\\\\"b\"", u"a\\\"b"_s},
        {"\"\\\\\\\\\"", u"\\\\"_s},
        {"\"\\ud83d\\ude00\"", QString::fromUcs4(U"\U0001F600")},
        {"\"\xF0\x9F\x98\x80\"", QString::fromUcs4(U"\U0001F600")},
        {"\"x\xF0\x9F\x98\x80\\ud83d\\ude00y\"", u"x"_s + QString::fromUcs4(U"\U0001F600\U0001F600") + u"y"_s},
        {"\"abc\xC3\xA9\\n\"", u"abc\u00e9\n"_s},
        {"\"\\u00e9\\t\xE6\xBC\xA2\"", u"\u00e9\t\u6f22"_s},
    };
    for (const auto &c : read) {
        EXPECT_EQ(JSONValue::fromData(c.json).stringValue(), c.text) << c.json.toStdString();
        // The same inside a container, with more after the string.
        const JSONValue array = JSONValue::fromData(QByteArray("[" + c.json + ",\"\\\"\",1]"));
        // Three elements show that the string ended at its own quote and did not run on into the
        // next one.
        ASSERT_EQ(array.size(), 3) << c.json.toStdString();
        EXPECT_EQ(array[0].stringValue(), c.text) << c.json.toStdString();
        EXPECT_EQ(array[1].stringValue(), u"\""_s);
    }
    // None of these has a proper end. Either the last quote is escaped and belongs to the text, or
    // the closing quote arrives in the middle of an escape, a surrogate pair or a UTF-8 sequence.
    // A reader that looks ahead by a fixed number of bytes must not step over that quote.
    const QByteArray refused[] = {
        "\"\\\"", "\"a\\\\\\\"", "\"\\", "\"\xC3\xA9\\", // the quote escaped: no end
        "\"\\u00\"", "\"\\u00\"0\"", "[\"\\u00\",\"0\"]", // the escape cut by the quote
        "\"\\ud83d\"", "\"\\ud83d\\\"", "\"\\ud83d\\ude0\"", // a pair cut by the quote
        "\"\xC3\"\"", "\"\xE6\xBC\"", "\"\xF0\x9F\x98\"", // a sequence cut by the quote
        "\"\xC3\xA9\"\"", "[\"\xC3\xA9\\\"]",
    };
    for (const auto &bytes : refused)
        EXPECT_FALSE(JSONValue::parse(bytes).has_value()) << bytes.toStdString();
}
TEST(JSONValueReading, ToleratesAByteOrderMarkOnly)
{
    // The mark is dropped at the very start of the text; the same three bytes after the value are
    // refused.
    EXPECT_EQ(JSONValue::fromData("\xEF\xBB\xBF[1]"), JSONValue::fromArray({JSONValue::fromInteger(1)}));
    EXPECT_FALSE(JSONValue::parse("[1]\xEF\xBB\xBF"));
}

TEST(JSONValueReading, LaterDuplicateMembersWin)
{
    // The repeated name appears once in the result, with its last value.
    EXPECT_EQ(compact("{\"a\":1,\"b\":2,\"a\":3}"), "{\"a\":3,\"b\":2}");
}

TEST(JSONValueReading, NestingIsCappedAt512)
{
    // The limit is inclusive: 512 open arrays are accepted and 513 are not.
    const QByteArray deepest = QByteArray(512, '[') + QByteArray(512, ']');
    EXPECT_TRUE(JSONValue::parse(deepest).has_value());
    const QByteArray tooDeep = QByteArray(513, '[') + QByteArray(513, ']');
    EXPECT_FALSE(JSONValue::parse(tooDeep).has_value());
    // Objects count towards the same limit. The text is complete and well formed, so its depth is
    // the one reason to refuse it.
    QByteArray objects;
    for (int i = 0; i < 513; ++i)
        objects += "{\"a\":";
    objects += "1" + QByteArray(513, '}');
    EXPECT_FALSE(JSONValue::parse(objects).has_value());
    // A hostile depth fails cleanly instead of exhausting the stack.
    EXPECT_FALSE(JSONValue::parse(QByteArray(1'000'000, '[')).has_value());
}

TEST(JSONValueReading, LargeAnswersReadLikeSmallOnes)
{
    // Large documents share repeated short texts while reading; the values
    // must not change for it, whatever repeats, collides or gets evicted.
    const QByteArray element = R"({"id":"1","n":1,"x":1.50,"state":"open","tag":"caf\u00e9","e":2.5E-3,"k":[true,null]})";
    const JSONValue expected = JSONValue::fromData(element);
    QByteArray big = "[";
    for (int i = 0; i < 400; ++i)
        big += element + ',';
    // The names differ from each other while the values repeat in a cycle of seven, from 0.25 to
    // 6.25.
    QByteArray keys = "{";
    for (int i = 0; i < 3000; ++i)
        keys += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i % 7) + ".25,";
    // k0 occurs a second time with a value of another kind. The later one wins, so the object
    // still has 3000 members.
    keys += "\"k0\":\"last\"}";
    big += keys + "]";
    // Stops the test if the document is not larger than 64 KiB, since the checks below are meant
    // for large input.
    ASSERT_GT(big.size(), 64 * 1024);

    const JSONValue value = JSONValue::fromData(big);
    // The 400 equal elements are followed by the one object of keys.
    ASSERT_EQ(value.size(), 401);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(value[i], expected) << i;
    const JSONValue &last = value[400];
    EXPECT_EQ(last.size(), 3000);
    EXPECT_EQ(last[u"k0"].stringValue(), u"last"_s);
    // 2999 leaves a remainder of 3 when divided by 7, hence 3.25; 1234 leaves 2, hence 2.25.
    EXPECT_EQ(last[u"k2999"].numberValue(), u"3.25"_s);
    EXPECT_EQ(last[u"k1234"].numberValue(), u"2.25"_s);

    // A bad number late in a large document still fails the whole read.
    EXPECT_FALSE(JSONValue::parse(QByteArray(big.chopped(1) + ",1e400]")));
}

TEST(JSONValueWriting, CompactSortsMembersAtEveryLevel)
{
    // The inner object is sorted as well, not just the outer one.
    EXPECT_EQ(compact("{\"b\":1,\"a\":{\"d\":null,\"c\":[]}}"), "{\"a\":{\"c\":[],\"d\":null},\"b\":1}");
    // Array elements keep their order, and white space between tokens is not carried over.
    EXPECT_EQ(compact(" [ 1 , { } , [ ] , \"x\" , false ] "), "[1,{},[],\"x\",false]");
}

TEST(JSONValueWriting, SortsNamesByScalarNotUtf16Unit)
{
    // U+1F600 is written with surrogates (0xD83D...), below U+FFFD as UTF-16
    // units but above it as a scalar.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // The members are given in neither order, so the result cannot come from the order of
    // insertion.
    const JSONValue value = JSONValue::fromObject(
        {{emoji, JSONValue::fromInteger(1)}, {u"\uFFFD"_s, JSONValue::fromInteger(2)}, {u"z"_s, JSONValue()}});
    EXPECT_EQ(value.serialized(JSONFormat::compact), u"{\"z\":null,\"\uFFFD\":2,\""_s + emoji + u"\":1}"_s);
    // The list of names follows the same order as the written text.
    EXPECT_EQ(value.objectValue().names(), (QStringList{u"z"_s, u"\uFFFD"_s, emoji}));
}

TEST(JSONValueWriting, PrettyFormUsesTwoSpacesAndSpacedColons)
{
    // An empty container stays on one line in the pretty form too, even when nested.
    EXPECT_EQ(JSONValue::fromObject({}).pretty(), u"{}"_s);
    EXPECT_EQ(JSONValue::fromData("[[]]").pretty(), u"[\n  []\n]"_s);
    EXPECT_EQ(JSONValue::fromData("{\"b\":[1,2],\"a\":\"x\"}").pretty(),
              u"{\n  \"a\" : \"x\",\n  \"b\" : [\n    1,\n    2\n  ]\n}"_s);
    // The byte form must be the same text as pretty(), not a second layout.
    EXPECT_EQ(JSONValue::fromData("{\"b\":[1,2],\"a\":\"x\"}").data(JSONFormat::pretty),
              QByteArray("{\n  \"a\" : \"x\",\n  \"b\" : [\n    1,\n    2\n  ]\n}"));
    EXPECT_EQ(JSONValue::fromData("7").pretty(), u"7"_s);
}

TEST(JSONValueWriting, QuotesOnlyWhatJSONRequires)
{
    struct Case { QString text; QString quoted; };
    const Case cases[] = {
        {u"a\"b"_s, u"\"a\\\"b\""_s},
        {u"back\\slash"_s, u"\"back\\\\slash\""_s},
        {u"\t\n\r"_s, u"\"\\t\\n\\r\""_s},
        {u"\u0001"_s, u"\"\\u0001\""_s},
        {u"\u001b"_s, u"\"\\u001b\""_s},
        {u"\b\f"_s, u"\"\\u0008\\u000c\""_s},
        {QString(QChar(0)), u"\"\\u0000\""_s},
        {u"a/b \u00e9\u6f22 \u007f"_s, u"\"a/b \u00e9\u6f22 \u007f\""_s},
        // A lone surrogate half has no scalar: it is written as U+FFFD.
        {QString(QChar(0xD800)) + u'x', u"\"\uFFFDx\""_s},
    };
    for (const auto &c : cases) {
        const JSONValue value = JSONValue::fromString(c.text);
        // The text and the UTF-8 bytes are both compared, so the two outputs cannot drift apart.
        EXPECT_EQ(value.serialized(JSONFormat::compact), c.quoted) << c.quoted.toStdString();
        EXPECT_EQ(value.data(), c.quoted.toUtf8()) << c.quoted.toStdString();
    }
}

TEST(JSONValueWriting, TextShowsScalarsBareAndContainersCompact)
{
    // A string on its own is shown without quotes or escapes; inside a container the same string
    // is written as JSON, because the container's text has to remain valid.
    EXPECT_EQ(JSONValue::fromString(u"a\"b"_s).text(), u"a\"b"_s);
    EXPECT_EQ(JSONValue::fromArray({JSONValue::fromString(u"a\"b"_s)}).text(), u"[\"a\\\"b\"]"_s);
    // A number made from text keeps its spelling, trailing zero included; it is not normalised as
    // a parsed 2.50 would be.
    EXPECT_EQ(JSONValue::fromNumberText(u"2.50"_s).text(), u"2.50"_s);
    EXPECT_EQ(JSONValue::fromBool(false).text(), u"false"_s);
    EXPECT_EQ(JSONValue().text(), u"null"_s);
    EXPECT_EQ(JSONValue::fromData("{\"b\":1,\"a\":[true]}").text(), u"{\"a\":[true],\"b\":1}"_s);
}

TEST(JSONValueWriting, ReadsBackWhatItWrites)
{
    // Collects the awkward parts in one document: an escaped control character in a name, a
    // surrogate pair, a negative zero, an empty name, a raw non-ASCII name, and a backslash next
    // to a quote.
    const QByteArray source = "{\"k\\u0001\":[\"\\ud83d\\ude80\",-0,1.5,{\"\":null}],\"\xC3\xA9\":\"\\\\\\\"\"}";
    const JSONValue value = JSONValue::fromData(source);
    // Numbers compare as text, so this also shows that -0 is written and read back with its sign.
    EXPECT_EQ(JSONValue::fromData(value.data()), value);
    EXPECT_EQ(JSONValue::fromData(value.data(JSONFormat::pretty)), value);
    EXPECT_EQ(QString::fromUtf8(value.data()), value.serialized(JSONFormat::compact));
}

TEST(JSONValue, NumberTextOfDoubles)
{
    struct Case { double value; QString text; };
    // Whole numbers below 1e15 in size are written as plain digits; from 1e15 on the exponent form
    // takes over. Negative zero loses its sign here, unlike a parsed -0.0. Infinity and NaN do get
    // a text, although it is not valid JSON.
    const Case cases[] = {
        {3.0, u"3"_s},
        {-0.0, u"0"_s},
        {-12.0, u"-12"_s},
        {999999999999999.0, u"999999999999999"_s},
        {1e15, u"1e+15"_s},
        {-1e15, u"-1e+15"_s},
        {0.1, u"0.1"_s},
        {2.5, u"2.5"_s},
        {123456.5, u"123456.5"_s},
        {0.0001, u"0.0001"_s},
        {1e-7, u"1e-07"_s},
        {1.5e300, u"1.5e+300"_s},
        {9e20, u"9e+20"_s},
        {std::numeric_limits<double>::infinity(), u"inf"_s},
        {-std::numeric_limits<double>::infinity(), u"-inf"_s},
        {std::nan(""), u"nan"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JSONValue::numberText(c.value), c.text) << c.text.toStdString();
    // JSON has no way to write NaN, so building a value from it gives null and not a number with
    // the text "nan".
    EXPECT_TRUE(JSONValue::fromDouble(std::nan("")).isNull());
    EXPECT_EQ(JSONValue::fromDouble(2.0), JSONValue::fromNumberText(u"2"_s));
}

TEST(JSONValue, EqualityComparesNumbersAsText)
{
    // 1 and 1.0 differ when made from text. Parsing does not show this difference, because a
    // parsed 1.0 is already spelled 1.
    EXPECT_NE(JSONValue::fromNumberText(u"1"_s), JSONValue::fromNumberText(u"1.0"_s));
    EXPECT_NE(JSONValue::fromNumberText(u"1"_s), JSONValue::fromString(u"1"_s));
    // White space and member order do not count, but element order in an array does, as the next
    // comparison shows.
    EXPECT_EQ(JSONValue::fromData("{\"a\":[1,{\"b\":null}],\"c\":\"d\"}"),
              JSONValue::fromData("{ \"c\" : \"d\", \"a\" : [ 1, { \"b\" : null } ] }"));
    EXPECT_NE(JSONValue::fromData("[1,2]"), JSONValue::fromData("[2,1]"));
    EXPECT_NE(JSONValue::fromData("{\"a\":1}"), JSONValue::fromData("{\"a\":1,\"b\":1}"));
}

TEST(JSONValue, DoubleReadsNumbersAndTextTheCWay)
{
    struct Case { JSONValue value; std::optional<double> expected; };
    // Accepts what C number parsing does, including a plus sign, a leading dot, hexadecimal, and
    // infinity for a number that is too large. It is stricter about the rest: the whole text must
    // be used, so 12abc and a number followed by a zero character give nothing. Tabs and space
    // separators around the number are ignored, but line breaks are not. A boolean does not count
    // as 1 or 0.
    const Case cases[] = {
        {JSONValue::fromString(u" 12.5 "_s), 12.5},
        {JSONValue::fromString(u"\t12.5\u2003"_s), 12.5}, // an em space is a space separator
        {JSONValue::fromString(u"\u00a012"_s), 12.0},
        {JSONValue::fromString(u"12.5\n"_s), std::nullopt},
        {JSONValue::fromString(u"\n12.5"_s), std::nullopt},
        {JSONValue::fromString(u""_s), std::nullopt},
        {JSONValue::fromString(u"  "_s), std::nullopt},
        {JSONValue::fromString(u"12abc"_s), std::nullopt},
        {JSONValue::fromString(u"1,5"_s), std::nullopt},
        {JSONValue::fromString(u"+3"_s), 3.0},
        {JSONValue::fromString(u"0x10"_s), 16.0},
        {JSONValue::fromString(u".5"_s), 0.5},
        {JSONValue::fromString(u"1e400"_s), std::numeric_limits<double>::infinity()},
        {JSONValue::fromString(u"12\u00e9"_s), std::nullopt},
        {JSONValue::fromString(QStringLiteral("1") + QChar(0) + u'2'), std::nullopt},
        {JSONValue::fromNumberText(u"7"_s), 7.0},
        {JSONValue::fromData("9.0e20"), 9e20},
        {JSONValue::fromBool(true), std::nullopt},
        {JSONValue(), std::nullopt},
        {JSONValue::fromData("[1]"), std::nullopt},
        {JSONValue::fromData("{}"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value.doubleValue(), c.expected) << c.value.text().toStdString();
    // NaN does not compare equal even to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(*JSONValue::fromString(u"nan"_s).doubleValue()));
}

TEST(JSONValue, TypeNames)
{
    EXPECT_EQ(JSONValue().typeName(), u"null"_s);
    // Empty containers and the empty string keep their own type name and do not pass for null.
    EXPECT_EQ(JSONValue::fromObject({}).typeName(), u"object"_s);
    EXPECT_EQ(JSONValue::fromArray({}).typeName(), u"array"_s);
    EXPECT_EQ(JSONValue::fromBool(false).typeName(), u"boolean"_s);
    EXPECT_EQ(JSONValue::fromInteger(1).typeName(), u"number"_s);
    EXPECT_EQ(JSONValue::fromString({}).typeName(), u"string"_s);
}

TEST(JSONValue, LookupsNeverFail)
{
    const JSONValue value = JSONValue::fromData("{\"data\":{\"items\":[{\"id\":7},{\"id\":8}]}}");
    EXPECT_EQ(value[u"data"][u"items"][1][u"id"].numberValue(), u"8"_s);
    // A missing member gives a null value that can be indexed again, so a long chain needs no
    // check at each step.
    EXPECT_TRUE(value[u"data"][u"missing"][0][u"id"].isNull());
    // An index of -1 is out of range here; it does not count from the end as it does in a
    // JSONPath.
    EXPECT_TRUE(value[u"data"][u"items"][-1].isNull());
    // The pointer form returns nullptr for a missing member, which sets it apart from a member
    // that is present and null; the index operator gives null for both.
    EXPECT_EQ(value.member(u"nothing"), nullptr);
    EXPECT_EQ(value[u"data"][u"items"].size(), 2);
    // Asking for the wrong kind gives an empty result, not an error. Here an object is asked for a
    // string, and below for an array.
    EXPECT_TRUE(value[u"data"].stringValue().isEmpty());
    EXPECT_TRUE(value.arrayValue().isEmpty());
}

TEST(JSONObject, KeepsMembersSortedAndUnique)
{
    // b is given twice: it is stored once, with the later value 2, and after a.
    JSONObject object{{u"b"_s, JSONValue::fromInteger(1)}, {u"a"_s, JSONValue()}, {u"b"_s, JSONValue::fromInteger(2)}};
    EXPECT_EQ(object.names(), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(*object.find(u"b"), JSONValue::fromInteger(2));
    object.insert(u"c"_s, JSONValue::fromBool(true));
    // Inserting under an existing name replaces its value and adds no second member.
    object.insert(u"a"_s, JSONValue::fromString(u"x"_s));
    EXPECT_EQ(JSONValue::fromObject(object).text(), u"{\"a\":\"x\",\"b\":2,\"c\":true}"_s);
    // The result says whether there was something to remove, so removing the same name again
    // returns false.
    EXPECT_TRUE(object.remove(u"b"));
    EXPECT_FALSE(object.remove(u"b"));
    EXPECT_FALSE(object.contains(u"b"));
    EXPECT_EQ(object.size(), 2);
}

TEST(JSONValue, ConvertsVariantTrees)
{
    const QVariantMap map{
        {u"text"_s, u"x"_s},
        {u"int"_s, 42},
        {u"big"_s, QVariant::fromValue(quint64(18446744073709551615ULL))},
        {u"real"_s, 2.5},
        {u"whole"_s, 3.0},
        {u"flag"_s, true},
        {u"none"_s, QVariant::fromValue(nullptr)},
        {u"list"_s, QVariantList{1, u"two"_s, QVariantMap{{u"k"_s, false}}}},
        {u"names"_s, QStringList{u"a"_s, u"b"_s}},
    };
    // The checked form returns an optional that is empty when some part of the tree has no JSON
    // counterpart.
    const auto checked = JSONValue::fromVariantChecked(map);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->text(),
              u"{\"big\":18446744073709551615,\"flag\":true,\"int\":42,\"list\":[1,\"two\",{\"k\":false}],"
              u"\"names\":[\"a\",\"b\"],\"none\":null,\"real\":2.5,\"text\":\"x\",\"whole\":3}"_s);
    // For a tree that converts completely the two forms agree.
    EXPECT_EQ(JSONValue::fromVariant(map), *checked);

    // A date is not converted to text. The checked form refuses the whole map, while the plain
    // form puts null in the place of the date and keeps the member.
    const QVariantMap withDate{{u"when"_s, QDateTime::fromSecsSinceEpoch(0, Qt::UTC)}};
    EXPECT_FALSE(JSONValue::fromVariantChecked(withDate));
    EXPECT_EQ(JSONValue::fromVariant(withDate).text(), u"{\"when\":null}"_s);

    // The same holds for a NaN inside a list: the plain form keeps the 1 and the position of the
    // bad element, giving [1,null].
    const QVariantList withNaN{1, std::nan("")};
    EXPECT_FALSE(JSONValue::fromVariantChecked(withNaN));
    EXPECT_EQ(JSONValue::fromVariant(withNaN).text(), u"[1,null]"_s);
}
