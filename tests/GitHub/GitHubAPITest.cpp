// GitHub's host rules, its error sentences and categories, and the mapping of
// every failed reply, as tables.

#include "Services/GitHub/GitHubClient.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Feeds fixed inputs to GitHubHost, GitHubError and GitHubAPI and compares the outcome with
// literal sentences, categories and flags. Nothing here touches the network: OneReply takes the
// place of the HTTP layer and hands back one canned reply. The failure tests go through mapped(),
// which builds a client around such a reply, calls GitHubAPI::get and flattens what it throws into
// a Mapped value that can be compared field by field. The expected texts are part of the contract,
// so rewording a sentence in the client means changing its row here too.
const QString pagePath = u"github.com \u203A Settings \u203A Developer settings \u203A Personal access tokens \u203A "
                         u"Fine-grained tokens"_s;

// Answers get and post alike with a copy of the stored reply and ignores the URL, headers and
// body. A test built on it therefore proves how a reply is handled, not what was requested.
struct OneReply final : HTTPFetching {
    HTTPReply reply;
    explicit OneReply(HTTPReply reply) : reply(std::move(reply)) {}
    HTTPReply get(const QUrl &, const HTTPHeaders &) override { return reply; }
    HTTPReply post(const QUrl &, const HTTPHeaders &, const QByteArray &) override { return reply; }
};

TEST(GitHubHost, NormalisesAndClassifiesTheHostField)
{
    struct Case {
        // std::nullopt stands for a host that was not given; it parses to github.com instead of
        // failing.
        std::optional<QString> text;
        QString name;
        QString api;
    };
    const QList<Case> cases{
        {std::nullopt, u"github.com"_s, u"https://api.github.com"_s},
        {u"  HTTPS://GitHub.com/ "_s, u"github.com"_s, u"https://api.github.com"_s},
        {u"api.github.com"_s, u"github.com"_s, u"https://api.github.com"_s},
        {u"www.github.com"_s, u"github.com"_s, u"https://api.github.com"_s},
        {u"git.acme.corp:8443/api/v3/"_s, u"git.acme.corp:8443"_s, u"https://git.acme.corp:8443/api/v3"_s},
        {u"api.octo.ghe.com"_s, u"octo.ghe.com"_s, u"https://api.octo.ghe.com"_s},
        {u"octo.ghe.com"_s, u"octo.ghe.com"_s, u"https://api.octo.ghe.com"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.value_or(u"(none)"_s).toStdString());
        const auto parsed = GitHubHost::parse(c.text);
        // An assertion, not an expectation, because std::get below would throw on the wrong
        // alternative. It also leaves the whole test, so the rows after a failing one are not
        // tried.
        ASSERT_TRUE(std::holds_alternative<GitHubHost>(parsed));
        EXPECT_EQ(std::get<GitHubHost>(parsed).name, c.name);
        EXPECT_EQ(std::get<GitHubHost>(parsed).api.toString(), c.api);
    }
    const QString hostSentence = u"Enter a host name, like github.com or github.example.com."_s;
    // Each entry breaks one rule: a path other than /api/v3, a port above 65535, an underscore, a
    // hyphen at the start and a hyphen at the end. They share one sentence, which tells the user
    // what to enter and not which rule failed.
    for (const QString &bad : {u"git.acme.corp/other"_s, u"git.acme.corp:123456"_s, u"git_acme.corp"_s,
                               u"-git.acme.corp"_s, u"git.acme.corp-"_s}) {
        SCOPED_TRACE(bad.toStdString());
        const auto parsed = GitHubHost::parse(bad);
        ASSERT_TRUE(std::holds_alternative<GitHubError>(parsed));
        EXPECT_EQ(std::get<GitHubError>(parsed).message(), hostSentence);
    }
    // Plain http is refused with a sentence of its own, even for github.com and whatever the
    // capitals, so the scheme has to be looked at before it is dropped.
    EXPECT_EQ(std::get<GitHubError>(GitHubHost::parse(u"HTTP://github.com"_s)).message(),
              u"Use https: the token is only ever sent over an encrypted connection."_s);
}

