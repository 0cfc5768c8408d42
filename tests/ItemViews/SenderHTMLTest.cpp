// What strangers send as HTML (a feed entry's content, a mail body after its
// first pass) reaches the item views only through the sanitiser: no script,
// no script address, no tracking image unless images are allowed.

#include "Items/RichTextDocument.h"
#include "Services/Feeds/FeedParser.h"
#include "Services/Mail/MailHTML.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(SenderHTML, FeedContentGoesThroughTheSanitiser)
{
    const Feed feed = FeedParser::parse(TestSupport::readFixture(QStringLiteral("feeds/rss2.xml")));
    const QString content = *feed.entries.front().content();
    ASSERT_TRUE(content.contains(QStringLiteral("<script>")));
    const std::optional<QUrl> site = QUrl(QStringLiteral("https://blog.example.com/2.0"));
    const QString shown = RichTextDocument::sanitise(content, site, false);
    EXPECT_EQ(shown, QStringLiteral("<p>Full text</p>"));
    // Allowed images still go only through the app's own https provider.
    const QString withImages = RichTextDocument::sanitise(content, site, true);
    EXPECT_FALSE(withImages.contains(QStringLiteral("src=\"https://track")));
    EXPECT_FALSE(withImages.contains(QStringLiteral("javascript"), Qt::CaseInsensitive));
}

TEST(SenderHTML, MailAfterItsFirstPassGoesThroughTheSanitiser)
{
    // The first pass closes "<scr<script>ipt>" up into a script tag; the
    // sanitiser is what keeps it from running.
    const QString first = MailHTML::rewritten(QStringLiteral("<scr<script>ipt>alert(1)<b>bold</b>"));
    ASSERT_TRUE(first.startsWith(QStringLiteral("<script>")));
    EXPECT_EQ(RichTextDocument::sanitise(first, std::nullopt, false), QString());
    const QString link = MailHTML::rewritten(
        QStringLiteral("<a href=\"jav&#x09;ascript:alert(1)\" onclick=x>y</a><img src=\"https://t.example/p.gif\">"));
    EXPECT_EQ(RichTextDocument::sanitise(link, std::nullopt, false), QStringLiteral("y"));
}

} // namespace
