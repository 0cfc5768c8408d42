// The GitLab address rules, GitLab's error answers and the mapping of a
// failed reply, as tables; no request is sent.

#include "Services/GitLab/GitLabClient.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The table below compares refusals word for word. A typed http scheme gets the https sentence;
// each other refused row gets this one.
const QString addressSentence = u"Enter the GitLab address, like gitlab.com or https://gitlab.example.com."_s;
const QString httpsSentence = u"Use https: the token is only ever sent over an encrypted connection."_s;

// parse() returns either a host or an error. An accepted address loses surrounding blanks, scheme,
// trailing slashes and one /api/v4 suffix, and then api is built by adding https and /api/v4 back.
TEST(GitLabHost, ReadsTypedAddresses)
{
    struct Case {
        std::optional<QString> typed;
        QString name; // empty: refused
        QString api;
        // The default lets accepted rows end after api.
        QString refusal = {};
    };
    const QList<Case> cases{
        {std::nullopt, u"gitlab.com"_s, u"https://gitlab.com/api/v4"_s},
        {u""_s, u"gitlab.com"_s, u"https://gitlab.com/api/v4"_s},
        {u" \n\t"_s, u"gitlab.com"_s, u"https://gitlab.com/api/v4"_s},
        {u"gitlab.com"_s, u"gitlab.com"_s, u"https://gitlab.com/api/v4"_s},
        {u"www.gitlab.com"_s, u"gitlab.com"_s, u"https://gitlab.com/api/v4"_s},
        {u"HTTPS://GitLab.com//"_s, u"gitlab.com"_s, u"https://gitlab.com/api/v4"_s},
        {u"https://gitlab.com/api/v4"_s, u"gitlab.com"_s, u"https://gitlab.com/api/v4"_s},
        {u"https://gitlab.com/api/v4/"_s, u"gitlab.com"_s, u"https://gitlab.com/api/v4"_s},
        // The public host with a path is an installation like any other.
        {u"gitlab.com/acme"_s, u"gitlab.com/acme"_s, u"https://gitlab.com/acme/api/v4"_s},
        {u"https://Git.ACME.test/GitLab/"_s, u"git.acme.test/GitLab"_s, u"https://git.acme.test/GitLab/api/v4"_s},
        {u"git.acme.test:8443/gitlab"_s, u"git.acme.test:8443/gitlab"_s, u"https://git.acme.test:8443/gitlab/api/v4"_s},
        {u"git.acme.test:65535"_s, u"git.acme.test:65535"_s, u"https://git.acme.test:65535/api/v4"_s},
        {u"git.acme.test:99999"_s, {}, {}, addressSentence},
        {u"git.acme.test:123456"_s, {}, {}, addressSentence},
        {u"http://git.acme.test"_s, {}, {}, httpsSentence},
        {u"HTTP://gitlab.com"_s, {}, {}, httpsSentence},
        {u"https://user:pw@git.acme.test"_s, {}, {}, addressSentence},
        {u"git.acme.test/gitlab?x=1"_s, {}, {}, addressSentence},
        {u"git.acme.test/gitlab#top"_s, {}, {}, addressSentence},
        {u"git.acme.test/a//b"_s, {}, {}, addressSentence},
        {u"git.acme.test/api"_s, {}, {}, addressSentence},
        {u"git.acme.test/-/x"_s, {}, {}, addressSentence},
        {u"git.acme.test/api/v4/api/v4"_s, {}, {}, addressSentence},
        {u"-git.acme.test"_s, {}, {}, addressSentence},
        {u"git.acme.test."_s, {}, {}, addressSentence},
        {u"git acme"_s, {}, {}, addressSentence},
    };
    for (const Case &c : cases) {
        const auto parsed = GitLabHost::parse(c.typed);
        // An empty name marks a refused row, so an accepted row must always fill it in.
        if (c.name.isEmpty()) {
            const auto *error = std::get_if<GitLabError>(&parsed);
            // get_if gives null for the other alternative, and the ASSERT ends the test before the
            // pointer is used. value_or is needed because typed may be absent.
            ASSERT_NE(error, nullptr) << c.typed.value_or(u"(none)"_s).toStdString();
            EXPECT_EQ(error->kind(), GitLabError::Kind::invalid);
            // This dereference relies on each refused row having typed text; a refused row with
            // nullopt would need value_or, as above.
            EXPECT_EQ(error->message(), c.refusal) << c.typed->toStdString();
        } else {
            const auto *host = std::get_if<GitLabHost>(&parsed);
            ASSERT_NE(host, nullptr) << c.typed.value_or(u"(none)"_s).toStdString();
            EXPECT_EQ(host->name, c.name);
            EXPECT_EQ(host->api.toString(), c.api);
        }
    }
}