TEST(GitHubError, SaysEachCaseInItsSentenceAndCategory)
{
    using C = CheckErrorCategory;
    struct Case {
        GitHubError error;
        QString sentence;
        C category;
    };
    // The last argument of cannotRead has three meanings. std::nullopt means the scopes are
    // unknown, and the advice covers both kinds of token; a list with repo in it moves the blame
    // to the name or the account's access; an empty list says that a classic token has no scope.
    // QString() still fills the optional, so it is not the same as std::nullopt. Without a
    // permission to name, as in the third argument of the second cannotRead row, the sentence
    // shrinks to the plain "Not found" one.
    const QList<Case> cases{
        {GitHubError::noConnector(std::nullopt, {u"work"_s}), u"No GitHub connector yet. Add one in Settings \u203A Connectors."_s, C::configuration},
        {GitHubError::noConnector(u"home"_s, {u"work"_s, u"oss"_s}), u"No GitHub connector named \"home\". Available: work, oss."_s, C::configuration},
        {GitHubError::noConnector(u"home"_s, {}), u"No GitHub connector named \"home\". Available: none."_s, C::configuration},
        {GitHubError::refused(u"Validation Failed"_s), u"GitHub refused the query: Validation Failed"_s, C::query},
        {GitHubError::failed(u"acme/api"_s, HTTPFetchError::notFound(), u"Gone"_s),
         u"acme/api: Not found, or not visible to this token. GitHub says: Gone."_s, C::notFound},
        {GitHubError::cannotRead(u"acme/api"_s, true, u"Actions"_s, std::nullopt),
         u"This token can see acme/api but not what is asked there. Give it read access to Actions ("_s + pagePath + u")."_s, C::permission},
        {GitHubError::cannotRead(u"acme/api"_s, false, std::nullopt, std::nullopt),
         u"acme/api: Not found, or not visible to this token."_s, C::notFound},
        {GitHubError::cannotRead(u"acme/api"_s, false, u"Actions"_s, u"gist, repo"_s),
         u"acme/api doesn't exist, or this token's account can't see it: the token has the repo scope, so check the name and the account's access."_s, C::notFound},
        {GitHubError::cannotRead(u"acme/api"_s, false, u"Actions"_s, QString()),
         u"This token can't read acme/api, or it doesn't exist. A classic token needs the repo scope to read a private repository; this one has none."_s, C::notFound},
        {GitHubError::cannotRead(u"acme"_s, false, u"Dependabot alerts"_s, std::nullopt),
         u"This token can't read acme, or it doesn't exist. For a fine-grained token, make the organization its Resource owner ("_s + pagePath + u") and give it read access to Dependabot alerts. For a classic token, it needs the repo scope."_s, C::notFound},
        {GitHubError::moved(u"acme/api"_s), u"acme/api has moved (renamed or transferred). Use its new owner/name."_s, C::notFound},
        {GitHubError::unknownKind(u"github.other"_s), u"github.other is not a GitHub monitor type this version runs."_s, C::configuration},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.error.message(), c.sentence);
        // This loop sets no trace, so the sentence is streamed in to tell which row has the wrong
        // category.
        EXPECT_EQ(c.error.checkCategory(), c.category) << c.sentence.toStdString();
    }
}

// What one reply becomes through the client's failure check, as a sentence,
// its category and whether it is a throttle.
struct Mapped {
    QString sentence;
    CheckErrorCategory category;
    // Defaults to false, as does the next field, so a row that gives just a sentence and a
    // category expects neither a throttle nor a GitHubError.
    bool throttle = false;
    // True when the error caught was a GitHubError, false when it was another QuenlarkError. The
    // sentence alone would not show which type was thrown.
    bool ownError = false;
};

// Sends one reply through the client's failure check. The subject in about opens most of the
// sentences that have one, and reading is the permission the caller needed, which the advice can
// then name.
Mapped mapped(const HTTPReply &reply, const std::optional<QString> &about, const std::optional<QString> &reading = {})
{
    // The redaction rows put this same token text into their replies. Change it here alone and
    // those rows no longer hold the client's token, so nothing in them would be replaced.
    const GitHubClient client = GitHubAPI::client(QUrl(u"https://api.github.com"_s), u"ghp_secret"_s,
                                                  std::make_shared<OneReply>(reply));
    try {
        GitHubAPI::get(client, QUrl(u"https://api.github.com/repos/acme/api"_s), about, reading);
    } catch (const GitHubError &error) {
        // Stands before the QuenlarkError handler so that a GitHubError is reported as one;
        // ownError is the one field in which the two handlers differ.
        return {error.message(), error.checkCategory(), error.isThrottle(), true};
    } catch (const QuenlarkError &error) {
        return {error.message(), error.checkCategory(), error.isThrottle(), false};
    }
    // No row expects this text, so a failed reply that raises no error shows up as a mismatch.
    return {u"passed"_s, CheckErrorCategory::other};
}

