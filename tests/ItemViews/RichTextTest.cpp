/*
 * Checks how RichTextDocument turns outside HTML into a small tag set and how Qt then lays that
 * out. The sanitise() cases compare output text exactly, while the flood cases also load
 * document() into a QTextDocument and measure table depth, block count and character count.
 * document() takes the raw fragment and wraps the sanitised result in a page with its stylesheet,
 * so both calls in a case start from the same input. Links and pictures resolve against a shared
 * base address, and picture ids are read back by imageAddress() and imageFit().
 */
#include "Items/RichTextDocument.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtGui/QTextTable>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::optional<QUrl> site = QUrl(QStringLiteral("https://github.com/"));

} // namespace

// Compares the whole page as one string, so a change to the stylesheet, even to its spacing or
// line ends, has to be made here as well. The body shows three rules at once: class and onclick
// vanish, the relative link becomes absolute, and the blocked picture turns into a span holding
// its alternative text.
TEST(RichText, DocumentIsExact)
{
    const QString expected = QStringLiteral(
        "<html><head><style>\n"
        "body { color: #dbdbdb; }\n"
        "a { color: #4a90ff; text-decoration: none; }\n"
        "h1, h2, h3, h4, h5, h6 { color: #ebebeb; font-weight: 600; }\n"
        "h1 { font-size: 17px; } h2 { font-size: 15px; } h3 { font-size: 14px; } h4, h5, h6 { font-size: 13px; }\n"
        "code, tt, kbd, pre { font-family: monospace; font-size: 12px; }\n"
        "code, tt, kbd { background-color: #2a2a2c; }\n"
        "pre { background-color: #1b1b1d; }\n"
        "blockquote { color: #9a9a9a; }\n"
        "th { color: #ebebeb; font-weight: 600; }\n"
        ".quenlark-alt { background-color: #242426; color: #8a8a8a; font-size: 12px; }\n"
        "ins { color: #33d678; text-decoration: none; }\n"
        "del { color: #ff5c4d; }\n"
        "</style></head><body><p>Fixed <b>it</b> in <a href=\"https://github.com/o/r/pull/2\">#2</a>.</p>"
        "<span class=\"quenlark-alt\">screenshot</span></body></html>");
    EXPECT_EQ(RichTextDocument::document(
                  QStringLiteral("<p class=\"x\" onclick=\"steal()\">Fixed <b>it</b> in <a href=\"/o/r/pull/2\">#2</a>.</p>"
                                 "<img src=\"https://camo.example/a.png\" alt=\"screenshot\">"),
                  site, false),
              expected);
}

