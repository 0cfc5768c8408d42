/*
 * Pins the text helpers to exact results at the inputs where a looser routine would differ: other
 * white space, paired line breaks, the ends of the 64-bit range, characters beyond U+FFFF and
 * invisible controls. The tests share no state and call the helpers directly, two of them through
 * a table of cases. The last one also checks that clean text is not copied.
 */
#include "Support/Text.h"
#include "Support/ShownText.h"

#include <gtest/gtest.h>

TEST(Text, TrimsOnlySpacesAndTabs)
{
    EXPECT_EQ(Text::trimmedSpacesAndTabs(u" \tab c\t "), QStringLiteral("ab c"));
    EXPECT_EQ(Text::trimmedSpacesAndTabs(u"\nab\n"), QStringLiteral("\nab\n"));
    EXPECT_EQ(Text::trimmedSpacesAndTabs(u" \t "), QString());
}

// The text gives six parts. If CR LF counted as two breaks, an empty string would stand between
// `a` and `b`. A break at the very end leaves an empty last line.
TEST(Text, SplitsAtSevenLineBreaksWithCrLfAsOne)
{
    const QString text = QStringLiteral("a\r\nb\rc\nd") + QChar(0x2028) + u'e' + QChar(0x85) + u'f';
    EXPECT_EQ(Text::splitLines(text),
              (QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs, u"f"_qs}));
    EXPECT_EQ(Text::splitLines(u"a\n"), (QStringList{u"a"_qs, QString()}));
}

// The two ends of the 64-bit range parse, and one past the maximum gives no value instead of
// wrapping. Digits of other scripts are refused. A leading plus needs the second argument.
TEST(Text, ParsesIntegersStrictly)
{
    struct Case { const char16_t *text; std::optional<qint64> value; };
    const Case cases[] = {
        {u"42", 42}, {u"-7", -7}, {u" 42", std::nullopt}, {u"42 ", std::nullopt},
        {u"+1", std::nullopt}, {u"", std::nullopt}, {u"-", std::nullopt}, {u"4a", std::nullopt},
        {u"9223372036854775807", std::numeric_limits<qint64>::max()},
        {u"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {u"9223372036854775808", std::nullopt}, {u"\u0664\u0662", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Text::parseInteger(c.text), c.value) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(Text::parseInteger(u"+1", true), 1);
}

// The emoji is stored as the surrogates D83D DE00. By units FFFD is greater than D83D, but by
// scalars 0xFFFD is less than 0x1F600, so the two orders disagree.
TEST(Text, ComparesByScalarNotUtf16Unit)
{
    // U+FFFD is one unit above the surrogates, but U+1F600 is the larger scalar.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    EXPECT_LT(Text::compareScalars(u"\uFFFD", emoji), 0);
    EXPECT_GT(QStringView(u"\uFFFD").compare(emoji), 0);
    EXPECT_EQ(Text::codePoints(emoji).size(), 1);
}

TEST(Text, SplitsWordsAtAnyWhiteSpace)
{
    const QString text = QStringLiteral("  a\tbc\n") + QChar(0x2003) + QStringLiteral("d") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("  ");
    EXPECT_EQ(Text::whiteSpaceWords(text), (QStringList{u"a"_qs, u"bc"_qs, u"d"_qs + QString::fromUcs4(U"\U0001F600")}));
    EXPECT_TRUE(Text::whiteSpaceWords(u" \n ").isEmpty());
}

TEST(Text, ShownTextDropsControlsAndBidirectionalControls)
{
    // A tab turns into a space so that words stay apart, while line breaks vanish and join their
    // neighbours.
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {u"plain text, caf\u00E9 \U0001F600"_qs, u"plain text, caf\u00E9 \U0001F600"_qs},
        {u"line\r\nbreak"_qs, u"linebreak"_qs},
        {u"tab\there"_qs, u"tab here"_qs},
        {QStringLiteral("nul") + QChar(0) + u"byte"_qs, u"nulbyte"_qs},
        {u"del\u007F c1\u0085\u009B end"_qs, u"del c1 end"_qs},
        {u"invoice\u202Efdp.exe"_qs, u"invoicefdp.exe"_qs},
        {u"\u202A\u202B\u202C\u202Dembedded\u2066\u2067\u2068\u2069"_qs, u"embedded"_qs},
        {u"line\u2028and\u2029paragraph"_qs, u"lineandparagraph"_qs},
        // Marks that only nudge the direction are no controls: they stay.
        {u"a\u200Fb"_qs, u"a\u200Fb"_qs},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Text::shown(c.text), c.shown) << c.text.toStdString();
    // A clean text comes back as the same string, not a copy.
    const QString clean = u"nothing to drop"_qs;
    // Equal content could not show this: isSharedWith asks whether both strings use the same
    // buffer.
    EXPECT_TRUE(Text::shown(clean).isSharedWith(clean));
}
