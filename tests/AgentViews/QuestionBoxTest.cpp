// The question box: which choices it offers and how, and what the keys do.
#include "Agents/AgentQuestionBox.h"

#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Numbers the choices from 1. The selected value is such a number, not an index into the labels.
AgentMenu menu(QStringList labels, int selected, std::optional<QString> question = std::nullopt)
{
    AgentMenu menu;
    menu.question = std::move(question);
    menu.selected = selected;
    for (int i = 0; i < labels.size(); ++i)
        menu.choices.append({i + 1, labels[i]});
    return menu;
}

// Reads the number from each recorded signal. The spy is not cleared, so a later call returns the
// earlier answers too.
QList<int> chosen(QSignalSpy &spy)
{
    QList<int> numbers;
    for (const auto &call : spy)
        numbers.append(call.at(0).toInt());
    return numbers;
}

} // namespace

TEST(AgentQuestionBox, ApprovalMenuOffersYesAndNoAndTheKeysMoveWithoutWrapping)
{
    AgentQuestionBox box(menu({QStringLiteral("Yes"), QStringLiteral("Yes, and don't ask again"), QStringLiteral("No")}, 1),
                         std::nullopt);
    QSignalSpy spy(&box, &AgentQuestionBox::chosen);
    // The middle choice is left out, but the others keep their menu numbers: the second one
    // offered is number 3, not 2.
    ASSERT_EQ(box.offered().size(), 2);
    EXPECT_EQ(box.offered()[1].number, 3);
    EXPECT_TRUE(box.sideBySide());
    EXPECT_EQ(box.choices().first().toMap().value(QStringLiteral("text")).toString(), QStringLiteral("1. Yes"));
    EXPECT_TRUE(box.choices().first().toMap().value(QStringLiteral("highlighted")).toBool());
    EXPECT_EQ(box.choices().last().toMap().value(QStringLiteral("text")).toString(), QStringLiteral("3. No"));

    EXPECT_FALSE(box.move(-1)); // at the first choice
    // Choice 2 is in the menu but isn't offered, so its digit is refused and sends nothing.
    EXPECT_FALSE(box.pressDigit(QStringLiteral("2")));
    EXPECT_TRUE(box.move(+1));
    // One step goes from 1 straight to 3, over the choice that isn't offered.
    EXPECT_EQ(box.highlighted(), 3);
    EXPECT_FALSE(box.move(+1)); // at the last choice
    EXPECT_TRUE(box.pressReturn());
    // Moving sends nothing; only Return does, with the highlighted number.
    EXPECT_EQ(chosen(spy), QList<int>{3});
    // The menu has no choice 4.
    EXPECT_FALSE(box.pressDigit(QStringLiteral("4")));
    EXPECT_TRUE(box.pressDigit(QStringLiteral("1")));
    EXPECT_EQ(chosen(spy), (QList<int>{3, 1}));
}

TEST(AgentQuestionBox, AHighlightTheBoxDoesNotOfferStillAnswersReturn)
{
    // The menu's own selection is 2, the choice the box leaves out.
    AgentQuestionBox box(menu({QStringLiteral("Yes"), QStringLiteral("Yes, always"), QStringLiteral("No")}, 2),
                         std::nullopt);
    QSignalSpy spy(&box, &AgentQuestionBox::chosen);
    for (const QVariant &choice : box.choices())
        EXPECT_FALSE(choice.toMap().value(QStringLiteral("highlighted")).toBool());
    // With the highlight outside the offered choices there is no place to step from, so neither
    // direction moves it.
    EXPECT_FALSE(box.move(+1));
    EXPECT_FALSE(box.move(-1));
    box.pressReturn();
    // Return still sends 2, because the highlight is kept even though no button shows it.
    EXPECT_EQ(chosen(spy), QList<int>{2});
    // The pointer sets the cursor; leaving changes nothing.
    box.hover(3);
    EXPECT_EQ(box.highlighted(), 3);
    box.setMenu(menu({QStringLiteral("Yes"), QStringLiteral("Yes, always"), QStringLiteral("No")}, 1));
    // The new menu selects 1, yet the highlight set by the pointer stays on 3. A menu with the
    // same choices must not pull it away.
    EXPECT_EQ(box.highlighted(), 3);
}

TEST(AgentQuestionBox, LayoutAndQuestionLines)
{
    EXPECT_TRUE(AgentQuestionBox(menu({QStringLiteral("Deny"), QStringLiteral("Allow")}, 1), std::nullopt).sideBySide());
    // Four choices are stacked even when their labels are short.
    EXPECT_FALSE(AgentQuestionBox(menu({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}, 1),
                                  std::nullopt).sideBySide());
    // One label of 29 characters is enough to stack three choices; at 28, just below, they still
    // stand side by side.
    EXPECT_FALSE(AgentQuestionBox(menu({QStringLiteral("a"), QString(29, u'x'), QStringLiteral("c")}, 1), std::nullopt)
                     .sideBySide());
    EXPECT_TRUE(AgentQuestionBox(menu({QStringLiteral("a"), QString(28, u'x'), QStringLiteral("c")}, 1), std::nullopt)
                    .sideBySide());

    AgentConversation::Action step{QStringLiteral("t1"), QStringLiteral("Run make"), QStringLiteral("make -j3"),
                                   AgentConversation::Action::Outcome::pending};
    AgentQuestionBox untitled(menu({QStringLiteral("Yes"), QStringLiteral("No")}, 1), step);
    // The menu brings no question, so the pending step fills in: its title becomes the question
    // and its command the detail.
    EXPECT_EQ(untitled.question(), QStringLiteral("Run make"));
    EXPECT_EQ(untitled.detail(), QStringLiteral("make -j3"));
    AgentQuestionBox same(menu({QStringLiteral("Yes"), QStringLiteral("No")}, 1, QStringLiteral("make -j3")), step);
    EXPECT_EQ(same.question(), QStringLiteral("make -j3"));
    // The question already is the step's command, so the detail stays empty rather than showing
    // the same text twice.
    EXPECT_EQ(same.detail(), QString());
}
