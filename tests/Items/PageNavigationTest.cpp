/*
 * Checks what happens when a shown page tries to go somewhere: the load goes ahead, is cancelled,
 * or its address opens in the browser. decide() weighs the address, the cause, whether it is the
 * main frame, whether a load is expected, and the address of the item's page. causeOf() turns the
 * web view's number into that cause.
 */
#include "Connectors/PageNavigation.h"
#include "ItemsTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Cause = PageNavigation::Cause;

const std::optional<QUrl> page = QUrl(u"https://tracker.example/issues/7"_qs);

TEST(PageNavigation, LetsExactlyTheExpectedMainFrameLoadThrough)
{
    const QUrl content(u"about:blank"_qs);
    // Cause, main frame and expected load must all fit; the cases below change one or more of them
    // and are cancelled.
    EXPECT_EQ(PageNavigation::decide(content, Cause::load, true, true, std::nullopt), PageNavigation::allow());
    // A script or a meta refresh changing the page after it loaded.
    EXPECT_EQ(PageNavigation::decide(QUrl(u"https://evil.example"_qs), Cause::load, true, false, page),
              PageNavigation::cancel());
    // An embedded frame, even while a load is expected.
    EXPECT_EQ(PageNavigation::decide(content, Cause::load, false, true, page), PageNavigation::cancel());
    // Forms, history and reloads.
    for (const bool expects : {true, false})
        EXPECT_EQ(PageNavigation::decide(content, Cause::other, true, expects, page), PageNavigation::cancel());
}

TEST(PageNavigation, FollowedLinksOpenOutsideOrNowhere)
{
    struct Case {
        std::optional<QUrl> address;
        std::optional<QUrl> page;
        bool opens;
    };
    // A link with a fragment that otherwise matches the page leads nowhere, and a closing slash on
    // either side makes no difference. The same address without a fragment opens, as does one with
    // another query or when no page is known. Schemes match in any case.
    const QList<Case> cases{
        {QUrl(u"mailto:team@example.com"_qs), page, true},
        {QUrl(u"HTTPS://other.example/a"_qs), page, true},
        {QUrl(u"http://other.example/a#b"_qs), page, true},
        {QUrl(u"javascript:alert(1)"_qs), page, false},
        {QUrl(u"data:text/html,hi"_qs), page, false},
        {QUrl(u"file:///etc/passwd"_qs), page, false},
        {QUrl(u"relative/path"_qs), page, false},
        {std::nullopt, page, false},
        {QUrl(), page, false},
        {QUrl(u"https://tracker.example/issues/7#comment-3"_qs), page, false},
        {QUrl(u"https://tracker.example/issues/7/#"_qs), page, false},
        {QUrl(u"https://tracker.example/issues/7#top"_qs), QUrl(u"https://tracker.example/issues/7/"_qs), false},
        {QUrl(u"https://tracker.example/issues/7#comment-3"_qs), std::nullopt, true},
        {QUrl(u"https://tracker.example/issues/7"_qs), page, true},
        {QUrl(u"https://tracker.example/issues/7?tab=log#x"_qs), page, true},
    };
    for (const Case &each : cases) {
        const PageNavigation decision = PageNavigation::decide(each.address, Cause::link, false, false, each.page);
        const QString shown = each.address ? each.address->toString() : u"(none)"_qs;
        // A case marked as opening must have an address, because it is dereferenced here.
        if (each.opens)
            EXPECT_EQ(decision, PageNavigation::openInBrowser(*each.address)) << shown.toStdString();
        else
            EXPECT_EQ(decision, PageNavigation::cancel()) << shown.toStdString();
    }
}

TEST(PageNavigation, CausesFollowTheWebViewsNavigationTypes)
{
    EXPECT_EQ(PageNavigation::causeOf(-1), Cause::load);
    EXPECT_EQ(PageNavigation::causeOf(0), Cause::link);
    // Types read as other are cancelled by decide(), even while a load is expected.
    for (const int type : {1, 2, 3, 4, 5})
        EXPECT_EQ(PageNavigation::causeOf(type), Cause::other);
}

TEST(PageNavigation, DecisionsCompareTheirAddresses)
{
    // Without the address in the comparison, the link cases above would accept a wrong one.
    EXPECT_NE(PageNavigation::openInBrowser(QUrl(u"https://a.example"_qs)),
              PageNavigation::openInBrowser(QUrl(u"https://b.example"_qs)));
    EXPECT_NE(PageNavigation::allow(), PageNavigation::cancel());
}

} // namespace