// message() picks the most useful text in an error body: message first, as text or as an object of
// fields, then error_description, then error.
TEST(GitLabErrorAnswer, ReadsMessageObjectsDescriptionsAndStatusPrefixes)
{
    // For the first body the fields come out in key order, base before title, with values joined
    // by ", " and fields by "; ". A leading status goes only when it is three digits and a space,
    // so "4040 x" stays whole. A message object with no text in it, {"a":[1]}, gives way to error,
    // while an empty object with nothing to fall back on yields empty text. Bodies that are not a
    // JSON object yield nullopt.
    const QList<std::pair<QByteArray, std::optional<QString>>> cases{
        {R"({"message":{"title":["can't be blank"],"base":["is invalid","is locked"]}})",
         u"base is invalid, is locked; title can't be blank"_s},
        {R"({"message":"401 Unauthorized"})", u"Unauthorized"_s},
        {R"({"message":"4040 x"})", u"4040 x"_s},
        {R"({"error":"invalid_token","error_description":"Token was revoked."})", u"Token was revoked."_s},
        {R"({"error":"insufficient_scope"})", u"insufficient_scope"_s},
        {R"({"message":{"a":[1]},"error":"fallback"})", u"fallback"_s},
        {R"({"message":{}})", u""_s},
        {R"(<html>bad gateway</html>)", std::nullopt},
        {R"([1,2])", std::nullopt},
    };
    for (const auto &[body, text] : cases)
        EXPECT_EQ(GitLabError::message(body), text) << body.toStdString();
}

// Takes the body before the headers, the reverse of HTTPReply's own field order, so a row without
// headers can leave them out.
HTTPReply reply(int status, const QByteArray &body = {}, HTTPHeaders headers = {})
{
    return HTTPReply{status, std::move(headers), body};
}

// The client is built with this same value and some bodies below echo it. Were the two to differ,
// the redaction checks would have nothing to find.
const QString token = u"glpat-SECRET0123456789"_s;