TEST(GitHubFailures, MapEveryFailedReplyExactly)
{
    using C = CheckErrorCategory;
    const QString forbidden = u"Not allowed. The token may lack a permission."_s;
    struct Case {
        HTTPReply reply;
        // Leaving the subject out does more than shorten the sentence. For 301, 403 and 404 the
        // rows without it expect an error that is not a GitHubError, and a 301 even changes from
        // notFound to other. The 422 and 429 rows stay GitHubErrors without it.
        std::optional<QString> about;
        std::optional<QString> reading;
        Mapped expected;
    };
    // A 403 is sorted by its headers first: Retry-After, or x-ratelimit-remaining at 0, makes it a
    // throttle, and the single sign-on and accepted-permissions headers supply a reason. Header
    // names match in either case. A 404 whose message merely says "Not Found", in whatever
    // capitals, counts as having none, while other text is quoted after "GitHub says:". A 422
    // joins the messages in its errors list, skips the entry that has just a code, and falls back
    // to a stock phrase when the body is not JSON.
    const QList<Case> cases{
        {{401, {}, R"({"message":"Bad credentials"})"}, u"acme/api"_s, {},
         {u"The token was refused. Check it has not expired or been revoked."_s, C::auth}},
        {{403, {{u"x-github-sso"_s, u"required; url=https://github.com/orgs/acme/sso"_s}}, {}}, u"acme/api"_s, {},
         {u"acme/api: Not allowed: the organization uses single sign-on; authorize the token for it on GitHub. The token may lack a permission."_s, C::permission, false, true}},
        {{403, {}, R"({"message":"Resource not accessible by personal access token"})"}, u"acme/api"_s, u"Actions"_s,
         {u"This token can see acme/api but not what is asked there. Give it read access to Actions ("_s + pagePath + u")."_s, C::permission, false, true}},
        {{403, {}, {}}, u"acme/api"_s, {}, {u"acme/api: "_s + forbidden, C::permission, false, true}},
        {{403, {{u"X-Accepted-GitHub-Permissions"_s, u"actions=read"_s}}, {}}, u"acme/api"_s, {},
         {u"acme/api: Not allowed: it needs actions=read. The token may lack a permission."_s, C::permission, false, true}},
        {{403, {}, R"({"message":"Nope."})"}, std::nullopt, {},
         {u"Not allowed: Nope. The token may lack a permission."_s, C::permission}},
        {{403, {{u"Retry-After"_s, u"60"_s}}, {}}, u"acme/api"_s, {},
         {u"Rate limited; retry after 60. The next check will try again."_s, C::rateLimited, true}},
        {{403, {{u"x-ratelimit-remaining"_s, u"0"_s}}, {}}, u"acme/api"_s, {},
         {u"Rate limited. The next check will try again."_s, C::rateLimited, true}},
        {{429, {{u"retry-after"_s, u"30"_s}}, {}}, std::nullopt, {},
         {u"Rate limited; retry after 30. The next check will try again."_s, C::rateLimited, true}},
        {{404, {{u"x-oauth-scopes"_s, u"gist, repo"_s}}, R"({"message":"Not Found"})"}, u"acme/api"_s, u"Actions"_s,
         {u"acme/api doesn't exist, or this token's account can't see it: the token has the repo scope, so check the name and the account's access."_s, C::notFound, false, true}},
        {{404, {}, R"({"message":"not found"})"}, u"acme"_s, u"Dependabot alerts"_s,
         {u"This token can't read acme, or it doesn't exist. For a fine-grained token, make the organization its Resource owner ("_s + pagePath + u") and give it read access to Dependabot alerts. For a classic token, it needs the repo scope."_s, C::notFound, false, true}},
        {{404, {}, {}}, u"acme/api"_s, {}, {u"acme/api: Not found, or not visible to this token."_s, C::notFound, false, true}},
        {{404, {}, R"({"message":"Dependabot alerts are disabled for this repository."})"}, u"acme/api"_s, {},
         {u"acme/api: Not found, or not visible to this token. GitHub says: Dependabot alerts are disabled for this repository."_s, C::notFound, false, true}},
        {{404, {}, {}}, std::nullopt, {}, {u"Not found, or not visible to this token."_s, C::notFound}},
        {{422, {}, R"({"message":"Validation Failed","errors":[{"message":"The listed users cannot be searched."},{"code":"x"},{"message":"Second."}]})"},
         std::nullopt, {}, {u"GitHub refused the query: The listed users cannot be searched. Second."_s, C::query, false, true}},
        {{422, {}, "<html>"}, u"acme/api"_s, {}, {u"GitHub refused the query: the request is not valid."_s, C::query, false, true}},
        {{422, {}, R"({"message":"ghp_secret is not valid"})"}, std::nullopt, {},
         {u"GitHub refused the query: <redacted> is not valid"_s, C::query, false, true}},
        {{500, {}, {}}, u"acme/api"_s, {}, {u"The server answered HTTP 500."_s, C::server}},
        {{301, {}, {}}, u"acme/api"_s, {}, {u"acme/api has moved (renamed or transferred). Use its new owner/name."_s, C::notFound, false, true}},
        {{301, {}, {}}, std::nullopt, {}, {u"The server answered HTTP 301."_s, C::other}},
    };
    for (const Case &c : cases) {
        // Several rows share a status, so the trace adds the expected sentence to tell them apart.
        SCOPED_TRACE(QString::number(c.reply.status).toStdString() + " " + c.expected.sentence.toStdString());
        const Mapped got = mapped(c.reply, c.about, c.reading);
        EXPECT_EQ(got.sentence, c.expected.sentence);
        EXPECT_EQ(got.category, c.expected.category);
        EXPECT_EQ(got.throttle, c.expected.throttle);
        EXPECT_EQ(got.ownError, c.expected.ownError);
    }
}

