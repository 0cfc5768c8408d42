// The inline Markdown of agent replies, as a table of texts and their runs.
#include "Agents/AgentMarkdown.h"

#include <gtest/gtest.h>

namespace {

struct Piece {
    const char *text;
    // Letters combine, so "sl" is a strong link, and an empty string is plain text.
    const char *style; // letters: s strong, e emphasis, c code, x strike, l link
};

// A letter outside the five is ignored, so a mistyped style quietly expects plain text.
AgentTextSpan span(const Piece &run)
{
    AgentTextSpan span{QString::fromUtf8(run.text)};
    const QString style = QString::fromLatin1(run.style);
    span.strong = style.contains(u's');
    span.emphasis = style.contains(u'e');
    span.code = style.contains(u'c');
    span.strike = style.contains(u'x');
    // Each linked piece expects this one address, so a case with a link must use the same one in
    // its Markdown.
    if (style.contains(u'l'))
        span.link = QStringLiteral("https://example.com/a");
    return span;
}

struct Case {
    const char *markdown;
    // No runs means that no spans are expected, as for the empty text.
    std::vector<Piece> runs;
};

} // namespace

TEST(AgentMarkdown, InlineMarksTakeEffectAndEverythingElseStaysAsTyped)
{
    // Marks that take effect vanish from the text; those that don't, such as an unclosed pair,
    // stars between spaces or underscores inside a word, remain. Code wins over other marks, so
    // stars inside backticks are kept. Double backticks may hold a single one. Plain text up to
    // the next mark is one run, even across line breaks, and a fenced block keeps its inner
    // newlines.
    const std::vector<Case> cases = {
        {"plain words", {{"plain words", ""}}},
        {"a **bold** word", {{"a ", ""}, {"bold", "s"}, {" word", ""}}},
        {"an *emphasised* and _this_", {{"an ", ""}, {"emphasised", "e"}, {" and ", ""}, {"this", "e"}}},
        {"run `make test` now", {{"run ", ""}, {"make test", "c"}, {" now", ""}}},
        {"``a ` tick``", {{"a ` tick", "c"}}},
        {"`**not bold**`", {{"**not bold**", "c"}}},
        {"~~gone~~ kept", {{"gone", "x"}, {" kept", ""}}},
        {"***both***", {{"both", "se"}}},
        {"see [the page](https://example.com/a).", {{"see ", ""}, {"the page", "l"}, {".", ""}}},
        {"[**bold link**](https://example.com/a)", {{"bold link", "sl"}}},
        {"# Heading stays", {{"# Heading stays", ""}}},
        {"- item one\n- item two\n> quote", {{"- item one\n- item two\n> quote", ""}}},
        {"line one\nline **two**\nline three",
         {{"line one\nline ", ""}, {"two", "s"}, {"\nline three", ""}}},
        {"  indented   spaces  ", {{"  indented   spaces  ", ""}}},
        {"2 * 3 * 4", {{"2 * 3 * 4", ""}}},
        {"snake_case_name", {{"snake_case_name", ""}}},
        {"**unclosed bold", {{"**unclosed bold", ""}}},
        {"`unclosed code", {{"`unclosed code", ""}}},
        {"\\*escaped\\*", {{"*escaped*", ""}}},
        {"[no address] here", {{"[no address] here", ""}}},
        {"```\ncode block\n```", {{"\ncode block\n", "c"}}},
        {"| a | b |\n|---|---|", {{"| a | b |\n|---|---|", ""}}},
        {"<img src=x>", {{"<img src=x>", ""}}},
        {"", {}},
    };
    for (const Case &c : cases) {
        QList<AgentTextSpan> expected;
        for (const Piece &run : c.runs)
            expected.append(span(run));
        const QList<AgentTextSpan> got = AgentMarkdown::spans(QString::fromUtf8(c.markdown));
        // Compares whole lists, so the order and the splitting of runs count as well as the text.
        // A failure lets the remaining cases run, and the message names the Markdown that caused
        // it.
        EXPECT_EQ(got, expected) << c.markdown << " gave " << qPrintable(AgentMarkdown::plain(got));
    }
}
