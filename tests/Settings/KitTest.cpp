/*
 * Exercises the logic behind the settings controls without drawing them: number and token fields,
 * flowing rows, labels and button looks, line numbers and the code editor's text layout. The field
 * models are driven the way a view would, with edit() given the field's whole text and the
 * resulting text, value or tokens read back. Placement rules are checked against worked
 * coordinates. The editor layout is checked against Qt's own instead, by giving two documents the
 * same text and edits and comparing them after each step.
 */
#include "FakeSettingsSources.h"
#include "Settings/Kit/FlowArrangement.h"
#include "Settings/Kit/KitRules.h"
#include "Settings/Kit/LineNumbers.h"
#include "Settings/Kit/LineStackLayout.h"
#include "Settings/Kit/NumberFieldModel.h"
#include "Settings/Kit/TokenFieldModel.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextLayout>
#include <QtGui/QTextDocument>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

TEST(NumberField, TypingKeepsDigitsAndTheValueStaysValid)
{
    NumberFieldModel field;
    field.setValue(42);
    field.appear();
    EXPECT_EQ(field.text(), QStringLiteral("42"));

    // edit() gets the whole text and not the key pressed, so a letter in the middle is dropped and
    // the digits around it close up.
    field.edit(QStringLiteral("4a2"));
    EXPECT_EQ(field.text(), QStringLiteral("42"));
    EXPECT_EQ(field.value(), 42);

    field.edit(QString());
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(field.value(), 42); // clearing never writes 0

    // Leading zeros stay in the text although the value is 42: the text is not rewritten from the
    // value while it is a valid way to type it.
    field.edit(QStringLiteral("0042"));
    EXPECT_EQ(field.text(), QStringLiteral("0042"));
    EXPECT_EQ(field.value(), 42);

    field.edit(QStringLiteral("-1 2\n3\u0663")); // signs, blanks, breaks and non-ASCII digits go
    EXPECT_EQ(field.text(), QStringLiteral("123"));
    EXPECT_EQ(field.value(), 123);

    // A value set from outside replaces what was typed, so "123" gives way to "7".
    field.setValue(7);
    EXPECT_EQ(field.text(), QStringLiteral("7"));
}