// Each row feeds one fragment through sanitise() with the same base address and compares the
// output exactly. Rows differ in whether pictures are allowed, which decides between an img tag
// and the alternative text.
TEST(RichText, SanitiserTable)
{
    struct Case {
        const char *name;
        QString fragment;
        bool images;
        QString expected;
    };
    // The allowed picture is encoded twice: the space in "a b.png" first becomes %20 as part of
    // the address, then the whole address is percent-encoded into one path segment, where % turns
    // into %25, giving "a%2520b.png". After it come a slash, the letter a and the alternative
    // text, hence "/aA". A picture without alternative text has no such segment when allowed and
    // leaves nothing behind when blocked.
    const Case cases[] = {
        {"scripts and their text are dropped", QStringLiteral("a<script>alert(1)</script>b"), false, QStringLiteral("ab")},
        {"a script's text may hold tags", QStringLiteral("<script>if (a</b>) x = '</p>'</script>ok"), false, QStringLiteral("ok")},
        {"styles, frames, media and forms go with their content",
         QStringLiteral("<style>p{}</style><iframe src=x>in</iframe><video>v</video><form><input value=1>f</form>."), false,
         QStringLiteral(".")},
        {"attributes are dropped", QStringLiteral("<p style=\"color:red\" onmouseover=x>t</p>"), false, QStringLiteral("<p>t</p>")},
        {"unknown tags keep their text", QStringLiteral("<foo bar=1>t</foo><button>b</button>"), false, QStringLiteral("tb")},
        {"text is escaped", QStringLiteral("1 < 2 & 3 > 2"), false, QStringLiteral("1 &lt; 2 &amp; 3 &gt; 2")},
        {"references are read and written again", QStringLiteral("&lt;b&gt; &amp; &#65;&#x42; &bogus;"), false,
         QStringLiteral("&lt;b&gt; &amp; AB &amp;bogus;")},
        {"comments go", QStringLiteral("a<!-- <script> -->b"), false, QStringLiteral("ab")},
        {"unclosed tags are closed", QStringLiteral("<ul><li><b>x"), false, QStringLiteral("<ul><li><b>x</b></li></ul>")},
        {"stray end tags are ignored", QStringLiteral("</p>x</div>"), false, QStringLiteral("x")},
        {"a javascript link is text", QStringLiteral("<a href=\"javascript:alert(1)\">x</a>"), false, QStringLiteral("x")},
        {"a file link is text", QStringLiteral("<a href=\"file:///etc/passwd\">x</a>"), false, QStringLiteral("x")},
        {"a data link is text", QStringLiteral("<a href=\"data:text/html,hi\">x</a>"), false, QStringLiteral("x")},
        {"an anchor within the page is text", QStringLiteral("<a href=\"#top\">x</a>"), false, QStringLiteral("x")},
        {"a mailto link stays", QStringLiteral("<a href=\"mailto:a@b.c\">m</a>"), false,
         QStringLiteral("<a href=\"mailto:a@b.c\">m</a>")},
        {"an http link stays", QStringLiteral("<a href='http://example.com/x?a=1&amp;b=2'>h</a>"), false,
         QStringLiteral("<a href=\"http://example.com/x?a=1&amp;b=2\">h</a>")},
        {"blocked images become their text", QStringLiteral("<img src=\"https://x.example/a.png\" alt=\"A\"><img src=\"https://x.example/b.png\">"),
         false, QStringLiteral("<span class=\"quenlark-alt\">A</span>")},
        {"allowed https images go through our provider",
         QStringLiteral("<img src=\"https://x.example/a b.png\" alt=\"A\" onerror=\"x()\">"), true,
         QStringLiteral("<img src=\"image://quenlark-items/https%3A%2F%2Fx.example%2Fa%2520b.png/aA\" alt=\"A\">")},
        {"http images never load", QStringLiteral("<img src=\"http://x.example/a.png\" alt=\"A\">"), true,
         QStringLiteral("<span class=\"quenlark-alt\">A</span>")},
        {"relative images resolve against the site", QStringLiteral("<img src=\"/a.png\">"), true,
         QStringLiteral("<img src=\"image://quenlark-items/https%3A%2F%2Fgithub.com%2Fa.png\" alt=\"\">")},
        {"other image schemes are dropped", QStringLiteral("<img src=\"file:///etc/x.png\"><img src=\"image://other/x\">"), true,
         QString()},
    };
    // The name is streamed so that a failure tells which row broke; EXPECT rather than ASSERT lets
    // the remaining rows run.
    for (const Case &c : cases)
        EXPECT_EQ(RichTextDocument::sanitise(c.fragment, site, c.images), c.expected) << c.name;
}