// The sentence and category a failed reply becomes, with and without a subject.
TEST(GitLabFailure, MapsEveryFailedReply)
{
    // The fetcher can be null here because failure() works on a reply handed to it, and nothing is
    // fetched.
    const GitLabClient client = GitLabAPI::client(QUrl(u"https://gitlab.com/api/v4"_s), token, nullptr);
    struct Case {
        HTTPReply reply;
        // The subject, when given, opens the plain forbidden and not-found sentences ("acme/api:
        // ..."). The refused-token, missing-scope and rate-limit sentences leave it out.
        std::optional<QString> about;
        QString sentence;
        CheckErrorCategory category;
    };
    // Both 401 rows expect this sentence. The body's own text, such as "Token was revoked.", is
    // not quoted in it.
    const QString refusedToken =
        u"GitLab refused the token: it may have expired or been revoked, or your administrator or group owner turned "
        u"off personal access tokens. Create a new one under Edit profile \u203A Access \u203A Personal access tokens."_s;
    // The status alone does not settle the category. A 403 is a rate limit when
    // X-RateLimit-Remaining is 0, a missing scope when the body says insufficient_scope, and plain
    // forbidden otherwise. "404 Not Found" adds no quote, since without its prefix it only repeats
    // the status, while "Project Not Found" is quoted. The 422 and 500 bodies are not quoted at
    // all. Retry-After is passed on as it came, in seconds or as a date. A 302 and a 304 count as
    // failures too.
    const QList<Case> cases{
        {reply(401, R"({"message":"401 Unauthorized"})"), u"acme/api"_s, refusedToken, CheckErrorCategory::auth},
        {reply(401, R"({"error":"invalid_token","error_description":"Token was revoked."})"), std::nullopt,
         refusedToken, CheckErrorCategory::auth},
        {reply(403, R"({"error":"insufficient_scope","scope":"api read_api"})"), u"acme/api"_s,
         u"The token lacks the scope this needs (api read_api). Create one with read_api."_s,
         CheckErrorCategory::permission},
        // The scope GitLab echoes is reply text like any other: a token in it is redacted.
        {reply(403, QString(u"{\"error\":\"insufficient_scope\",\"scope\":\"read_api "_s + token + u"\"}"_s).toUtf8()),
         std::nullopt, u"The token lacks the scope this needs (read_api <redacted>). Create one with read_api."_s,
         CheckErrorCategory::permission},
        {reply(403, R"({"message":"403 Forbidden"})"), u"acme/api"_s,
         u"acme/api: "_s + HTTPFetchError::forbidden().message() + u" GitLab says: Forbidden."_s,
         CheckErrorCategory::permission},
        {reply(404, R"({"message":"404 Project Not Found"})"), u"acme/api"_s,
         u"acme/api: "_s + HTTPFetchError::notFound().message() + u" GitLab says: Project Not Found."_s,
         CheckErrorCategory::notFound},
        {reply(404, R"({"message":"404 Not Found"})"), std::nullopt, HTTPFetchError::notFound().message(),
         CheckErrorCategory::notFound},
        {reply(400, R"({"message":{"state":["is invalid"]}})"), std::nullopt,
         u"GitLab refused the request: state is invalid"_s, CheckErrorCategory::query},
        {reply(400, R"({"error":"scope does not have a valid value"})"), std::nullopt,
         u"GitLab refused the request: scope does not have a valid value"_s, CheckErrorCategory::query},
        {reply(400), std::nullopt, u"GitLab refused the request: the request is not valid."_s,
         CheckErrorCategory::query},
        {reply(422, R"({"message":"x"})"), std::nullopt, HTTPFetchError::status(422).message(),
         CheckErrorCategory::other},
        {reply(302, {}, {{u"Location"_s, u"https://evil.test/api/v4/user"_s}}), std::nullopt,
         u"GitLab redirected the request; not followed. Check the host is the https address."_s,
         CheckErrorCategory::server},
        {reply(304), std::nullopt, HTTPFetchError::status(304).message(), CheckErrorCategory::other},
        {reply(429, {}, {{u"Retry-After"_s, u"30"_s}}), u"acme/api"_s, HTTPFetchError::rateLimited(u"30"_s).message(),
         CheckErrorCategory::rateLimited},
        {reply(429, {}, {{u"Retry-After"_s, u"Wed, 21 Oct 2026 07:28:00 GMT"_s}}), std::nullopt,
         HTTPFetchError::rateLimited(u"Wed, 21 Oct 2026 07:28:00 GMT"_s).message(), CheckErrorCategory::rateLimited},
        {reply(403, {}, {{u"X-RateLimit-Remaining"_s, u"0"_s}, {u"Retry-After"_s, u"5"_s}}), u"acme/api"_s,
         HTTPFetchError::rateLimited(u"5"_s).message(), CheckErrorCategory::rateLimited},
        {reply(500, QString(u"{\"message\":\"boom "_s + token + u"\"}"_s).toUtf8()), std::nullopt,
         HTTPFetchError::status(500).message(), CheckErrorCategory::server},
    };
    for (const Case &c : cases) {
        const auto failure = client.failure(c.reply, c.about);
        ASSERT_TRUE(failure) << c.reply.status;
        // The alternatives are different error classes with a common base. The explicit return
        // type is required, because std::visit needs one result type and each alternative would
        // otherwise give its own pointer type. The pointer refers into failure, so it must not
        // outlive this pass of the loop.
        const QuenlarkError *error = std::visit([](const auto &e) -> const QuenlarkError * { return &e; }, *failure);
        EXPECT_EQ(error->message(), c.sentence) << c.reply.status;
        EXPECT_EQ(error->checkCategory(), c.category) << c.reply.status;
        // Checked on each row, so a new row that lets the token through fails even if its expected
        // sentence was written to match.
        EXPECT_FALSE(error->message().contains(token));
    }
    // A 200 is no failure and gives an empty optional.
    EXPECT_FALSE(client.failure(reply(200, "[]"), std::nullopt));
}

