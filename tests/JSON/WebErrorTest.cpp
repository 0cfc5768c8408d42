/*
 * Holds the web monitors' failure type to its wording, its category and its equality. Errors are
 * built through WebError's named factories and read back through message(), what(),
 * checkCategory() and isThrottle(). Two tests walk tables and the third compares pairs, so nothing
 * here opens a connection. A change of wording or of the status mapping has to be matched in these
 * tables.
 */
#include "Printing.h"
#include "Support/WebError.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Category = CheckErrorCategory;

TEST(WebError, Sentences)
{
    const QString site = u"example.com/status"_s;
    struct Case { WebError error; QString sentence; Category category; };
    // An empty list of alternatives reads as "none", while an absent name gives the sentence for
    // no connector yet, even with "a" in the list. Sizes are cut down to whole units of 1'048'576
    // bytes: 5'242'880 is exactly 5, and one byte short of 3 units reads as 2 MB.
    const Case cases[] = {
        {WebError::noConnector(u"HTTP"_s, u"work"_s, {u"home"_s, u"lab"_s}),
         u"No HTTP connector named \"work\". Available: home, lab."_s, Category::configuration},
        {WebError::noConnector(u"HTTP"_s, u"work"_s, {}), u"No HTTP connector named \"work\". Available: none."_s,
         Category::configuration},
        {WebError::noConnector(u"RSS"_s, std::nullopt, {u"a"_s}),
         u"No RSS connector yet. Add one in Settings \u203a Connectors."_s, Category::configuration},
        {WebError::invalid(u"Write a path."_s), u"Write a path."_s, Category::configuration},
        {WebError::refused(site),
         u"example.com/status refused the credentials (HTTP 401). Check the connector's key or password, or add one."_s,
         Category::auth},
        {WebError::forbidden(site),
         u"example.com/status answered HTTP 403: the key may lack a permission, or the site blocks this kind of "
         u"request."_s,
         Category::permission},
        {WebError::notFound(site), u"Nothing at example.com/status (HTTP 404)."_s, Category::notFound},
        {WebError::moved(site, u"https://example.org/new"_s),
         u"example.com/status moved to https://example.org/new. Use that address; redirects are not followed."_s,
         Category::configuration},
        {WebError::moved(site, std::nullopt), u"example.com/status answered with a redirect, which is not followed."_s,
         Category::configuration},
        {WebError::tooLarge(site, 5'242'880),
         u"example.com/status answered more than 5 MB, so it was not read. Watch a smaller address."_s, Category::query},
        {WebError::tooLarge(site, 3 * 1'048'576 - 1),
         u"example.com/status answered more than 2 MB, so it was not read. Watch a smaller address."_s, Category::query},
        {WebError::unreadable(site, u"the feed has no items"_s), u"example.com/status: the feed has no items."_s,
         Category::query},
        {WebError::status(site, 418), u"example.com/status answered HTTP 418."_s, Category::other},
        {WebError::unknownKind(u"http.fancy"_s), u"http.fancy is not a monitor type this version runs."_s,
         Category::configuration},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.message(), c.sentence);
        EXPECT_EQ(c.error.checkCategory(), c.category) << c.sentence.toStdString();
        EXPECT_FALSE(c.error.isThrottle());
        // what() has to give the sentence as UTF-8, since one row holds a character outside ASCII.
        // The temporary byte array lives until the comparison has run.
        EXPECT_STREQ(c.error.what(), c.sentence.toUtf8().constData());
    }
}

TEST(WebError, StatusCategoriesFollowTheCode)
{
    struct Case { int status; Category category; };
    // 504 lies in the 5xx range yet counts as a timeout, so it must be told apart from that range.
    // 499, 500 and 599 mark the range's edges: 499 is still other.
    const Case cases[] = {
        {401, Category::auth}, {403, Category::permission}, {404, Category::notFound}, {408, Category::timeout},
        {504, Category::timeout}, {429, Category::rateLimited}, {418, Category::other}, {400, Category::other},
        {302, Category::other}, {499, Category::other}, {500, Category::server}, {503, Category::server},
        {599, Category::server},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebError::status(u"a"_s, c.status).checkCategory(), c.category) << c.status;
}

TEST(WebError, EqualityComparesCaseAndPayload)
{
    EXPECT_NE(WebError::moved(u"a"_s, u"b"_s), WebError::moved(u"a"_s, std::nullopt));
    EXPECT_EQ(WebError::moved(u"a"_s, u"b"_s), WebError::moved(u"a"_s, u"b"_s));
    EXPECT_NE(WebError::refused(u"a"_s), WebError::forbidden(u"a"_s));
    // Both are server errors, so comparing categories would call them equal; the status itself has
    // to count.
    EXPECT_NE(WebError::status(u"a"_s, 500), WebError::status(u"a"_s, 501));
    // A name that was given differs from no name, whatever its text.
    EXPECT_NE(WebError::noConnector(u"HTTP"_s, std::nullopt, {}), WebError::noConnector(u"HTTP"_s, u""_s, {}));
    // The parsers shared by providers build it through the provider error contract.
    EXPECT_EQ(WebError::invalid(u"x"_s).kind(), WebError::Kind::invalid);
    // Checked while compiling: if WebError stops meeting the concept, this test no longer builds.
    static_assert(ProviderErrorType<WebError>);
}
