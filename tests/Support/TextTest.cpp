#include "Support/Text.h"

#include <gtest/gtest.h>

TEST(Text, TrimsOnlySpacesAndTabs)
{
    EXPECT_EQ(Text::trimmedSpacesAndTabs(u" \tab c\t "), QStringLiteral("ab c"));
    EXPECT_EQ(Text::trimmedSpacesAndTabs(u"\nab\n"), QStringLiteral("\nab\n"));
    EXPECT_EQ(Text::trimmedSpacesAndTabs(u" \t "), QString());
}

TEST(Text, SplitsAtSevenLineBreaksWithCrLfAsOne)
{
    const QString text = QStringLiteral("a\r\nb\rc\nd") + QChar(0x2028) + u'e' + QChar(0x85) + u'f';
    EXPECT_EQ(Text::splitLines(text),
              (QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs, u"f"_qs}));
    EXPECT_EQ(Text::splitLines(u"a\n"), (QStringList{u"a"_qs, QString()}));
}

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
