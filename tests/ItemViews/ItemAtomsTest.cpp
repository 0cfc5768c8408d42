/*
 * Checks how a label's colour text is read as a number, and how chip colours, tone colours and
 * initials are worked out from item data. The functions are called directly with fixed values, so
 * the tests need no event loop and share no state. The chip test builds on the colour reading of
 * the first: a text that is refused there leaves the chip untinted.
 */
#include "Items/ItemAtoms.h"

#include <gtest/gtest.h>

TEST(ItemAtoms, LabelColourTexts)
{
    // An empty hex means that the text is refused.
    struct Case {
        std::optional<QString> text;
        std::optional<quint32> hex;
    };
    // A text needs six characters and has to read as a hexadecimal number that is not negative. A
    // sign counts as one of the six: "+0a0ff" passes and "-00000" is 0, while "-00001" is below
    // zero. "#d73a4" has the right length but is refused for its "#".
    const Case cases[] = {
        {QStringLiteral("d73a4a"), 0xd73a4a},
        {QStringLiteral("D73A4A"), 0xd73a4a},
        {QStringLiteral("+0000ff"), std::nullopt}, // seven characters
        {QStringLiteral("+0a0ff"), 0x0a0ff},
        {QStringLiteral("-00000"), 0},
        {QStringLiteral("-00001"), std::nullopt},
        {QStringLiteral("#d73a4"), std::nullopt},
        {QStringLiteral("#d73a4a"), std::nullopt},
        {QStringLiteral("d73a4"), std::nullopt},
        {QStringLiteral("d73a4g"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ItemAtoms::labelHex(c.text), c.hex) << c.text.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(ItemAtoms, ChipColoursAndInitials)
{
    // d73a4a is 215, 58, 74. The fill keeps these values and is made faint by its alpha alone.
    const auto tinted = ItemAtoms::chipColors({QStringLiteral("bug"), QStringLiteral("d73a4a")});
    EXPECT_TRUE(tinted.tinted);
    EXPECT_EQ(tinted.fill.red(), 215);
    EXPECT_EQ(tinted.fill.green(), 58);
    EXPECT_EQ(tinted.fill.blue(), 74);
    EXPECT_NEAR(tinted.fill.alphaF(), 0.18, 0.01);
    EXPECT_NEAR(tinted.border.alphaF(), 0.45, 0.01);
    // 45 % toward white.
    EXPECT_EQ(tinted.ink.red(), 233);
    // Each channel moves 45 % of its way to 255: 58 + 0.45 * 197 = 146.65, rounded to 147.
    EXPECT_EQ(tinted.ink.green(), 147);
    EXPECT_EQ(tinted.ink.blue(), 155);
    EXPECT_FALSE(ItemAtoms::chipColors({QStringLiteral("x"), std::nullopt}).tinted);
    // A colour text that cannot be read is treated like a missing one.
    EXPECT_FALSE(ItemAtoms::chipColors({QStringLiteral("x"), QStringLiteral("#d73a4a")}).tinted);

    // Open and success share one colour, so a change to either has to keep them together.
    EXPECT_EQ(ItemAtoms::toneColor(ItemDetail::Tone::open), ItemAtoms::toneColor(ItemDetail::Tone::success));
    EXPECT_NEAR(ItemAtoms::toneColor(ItemDetail::Tone::neutral).alphaF(), 0.45, 0.01);

    // The initial is upper-cased beyond ASCII too, and an empty name gives an empty initial.
    EXPECT_EQ(ItemAtoms::initial(QStringLiteral("élodie")), QStringLiteral("É"));
    EXPECT_EQ(ItemAtoms::initial(QString()), QString());
    // One user-perceived character, even when it takes two code units.
    EXPECT_EQ(ItemAtoms::initial(QStringLiteral("e\u0301mile")), QStringLiteral("E\u0301"));
}
