/*
 * Checks the helpers that turn saved text into what an item shows. SavedFields reads a column as
 * text, date, list or number and answers with nothing, or an empty list, when the value does not
 * fit. WebLink filters addresses, PlainText escapes text and builds paragraphs from it, and
 * MarkdownHTML renders Markdown with refused addresses emptied. The tests share no changing state,
 * so their order does not matter.
 */
#include "Connectors/ItemFields.h"
#include "Connectors/MarkdownHTML.h"
#include "ItemsTestSupport.h"

#include <gtest/gtest.h>

namespace {

const QTimeZone fieldsZone = QTimeZone::utc();

// Wraps one value in the column "F", so each check concerns how the value is read and not which
// column it came from.
SavedFields one(const QString &value)
{
    return SavedFields({{u"F"_qs, value}});
}

TEST(SavedFields, BlankAndNullReadAsAbsentEverywhere)
{
    // Blank includes Unicode spaces such as U+2028 and U+00A0, beyond plain spaces and tabs. The
    // word NULL stands for an absent value just in capitals; "null" and "Null" further down are
    // ordinary text.
    for (const QString &value : {u"   "_qs, QString(), u"NULL"_qs, u"\t\u2028\u00A0\r\n"_qs}) {
        const SavedFields fields = one(value);
        EXPECT_EQ(fields[u"F"_qs], std::nullopt) << value.toStdString();
        EXPECT_EQ(fields.date(u"F"_qs, fieldsZone), std::nullopt);
        EXPECT_TRUE(fields.list(u"F"_qs).isEmpty());
        EXPECT_EQ(fields.number(u"F"_qs), std::nullopt);
    }
    EXPECT_EQ(one(u"null"_qs)[u"F"_qs], u"null"_qs);
    EXPECT_EQ(one(u"Null"_qs)[u"F"_qs], u"Null"_qs);
    EXPECT_EQ(one(u" \u0085Open\n"_qs)[u"F"_qs], u"Open"_qs);
    // Column names match exactly.
    EXPECT_EQ(one(u"x"_qs)[u"f"_qs], std::nullopt);
}

TEST(SavedFields, DateReadsEpochSecondsOrTheLocalPattern)
{
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, fieldsZone);
    EXPECT_EQ(one(u"0"_qs).date(u"F"_qs, fieldsZone), epoch);
    // The fraction is kept to the millisecond: .25 seconds becomes 250.
    EXPECT_EQ(one(u"1710000000.25"_qs).date(u"F"_qs, fieldsZone), QDateTime::fromMSecsSinceEpoch(1710000000250, fieldsZone));
    EXPECT_EQ(one(u"-60"_qs).date(u"F"_qs, fieldsZone), epoch.addSecs(-60));
    EXPECT_EQ(one(u"1.5e3"_qs).date(u"F"_qs, fieldsZone), epoch.addSecs(1500));
    // Hexadecimal numbers are epochs too, as a C-locale conversion reads them.
    EXPECT_EQ(one(u"0x10"_qs).date(u"F"_qs, fieldsZone), epoch.addSecs(16));
    // Hexadecimal 1.8 is 1 + 8/16 = 1.5, and p1 doubles it to 3, so the time is three seconds
    // before the epoch. In the next check 0x.8 is 8/16 of a second, which is 500 milliseconds.
    EXPECT_EQ(one(u"-0X1.8p1"_qs).date(u"F"_qs, fieldsZone), epoch.addSecs(-3));
    EXPECT_EQ(one(u"0x.8"_qs).date(u"F"_qs, fieldsZone), QDateTime::fromMSecsSinceEpoch(500, fieldsZone));

    const QTimeZone oneHourEast(3600);
    // The text carries no zone, so it is read in the zone passed in: 10:30 one hour east of UTC is
    // the same instant as 09:30 UTC.
    EXPECT_EQ(one(u"2024-03-09 10:30:00"_qs).date(u"F"_qs, oneHourEast),
              QDateTime(QDate(2024, 3, 9), QTime(9, 30), fieldsZone));
    EXPECT_EQ(one(u"2024-03-09 10:30:00"_qs).date(u"F"_qs, fieldsZone), QDateTime(QDate(2024, 3, 9), QTime(10, 30), fieldsZone));
}

