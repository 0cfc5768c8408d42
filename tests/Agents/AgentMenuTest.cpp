// Menus and status lines read from the fake agent's screens and from the
// screens the agents draw.

#include "Agents/AgentMenu.h"

#include <gtest/gtest.h>

namespace {

// Splits the text into rows as a terminal would show them. A final line break leaves an empty last
// row, which the parser has to cope with.
QStringList screen(const char *text)
{
    return QString::fromUtf8(text).split(u'\n');
}

} // namespace

TEST(AgentMenu, NumberedApprovalMenu)
{
    const auto menu = AgentMenu::parse(screen("Bash command\n\n  ls -la\n\nDo you want to proceed? really\n"
                                              "\u276F 1. Yes\n  2. Maybe\n  3. No\n"),
                                       4);
    ASSERT_TRUE(menu);
    // The question ends at its question mark, so the trailing word is dropped.
    EXPECT_EQ(menu->question, QStringLiteral("Do you want to proceed?"));
    EXPECT_EQ(menu->choices.size(), 3);
    EXPECT_EQ(menu->selected, 1);
    // The middle choice is read but not offered, and the others keep their own numbers, since
    // keys() needs the position on the screen.
    EXPECT_EQ(menu->offered(), (QList<AgentMenu::Choice>{{1, QStringLiteral("Yes")}, {3, QStringLiteral("No")}}));
    // The cursor stands on 1, so reaching 3 takes two Down keys and then Enter. The choice already
    // selected needs Enter alone.
    EXPECT_EQ(menu->keys(3), QStringLiteral("\x1b[B\x1b[B\r"));
    EXPECT_EQ(menu->keys(1), QStringLiteral("\r"));

    // Five rows follow the menu, so a limit of 4 rejects it as old output and a limit of 5 accepts
    // it.
    const char *below = "Continue?\n\u276F 1. Yes\n  2. Maybe\n  3. No\na\nb\nc\nd\ne";
    EXPECT_FALSE(AgentMenu::parse(screen(below), 4));
    EXPECT_TRUE(AgentMenu::parse(screen(below), 5));
}

TEST(AgentMenu, LinesThatAreNoMenu)
{
    // The last two texts fail on their hints: one is too long to be a key, and the others lack the
    // space before the bracket.
    for (const char *text : {"1. Yes\n2. Maybe\n3. No",                 // no cursor
                             "\u276F 1. Yes\n  3. No",                   // a gap in the numbers
                             "\u276F 100. Yes\n  2. No",                 // three digits
                             "\u276F 1.Yes\n  2. No",                    // no space after the dot
                             "[y] Yes\n\n\u276F [n] No",                  // keyed lines apart
                             "Allow (y)\n\u276F Deny (this is far too long)",
                             "Allow(y)\n\u276F Deny(n)"})
        EXPECT_FALSE(AgentMenu::parse(screen(text), 4)) << text;
}

TEST(AgentMenu, KeyedHintedAlignedAndInlineMenus)
{
    const auto keyed = AgentMenu::parse(screen("[y] Yes\n\u276F [n] No"), 4);
    ASSERT_TRUE(keyed);
    // Choices without numbers of their own are numbered by position, and the key in brackets is
    // not part of the label.
    EXPECT_EQ(keyed->choices, (QList<AgentMenu::Choice>{{1, QStringLiteral("Yes")}, {2, QStringLiteral("No")}}));
    EXPECT_EQ(keyed->selected, 2);
    // The cursor is on the second choice, so the first is one Up key away.
    EXPECT_EQ(keyed->keys(1), QStringLiteral("\x1b[A\r"));

    const auto hinted = AgentMenu::parse(screen("Allow (y)\n\u276F Deny (n)"), 4);
    ASSERT_TRUE(hinted);
    EXPECT_EQ(hinted->choices.last().label, QStringLiteral("Deny"));

    // Aligned rows look like ordinary text, so they count as a menu only with a line of key hints
    // below. The next check has the same rows without it.
    const auto aligned = AgentMenu::parse(screen("Apply this patch?\n\u276F Approve\n  Reject\nEnter to confirm \u00B7 Esc to cancel"), 4);
    ASSERT_TRUE(aligned);
    EXPECT_EQ(aligned->choices, (QList<AgentMenu::Choice>{{1, QStringLiteral("Approve")}, {2, QStringLiteral("Reject")}}));
    EXPECT_EQ(aligned->selected, 1);
    EXPECT_EQ(aligned->question, QStringLiteral("Apply this patch?"));
    EXPECT_FALSE(AgentMenu::parse(screen("\u276F Approve\n  Reject\nnothing here\nnor here"), 4));
    EXPECT_FALSE(AgentMenu::parse(screen("  a\n  b\n\u276F Approve\n  Reject\n  c\nEsc"), 4));

    const auto horizontal = AgentMenu::parse(screen("\u276F Yes  No  Cancel\n\u2190 \u2192 to move"), 4);
    ASSERT_TRUE(horizontal);
    EXPECT_TRUE(horizontal->horizontal);
    EXPECT_EQ(horizontal->choices.size(), 3);
    EXPECT_EQ(horizontal->choices[0].label, QStringLiteral("Yes"));
    // In a menu laid out in one row the Right key moves the cursor, twice to get from the first
    // choice to the third.
    EXPECT_EQ(horizontal->keys(3), QStringLiteral("\x1b[C\x1b[C\r"));
}