TEST(GitLabFailure, NamesTheServiceAndKeepsTheTokenOutOfQuotedMessages)
{
    const GitLabClient client = GitLabAPI::client(QUrl(u"https://gitlab.com/api/v4"_s), token, nullptr);
    const auto failure = client.failure(reply(404, QString(u"{\"message\":\"no "_s + token + u"\"}"_s).toUtf8()), u"acme/api"_s);
    // std::get throws on another alternative, so this line also requires that a 404 with a message
    // becomes a GitLabError.
    const auto &error = std::get<GitLabError>(*failure);
    // said() holds GitLab's own words after redaction, without the subject or the general
    // not-found sentence.
    EXPECT_EQ(error.said(), u"no <redacted>"_s);
    EXPECT_EQ(client.description(), u"GitLab API (https://gitlab.com/api/v4)"_s);
}

TEST(GitLabQueryWords, ReadsProjectsAndOneWord)
{
    // project is in the second list as well as the first, and it is the key the text below gives
    // twice.
    const QueryWords words{{u"project"_s, u"state"_s}, {u"project"_s}, {}};
    const auto filters = GitLabQueryWords::parse(u"project:Acme/API project:acme/web/shop STATE:Merged"_s, words);
    // Project paths keep the case they were typed in, unlike keys and chosen words: STATE:Merged
    // reads as merged.
    EXPECT_EQ(GitLabQueryWords::projects(filters), (QStringList{u"Acme/API"_s, u"acme/web/shop"_s}));
    EXPECT_EQ(GitLabQueryWords::one(filters, u"state"_s, {u"opened"_s, u"merged"_s}, u"opened"_s), u"merged"_s);
    // An absent key returns the last argument as it is, even though "fallback" is not among the
    // allowed words.
    EXPECT_EQ(GitLabQueryWords::one(filters, u"scope"_s, {u"all"_s}, u"fallback"_s), u"fallback"_s);
    try {
        GitLabQueryWords::one(filters, u"state"_s, {u"opened"_s, u"closed"_s, u"all"_s}, u"opened"_s);
        // Reached only if nothing was thrown. FAIL() records the failure and returns from the
        // test.
        FAIL();
    } catch (const GitLabError &error) {
        EXPECT_EQ(error.message(), u"state:merged is not one of opened, closed or all."_s);
    }
    // Each path breaks one rule: a single segment, an empty segment inside, at the front or at the
    // end, a ".." or "." segment, a letter outside ASCII, a plus sign.
    for (const QString &bad : {u"acme"_s, u"acme//api"_s, u"/acme/api"_s, u"acme/api/"_s, u"acme/../api"_s,
                               u"acme/./api"_s, u"acme/ap\u00E9"_s, u"acme/a+b"_s}) {
        try {
            GitLabQueryWords::projects(GitLabQueryWords::parse(u"project:"_s + bad, words));
            FAIL() << bad.toStdString();
        } catch (const GitLabError &error) {
            // The sentence repeats the path exactly as typed.
            EXPECT_EQ(error.message(), u"project:"_s + bad
                                           + u" is not a project path, like project:acme/api or project:acme/web/shop."_s);
        }
    }
}

// The second argument of pageComplete is the number of items received. It is passed in and not
// counted from the body, which is why "[]" can stand for a page of 100.
TEST(GitLabPages, AreIncompleteOnlyWhenAFullPageNamesANextPage)
{
    const auto with = [](const QString &next) { return reply(200, "[]", {{u"X-Next-Page"_s, next}}); };
    EXPECT_TRUE(GitLabAPI::pageComplete(reply(200, "[]"), 100));
    EXPECT_TRUE(GitLabAPI::pageComplete(with(u"  "_s), 100));
    // The header is trimmed and must then be a positive number to name a next page: " 2 " does,
    // while blanks, "junk" and "0" do not.
    EXPECT_FALSE(GitLabAPI::pageComplete(with(u"2"_s), 100));
    EXPECT_FALSE(GitLabAPI::pageComplete(with(u" 2 "_s), 100));
    EXPECT_TRUE(GitLabAPI::pageComplete(with(u"junk"_s), 100));
    EXPECT_TRUE(GitLabAPI::pageComplete(with(u"0"_s), 100));
    // A short page is the whole list, whatever the header says.
    EXPECT_TRUE(GitLabAPI::pageComplete(with(u"2"_s), 99));
}

} // namespace