TEST(SavedFields, DateRefusesOtherFormsAndNumbersThatAreNoTime)
{
    // The rows cover separate reasons for refusal: a zone or T in the text, a day that does not
    // exist (30 February), infinities and NaN, 1e400, which overflows a double, and 1e300, which
    // is a finite number but far outside what a date can hold. Hexadecimal text must be complete,
    // so "0x1p" without exponent digits fails.
    for (const QString &value : {u"2024-03-09T10:30:00"_qs, u"2024-03-09 10:30:00Z"_qs,
                                 u"2024-03-09 10:30:00 +0100"_qs, u"2024-02-30 10:30:00"_qs, u"2024-03-09"_qs,
                                 u"inf"_qs, u"-inf"_qs, u"nan"_qs, u"NaN"_qs, u"infinity"_qs, u"1e400"_qs,
                                 u"1e300"_qs, u"0x"_qs, u"0x1p"_qs, u"0x1g"_qs, u"0xinf"_qs, u"0x1p99999"_qs,
                                 u"yesterday"_qs})
        EXPECT_EQ(one(value).date(u"F"_qs, fieldsZone), std::nullopt) << value.toStdString();
}

TEST(SavedFields, ListKeepsTrimmedNonEmptyPieces)
{
    // Pieces are trimmed first and dropped when empty afterwards, so ", ," leaves nothing. Repeats
    // stay: "bug" comes out twice, in its original places.
    EXPECT_EQ(one(u" bug , ui,,\u00A0p1\u00A0, ,bug,"_qs).list(u"F"_qs),
              (QStringList{u"bug"_qs, u"ui"_qs, u"p1"_qs, u"bug"_qs}));
    EXPECT_TRUE(SavedFields({}).list(u"MISSING"_qs).isEmpty());
}

TEST(SavedFields, NumberIsAWholeNumberAboveZero)
{
    EXPECT_EQ(one(u"42"_qs).number(u"F"_qs), 42);
    EXPECT_EQ(one(u"+42"_qs).number(u"F"_qs), 42);
    // The largest signed 64-bit value is accepted; one more, in the list below, gives no value
    // instead of wrapping round.
    EXPECT_EQ(one(u"9223372036854775807"_qs).number(u"F"_qs), std::numeric_limits<qint64>::max());
    for (const QString &value : {u"0"_qs, u"-3"_qs, u"1.5"_qs, u"1,000"_qs, u"9223372036854775808"_qs,
                                 u"++1"_qs, u"12 apples"_qs})
        EXPECT_EQ(one(value).number(u"F"_qs), std::nullopt) << value.toStdString();
}

TEST(WebLink, AcceptsWebAddressesWithAHost)
{
    const auto upper = WebLink::url(u"HTTPS://example.com/Issues/1?q=A"_qs);
    // Has to be ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(upper->host(), u"example.com"_qs);
    // The scheme may be in capitals, while the case of the path and query must survive, because
    // servers may tell them apart.
    EXPECT_EQ(upper->path(), u"/Issues/1"_qs);
    EXPECT_EQ(upper->query(), u"q=A"_qs);
    EXPECT_TRUE(WebLink::url(u"http://localhost:8080/x"_qs).has_value());

    for (const QString &text : {u"ftp://example.com/file"_qs, u"example.com"_qs, u"https://"_qs, u"http:"_qs,
                                u"javascript:alert(1)"_qs, u"file:///etc/passwd"_qs, QString()})
        EXPECT_EQ(WebLink::url(text), std::nullopt) << text.toStdString();
    EXPECT_EQ(WebLink::url(std::nullopt), std::nullopt);
}

TEST(WebLink, ImagesMustBeHTTPS)
{
    // Shows that the address is a valid link, so the refusal in the next check comes from the
    // stricter rule for images alone.
    EXPECT_TRUE(WebLink::url(u"http://example.com/a.png"_qs).has_value());
    EXPECT_EQ(WebLink::image(u"http://example.com/a.png"_qs), std::nullopt);
    EXPECT_EQ(WebLink::image(u"https://example.com/a.png"_qs), QUrl(u"https://example.com/a.png"_qs));
}

TEST(PlainText, EscapesMarkupAndLineEnds)
{
    EXPECT_EQ(PlainText::escaped(u"a & b <i>\"x\"</i> 'y'\r\nz\r"_qs),
              u"a &amp; b &lt;i&gt;&quot;x&quot;&lt;/i&gt; 'y'\nz\r"_qs);
    // Escaping is not idempotent: the & of "&amp;" is escaped again on each pass, giving
    // "&amp;amp;" and then "&amp;amp;amp;". Text must therefore be escaped exactly once on its way
    // to the page.
    EXPECT_EQ(PlainText::escaped(PlainText::escaped(u"&amp;"_qs)), u"&amp;amp;amp;"_qs);
}

