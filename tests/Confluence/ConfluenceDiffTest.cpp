// A Confluence page's version diff (blocks, alignment, words, the summary
// and its HTML, the cap beyond which changes are not available) and a task's
// due-date words, read against the local day.

#include "Services/Confluence/ConfluenceVersionDiff.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <optional>
#include <random>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Diff = ConfluenceVersionDiff;

namespace {

TEST(ConfluenceVersionDiff, ComparesBlocksThenWords)
{
    const Diff same(u"<p>Hello  <b>world</b></p>"_s, u"<p>Hello world</p>"_s);
    EXPECT_TRUE(same.changes().isEmpty());
    EXPECT_EQ(same.counts(), u"No text changed"_s);
    EXPECT_EQ(same.html(4), u"<h3>Changes in v4</h3>\n<p>0 blocks changed, 0 added, 0 removed</p>"_s);

    const Diff diff(u"<p>Hello world</p><p>Bye</p>"_s, u"<p>Hello there world</p><p>Bye</p><p>New</p>"_s);
    EXPECT_EQ(diff.changes(), (QList<Diff::Change>{Diff::Changed{u"Hello world"_s, u"Hello there world"_s},
                                                   Diff::Added{u"New"_s}}));
    EXPECT_EQ(diff.counts(), u"1 changed, 1 added"_s);
    EXPECT_EQ(diff.html(7), u"<h3>Changes in v7</h3>\n<p>1 block changed, 1 added, 0 removed</p>\n"
                            u"<p>Hello <ins>there</ins> world</p>\n<p><ins>New</ins></p>"_s);
    EXPECT_EQ(Diff::words(u"The quick brown fox"_s, u"The slow brown fox jumps"_s),
              u"The <del>quick</del> <ins>slow</ins> brown fox <ins>jumps</ins>"_s);
    EXPECT_EQ(Diff::blocks(u"<ul><li>One</li><li>Two</li></ul><table><tr><td>a</td><th>b</th></tr></table>"_s),
              (QStringList{u"One"_s, u"Two"_s, u"a | b"_s}));
    EXPECT_EQ(Diff::blocks(u"<p>a &lt; b &amp; c &#x41;<a href=\"https://x.test\">link</a></p>"_s),
              QStringList{u"a < b & c Alink (https://x.test)"_s});
    const Diff escaped(QString(), u"<p>a &lt; b &amp; c</p>"_s);
    EXPECT_TRUE(escaped.html(2).endsWith(u"<p><ins>a &lt; b &amp; c</ins></p>"_s));
    const Diff emptied(u"<p>a</p><p>b</p><p>c</p>"_s, u"<p> </p>"_s);
    EXPECT_EQ(emptied.counts(), u"3 removed"_s);
}

// The page is cut in one pass: tag names in any case, a list item's start
// tag with attributes, heading levels 1 to 6 only, table cells, a record
// separator in the text, "<>" and a "<" never closed, links, images and
// entities read as they always were.
TEST(ConfluenceVersionDiff, CutsBlocksInOnePassAsTheRulesSay)
{
    struct Case {
        const char16_t *html;
        QStringList blocks;
    };
    const Case cases[] = {
        {u"<P>One</P><LI class=\"x\">Two</Li><h3>Three</H3><h7>not</h7><p>x</p>", {u"One"_s, u"Two"_s, u"Three"_s, u"not x"_s}},
        {u"<p>a <> b < c</p><p>tail < open", {u"a <> b"_s, u"tail < open"_s}},
        {u"<p>one\u001Etwo</p>  <p>\t spaced \n out\u00A0nbsp </p>", {u"one"_s, u"two"_s, u"spaced out nbsp"_s}},
        {u"<table><TR><Td>a</TD><th>b</th></tr></table><p>x | y |</p>", {u"a | b"_s, u"x | y"_s}},
        {u"<p>a <b>bold</b> and <a href=\"u\">link</a> &amp; <img src=\"i.png\"></p>",
         {u"a bold and link (u) & [image: i.png]"_s}},
        {u"<blockquote>q</BLOCKQUOTE><pre>  code  </pre><li>item<p>para</p></li>", {u"q"_s, u"code"_s, u"item para"_s}},
        {u"plain text without tags", {u"plain text without tags"_s}},
        {u"<p></p><p>   </p><p><br/></p>", {}},
        {u"<p>x</p\n><p>y</p ><lix>z</p>", {u"x y z"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Diff::blocks(QString::fromUtf16(c.html)), c.blocks) << QString::fromUtf16(c.html).toStdString();
}

// The diff reads the blocks that stand unchanged in a page where they stand,
// without a copy: its changes are those of the blocks as blocks() cuts them,
// for pages whose blocks stand in place and pages whose blocks do not, and
// they stay whole once the two versions are gone.
TEST(ConfluenceVersionDiff, ChangesAreThoseOfTheBlocksAndOutliveThePages)
{
    const auto expected = [](const QString &from, const QString &to) {
        QList<Diff::Change> changes;
        const auto pairs = Diff::align(Diff::blocks(from), Diff::blocks(to));
        for (const Diff::Pair &pair : *pairs) {
            if (pair.first && !pair.second)
                changes.append(Diff::Removed{*pair.first});
            else if (!pair.first && pair.second)
                changes.append(Diff::Added{*pair.second});
            else if (*pair.first != *pair.second)
                changes.append(Diff::Changed{*pair.first, *pair.second});
        }
        return changes;
    };
    const std::pair<const char16_t *, const char16_t *> pages[] = {
        {u"<p>one two</p><p>three</p>", u"<p>one  two</p><p>three four</p><p>five</p>"},
        {u"<p>a\tb</p><p> c d </p><h2><b>e</b></h2>", u"<p>a b</p><p>c\nd</p><h2>e f</h2>"},
        {u"<ul><li>x</li></ul><p>y</p>", u"<ul><li>x</li><li>z</li></ul><p>y</p>"},
        {u"<p>a <> b</p><p>c >d</p><p><i>in</i> out</p>", u"<p>a b</p><p>c > d</p><p>in <i>out</i></p>"},
        {u"<p>x &amp; y</p><td>q</td><p>r | s</p>", u"<p>x & y</p><td>q</td><p>r s</p>"},
        {u"<p>\u00A0spaced\u00A0</p><p>last", u"<p>spaced</p><p>last one"},
    };
    for (const auto &[from, to] : pages) {
        const QString a = QString::fromUtf16(from), b = QString::fromUtf16(to);
        EXPECT_EQ(Diff(a, b).changes(), expected(a, b)) << a.toStdString() << " / " << b.toStdString();
    }

    std::optional<Diff> kept;
    {
        // Made at run time (a literal's characters could not be overwritten).
        QString from = QString::fromUtf8("<p>stays</p><p>old words here</p>");
        QString to = QString::fromUtf8("<p>stays</p><p>new words here</p><p>added block</p>");
        kept.emplace(from, to);
        from.fill(u'x');
        to.fill(u'y');
    }
    const QList<QString> reuse(64, QString(40, u'z')); // take the freed room, if any was kept
    EXPECT_EQ(kept->changes(), (QList<Diff::Change>{Diff::Changed{u"old words here"_s, u"new words here"_s},
                                                    Diff::Added{u"added block"_s}}));
    EXPECT_EQ(kept->html(3), u"<h3>Changes in v3</h3>\n<p>1 block changed, 1 added, 0 removed</p>\n"
                             u"<p><del>old</del> <ins>new</ins> words here</p>\n<p><ins>added block</ins></p>"_s);
}

// A changed block's words are compared as views of the block and written run
// by run: kept, removed and added runs, each escaped, blank runs between
// words dropped, a "\r\n" inside a word written "\n"; beyond the cap, all
// of one side removed and all of the other added.
TEST(ConfluenceVersionDiff, WordsAreWrittenRunByRun)
{
    struct Case {
        QString from, to, html;
    };
    QString many, other;
    for (int i = 0; i < 2100; ++i) {
        many += QString::number(i) + u' ';
        other += QString::number(i + 5000) + u"  "_s;
    }
    const Case cases[] = {
        {u"  a <b>  c&d  "_s, u"a <b> x&y c&d"_s, u"a &lt;b&gt; <ins>x&amp;y</ins> c&amp;d"_s},
        {u"one\r\ntwo \"q\" end"_s, u"one\r\ntwo end more"_s, u"one\ntwo <del>&quot;q&quot;</del> end <ins>more</ins>"_s},
        {QString(), u"new words"_s, u"<ins>new words</ins>"_s},
        {u"gone words"_s, u" "_s, u"<del>gone words</del>"_s},
        {many, other, u"<del>"_s + many.trimmed() + u"</del> <ins>"_s + other.simplified() + u"</ins>"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Diff::words(c.from, c.to), c.html) << c.from.left(40).toStdString();
}

// A page given as its UTF-8 bytes is cut and compared on the bytes; it
// reads as the same page given as characters: white space beyond ASCII
// (U+00A0, U+2028, U+0085, U+3000) in and around blocks, a byte order mark
// at a page's start (no character) and inside one (a character, also at a
// block's start), letters beyond ASCII, list items, cells, links, entities,
// line ends, pages long enough to be numbered through a table, and bytes
// that are not UTF-8 (read with replacement characters as the text reads
// them).
TEST(ConfluenceVersionDiff, ReadsUtf8BytesAsItsTextReadsThem)
{
    struct Case {
        QByteArray from, to;
        QStringList changes; // as "-old", "+new" or "old => new"
    };
    QByteArray longFrom, longTo;
    for (int i = 0; i < 60; ++i) {
        const QByteArray block = "<p>block " + QByteArray::number(i) + " caf\xC3\xA9</p>";
        longFrom += block;
        longTo += i % 20 == 7 ? QByteArray("<p>other " + QByteArray::number(i) + "</p>") : block;
    }
    const Case cases[] = {
        {"<p>one\xC2\xA0two</p><p>same</p>", "<p>one two</p><p>same</p>", {}},
        {"<p>a\xE2\x80\xA8" "b</p><p>\xE3\x80\x80x\xC2\x85</p>", "<p>a b c</p><p>x</p>", {u"a b => a b c"_s}},
        {"\xEF\xBB\xBF<p>start</p>", "<p>start</p><p>\xEF\xBB\xBFinside</p>", {u"+\uFEFFinside"_s}},
        {"<p>\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 word</p>", "<p>\xE4\xB8\xAD\xE6\x96\x87 word</p>",
         {u"\u4E2D\u6587 \U0001F600 word => \u4E2D\u6587 word"_s}},
        {"<ul><li class=\"x\">item \xC3\xA9</li></ul><table><tr><td>a</td><th>\xC3\xBC</th></tr></table>",
         "<ul><li>item \xC3\xA9</li></ul><table><tr><td>a</td><th>b</th></tr></table>", {u"a | \u00FC => a | b"_s}},
        {"<p>x &amp; <a href=\"u\">\xC3\xA9</a>\r\n&nbsp;y</p>", "<p>x &amp; <a href=\"u\">e</a> y</p>",
         {u"x & \u00E9 (u) y => x & e (u) y"_s}},
        {"<p>bad \xFF\xFE bytes</p><p>kept</p>", "<p>bad \xEF\xBF\xBD\xEF\xBF\xBD bytes</p><p>kept</p><p>new</p>", {u"+new"_s}},
        {"<p>record\x1Esplit</p>", "<p>record</p><p>split</p>", {}},
        {longFrom, longTo, {u"block 7 caf\u00E9 => other 7"_s, u"block 27 caf\u00E9 => other 27"_s, u"block 47 caf\u00E9 => other 47"_s}},
    };
    for (const Case &c : cases) {
        const Diff bytes = Diff::fromUtf8(c.from, c.to);
        const Diff text(QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        QStringList changes;
        for (const Diff::Change &change : bytes.changes()) {
            if (const auto *changed = std::get_if<Diff::Changed>(&change))
                changes.append(changed->from + u" => "_s + changed->to);
            else if (const auto *added = std::get_if<Diff::Added>(&change))
                changes.append(u"+"_s + added->text);
            else if (const auto *removed = std::get_if<Diff::Removed>(&change))
                changes.append(u"-"_s + removed->text);
        }
        EXPECT_EQ(changes, c.changes) << c.from.toStdString();
        EXPECT_EQ(bytes, text) << c.from.toStdString();
        EXPECT_EQ(bytes.html(2), text.html(2)) << c.from.toStdString();
    }
}

// Random pages made of every kind of piece the rules read, one version
// edited from the other: the bytes and the characters give the same diff.
TEST(ConfluenceVersionDiff, RandomPagesReadAlikeAsBytesAndAsText)
{
    const std::vector<QByteArray> words{
        "ship", "it", "a&b", "x<y", "q\"t", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "r\r\nn", "tab\there",
        "nb\xC2\xA0sp", "ls\xE2\x80\xA8x", "nel\xC2\x85y", "id\xE3\x80\x80sp", "pipe|x", "|", "&amp;", "&lt;", "&nbsp;",
        "&#x41;", "&#9;", "&rsquo;", "<>", "<", ">", "\x1E", "<b>bold</b>", "<a href=\"u\">link</a>",
        "<A\xC2\xA0href=\"v\">L</A>", "<img src=\"i.png\">", "<IMG\tsrc=\"j\">", "<br/>", "  ", "\n", "word", "Word",
        "\xEF\xBB\xBF", "zero\xE2\x80\x8Bw", "x\xE2\x80\x89y"};
    const std::vector<QByteArray> opens{"<p>", "<P>", "<li>", "<LI class=\"x\">", "<h3>", "<h7>", "<td>", "<th>",
                                        "<tr>", "<blockquote>", "<pre>", ""};
    const std::vector<QByteArray> closes{"</p>", "</P>", "</li>", "</H3>", "</h7>", "</td>", "</TH>", "</tr>",
                                         "</blockquote>", "</pre>", "</p\n>", ""};
    std::mt19937 random(7);
    const auto pick = [&](const std::vector<QByteArray> &from) { return from[random() % from.size()]; };
    const auto block = [&]() -> QByteArray {
        QByteArray out = pick(opens);
        const unsigned count = random() % 10 == 0 ? 30 + random() % 40 : random() % 8;
        for (unsigned i = 0; i < count; ++i)
            out += (i ? " " : "") + pick(words);
        return out + pick(closes);
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<QByteArray> a(random() % 70);
        for (QByteArray &each : a)
            each = block();
        std::vector<QByteArray> b = a;
        for (unsigned edits = random() % 7; edits > 0; --edits) {
            const unsigned what = random() % 3;
            if (what == 0 && !b.empty())
                b[random() % b.size()] = block();
            else if (what == 1)
                b.insert(b.begin() + qsizetype(random() % (b.size() + 1)), block());
            else if (!b.empty())
                b.erase(b.begin() + qsizetype(random() % b.size()));
        }
        QByteArray from, to;
        for (const QByteArray &each : a)
            from += each;
        for (const QByteArray &each : b)
            to += each;
        if (round % 17 == 0)
            to.prepend("\xEF\xBB\xBF");
        const Diff text(QString::fromUtf8(from), QString::fromUtf8(to));
        const Diff bytes = Diff::fromUtf8(from, to);
        ASSERT_EQ(bytes, text) << from.toStdString() << "\n/\n" << to.toStdString();
        ASSERT_EQ(bytes.html(2), text.html(2));
    }
}

TEST(ConfluenceVersionDiff, AlignsWithTheFewestEdits)
{
    const QStringList a{u"a"_s, u"b"_s, u"c"_s, u"a"_s, u"b"_s, u"b"_s, u"a"_s};
    const QStringList b{u"c"_s, u"b"_s, u"a"_s, u"b"_s, u"a"_s, u"c"_s};
    const auto script = Diff::script(a, b, 100);
    ASSERT_TRUE(script);
    const auto edits = std::count(script->removed.begin(), script->removed.end(), true)
                       + std::count(script->inserted.begin(), script->inserted.end(), true);
    EXPECT_EQ(edits, 5); // the classic example: distance 5
    // Every pair of the alignment keeps both lists in order.
    const auto pairs = Diff::align(a, b);
    ASSERT_TRUE(pairs);
    QStringList left, right;
    for (const auto &[old, now] : *pairs) {
        if (old)
            left.append(*old);
        if (now)
            right.append(*now);
    }
    EXPECT_EQ(left, a);
    EXPECT_EQ(right, b);
}

TEST(ConfluenceVersionDiff, TextsOnOneSideOnlyKeepTheScriptShortest)
{
    // Distance by the textbook table, against the script's count of edits.
    const auto distance = [](const QStringList &a, const QStringList &b) {
        std::vector<std::vector<int>> common(std::size_t(a.size() + 1), std::vector<int>(std::size_t(b.size() + 1)));
        for (qsizetype i = a.size() - 1; i >= 0; --i)
            for (qsizetype j = b.size() - 1; j >= 0; --j)
                common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
        return a.size() + b.size() - 2 * common[0][0];
    };
    const QList<std::pair<QStringList, QStringList>> cases{
        {{u"x"_s, u"a"_s, u"u"_s, u"b"_s, u"c"_s}, {u"a"_s, u"v"_s, u"b"_s, u"w"_s, u"c"_s, u"x"_s}},
        {{u"a"_s, u"b"_s, u"one"_s, u"a"_s}, {u"two"_s, u"b"_s, u"a"_s, u"a"_s, u"three"_s}},
        {{u"only"_s, u"left"_s}, {u"only right"_s}},
        {{u"a"_s, u"a"_s, u"b"_s}, {u"b"_s, u"a"_s, u"a"_s}},
    };
    for (const auto &[a, b] : cases) {
        const auto script = Diff::script(a, b, 100);
        ASSERT_TRUE(script);
        const auto edits = std::count(script->removed.begin(), script->removed.end(), true)
                           + std::count(script->inserted.begin(), script->inserted.end(), true);
        EXPECT_EQ(edits, distance(a, b)) << a.join(u' ').toStdString() << " / " << b.join(u' ').toStdString();
        // Kept texts pair up in order and are equal.
        QStringList keptA, keptB;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!script->removed[std::size_t(i)])
                keptA.append(a[i]);
        for (qsizetype j = 0; j < b.size(); ++j)
            if (!script->inserted[std::size_t(j)])
                keptB.append(b[j]);
        EXPECT_EQ(keptA, keptB);
        // A cap below the distance gives up.
        EXPECT_FALSE(Diff::script(a, b, distance(a, b) - 1));
    }
}

TEST(ConfluenceVersionDiff, GivesUpBeyondItsCapInsteadOfGrowing)
{
    QStringList old, now;
    for (int i = 0; i < 10000; ++i) {
        old.append(u"block "_s + QString::number(i));
        now.append(i % 10 == 0 ? u"rewritten "_s + QString::number(i) : old.last());
    }
    const auto script = Diff::script(old, now, Diff::editCap);
    ASSERT_TRUE(script);
    EXPECT_EQ(std::count(script->removed.begin(), script->removed.end(), true), 1000);
    EXPECT_EQ(std::count(script->inserted.begin(), script->inserted.end(), true), 1000);
    EXPECT_FALSE(Diff::script(old, now, 100));
    QStringList other;
    for (int i = 0; i < 10000; ++i)
        other.append(u"other "_s + QString::number(i));
    EXPECT_FALSE(Diff::script(old, other, Diff::editCap));

    QString from, to;
    for (int i = 0; i < 12000; ++i) {
        from += u"<p>a"_s + QString::number(i) + u"</p>"_s;
        to += u"<p>b"_s + QString::number(i) + u"</p>"_s;
    }
    const Diff tooMany(from, to);
    EXPECT_FALSE(tooMany.available());
    EXPECT_EQ(tooMany.counts(), u"Changes not available"_s);
    EXPECT_TRUE(tooMany.html(3).endsWith(u"<p>Changes not available: the versions differ in too many places to compare.</p>"_s));
}

TEST(ConfluenceDue, ReadsTheDueDayAgainstTheLocalDay)
{
    const auto utc = [](int day, int hour = 0) { return QDateTime(QDate(2024, 2, day), QTime(hour, 0), QTimeZone::utc()); };
    const QTimeZone here = QTimeZone::utc();
    const QDateTime now = utc(5, 12);
    EXPECT_EQ(ConfluenceDue::daysLate(utc(5), now, here), 0);
    EXPECT_EQ(ConfluenceDue::words(utc(5), now, here), u"Due today"_s);
    EXPECT_EQ(ConfluenceDue::fact(utc(5), now, here), u"Mon 5 Feb"_s);
    EXPECT_EQ(ConfluenceDue::daysLate(utc(4), now, here), 1);
    EXPECT_EQ(ConfluenceDue::words(utc(4), now, here), u"Overdue 1 day"_s);
    EXPECT_EQ(ConfluenceDue::fact(utc(4), now, here), u"Sun 4 Feb, 1 day overdue"_s);
    EXPECT_EQ(ConfluenceDue::words(utc(1), now, here), u"Overdue 4 days"_s);
    EXPECT_EQ(ConfluenceDue::words(utc(7), now, here), u"Due Wed 7 Feb"_s);
    EXPECT_EQ(ConfluenceDue::fact(utc(7), now, here), u"Wed 7 Feb"_s);

    // Five hours behind UTC at 20:00 on the 5th (01:00 UTC on the 6th): today is the 5th.
    const QTimeZone behind(-5 * 3600);
    EXPECT_EQ(ConfluenceDue::daysLate(utc(6), utc(6, 1), behind), 0);
    EXPECT_EQ(ConfluenceDue::words(utc(6), utc(6, 1), behind), u"Due Tue 6 Feb"_s);
    // Three hours ahead at 02:00 on the 6th (23:00 UTC on the 5th): today is the 6th.
    const QTimeZone ahead(3 * 3600);
    EXPECT_EQ(ConfluenceDue::words(utc(6), utc(5, 23), ahead), u"Due today"_s);
}

} // namespace