TEST(AgentMenu, BoxesAndCommandBlocks)
{
    // The frame is drawn with characters of its own, which must be removed before the question and
    // choices can be read.
    const auto boxed = AgentMenu::parse(screen("\u256D\u2500\u2500\u2500\u256E\n\u2502 Continue?     \u2502\n"
                                               "\u2502 \u276F 1. Yes     \u2502\n\u2502   2. No      \u2502\n\u2570\u2500\u2500\u2500\u256F"),
                                        4);
    ASSERT_TRUE(boxed);
    EXPECT_EQ(boxed->question, QStringLiteral("Continue?"));
    EXPECT_EQ(boxed->choices.size(), 2);

    // The command above the menu is the question; lines that reach the
    // screen's edge without a space are one wrapped word.
    const auto wrapped = AgentMenu::parse(screen("run the\nrm-rf-/very/long/path/that\n/wraps/here\n\n\u276F 1. Yes\n  2. No"), 4);
    ASSERT_TRUE(wrapped);
    // "run the" is shorter than the widest row, so a space follows it. The path fills that width,
    // so its next part is joined directly.
    EXPECT_EQ(wrapped->question, QStringLiteral("run the rm-rf-/very/long/path/that/wraps/here"));
    EXPECT_EQ((AgentMenu{std::nullopt, {{1, QStringLiteral("Yes, once")}, {2, QStringLiteral("Yes, always")}, {3, QStringLiteral("Cancel")}}, 1, false}).offered().size(), 3);
}

TEST(AgentStatusLine, WorkingStatus)
{
    // A status needs a leading sign, a capital letter and brackets after it, and must be short.
    // The bracketed part is replaced by an ellipsis, which is not doubled if already there.
    const std::pair<const char *, const char *> cases[] = {
        {"\u273B Working (3s)", "Working\u2026"},
        {"\u00B7 Reading\u2026 (esc)", "Reading\u2026"},
        {"* working (3s)", nullptr},
        {"\u273B Working", nullptr},
        {"\u273B This status is far longer than forty characters (3s)", nullptr},
    };
    for (const auto &[line, status] : cases) {
        const auto parsed = AgentStatusLine::parse({QString::fromUtf8(line)}, 12);
        if (status) {
            EXPECT_EQ(parsed, QString::fromUtf8(status)) << line;
        } else {
            EXPECT_FALSE(parsed) << line;
        }
    }
    // The search goes on above a line that gives nothing.
    EXPECT_EQ(AgentStatusLine::parse({QStringLiteral("\u2722 Thinking (1s)"), QStringLiteral("* lower (2s)")}, 12),
              QStringLiteral("Thinking\u2026"));
    // With a limit of one row only the last is looked at, so the status above it is not found.
    EXPECT_FALSE(AgentStatusLine::parse({QStringLiteral("\u2722 Thinking (1s)"), QStringLiteral("x")}, 1));
}