TEST(PlainText, HtmlMakesParagraphsAndBreaks)
{
    struct Case {
        QString text;
        QString html;
    };
    // One line end makes a br, and two or more divide paragraphs without leaving empty ones. A
    // line of spaces still counts as text, so it becomes a paragraph of its own. CRLF behaves like
    // a single line end, and markup is escaped before the tags are put round it.
    const QList<Case> cases{
        {QString(), QString()},
        {u"\n\n\r\n"_qs, QString()},
        {u"one\ntwo"_qs, u"<p>one<br>two</p>"_qs},
        {u"one\n\ntwo"_qs, u"<p>one</p>\n<p>two</p>"_qs},
        {u"one\n\n\ntwo"_qs, u"<p>one</p>\n<p>two</p>"_qs},
        {u"one\r\n\r\ntwo\r\nthree"_qs, u"<p>one</p>\n<p>two<br>three</p>"_qs},
        {u"a\n\n  \n\nb"_qs, u"<p>a</p>\n<p>  </p>\n<p>b</p>"_qs},
        {u"<b>&</b>"_qs, u"<p>&lt;b&gt;&amp;&lt;/b&gt;</p>"_qs},
    };
    for (const Case &each : cases)
        EXPECT_EQ(PlainText::html(each.text), each.html) << each.text.toStdString();
}

TEST(PlainText, NonBlankKeepsTheTextAsGiven)
{
    // Blankness is judged on the trimmed text, but the original is returned with its spaces.
    EXPECT_EQ(PlainText::nonBlank(u"  a  "_qs), u"  a  "_qs);
    EXPECT_EQ(PlainText::nonBlank(u" \n\t\u3000"_qs), std::nullopt);
    EXPECT_EQ(PlainText::nonBlank(std::nullopt), std::nullopt);
}

TEST(MarkdownHTML, RendersTablesTaskListsAndEmptiesUnsafeLinks)
{
    // One document holds all the cases, so the checks below look for pieces and leave the layout
    // between them open.
    const QString html = MarkdownHTML::html(
        u"| Step | Done |\n|---|---|\n| build | yes |\n\n"
        "- [x] shipped\n- [ ] ~~tested~~\n\n"
        "[run me](javascript:alert(1)) [docs](docs/setup.md) [top](#top) [mail](mailto:team@example.com) "
        "[site](https://example.com/a) ![pic](file:///etc/passwd) ![ok](https://example.com/p.png) "
        "www.example.org\n\n"
        "<script>alert(1)</script> <b>bold</b>\n"_qs);

    EXPECT_TRUE(html.contains(u"<table>"_qs)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"<td>build</td>"_qs));
    EXPECT_TRUE(html.contains(u"type=\"checkbox\""_qs));
    EXPECT_TRUE(html.contains(u"checked"_qs));
    EXPECT_TRUE(html.contains(u"<del>tested</del>"_qs));
    // A refused link keeps its tag and text and loses just the address, unlike in
    // RichTextDocument, where the tag goes too. Relative addresses and "#top" are emptied in the
    // same way, since no base is passed in here.
    EXPECT_TRUE(html.contains(u"<a href=\"\">run me</a>"_qs));
    EXPECT_TRUE(html.contains(u"<a href=\"\">docs</a>"_qs));
    EXPECT_TRUE(html.contains(u"<a href=\"\">top</a>"_qs));
    EXPECT_TRUE(html.contains(u"<a href=\"mailto:team@example.com\">mail</a>"_qs));
    EXPECT_TRUE(html.contains(u"<a href=\"https://example.com/a\">site</a>"_qs));
    EXPECT_TRUE(html.contains(u"<img src=\"\" alt=\"pic\" />"_qs));
    EXPECT_TRUE(html.contains(u"<img src=\"https://example.com/p.png\" alt=\"ok\" />"_qs));
    EXPECT_TRUE(html.contains(u"<a href=\"http://www.example.org\">www.example.org</a>"_qs));
    EXPECT_FALSE(html.contains(u"javascript"_qs));
    EXPECT_FALSE(html.contains(u"<script>"_qs));
    EXPECT_FALSE(html.contains(u"<b>"_qs));
}

// The scheme is compared without regard to case, but an accepted address is written out as typed,
// so "HTTPS" stays in capitals.
TEST(MarkdownHTML, SchemeCaseDoesNotSmuggleAScript)
{
    const QString html = MarkdownHTML::html(u"[a](JavaScript:alert(1)) [b](HTTPS://example.com)"_qs);
    EXPECT_TRUE(html.contains(u"<a href=\"\">a</a>"_qs)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"<a href=\"HTTPS://example.com\">b</a>"_qs)) << html.toStdString();
}

} // namespace
