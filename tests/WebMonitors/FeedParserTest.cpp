// Reading RSS 2.0, RSS 1.0 and Atom feeds, and what is no feed at all.

#include "QtPrinting.h"
#include "Services/Feeds/FeedParser.h"
#include "Support/WebError.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Feed feedFixture(const char *name)
{
    return FeedParser::parse(TestSupport::readFixture(u"feeds/"_s + QString::fromLatin1(name)));
}

QString feedProblem(const QByteArray &data)
{
    try {
        FeedParser::parse(data);
        return u"(a feed)"_s;
    } catch (const WebError &error) {
        return error.message();
    }
}

QDateTime feedUTC(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

TEST(FeedParser, RSS2)
{
    const Feed feed = feedFixture("rss2.xml");
    EXPECT_EQ(feed.title, u"Release notes"_s);
    EXPECT_EQ(feed.link, u"https://blog.example.com/"_s);
    ASSERT_EQ(feed.entries.size(), 4);
    const Feed::Entry &first = feed.entries[0];
    EXPECT_EQ(first.id(), u"release-2.0"_s);
    EXPECT_EQ(first.author(), u"Ada"_s); // the creator came first
    EXPECT_EQ(first.published(), feedUTC("2025-06-03T09:39:21Z"));
    EXPECT_EQ(first.summary(), u"A <b>big</b> one"_s);
    EXPECT_TRUE(first.content()->startsWith(u"<p>Full <script>"_s));
    EXPECT_EQ(first.categories(), (QStringList{u"release"_s, u"Caf\u00E9"_s}));
    EXPECT_EQ(feed.entries[1].id(), u"https://blog.example.com/hotfix"_s);
    EXPECT_EQ(feed.entries[1].published(), feedUTC("2025-06-04T08:00:00Z"));
    EXPECT_EQ(feed.entries[2].id(), u"Dated only 1749081610"_s);
    // Only the text after the last inner tag of unescaped markup.
    EXPECT_EQ(feed.entries[3].summary(), u"tail"_s);
    EXPECT_EQ(feed.entries[3].id(), u"ftp://files.example.com/x"_s);
}

TEST(FeedParser, RSS1)
{
    const Feed feed = feedFixture("rss1.xml");
    EXPECT_EQ(feed.title, u"News"_s);
    EXPECT_EQ(feed.link, u"https://news.example.org/"_s);
    ASSERT_EQ(feed.entries.size(), 2);
    EXPECT_EQ(feed.entries[0].id(), u"https://news.example.org/1"_s);
    EXPECT_EQ(feed.entries[0].link(), u"https://news.example.org/1.html"_s);
    EXPECT_EQ(feed.entries[0].published(), feedUTC("2025-06-01T08:00:00.250Z"));
    EXPECT_EQ(feed.entries[0].categories(), QStringList{u"world"_s});
    EXPECT_EQ(feed.entries[1].id(), u"news-2"_s); // a blank guid leaves the about, the id replaces it
    EXPECT_EQ(feed.entries[1].published(), feedUTC("2025-06-02T00:00:00Z"));
}

TEST(FeedParser, Atom)
{
    const Feed feed = feedFixture("atom.xml");
    EXPECT_EQ(feed.title, u"Project releases"_s);
    EXPECT_EQ(feed.link, u"https://code.example.org/p/releases"_s);
    ASSERT_EQ(feed.entries.size(), 2);
    const Feed::Entry &first = feed.entries[0];
    EXPECT_EQ(first.id(), u"tag:code.example.org,2025:1"_s);
    EXPECT_EQ(first.link(), u"https://code.example.org/p/v1.0"_s);
    EXPECT_EQ(first.author(), u"Grace"_s);
    EXPECT_EQ(first.published(), feedUTC("2025-05-01T10:00:00Z")); // updated came first
    EXPECT_EQ(first.categories(), QStringList{u"stable"_s});
    EXPECT_EQ(first.content(), u"<div class=\"c\" id=\"x\">Fish &amp; chips <b>now</b></div>"_s);
    EXPECT_EQ(feed.entries[1].summary(), u"Second summary"_s);
}

TEST(FeedParser, WhatIsNoFeed)
{
    EXPECT_EQ(feedProblem("<!DOCTYPE html>\n<html><body>hi</body></html>"),
              u"The answer is <html>, not a feed (RSS or Atom)"_s);
    EXPECT_EQ(feedProblem(""), u"The answer is not XML, so not a feed (RSS or Atom)"_s);
    EXPECT_EQ(feedProblem(R"({"version":"https://jsonfeed.org/version/1.1","items":[]})"),
              u"The answer is not XML, so not a feed (RSS or Atom)"_s);
    EXPECT_EQ(feedProblem("<x:feed xmlns:x=\"urn:other\"><x:entry/></x:feed>"), u"(a feed)"_s);
}

TEST(FeedParser, EntityDeclarationsAreRefused)
{
    // One entity referenced a billion times grows a kilobyte into gigabytes:
    // refused at its declaration, at once.
    QElapsedTimer timer;
    timer.start();
    const QString laughs = feedProblem(TestSupport::readFixture(u"feeds/billion-laughs.xml"_s));
    EXPECT_EQ(laughs, u"The answer declares entities of its own, which a feed never needs, so it was not read"_s);
    EXPECT_LT(timer.elapsed(), 2000);
    // An external entity is never read.
    EXPECT_EQ(feedProblem(TestSupport::readFixture(u"feeds/external-entity.xml"_s)), laughs);
    // A document type without declarations is fine.
    EXPECT_EQ(FeedParser::parse("<!DOCTYPE rss SYSTEM \"http://example.com/rss.dtd\"><rss><channel><item><guid>a</guid>"
                                "</item></channel></rss>")
                  .entries.size(),
              1);
}

TEST(FeedParser, BrokenDocumentsKeepWhatWasRead)
{
    const Feed truncated = FeedParser::parse("<rss><channel><title>T</title><item><guid>one</guid></item>"
                                             "<item><title>Cut</title><description>tru");
    ASSERT_EQ(truncated.entries.size(), 2);
    EXPECT_EQ(truncated.entries[1].id(), u"Cut"_s);
    const Feed nested = FeedParser::parse("<rss><channel><item><guid>dropped</guid><item><guid>kept</guid></item>"
                                          "</channel></rss>");
    ASSERT_EQ(nested.entries.size(), 1);
    EXPECT_EQ(nested.entries[0].id(), u"kept"_s);
    // Deep nesting is read without recursion.
    QByteArray deep = "<rss><channel><item><guid>d</guid>";
    deep += QByteArray("<x>").repeated(100000) + QByteArray("</x>").repeated(100000);
    deep += "</item></channel></rss>";
    EXPECT_EQ(FeedParser::parse(deep).entries.size(), 1);
}

// Feeds use HTML's named characters without declaring them. Before, the
// first one ended the reading silently: a feed of entries read as none.
TEST(FeedParser, HTMLNamedCharactersAreRead)
{
    const Feed feed = FeedParser::parse(
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News&nbsp;&mdash;&#160;daily</title>"
        "<item><title>Caf&eacute; &amp; b&auml;r&hellip;</title><guid>one</guid>"
        "<category term=\"x\">Fran&ccedil;ais</category>"
        "<description><![CDATA[<p>keep &nbsp; as written</p>]]></description></item>"
        "<!-- &nbsp; in a comment --><item><title>Two&nbsp;</title><guid>two</guid></item></channel></rss>");
    EXPECT_EQ(feed.title, u"News\u00A0\u2014\u00A0daily"_s);
    ASSERT_EQ(feed.entries.size(), 2);
    EXPECT_EQ(feed.entries[0].title(), u"Caf\u00E9 & b\u00E4r\u2026"_s);
    EXPECT_EQ(feed.entries[0].categories(), (QStringList{u"x"_s, u"Fran\u00E7ais"_s})); // the term, then the text
    EXPECT_EQ(feed.entries[0].summary(), u"<p>keep &nbsp; as written</p>"_s);
    EXPECT_EQ(feed.entries[1].title(), u"Two\u00A0"_s.trimmed());
    EXPECT_FALSE(feed.brokenAt);
    // In an attribute too, and in a feed with a latin-1 declaration.
    const Feed atom = FeedParser::parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><id>a</id>"
                                        "<category term=\"r&eacute;sum\xE9\"/></entry></feed>");
    ASSERT_EQ(atom.entries.size(), 1);
    EXPECT_EQ(atom.entries[0].categories(), QStringList{u"r\u00E9sum\u00E9"_s});
}

// An entry's texts are read from the document where they stand there in one
// run, and gathered from the parser otherwise: the two roads give the same
// texts (references read, line ends made "\n", white space around cut), in
// every encoding, and the entries keep their texts when the bytes change.
TEST(FeedParser, TextsReadInPlaceAsTheParserReadsThem)
{
    struct Case {
        const char *name;
        QByteArray document;
        QString id, title, summary;
        QStringList categories;
    };
    const auto rss = [](const char *item) -> QByteArray {
        return QByteArray("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><item>") + item
               + "</item></channel></rss>";
    };
    const Case cases[] = {
        {"line ends and references", rss("<guid>&#32; g&#x9;1 &#32;</guid><title>  Line\r\nbreak\rthen &#38; &#x41;"
                                         "&#160;</title><description>&lt;p&gt;&quot;a&apos;&lt;/p&gt;</description>"),
         u"g\t1"_s, u"Line\nbreak\nthen & A"_s, u"<p>\"a'</p>"_s, {}},
        {"a comment, a PI and CDATA inside", rss("<guid>c</guid><title>a<!-- c -->b</title><description>x<?pi y?>z"
                                                  "<![CDATA[ <b>&amp;</b>]]> w</description><category> one </category>"
                                                  "<category><![CDATA[two]]></category><category>&#160;</category>"
                                                  "<category/>"),
         u"c"_s, u"ab"_s, u"xz <b>&amp;</b> w"_s, {u"one"_s, u"two"_s}},
        {"white space of Unicode around", rss("<guid>\xC2\xA0 </guid><link> https://x/2 </link>"
                                              "<title>\xC2\xA0" "Caf\xC3\xA9 &#x2028;</title>"),
         u"https://x/2"_s, u"Caf\u00E9"_s, {}, {}},
        {"empty elements", rss("<title>a</title><title/><guid>e</guid><description></description>"), u"e"_s, {}, {}, {}},
        {"a byte order mark", "\xEF\xBB\xBF" + rss("<guid>b</guid><title>bom &lt;x&gt;</title>"), u"b"_s,
         u"bom <x>"_s, {}, {}},
        {"latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><item><guid>l</guid>"
                    "<title>na\xEFve &amp; x</title></item></channel></rss>",
         u"l"_s, u"na\u00EFve & x"_s, {}, {}},
        {"HTML's named characters", rss("<guid>n</guid><title>&nbsp;a&nbsp;&eacute;</title>"), u"n"_s,
         u"a\u00A0\u00E9"_s, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes(c.document.constData(), c.document.size()); // its only owner
        const Feed feed = FeedParser::parse(bytes);
        ASSERT_EQ(feed.entries.size(), 1);
        const Feed::Entry &entry = feed.entries[0];
        EXPECT_EQ(entry.id(), c.id);
        EXPECT_EQ(entry.title(), c.title.isNull() ? std::nullopt : std::optional(c.title));
        EXPECT_EQ(entry.summary(), c.summary.isNull() ? std::nullopt : std::optional(c.summary));
        EXPECT_EQ(entry.categories(), c.categories);
        // The entries share the bytes they were read from: changed, they
        // keep what they read.
        const Feed::Entry copy = entry;
        bytes.fill('x');
        EXPECT_EQ(copy.id(), c.id);
        EXPECT_EQ(copy.title(), entry.title());
        EXPECT_EQ(FeedParser::parse(c.document), feed);
    }
    // A document in UTF-16 is read through the parser's own conversion.
    QByteArray wide("\xFF\xFE");
    const QString text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><rss><channel><item><guid>w</guid>"
                         u"<title>w &amp; 16\u00E9</title></item></channel></rss>"_s;
    wide.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const Feed feed = FeedParser::parse(wide);
    ASSERT_EQ(feed.entries.size(), 1);
    EXPECT_EQ(feed.entries[0].title(), u"w & 16\u00E9"_s);
}

// The entries of a feed share one block for the texts that do not stand in
// the document (CDATA, attribute values, fallback identities) and for their
// categories after the first: each entry reads its own, in order, also once
// copied out of a feed that is gone.
TEST(FeedParser, EntriesReadTheirOwnTextsFromTheBlockTheyShare)
{
    struct Expected {
        QString id;
        std::optional<QString> title;
        QStringList categories;
    };
    const struct {
        const char *name;
        QByteArray document;
        QList<Expected> entries;
    } cases[] = {
        {"RSS, categories in text and CDATA",
         "<rss><channel><item><guid>1</guid><category>a</category><category><![CDATA[b]]></category>"
         "<category>c</category></item><item><title><![CDATA[t2]]></title><link>https://x/2</link></item>"
         "<item><guid>3</guid><category>d</category><category>e</category></item>"
         "<item><title>four</title><category>f</category></item></channel></rss>",
         {{u"1"_s, std::nullopt, {u"a"_s, u"b"_s, u"c"_s}},
          {u"https://x/2"_s, u"t2"_s, {}},
          {u"3"_s, std::nullopt, {u"d"_s, u"e"_s}},
          {u"four"_s, u"four"_s, {u"f"_s}}}},
        {"Atom, categories as attributes",
         "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><id>x</id><category term=\"p\"/><category term=\"q\"/>"
         "</entry><entry><id>y</id><title type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">in <b>b</b>"
         "</div></title><category term=\"r\"/><category term=\"s\"/><category term=\"t\"/></entry></feed>",
         {{u"x"_s, std::nullopt, {u"p"_s, u"q"_s}}, {u"y"_s, u"in b"_s, {u"r"_s, u"s"_s, u"t"_s}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Feed::Entry> kept;
        {
            QByteArray bytes(c.document.constData(), c.document.size());
            const Feed feed = FeedParser::parse(bytes);
            kept = feed.entries;
            bytes.fill('x');
        }
        ASSERT_EQ(kept.size(), c.entries.size());
        for (qsizetype i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].id(), c.entries[i].id) << i;
            EXPECT_EQ(kept[i].title(), c.entries[i].title) << i;
            EXPECT_EQ(kept[i].categories(), c.entries[i].categories) << i;
        }
    }
}

// A name no table knows still breaks the document: it fails with a sentence
// saying where when nothing was read, and keeps what was read otherwise.
TEST(FeedParser, AFeedThatDoesNotParseSaysWhere)
{
    EXPECT_EQ(feedProblem("<rss><channel>\n<title>A &bogus; title</title><item><guid>a</guid></item></channel></rss>"),
              u"The feed breaks off at line 2, column 17: Entity 'bogus' not defined"_s);
    const Feed kept = FeedParser::parse("<rss><channel><item><guid>a</guid></item>\n<item><title>&bogus;</title>"
                                        "<guid>b</guid></item></channel></rss>");
    ASSERT_EQ(kept.entries.size(), 1);
    EXPECT_EQ(kept.brokenAt, u"The feed breaks off at line 2, column 21: Entity 'bogus' not defined"_s);
}

// Atom text constructs: "text" as written, "html" as the text of its markup,
// "xhtml" as the text inside its div (before, the first was shown escaped and
// the second dropped).
TEST(FeedParser, AtomTitlesOfEachType)
{
    const Feed feed = FeedParser::parse(
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title type=\"html\">Fish &amp;amp; &lt;b&gt;chips&lt;/b&gt;</title>"
        "<entry><id>1</id><title type=\"html\">&lt;em&gt;Big&lt;/em&gt; &amp;lt;news&amp;gt;</title></entry>"
        "<entry><id>2</id><title type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">Rich <b>bold</b> "
        "&amp; <i>more</i></div></title></entry>"
        "<entry><id>3</id><title type=\"text\">&lt;b&gt; stays</title></entry>"
        "<entry><id>4</id><title>Plain</title><summary type=\"html\">&lt;p&gt;kept as HTML&lt;/p&gt;</summary></entry>"
        "</feed>");
    EXPECT_EQ(feed.title, u"Fish & chips"_s);
    ASSERT_EQ(feed.entries.size(), 4);
    EXPECT_EQ(feed.entries[0].title(), u"Big <news>"_s);
    EXPECT_EQ(feed.entries[1].title(), u"Rich bold & more"_s);
    EXPECT_EQ(feed.entries[2].title(), u"<b> stays"_s);
    EXPECT_EQ(feed.entries[3].title(), u"Plain"_s);
    EXPECT_EQ(feed.entries[3].summary(), u"<p>kept as HTML</p>"_s);
}

TEST(FeedParser, Dates)
{
    EXPECT_EQ(FeedParser::date(u"Sat, 07 Sep 2002 00:00:01 UT"_s), feedUTC("2002-09-07T00:00:01Z"));
    EXPECT_EQ(FeedParser::date(u"7 Sep 2002 10:00:00 EST"_s), feedUTC("2002-09-07T15:00:00Z"));
    EXPECT_EQ(FeedParser::date(u"Sat, 07 Sep 02 00:00:01 +0000"_s), feedUTC("2002-09-07T00:00:01Z"));
    EXPECT_EQ(FeedParser::date(u"2024-02-29"_s), feedUTC("2024-02-29T00:00:00Z"));
    EXPECT_EQ(FeedParser::date(u"2024-02-29T10:00:00.5+01:00"_s), feedUTC("2024-02-29T09:00:00.500Z"));
    EXPECT_EQ(FeedParser::date(u"yesterday"_s), std::nullopt);
    EXPECT_EQ(FeedParser::date(u"31 Feb 2024 10:00:00 GMT"_s), std::nullopt);
}

// RFC 822 dates are cut into words at any white space, read without a copy
// of each word: the forms feeds write, and the near misses that are no date.
TEST(FeedParser, RFC822DatesTable)
{
    struct Case {
        const char16_t *written;
        const char *utc; // nullptr: no date
    };
    const Case cases[] = {
        {u"  Tue,\t03 Jun 2025\n09:39:21   GMT  ", "2025-06-03T09:39:21Z"},
        {u"Tue,\u00A003\u00A0Jun 2025 09:39:21 GMT", "2025-06-03T09:39:21Z"},
        {u"tue, 03 jun 2025 09:39 +0530", "2025-06-03T04:09:00Z"},
        {u"03 Jun 2025 09:39:21 -08:00", "2025-06-03T17:39:21Z"},
        {u"03 Jun 2025 23:59:60 z", "2025-06-03T23:59:59Z"},
        {u"1 Jan 49 00:00:00 PDT", "2049-01-01T07:00:00Z"},
        {u"1 Jan 50 00:00:00 cdt", "1950-01-01T05:00:00Z"},
        {u"Tue, 03 Jun 2025 09:39:21 +0000 extra", nullptr},
        {u"Tue 03 Jun 2025 09:39:21 GMT", nullptr},
        {u"Xyz, 03 Jun 2025 09:39:21 GMT", nullptr},
        {u"03 Jun 202 09:39:21 GMT", nullptr},
        {u"03 Juin 2025 09:39:21 GMT", nullptr},
        {u"03 Jun 2025 9:39:21 GMT", nullptr},
        {u"03 Jun 2025 09:39: GMT", nullptr},
        {u"03 Jun 2025 09:39:21:00 GMT", nullptr},
        {u"03 Jun 2025 24:00:00 GMT", nullptr},
        {u"03 Jun 2025 09:39:21 +05300", nullptr},
        {u"03 Jun 2025 09:39:21 +0560", nullptr},
        {u"03 Jun 2025 09:39:21 CEST", nullptr},
        {u"Tue,", nullptr},
        {u"", nullptr},
    };
    for (const Case &c : cases) {
        const QString written = QString::fromUtf16(c.written);
        EXPECT_EQ(FeedParser::date(written), c.utc ? std::optional(feedUTC(c.utc)) : std::nullopt)
            << written.toStdString();
    }
}

} // namespace
