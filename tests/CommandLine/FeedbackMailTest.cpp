/*
 * Pins the exact mailto links that FeedbackMail::url builds: a feedback mail without a report,
 * then a problem mail that ends with one.
 */
#include "CommandLine/FeedbackMail.h"

#include <gtest/gtest.h>

namespace {

TEST(FeedbackMail, FeedbackAndProblemLinks)
{
    const QString feedback = FeedbackMail::url(FeedbackMail::Kind::feedback, QStringLiteral("Quenlark Dev"),
                                               QStringLiteral("dev"), QStringLiteral("Debian 12"), std::nullopt);
    // With std::nullopt for the report, the body ends at the line of name, version and system.
    EXPECT_EQ(feedback, QStringLiteral("mailto:support@quenlark.app?subject=Quenlark%20Dev%20feedback&body="
                                       "%0D%0A%0D%0A--%0D%0AQuenlark%20Dev%20dev%2C%20Debian%2012"));

    // This report mixes a CR LF pair, a lone LF and a character beyond ASCII: both line ends must
    // come out as %0D%0A, and U+00B7 as its UTF-8 bytes, %C2%B7.
    const QString problem = FeedbackMail::url(FeedbackMail::Kind::problem, QStringLiteral("Quenlark"),
                                              QStringLiteral("0.1.0 (7)"), QStringLiteral("Debian 12"),
                                              QStringLiteral("line one\r\nline \u00B7 two\n"));
    EXPECT_TRUE(problem.startsWith(QStringLiteral("mailto:support@quenlark.app?subject=Quenlark%20problem%20report&body="
                                                  "What%20happened%3A%0D%0A%0D%0AWhat%20I%20expected%3A%0D%0A")));
    // The report follows an empty line; its CR LF pairs stay single.
    EXPECT_TRUE(problem.endsWith(QStringLiteral("--%0D%0AQuenlark%200.1.0%20%287%29%2C%20Debian%2012%0D%0A%0D%0A"
                                                "line%20one%0D%0Aline%20%C2%B7%20two%0D%0A")))
        << problem.toStdString();
    EXPECT_FALSE(problem.contains(QStringLiteral("%0D%0D")));
}

} // namespace