// Tests the rule for which addresses may be opened, apart from the HTML around them. Accepted are
// http, https and mailto, plus relative addresses when there is a base to resolve them against.
TEST(RichText, LinkRule)
{
    struct Case {
        QString href;
        std::optional<QUrl> base;
        // No value means the link must not open; otherwise this is the resolved address as text.
        std::optional<QString> opens;
    };
    const Case cases[] = {
        {QStringLiteral("https://example.com/a"), site, QStringLiteral("https://example.com/a")},
        {QStringLiteral("HTTP://example.com/"), site, QStringLiteral("http://example.com/")},
        {QStringLiteral("mailto:team@example.com"), site, QStringLiteral("mailto:team@example.com")},
        {QStringLiteral("/o/r/issues/1"), site, QStringLiteral("https://github.com/o/r/issues/1")},
        {QStringLiteral("#section"), site, std::nullopt},
        {QStringLiteral("https://github.com/#x"), site, std::nullopt},
        {QStringLiteral("https://github.com/"), site, QStringLiteral("https://github.com/")},
        {QStringLiteral("javascript:alert(1)"), site, std::nullopt},
        {QStringLiteral("file:///etc/passwd"), site, std::nullopt},
        {QStringLiteral("ftp://example.com/a"), site, std::nullopt},
        {QStringLiteral("relative/path"), std::nullopt, std::nullopt},
        {QString(), site, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto target = RichTextDocument::linkTarget(c.href, c.base);
        // Turns the target into optional text so that "no link" and "wrong address" go through one
        // comparison. The explicit optional type is needed because a QString and nullopt have no
        // common type for the conditional.
        EXPECT_EQ(target ? std::optional<QString>(target->toString()) : std::nullopt, c.opens) << c.href.toStdString();
    }
    // Reads a picture id back into its address. An id without alternative text or width is just
    // the encoded address.
    EXPECT_EQ(RichTextDocument::imageAddress(QStringLiteral("https%3A%2F%2Fx.example%2Fa.png")),
              QUrl(QStringLiteral("https://x.example/a.png")));
    // The https rule holds in both directions: a well-formed id that decodes to an http address is
    // refused here, and the next check shows that no id is made for one either.
    EXPECT_EQ(RichTextDocument::imageAddress(QStringLiteral("http%3A%2F%2Fx.example%2Fa.png")), std::nullopt);
    EXPECT_EQ(RichTextDocument::imageSource(QUrl(QStringLiteral("http://x.example/a.png"))), std::nullopt);
}

namespace {

// How deep tables sit in a laid-out document.
int tableDepth(QTextFrame *frame)
{
    int deepest = 0;
    // Recurses through child frames and adds one just for those that are tables, so other frames
    // pass their children's depth on unchanged. For a table inside a table the inner one
    // contributes 1 and the outer 1 + 1 = 2; the root frame itself is not counted.
    for (QTextFrame *child : frame->childFrames())
        deepest = std::max(deepest, tableDepth(child) + (qobject_cast<QTextTable *>(child) ? 1 : 0));
    return deepest;
}

// Builds the flood inputs below from a piece of any length. A count of zero gives an empty string.
QString repeated(const QString &text, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

} // namespace

// Hostile bodies: deep nesting and floods of elements lose their tags past
// the caps (their text stays), what is open is closed, and Qt lays out what
// is let through.
TEST(RichText, NestingAndElementCapsKeepTheTextAndCloseWhatIsOpen)
{
    struct Case {
        const char *name;
        QString fragment;
        // An upper bound, not an exact depth: the check passes when fewer tables are built.
        int tables;    // tables at most this deep in the laid-out document
        QString text;  // a piece of text that still shows
    };
    const Case cases[] = {
        {"20 nested tables", repeated(QStringLiteral("<table><tr><td>"), 20) + QStringLiteral("deep") +
                                 repeated(QStringLiteral("</td></tr></table>"), 20), 3, QStringLiteral("deep")},
        {"15 nested tables never closed", repeated(QStringLiteral("<table><tr><td>x"), 15), 3, QStringLiteral("x")},
        {"10,000 unclosed bold tags", repeated(QStringLiteral("<b>"), 10000) + QStringLiteral("loud"), 0,
         QStringLiteral("loud")},
        {"50,000 paragraphs", repeated(QStringLiteral("<p>line</p>"), 50000), 0, QStringLiteral("line")},
        {"a word of 100,000 letters", repeated(QStringLiteral("abcd"), 25000), 0, QStringLiteral("abcd")},
        {"100,000 letters preformatted", QStringLiteral("<pre>") + repeated(QStringLiteral("abcd"), 25000) +
                                             QStringLiteral("</pre>"), 0, QStringLiteral("abcdabcd")},
    };
    for (const Case &c : cases) {
        // The balance check works because text has its "<" escaped, so each one left belongs to a
        // tag. A paired element adds two "<" and one "</", and a br adds one "<" that is taken off
        // again. For "<ul><li><b>x</b></li></ul>" that is 6 - 0 - 2 × 3 = 0; a tag left open would
        // make the result positive.
        const QString fragment = RichTextDocument::sanitise(c.fragment, site, false);
        // Every shown element is closed, and there are not many of them.
        EXPECT_EQ(fragment.count(u'<') - fragment.count(QStringLiteral("<br>")) - 2 * fragment.count(QStringLiteral("</")), 0)
            << c.name;
        // Bounds the number of paired elements. The 50,000 paragraphs are the row that strains
        // this: most of them must lose their tags.
        EXPECT_LE(fragment.count(QStringLiteral("</")), 2000) << c.name;
        // Bounds nesting rather than totals: the 10,000 bold tags are never closed, so each one
        // let through would sit inside the one before it.
        EXPECT_LE(fragment.count(QStringLiteral("<b>")), 24) << c.name;
        QTextDocument document;
        document.setHtml(RichTextDocument::document(c.fragment, site, false));
        // The width has to be set before the size is asked for, since asking for the document size
        // is what makes Qt do the layout. A hang or a blow-up in layout would show up at that
        // call.
        document.setTextWidth(560);
        EXPECT_GT(document.documentLayout()->documentSize().height(), 0) << c.name;
        EXPECT_LE(tableDepth(document.rootFrame()), c.tables) << c.name;
        EXPECT_TRUE(document.toPlainText().contains(c.text)) << c.name;
    }
    // A long word may wrap every 64 letters; preformatted text keeps its own.
    const QString word = repeated(QStringLiteral("x"), 130);
    // 130 letters split as 64 + 64 + 2, so two zero-width spaces (U+200B) go in. They let the line
    // wrap without showing anything, but they are real characters in the output and have to be
    // matched here.
    EXPECT_EQ(RichTextDocument::sanitise(word + QStringLiteral(" ok"), site, false),
              repeated(QStringLiteral("x"), 64) + QChar(0x200B) + repeated(QStringLiteral("x"), 64) + QChar(0x200B) +
                  QStringLiteral("xx ok"));
    EXPECT_EQ(RichTextDocument::sanitise(QStringLiteral("<pre>") + word + QStringLiteral("</pre>"), site, false),
              QStringLiteral("<pre>") + word + QStringLiteral("</pre>"));
    // Within the caps nothing changes: three nested tables stay tables.
    const QString three = repeated(QStringLiteral("<table><tr><td>"), 3) + QStringLiteral("in") +
                          repeated(QStringLiteral("</td></tr></table>"), 3);
    EXPECT_EQ(RichTextDocument::sanitise(three, site, false), three);
    // A fourth table's cells are set apart rather than run together.
    const QString four = repeated(QStringLiteral("<table><tr><td>"), 3) +
                         QStringLiteral("<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>") +
                         repeated(QStringLiteral("</td></tr></table>"), 3);
    // Past the third level a table and a row each leave a br and a cell leaves a space. So the
    // inner table and its first row give "<br><br>", its cells " a b", and the second row "<br>
    // c". The closing tags of the dropped elements leave nothing, while the three outer tables
    // still close properly.
    EXPECT_EQ(RichTextDocument::sanitise(four, site, false),
              repeated(QStringLiteral("<table><tr><td>"), 3) + QStringLiteral("<br><br> a b<br> c") +
                  repeated(QStringLiteral("</td></tr></table>"), 3));
}

// An allowed picture's id carries its alternative text; the width to fit is
// added by the view.
TEST(RichText, PictureIdsCarryTheirAltTextAndWidth)
{
    // The id has segments divided by slashes: the encoded address, then "a" with the encoded
    // alternative text, then "w" with the width. imageAddress() has to ignore the later segments,
    // and imageFit() decodes %20 back to a space.
    const QString id = QStringLiteral("https%3A%2F%2Fx.example%2Fa.png/aA%20cat/w560");
    EXPECT_EQ(RichTextDocument::imageAddress(id), QUrl(QStringLiteral("https://x.example/a.png")));
    EXPECT_EQ(RichTextDocument::imageFit(id).alt, QStringLiteral("A cat"));
    EXPECT_EQ(RichTextDocument::imageFit(id).width, 560);
    // Without a width segment the width is 0, so a caller must treat 0 as "not given" and not as a
    // size to scale to.
    EXPECT_EQ(RichTextDocument::imageFit(QStringLiteral("https%3A%2F%2Fx.example%2Fa.png")).width, 0);
}

// What Qt's reader builds, not the tags as written: a self-closed table tag
// opens a table to Qt, so twenty "<table/><tr/><td/>" used to nest twenty
// tables (13.7 s of layout, doubling with each). And a long body is cut
// where one item may stop laying out (lines, characters in a preformatted
// line, marks on one character), ending in a line that says so. The bounds
// are on the work Qt is handed, far below what stalled a frame.
TEST(RichText, SelfClosedTagsAndLongBodiesStayWithinWhatOneBodyLaysOut)
{
    // Must match the sanitiser's closing line to the letter, including the ellipsis character
    // U+2026 at its start.
    const QString cutLine = QStringLiteral("\u2026 The rest is too long to show here.");
    struct Case {
        const char *name;
        QString fragment;
        int tables;     // tables at most this deep
        bool cut;       // ends in the line saying the rest is not shown
        QString text;   // a piece of text that still shows
    };
    // Shortening within a line and cutting the body are different outcomes. A preformatted line of
    // 100,000 letters ends in its own ellipsis, and surplus marks on one letter are dropped, yet
    // neither adds the closing line. 100,000 lines, breaks or marked letters do stop the body
    // early and add it. Self-closed tables count as opened and closed at once, which is why twenty
    // of them in a row reach a depth of just 1.
    const Case cases[] = {
        {"20 self-closed table, row and cell tags", repeated(QStringLiteral("<table/><tr/><td/>"), 20) +
                                                     QStringLiteral("end"), 1, false, QStringLiteral("end")},
        {"20 rows and cells outside a table", repeated(QStringLiteral("<tr></tr><td></td>"), 20) +
                                               QStringLiteral("end"), 0, false, QStringLiteral("end")},
        {"cells after a closed row", repeated(QStringLiteral("<table><tr><td>a</td></tr><td>b</td></table>"), 20), 1,
         false, QStringLiteral("b")},
        {"tables straight inside tables", repeated(QStringLiteral("<table><tr><td>a</td></tr><table>"), 12) +
                                           QStringLiteral("in"), 3, false, QStringLiteral("in")},
        {"tables in lists between rows", repeated(QStringLiteral("<table><tr><td>a</td></tr><ul><li><table>"), 12) +
                                           QStringLiteral("in"), 3, false, QStringLiteral("in")},
        {"self-closed tables among open ones", repeated(QStringLiteral("<table><tr><td><table/><tr/><td/>"), 12) +
                                                  QStringLiteral("in"), 3, false, QStringLiteral("in")},
        {"a <pre> of 100,000 lines", QStringLiteral("<pre>") + repeated(QStringLiteral("line\n"), 100000) +
                                         QStringLiteral("</pre>"), 0, true, QStringLiteral("line\nline")},
        {"100,000 line breaks", repeated(QStringLiteral("a<br>"), 100000), 0, true, QStringLiteral("a")},
        {"100,000 combining marks on one letter", QStringLiteral("a") + repeated(QString(QChar(0x0301)), 100000) +
                                                      QStringLiteral(" ok"), 0, false, QStringLiteral(" ok")},
        {"100,000 letters with a mark each", repeated(QStringLiteral("e\u0301"), 100000), 0, true,
         QStringLiteral("e\u0301e\u0301")},
        {"a preformatted line of 100,000 letters", QStringLiteral("<pre>") + repeated(QStringLiteral("x"), 100000) +
                                                       QStringLiteral("\nnext</pre>"), 0, false,
         QStringLiteral("x\u2026")},
    };
    for (const Case &c : cases) {
        const QString fragment = RichTextDocument::sanitise(c.fragment, site, false);
        // Compared with the flag instead of merely required, so a body that was not cut must not
        // claim that it was. The paragraph end belongs to the match because the line is a
        // paragraph of its own.
        EXPECT_EQ(fragment.endsWith(cutLine + QStringLiteral("</p>")), c.cut) << c.name;
        QTextDocument document;
        document.setHtml(RichTextDocument::document(c.fragment, site, false));
        document.setTextWidth(560);
        EXPECT_GT(document.documentLayout()->documentSize().height(), 0) << c.name;
        EXPECT_LE(tableDepth(document.rootFrame()), c.tables) << c.name;
        // Blocks are Qt's paragraphs. The bound leaves some room above the 900 lines that the
        // check further down expects to survive untouched.
        EXPECT_LE(document.blockCount(), 1100) << c.name;
        EXPECT_LE(document.characterCount(), 32000) << c.name;
        const QString plain = document.toPlainText();
        EXPECT_TRUE(plain.contains(c.text)) << c.name;
        // No letter carries more than four marks.
        int marks = 0;
        int most = 0;
        for (const QChar ch : plain) {
            // Counts the current run of combining marks; a character that is not a mark starts
            // again from zero. For "e" plus U+0301 repeated the run never passes 1, while 100,000
            // marks on one "a" must come out as at most 4.
            marks = ch.isMark() ? marks + 1 : 0;
            most = std::max(most, marks);
        }
        EXPECT_LE(most, 4) << c.name;
    }
    // Below the caps a body is untouched; a self-closed element is one that
    // is opened and closed at once; a row or cell outside its table or row
    // loses its tags, and one following a cell left open closes it.
    const QString body = QStringLiteral("<pre>") + repeated(QStringLiteral("line\n"), 900) + QStringLiteral("</pre>");
    // 900 lines stay under the line limit, so the output must equal the input exactly, with no
    // closing line and no change to the preformatted text.
    EXPECT_EQ(RichTextDocument::sanitise(body, site, false), body);
    // The table is already closed when the row arrives, so the row is outside and becomes a br,
    // and the cell becomes a space. The self-closed br stays a single tag, with no end tag.
    EXPECT_EQ(RichTextDocument::sanitise(QStringLiteral("<table/><tr/><td/>x<br/>"), site, false),
              QStringLiteral("<table></table><br> x<br>"));
    // Shows the implied ends: a new cell closes the open cell "a", a new row closes both cell "b"
    // and its row, and the end of the table closes what is left around "c".
    EXPECT_EQ(RichTextDocument::sanitise(QStringLiteral("<table><tr><td/><td>a<td>b<tr><td>c</table>"), site, false),
              QStringLiteral("<table><tr><td></td><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"));
}