TEST(NumberField, OverLongPastesShowTheLargestInteger)
{
    NumberFieldModel field;
    field.appear();
    // Twenty digits cannot fit: the largest qint64 has nineteen. The value stops at that limit
    // instead of wrapping round, and the text is rewritten to match.
    const QString nines(20, QLatin1Char('9'));
    field.edit(nines);
    EXPECT_EQ(field.value(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(field.text(), QStringLiteral("9223372036854775807"));
    // A second over-long paste does not change the value, yet the field
    // still shows a valid number.
    field.edit(nines + QStringLiteral("9"));
    EXPECT_EQ(field.value(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(field.text(), QStringLiteral("9223372036854775807"));
}

TEST(TokenField, CommitsSplitAndMatchChoices)
{
    TokenFieldModel field;
    // Each choice is an id, a title and an optional detail. Tokens hold the id, while the user
    // types and reads the title.
    field.setChoices({{QStringLiteral("U1"), QStringLiteral("Ada"), std::nullopt},
                      {QStringLiteral("U2"), QStringLiteral("Grace"), QStringLiteral("admin")}});
    QStringList typed;
    QObject::connect(&field, &TokenFieldModel::typed, [&](const QString &text) { typed << text; });

    // Commas and blanks both split here, and the comma followed by a blank leaves no empty token
    // between "one" and "two".
    field.edit(QStringLiteral("one, two three"));
    field.commit();
    EXPECT_EQ(field.tokens(), strings({"one", "two", "three"}));
    EXPECT_EQ(field.text(), QString());

    field.setTokens({});
    // Equal pieces collapse to one token, and this happens in edit(), without a commit().
    field.edit(QStringLiteral("same,same"));
    EXPECT_EQ(field.tokens(), strings({"same"}));
    // Separators alone add no empty token, and they are cleared from the text.
    field.edit(QStringLiteral(", "));
    EXPECT_EQ(field.tokens(), strings({"same"}));
    EXPECT_EQ(field.text(), QString());

    // A title in other case becomes the choice's id; a space commits at once.
    field.setTokens({});
    // No separator has been typed yet, so the word is still being written and nothing is matched.
    field.edit(QStringLiteral("aDA"));
    EXPECT_TRUE(field.tokens().isEmpty());
    field.edit(QStringLiteral("aDA "));
    EXPECT_EQ(field.tokens(), strings({"U1"}));
    // The signal also reports the empty text left after a commit, so a listener following the
    // typed words learns that they are gone.
    EXPECT_EQ(typed.last(), QString());
    EXPECT_EQ(field.label(QStringLiteral("U1")), QStringLiteral("Ada"));
    // A token that matches no choice is shown as its own text.
    EXPECT_EQ(field.label(QStringLiteral("raw")), QStringLiteral("raw"));
}

TEST(TokenField, SearchingFieldKeepsSpacesInsideATerm)
{
    TokenFieldModel field;
    // In a searching field a blank belongs to the term, so "Q3 planning" stays one piece and is
    // not committed by its space.
    field.setSearches(true);
    field.edit(QStringLiteral("Q3 planning"));
    EXPECT_TRUE(field.tokens().isEmpty());
    EXPECT_EQ(field.text(), QStringLiteral("Q3 planning"));
    // A comma still splits. Both pieces are taken at once, including the one after the comma, and
    // the blanks at their ends are dropped.
    field.edit(QStringLiteral("Q3 planning, roadmap "));
    EXPECT_EQ(field.tokens(), strings({"Q3 planning", "roadmap"}));
    // Blanks at either end go on commit, while the one inside "mid year" stays.
    field.edit(QStringLiteral(" mid year "));
    field.commit();
    EXPECT_EQ(field.tokens(), strings({"Q3 planning", "roadmap", "mid year"}));
}

TEST(TokenField, BackspaceRemoveAndSuggestions)
{
    TokenFieldModel field;
    field.setPlaceholder(QStringLiteral("Add people"));
    EXPECT_EQ(field.prompt(), QStringLiteral("Add people"));
    EXPECT_FALSE(field.backspace()); // no chips: nothing special

    QList<Choice> choices;
    for (int i = 0; i < 10; ++i)
        choices.append({QStringLiteral("c%1").arg(i), QStringLiteral("Choice %1").arg(i), std::nullopt});
    field.setChoices(choices);
    // Ten choices match an empty text, but the list is cut to six.
    EXPECT_EQ(field.suggestions().size(), 6);

    // c0 is given twice on purpose: after a single remove() just x may be left.
    field.setTokens({QStringLiteral("c0"), QStringLiteral("x"), QStringLiteral("c0")});
    // The placeholder shows while there are no tokens, so the first chip empties the prompt.
    EXPECT_EQ(field.prompt(), QString());
    EXPECT_EQ(field.suggestions().first().id, QStringLiteral("c1")); // chosen ones are never listed
    field.remove(QStringLiteral("c0"));
    EXPECT_EQ(field.tokens(), strings({"x"}));

    field.edit(QStringLiteral("ab"));
    EXPECT_FALSE(field.backspace()); // typed text: the key deletes a character
    field.edit(QString());
    // With no text typed, the key removes a chip, and true tells the caller that it was used up.
    EXPECT_TRUE(field.backspace());
    EXPECT_TRUE(field.tokens().isEmpty());

    field.setSearches(true); // keeps the typed words while choosing
    field.edit(QStringLiteral("choice 3"));
    // Choosing the same entry twice adds it once, and choosing clears the words typed to find it.
    field.choose(QStringLiteral("c3"));
    field.choose(QStringLiteral("c3"));
    EXPECT_EQ(field.tokens(), strings({"c3"}));
    EXPECT_EQ(field.text(), QString());
}

TEST(FlowArrangement, WrapsCentresAndNeverShrinks)
{
    // No items give a size of zero, with no gap counted.
    auto empty = FlowArrangement::arrange({}, 100, 4, 4);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);

    // A 20-point chip beside a 24-point box sits 2 points down.
    auto row = FlowArrangement::arrange({{50, 20}, {60, 24}}, 200, 4, 4);
    EXPECT_EQ(row.frames[0], QRectF(0, 2, 50, 20));
    EXPECT_EQ(row.frames[1], QRectF(54, 0, 60, 24));
    EXPECT_EQ(row.width, 114);
    EXPECT_EQ(row.height, 24);

    // The first item is wider than 120, so it keeps its 300 and has a row to itself. The next row
    // starts at 20 + 6 = 26, where 50 + 4 + 50 = 104 fits but a further 4 + 50 would make 158. The
    // last item therefore moves to 26 + 20 + 6 = 52, giving a height of 62. The width is that of
    // the widest row, even beyond the limit.
    auto wrapped = FlowArrangement::arrange({{300, 20}, {50, 20}, {50, 20}, {50, 10}}, 120, 4, 6);
    EXPECT_EQ(wrapped.frames[0], QRectF(0, 0, 300, 20)); // alone, unshrunk
    EXPECT_EQ(wrapped.frames[1], QRectF(0, 26, 50, 20));
    EXPECT_EQ(wrapped.frames[2], QRectF(54, 26, 50, 20));
    EXPECT_EQ(wrapped.frames[3], QRectF(0, 52, 50, 10));
    EXPECT_EQ(wrapped.width, 300);
    EXPECT_EQ(wrapped.height, 62);

    // An infinite limit is allowed and keeps the items in one row.
    auto unlimited = FlowArrangement::arrange({{50, 20}, {50, 20}}, std::numeric_limits<qreal>::infinity(), 4, 4);
    EXPECT_EQ(unlimited.frames[1].topLeft(), QPointF(54, 0));
}

TEST(KitRules, HintsFontsLinksAndLabels)
{
    using KitRules::HintRow;
    // A dash followed by a blank makes a list row and is taken off. Without the blank, as in
    // "-third", the line stays plain text with its dash. Empty lines make no row.
    EXPECT_EQ(KitRules::hintRows(QStringLiteral("Pick one.\n\n- first\n- second\n-third\n")),
              (QList<HintRow>{{false, QStringLiteral("Pick one.")},
                               {true, QStringLiteral("first")},
                               {true, QStringLiteral("second")},
                               {false, QStringLiteral("-third")}}));

    // Without the flag the font is never monospaced. With it, typed text is monospaced, and an
    // empty field follows its placeholder: a sample such as owner/repo is, a phrase in words is
    // not.
    EXPECT_FALSE(KitRules::usesMonospacedFont(false, QStringLiteral("id"), QStringLiteral("x")));
    EXPECT_FALSE(KitRules::usesMonospacedFont(true, QStringLiteral("Type a name"), QString()));
    EXPECT_TRUE(KitRules::usesMonospacedFont(true, QStringLiteral("owner/repo"), QString()));
    EXPECT_TRUE(KitRules::usesMonospacedFont(true, QStringLiteral("Type a name"), QStringLiteral("x")));

    // A mailto link has no host, so there is none to name.
    EXPECT_EQ(KitRules::linkHost(QUrl(QStringLiteral("mailto:a@b.c"))), std::nullopt);
    // The host comes out in its ASCII form, which for bücher is xn--bcher-kva, with the path and
    // query left off.
    EXPECT_EQ(KitRules::linkHost(QUrl(QStringLiteral("https://bücher.example/path?q=1"))),
              QStringLiteral("xn--bcher-kva.example"));
    EXPECT_EQ(KitRules::linkTitle(QStringLiteral("github.com")), QStringLiteral("Open github.com"));

    EXPECT_EQ(KitRules::deletionTitle(QStringLiteral("Work")), QStringLiteral("Delete \u201CWork\u201D?"));
    EXPECT_EQ(KitRules::deletionTitle(std::nullopt), QString());
    // Zero is a count and is shown; nullopt means there is no count, and the label stands alone.
    EXPECT_EQ(KitRules::countedLabel(QStringLiteral("Open"), 0), QStringLiteral("Open, 0"));
    EXPECT_EQ(KitRules::countedLabel(QStringLiteral("Open"), std::nullopt), QStringLiteral("Open"));

    EXPECT_TRUE(KitRules::footerShowsMessage(QStringLiteral("Saved")));
    EXPECT_FALSE(KitRules::footerShowsMessage(QString()));
    // A problem overrides the symbol the caller asked for.
    EXPECT_EQ(KitRules::footerSymbol(true, QStringLiteral("checkmark")),
              QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(KitRules::footerSymbol(false, QStringLiteral("checkmark")), QStringLiteral("checkmark"));
}

TEST(KitRules, ButtonLooksByState)
{
    using KitRules::ButtonKind;
    // QColor stores alpha with less precision than a double, so 0.18 need not read back exactly.
    // Rounding to two places makes the comparisons below exact.
    const auto alpha = [](const QColor &c) { return std::round(double(c.alphaF()) * 100) / 100.0; };
    // Pressed wins over hovered.
    EXPECT_EQ(alpha(KitRules::buttonFill(ButtonKind::standard, true, true)), 0.18);
    EXPECT_EQ(alpha(KitRules::buttonFill(ButtonKind::standard, true, false)), 0.13);
    EXPECT_EQ(alpha(KitRules::buttonFill(ButtonKind::standard, false, false)), 0.08);
    EXPECT_EQ(alpha(KitRules::buttonFill(ButtonKind::prominent, true, true)), 0.74);
    EXPECT_EQ(alpha(KitRules::buttonFill(ButtonKind::prominent, false, false)), 0.95);
    // A destructive prominent button keeps black text.
    EXPECT_EQ(KitRules::buttonForeground(ButtonKind::prominent, true, false), QColor(Qt::black));
    // The destructive flag tints the standard kind, unlike the prominent one above.
    EXPECT_EQ(KitRules::buttonForeground(ButtonKind::standard, true, false), KitRules::errorTint());
    EXPECT_EQ(alpha(KitRules::buttonForeground(ButtonKind::standard, false, true)), 1.0);
    EXPECT_EQ(alpha(KitRules::iconButtonFill(true, true)), 0.16);
    EXPECT_EQ(alpha(KitRules::iconButtonFill(false, false)), 0.0);
    EXPECT_FALSE(KitRules::takesHover(false, true));
    EXPECT_EQ(KitRules::buttonMetrics(KitRules::ButtonSize::large).height, 34);
}

TEST(LineNumbers, NumbersOnlyTheVisibleLines)
{
    EXPECT_EQ(LineNumbers::lineNumberAt(QStringLiteral("a\nb\nc"), 0), 1);
    EXPECT_EQ(LineNumbers::lineNumberAt(QStringLiteral("a\nb\nc"), 2), 2);
    EXPECT_EQ(LineNumbers::lineNumberAt(QStringLiteral("a\nb\nc"), 99), 3);

    QTextDocument empty;
    const auto none = LineNumbers::visible(&empty, 0, 100);
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none.first().number, 1);

    QTextDocument trailing(QStringLiteral("one\ntwo\n"));
    // The final line feed opens an empty third line, which gets a number too.
    EXPECT_EQ(LineNumbers::visible(&trailing, 0, 1000).size(), 3);

    QStringList lines;
    for (int i = 1; i <= 10000; ++i)
        lines << QStringLiteral("select %1").arg(i);
    QTextDocument big(lines.join(QLatin1Char('\n')));
    const QRectF line5001 = big.documentLayout()->blockBoundingRect(big.findBlockByNumber(5000));
    const auto shown = LineNumbers::visible(&big, line5001.top(), line5001.top() + line5001.height() * 10);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first().number, 5001);
    // The window is ten lines high, which allows ten lines and one more touching the lower edge,
    // out of 10000.
    EXPECT_LE(shown.size(), 11);
    EXPECT_GT(shown[1].baseline, shown[0].baseline);
}

namespace {

// Both documents' lines, sizes and hit positions are the same.
void expectSameLayout(QTextDocument &ours, QTextDocument &theirs, const std::string &where)
{
    // Names the case and edit in each failure message, as the same checks run for many
    // combinations.
    SCOPED_TRACE(where);
    // Stops this function if the texts differ, because the block walk below relies on equal text.
    // The calling test carries on.
    ASSERT_EQ(ours.toPlainText(), theirs.toPlainText());
    const QSizeF size = ours.documentLayout()->documentSize();
    const QSizeF expected = theirs.documentLayout()->documentSize();
    EXPECT_DOUBLE_EQ(size.height(), expected.height());
    EXPECT_DOUBLE_EQ(size.width(), expected.width());
    // Walks both documents in step. Equal text means equally many blocks, so it is enough to test
    // one of them for the end.
    for (QTextBlock block = ours.begin(), other = theirs.begin(); block.isValid(); block = block.next(), other = other.next()) {
        SCOPED_TRACE(block.blockNumber());
        EXPECT_EQ(ours.documentLayout()->blockBoundingRect(block), theirs.documentLayout()->blockBoundingRect(other));
        // Asserted, since lineAt() below uses one document's line count to index the other's
        // lines.
        ASSERT_EQ(block.layout()->lineCount(), other.layout()->lineCount());
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            const QTextLine otherLine = other.layout()->lineAt(i);
            EXPECT_EQ(line.position(), otherLine.position());
            EXPECT_EQ(line.height(), otherLine.height());
            EXPECT_EQ(line.textStart(), otherLine.textStart());
            EXPECT_EQ(line.textLength(), otherLine.textLength());
        }
    }
    // Heights above the text, at both its edges and below it, followed by the top, middle and
    // bottom of each block. They come from Qt's layout, so a misplaced line in the other one
    // cannot shift the points being tested.
    QList<qreal> ys{-20, 0, 1, expected.height() - 1, expected.height() + 30};
    for (QTextBlock block = theirs.begin(); block.isValid(); block = block.next()) {
        const QRectF rect = theirs.documentLayout()->blockBoundingRect(block);
        // One unit inside the block, so that the point does not fall on the border with its
        // neighbour.
        ys << rect.top() + 1 << rect.center().y() << rect.bottom() - 1;
    }
    for (const qreal y : ys)
        for (const qreal x : {-10.0, 0.0, 3.0, 41.5, 150.0, 290.0, 2000.0}) {
            // The x values run from left of the text to far beyond its right side, where a fuzzy
            // hit still has to settle on the same position in both layouts.
            SCOPED_TRACE(QStringLiteral("at %1, %2").arg(x).arg(y).toStdString());
            EXPECT_EQ(ours.documentLayout()->hitTest(QPointF(x, y), Qt::FuzzyHit),
                      theirs.documentLayout()->hitTest(QPointF(x, y), Qt::FuzzyHit));
        }
}

} // namespace

// The code editor's layout stacks lines where Qt's own layout puts them: the
// same lines, breaks, boxes, size and hit positions, as loaded, after each
// kind of edit, and after undoing them all.
TEST(LineStackLayout, PlacesTheTextAsQtsOwnLayoutDoes)
{
    // 37 characters six times over make 222, more than 300 pixels can hold in the font set below,
    // so the line wraps wherever wrapping is on.
    const QString longLine = QStringLiteral("select a long column list that wraps ").repeated(6);
    struct Case {
        const char *name;
        QString text;
        QTextOption::WrapMode wrap;
        // -1 sets no width, so lines break at line feeds alone.
        qreal width;
        qreal margin;
    };
    const QTextOption::WrapMode wraps = QTextOption::WrapAtWordBoundaryOrAnywhere;
    const QList<Case> cases{
        {"empty", QString(), wraps, 300, 0},
        {"one line", QStringLiteral("select 1"), wraps, 300, 0},
        {"a final line feed", QStringLiteral("one\ntwo\n"), wraps, 300, 0},
        {"a wrapped line", QStringLiteral("a\n") + longLine + QStringLiteral("\nb"), wraps, 300, 0},
        {"tabs", QStringLiteral("\tselect\t1\n\t\tfrom t\n"), wraps, 300, 0},
        {"no wrapping", QStringLiteral("one\n") + longLine + QStringLiteral("\nthree"), QTextOption::NoWrap, 300, 0},
        {"a margin", QStringLiteral("one\n") + longLine, wraps, 300, 4},
        {"no width", QStringLiteral("one\n") + longLine, QTextOption::NoWrap, -1, 0},
    };
    struct Edit {
        const char *name;
        // Positions past the end are brought back to it, so 100000 means the end of the text in
        // each case.
        int position;
        int removed;
        QString inserted;
    };
    // Applied one after another to the same documents, without a reset between them, so their
    // order matters: "a line joined" removes the very line feed that "a line feed" put in at
    // position 1.
    const QList<Edit> edits{
        {"a key", 2, 0, QStringLiteral("x")},
        {"a line feed", 1, 0, QStringLiteral("\n")},
        {"a line joined", 1, 1, QString()},
        {"a line made to wrap", 0, 0, longLine},
        {"lines replaced", 1, 12, QStringLiteral("y\nz\n")},
        {"the end", 100000, 0, QStringLiteral("\nlast")},
        {"all removed", 0, 100000, QString()},
    };
    QFont font(QStringLiteral("monospace"));
    // Set in pixels, so the size does not vary with the screen's resolution.
    font.setPixelSize(12);
    for (const Case &c : cases) {
        QTextDocument ours;
        QTextDocument theirs;
        // Both documents get the same font, wrapping, margin and width, so a difference found
        // later comes from the layout.
        for (QTextDocument *document : {&ours, &theirs}) {
            document->setDefaultFont(font);
            QTextOption option = document->defaultTextOption();
            option.setWrapMode(c.wrap);
            document->setDefaultTextOption(option);
            document->setDocumentMargin(c.margin);
            document->setTextWidth(c.width);
        }
        // Installed before the text is set, so loading the text goes through this layout too. The
        // document owns it from here on.
        ours.setDocumentLayout(new LineStackLayout(&ours));
        ours.setPlainText(c.text);
        theirs.setPlainText(c.text);
        expectSameLayout(ours, theirs, std::string(c.name) + ", as loaded");
        for (const Edit &edit : edits) {
            for (QTextDocument *document : {&ours, &theirs}) {
                QTextCursor cursor(document);
                // characterCount() includes the final paragraph separator, so the last valid
                // cursor position is one less; for an empty document that is 1 - 1 = 0.
                const int last = document->characterCount() - 1;
                cursor.setPosition(std::min(edit.position, last));
                // Selects the part to remove. insertText() then replaces the selection, and an
                // empty string simply deletes it.
                cursor.setPosition(std::min(edit.position + edit.removed, last), QTextCursor::KeepAnchor);
                cursor.insertText(edit.inserted);
            }
            expectSameLayout(ours, theirs, std::string(c.name) + ", after " + edit.name);
        }
        // setPlainText() resets the undo history, so undoing ends at the loaded text. Both
        // documents had the same edits and are taken back in step.
        while (ours.isUndoAvailable()) {
            ours.undo();
            theirs.undo();
        }
        expectSameLayout(ours, theirs, std::string(c.name) + ", undone");
        EXPECT_EQ(ours.toPlainText(), c.text);
    }
}

TEST(KitRules, WindowButtonsFollowTheDesktopsLayout)
{
    using B = KitRules::WindowButtons;
    // The buttons used when a layout is empty or has no colon to read. The names are the window's
    // own: the desktop's minimize and maximize become minimise and zoom.
    const QStringList usual{QStringLiteral("minimise"), QStringLiteral("zoom"), QStringLiteral("close")};
    struct Case {
        const char *layout;
        B expected;
    };
    // The colon divides the buttons on the left from those on the right, and their order is kept.
    // Surrounding quotes and a final line feed are ignored, and names such as appmenu, icon and
    // spacer are dropped. A button named on both sides, like close in the last case, stays where
    // it came first.
    for (const Case &c : {
             Case{"", B{{}, usual}},
             Case{"garbage", B{{}, usual}},
             Case{"'appmenu:minimize,maximize,close'\n", B{{}, usual}},
             Case{"appmenu:close", B{{}, {QStringLiteral("close")}}},
             Case{"close,minimize,maximize:", B{{QStringLiteral("close"), QStringLiteral("minimise"), QStringLiteral("zoom")}, {}}},
             Case{"'icon:minimize,spacer,close'", B{{}, {QStringLiteral("minimise"), QStringLiteral("close")}}},
             // No close named: a window keeps one anyway.
             Case{"appmenu:minimize", B{{}, {QStringLiteral("minimise"), QStringLiteral("close")}}},
             Case{"close:close,maximize", B{{QStringLiteral("close")}, {QStringLiteral("zoom")}}},
         }) {
        EXPECT_EQ(KitRules::windowButtons(QString::fromLatin1(c.layout)), c.expected) << c.layout;
    }
}