TEST(GitHubFailures, NeverShowTheTokenInAnyHeaderOrMessageTheyQuote)
{
    // The token sits both in a header and in the body, the two places a 403 sentence quotes from,
    // and each must come out as <redacted>. The row also fixes the order when both are there: the
    // message first, then what is needed.
    const Mapped got = mapped(HTTPReply{403,
                                        {{u"X-Accepted-GitHub-Permissions"_s, u"ghp_secret"_s}},
                                        R"({"message":"token ghp_secret lacks a scope"})"},
                              u"acme/api"_s);
    EXPECT_EQ(got.sentence, u"acme/api: Not allowed: token <redacted> lacks a scope; it needs <redacted>. The token "
                            u"may lack a permission."_s);
}

TEST(GitHubAPI, TellsCursorLinksFromNumberedOnes)
{
    // A link counts as a cursor link when after or before has a value, wherever it stands in the
    // query.
    EXPECT_TRUE(GitHubAPI::continuesFromCursor(QUrl(u"https://api.github.com/x?per_page=100&after=Y3Vy"_s)));
    EXPECT_TRUE(GitHubAPI::continuesFromCursor(QUrl(u"https://api.github.com/x?before=abc"_s)));
    // An empty after gives no position to go on from, so it does not count.
    EXPECT_FALSE(GitHubAPI::continuesFromCursor(QUrl(u"https://api.github.com/x?after="_s)));
    EXPECT_FALSE(GitHubAPI::continuesFromCursor(QUrl(u"https://api.github.com/x?page=2"_s)));
    EXPECT_FALSE(GitHubAPI::continuesFromCursor(QUrl(u"https://api.github.com/x"_s)));
}

TEST(GitHubAPI, SendsItsThreeFixedHeadersAndTheTokenAsItsOneSecret)
{
    // The empty reply is never used, since this test sends no request.
    const GitHubClient client = GitHubAPI::client(QUrl(u"https://api.github.com"_s), u"ghp_x"_s,
                                                  std::make_shared<OneReply>(HTTPReply{}));
    // The whole header list is compared, so an added header fails here as surely as a missing one.
    EXPECT_EQ(client.headers(), (HTTPHeaders{{u"Authorization"_s, u"Bearer ghp_x"_s},
                                             {u"Accept"_s, u"application/vnd.github+json"_s},
                                             {u"X-GitHub-Api-Version"_s, u"2022-11-28"_s},
                                             {u"User-Agent"_s, u"Quenlark"_s}}));
    // The secret is the bare token without "Bearer ", so it also matches where a reply quotes the
    // token alone.
    EXPECT_EQ(client.secrets(), QList<AccessToken>{AccessToken(u"ghp_x"_s)});
    EXPECT_EQ(client.description(), u"GitHub API (https://api.github.com)"_s);
}

} // namespace
