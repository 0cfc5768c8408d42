// The Sentry address, its region roots, the client's addresses and failure
// sentences, and its paging, against a loopback TLS server under Sentry's
// own host names.

#include "SentryFixture.h"
#include "Support/URLError.h"
#include "TestSupport/TestCertificates.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace SentryAPITests {

using namespace Qt::StringLiterals;
using SentryTest::Fixture;

namespace {

// Flattens the two outcomes of parse into one string so that a table can compare them: a refused
// text becomes "error: " plus its message, an accepted one its address.
QString parsedAddress(const std::optional<QString> &text)
{
    const auto parsed = SentryAddress::parse(text);
    if (const auto *error = std::get_if<SentryError>(&parsed))
        return u"error: "_s + error->message();
    // The encoded form is compared, so a port, a path or an escaped character that slipped through
    // shows up in the result.
    return QString::fromUtf8(std::get<SentryAddress>(parsed).url.toEncoded());
}

TEST(SentryAddress, ReadsTheHostedServiceSelfHostedServersAndRefusesTheRest)
{
    const QString https = u"error: Use https: the token is only ever sent over an encrypted connection."_s;
    const QString address = u"error: Enter sentry.io, or your Sentry's address, like https://sentry.example.com."_s;
    const std::vector<std::pair<std::optional<QString>, QString>> cases{
        {std::nullopt, u"https://sentry.io"_s},
        {u"  \n"_s, u"https://sentry.io"_s},
        {u"/organizations/acme"_s, u"https://sentry.io"_s},
        {u"HTTP://sentry.example.com"_s, https},
        {u"http://localhost:9000"_s, https},
        {u"HTTPS://sentry.io"_s, u"https://sentry.io"_s},
        {u"https://"_s, u"https://sentry.io"_s},
        {u"sentry.io:8443/x"_s, u"https://sentry.io"_s},
        {u"https://de.sentry.io/api/0"_s, u"https://sentry.io"_s},
        {u"acme.sentry.io"_s, u"https://sentry.io"_s},
        {u"notsentry.io"_s, u"https://notsentry.io"_s},
        {u"HTTPS://Sentry.Example.COM:8443/Sentry//"_s, u"https://sentry.example.com:8443/Sentry"_s},
        {u"sentry_1.example.com"_s, address},
        {u"-sentry.example.com"_s, address},
        {u"sentry.example.com."_s, address},
        {u"sentry.example.com:123456"_s, address},
        {u"sentry.example.com:99999"_s, address},
        {u"sentry.example.com/a b"_s, address},
        {u"sentry.example.com/a?b"_s, address},
        {u"sentry.example.com/a#b"_s, address},
        {u"sentry.example.com/caf\u00E9"_s, address},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parsedAddress(text), expected) << text.value_or(u"(none)"_s).toStdString();
    // The name leaves out the scheme but keeps port and path, which tell two self-hosted servers
    // on one host apart.
    EXPECT_EQ(std::get<SentryAddress>(SentryAddress::parse(u"sentry.example.com:8443/sentry"_s)).name(),
              u"sentry.example.com:8443/sentry"_s);
    EXPECT_EQ(SentryAddress::cloud().name(), u"sentry.io"_s);
}

TEST(SentryAddress, TrustsOnlyRegionRootsOnItsOwnServer)
{
    const SentryAddress cloud = SentryAddress::cloud();
    const SentryAddress self = std::get<SentryAddress>(SentryAddress::parse(u"sentry.example.com:8443/sentry"_s));
    // Looks only at whether region gives a root back, not at which address it gives.
    const auto accepted = [](const SentryAddress &address, const QString &root) {
        return address.region(root).has_value();
    };
    EXPECT_TRUE(accepted(cloud, u"https://us.sentry.io"_s));
    EXPECT_TRUE(accepted(cloud, u"https://de.sentry.io/"_s));
    EXPECT_TRUE(accepted(cloud, u"HTTPS://DE.sentry.io"_s));
    EXPECT_TRUE(accepted(cloud, u"https://sentry.io"_s));
    // Each root breaks one rule for the hosted service: https only, no port even when it is the
    // default 443, no query, no user or password, and a host that is sentry.io or ends in
    // .sentry.io. evilsentry.io and sentry.io.evil.example would pass a check that only looked for
    // the name at the end or at the start.
    for (const QString &refused :
         {u"http://us.sentry.io"_s, u"https://us.sentry.io:443"_s, u"https://us.sentry.io?x=1"_s,
          u"https://user@us.sentry.io"_s, u"https://:secret@us.sentry.io"_s, u"https://evil.example"_s,
          u"https://evilsentry.io"_s, u"https://sentry.io.evil.example"_s, u"ftp://us.sentry.io"_s, u"us.sentry.io"_s,
          QString()})
        EXPECT_FALSE(accepted(cloud, refused)) << refused.toStdString();
    // Tested apart from the loop because the helper takes a QString and cannot pass on a missing
    // root; the empty string in the loop is the other kind of nothing.
    EXPECT_FALSE(cloud.region(std::nullopt));
    // For a self-hosted server host and port decide, not the path: /other is accepted although the
    // address was entered with /sentry.
    EXPECT_TRUE(accepted(self, u"https://sentry.example.com:8443/other"_s));
    // Without a port https means 443, which is not the 8443 of the entered address.
    EXPECT_FALSE(accepted(self, u"https://sentry.example.com/sentry"_s));
    EXPECT_FALSE(accepted(self, u"https://sentry.example.com:9443/sentry"_s));
    EXPECT_FALSE(accepted(self, u"https://us.sentry.io"_s));
}

// Gives back the piece as segment returns it, or the refusal as text, so both outcomes can be
// compared with EXPECT_EQ.
QString refusedSegment(const QString &piece)
{
    try {
        return SentryClient::segment(piece);
    } catch (const SentryError &error) {
        return u"error: "_s + error.message();
    }
}

TEST(SentryClient, SendsEachPieceAsOneComponentAndQueryValuesEncoded)
{
    // The two spaces are right: the empty piece stands between "error: " and " cannot".
    EXPECT_EQ(refusedSegment(QString()), u"error:  cannot be sent to Sentry as written."_s);
    // Encoding would not help with these: "." and ".." are resolved as steps in a path, and a
    // slash or backslash can split one piece into two, so the request would reach another
    // endpoint.
    for (const QString &bad : {u"."_s, u".."_s, u"a/b"_s, u"a\\b"_s})
        EXPECT_EQ(refusedSegment(bad), u"error: "_s + bad + u" cannot be sent to Sentry as written."_s);
    // Dots inside a longer piece are harmless, and the piece comes back unencoded; escaping is
    // left to url.
    EXPECT_EQ(refusedSegment(u"1.0?x=1#f%2F.."_s), u"1.0?x=1#f%2F.."_s);

    const SentryClient client(QUrl(u"https://sentry.example.com:8443/sentry"_s), u"t"_s,
                              std::make_shared<URLSessionFetcher>(1));
    // The percent sign is escaped as well, so "%2F" travels as "%252F" and one decoding on the
    // server gives the release name back exactly. The server's own /sentry path stays in front of
    // /api/0, and the address ends in a slash.
    EXPECT_EQ(client.url({u"organizations"_s, u"acme"_s, u"releases"_s, u"1.0?x=1#f%2F.."_s}).toEncoded(),
              "https://sentry.example.com:8443/sentry/api/0/organizations/acme/releases/1.0%3Fx%3D1%23f%252F../");
    // A bare & would start a second parameter, here a project filter nobody asked for, and a bare
    // + may be read as a space, so both are escaped.
    EXPECT_EQ(client.url({u"organizations"_s, u"acme"_s, u"issues"_s},
                         {{u"query"_s, u"environment:a&project=1 c++"_s}})
                  .toEncoded(),
              "https://sentry.example.com:8443/sentry/api/0/organizations/acme/issues/"
              "?query=environment%3Aa%26project%3D1%20c%2B%2B");
    EXPECT_EQ(client.url({}).toEncoded(), "https://sentry.example.com:8443/sentry/api/0/");
    // The description holds the address but not the token, so it can be printed in a log.
    EXPECT_EQ(client.description(), u"SentryClient(https://sentry.example.com:8443/sentry)"_s);
}

struct FailureCase {
    int status;
    std::string body;
    httplib::Headers headers;
    QString message;
    // The value "other" switches the category comparison off for a row; the message and the
    // throttle flag are still compared.
    CheckErrorCategory category;
    bool throttle;
};

TEST(SentryClient, TurnsEveryFailedReplyIntoItsSentence)
{
    // A reply that repeats the token; its row expects <redacted> in that place.
    const std::string echoed = "Token " + SentryTest::token.toStdString() + " may not read this.";
    const QString hint = u"it needs Read on Organization, Project and Issue & Event, or your organization may not "
                         u"allow personal tokens (ask an owner)"_s;
    // For a 400 the detail is trimmed, a list is joined with spaces, and a number or an empty body
    // falls back to a general sentence. A 403 is a missing permission unless the remaining count
    // is 0, which makes it a rate limit with the Retry-After seconds. 301, 302, 307 and 308 count
    // as a moved server, whereas 303 stays a plain status. A 200 still fails when its body is a
    // web page or JSON cut short.
    const std::vector<FailureCase> cases{
        {400, R"({"detail":"  Invalid query: level:bogus.  "})", {}, u"Sentry refused the search: Invalid query: level:bogus."_s,
         CheckErrorCategory::query, false},
        {400, R"({"detail":["a","b"]})", {}, u"Sentry refused the search: a b"_s, CheckErrorCategory::query, false},
        {400, R"({"detail":42})", {}, u"Sentry refused the search: the request is not valid."_s,
         CheckErrorCategory::query, false},
        {400, "", {}, u"Sentry refused the search: the request is not valid."_s, CheckErrorCategory::query, false},
        {401, R"({"detail":"Invalid token"})", {}, HTTPFetchError::unauthorized().message(), CheckErrorCategory::auth,
         false},
        {403, R"({"detail":")" + echoed + R"("})", {},
         HTTPFetchError::forbidden(u"Token <redacted> may not read this; "_s + hint).message(),
         CheckErrorCategory::permission, false},
        {403, "{}", {}, HTTPFetchError::forbidden(hint).message(), CheckErrorCategory::permission, false},
        {403, "{}", {{"X-Sentry-Rate-Limit-Remaining", "0"}, {"Retry-After", "30"}},
         HTTPFetchError::rateLimited(u"30"_s).message(), CheckErrorCategory::rateLimited, true},
        {404, R"({"detail":"The requested resource does not exist"})", {}, HTTPFetchError::notFound().message(),
         CheckErrorCategory::notFound, false},
        {429, "{}", {{"Retry-After", "17"}}, HTTPFetchError::rateLimited(u"17"_s).message(),
         CheckErrorCategory::rateLimited, true},
        {301, "", {{"Location", "https://evil.example/"}}, SentryError::moved().message(), CheckErrorCategory::notFound,
         false},
        {302, "", {}, SentryError::moved().message(), CheckErrorCategory::notFound, false},
        {307, "", {}, SentryError::moved().message(), CheckErrorCategory::notFound, false},
        {308, "", {}, SentryError::moved().message(), CheckErrorCategory::notFound, false},
        {303, "", {}, HTTPFetchError::status(303).message(), HTTPFetchError::status(303).checkCategory(), false},
        {500, "<html>oops</html>", {}, HTTPFetchError::status(500).message(),
         HTTPFetchError::status(500).checkCategory(), false},
        {200, "<html><body>Sign in</body></html>", {}, u"The answer could not be read: Sentry's answer is not JSON."_s,
         CheckErrorCategory::other, false},
        {200, R"({"user": )", {}, u"The answer could not be read: Sentry's answer is not JSON."_s,
         CheckErrorCategory::other, false},
    };
    Fixture sentry;
    // Each row gets its own path from its index, so row 3 is answered at /api/0/case/3/ and the
    // loop below asks for the same number.
    for (size_t i = 0; i < cases.size(); ++i)
        sentry.answer("sentry.io", "/api/0/case/" + std::to_string(i) + "/", cases[i].body, cases[i].status,
                      cases[i].headers);
    sentry.start();
    const SentryClient client = sentry.client();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        try {
            client.get<SentryMe>({u"case"_s, QString::number(i)});
            ADD_FAILURE() << "accepted";
        } catch (const QuenlarkError &error) {
            // The rows expect sentences of both SentryError and HTTPFetchError, hence the catch by
            // QuenlarkError; an exception of another kind escapes and fails the test.
            EXPECT_EQ(error.message(), cases[i].message);
            // Checked on every row, so a new row whose body repeats the token is covered too.
            EXPECT_FALSE(error.message().contains(SentryTest::token));
            if (cases[i].category != CheckErrorCategory::other) {
                EXPECT_EQ(error.checkCategory(), cases[i].category);
            }
            EXPECT_EQ(error.isThrottle(), cases[i].throttle);
        }
    }
}

// Builds a Link header with a previous and a next entry. The next entry is there even on the last
// page, where only results="false" says that nothing follows, so a reader has to pick the entry by
// rel and then look at results.
std::string sentryLink(const std::string &url, const std::string &results)
{
    // The cursor attributes are the same in every header; the pages differ only in their address.
    return "<" + url + ">; rel=\"previous\"; results=\"false\"; cursor=\"0:0:1\", <" + url
           + ">; rel=\"next\"; results=\"" + results + "\"; cursor=\"0:100:0\"";
}

TEST(SentryClient, PagesOnItsOwnHostAndSaysWhenItStopsEarly)
{
    Fixture sentry;
    // Eleven pages offered; the eleventh is never asked for.
    sentry.on("sentry.io", "/api/0/many/", [](const httplib::Request &req, httplib::Response &res) {
        // The first request carries no page parameter and counts as page 1. Each page n then links
        // to n + 1 with results="true", so only the client's own limit ends the list.
        const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
        res.set_header("Link", sentryLink("https://sentry.io/api/0/many/?page=" + std::to_string(page + 1), "true"));
        res.set_content(R"([{"slug":"o)" + std::to_string(page) + R"("}])", "application/json");
    });
    // Promises another page while no requests remain, so the client has to stop with one page in
    // hand.
    sentry.answer("sentry.io", "/api/0/limited/", R"([{"slug":"a"}])", 200,
                  {{"Link", sentryLink("https://sentry.io/api/0/limited/?page=2", "true")},
                   {"X-Sentry-Rate-Limit-Remaining", "0"}});
    // The remaining count is 0 here too, but nothing follows, so the list is complete and needs no
    // note.
    sentry.answer("sentry.io", "/api/0/last/", R"([{"slug":"a"}])", 200,
                  {{"Link", sentryLink("https://sentry.io/api/0/last/?page=2", "false")},
                   {"X-Sentry-Rate-Limit-Remaining", "0"}});
    sentry.answer("sentry.io", "/api/0/away/", R"([{"slug":"a"}])", 200,
                  {{"Link", sentryLink("https://evil.example/api/0/away/?page=2", "true")}});
    sentry.answer("sentry.io", "/api/0/plain/", R"([{"slug":"a"}])", 200,
                  {{"Link", sentryLink("http://sentry.io/api/0/plain/?page=2", "true")}});
    // The user name is empty and only a password is given, so a check of the user name alone would
    // miss it.
    sentry.answer("sentry.io", "/api/0/user/", R"([{"slug":"a"}])", 200,
                  {{"Link", sentryLink("https://:secret@sentry.io/api/0/user/?page=2", "true")}});
    sentry.start();
    const SentryClient client = sentry.client();

    const auto many = client.pages<SentryOrganizationEntry>({u"many"_s}, {});
    // Ten pages with one item each.
    EXPECT_EQ(many.items.size(), 10);
    EXPECT_FALSE(many.complete);
    // Stopping at the page limit shows only in complete; the note is kept for the rate limit.
    EXPECT_FALSE(many.note);
    EXPECT_EQ(sentry.requests().size(), 10u);

    const auto limited = client.pages<SentryOrganizationEntry>({u"limited"_s}, {});
    EXPECT_EQ(limited.items.size(), 1);
    EXPECT_FALSE(limited.complete);
    EXPECT_EQ(limited.note, u"Sentry's rate limit was reached; the next check tries again."_s);

    const auto last = client.pages<SentryOrganizationEntry>({u"last"_s}, {});
    EXPECT_TRUE(last.complete);
    EXPECT_FALSE(last.note);

    // The first page itself is fine, but a next link that leaves the server fails the whole call
    // instead of giving back a partial list.
    for (const QString &path : {u"away"_s, u"plain"_s, u"user"_s}) {
        try {
            client.pages<SentryOrganizationEntry>({path}, {});
            ADD_FAILURE() << path.toStdString();
        } catch (const HTTPFetchError &error) {
            EXPECT_EQ(error.message(),
                      u"The answer could not be read: Sentry pointed the next page away from sentry.io."_s);
        }
    }
    // 10 for many, 1 each for limited and last, and 1 for each of the three refused links make 15.
    EXPECT_EQ(sentry.requests().size(), 15u); // no next page of another host, http or user was asked for
    EXPECT_EQ(sentry.requests().front().header("Authorization"), "Bearer " + SentryTest::token.toStdString());
}

TEST(SentryClient, ARepeatedCursorOrPageEndsTheListIncompleteWithNoItemTwice)
{
    Fixture sentry;
    // The same projects on every page, each page naming the next.
    sentry.on("sentry.io", "/api/0/same/", [](const httplib::Request &req, httplib::Response &res) {
        // Each page links to a new address, so the repetition can only be noticed by the items:
        // page 2 brings ids 1 and 2 again, nothing is new, and the list ends after two requests.
        // One id is a string and the other a number, and both have to be read.
        const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
        res.set_header("Link", sentryLink("https://sentry.io/api/0/same/?page=" + std::to_string(page + 1), "true"));
        res.set_content(R"([{"id":"1","slug":"api"},{"id":2,"slug":"web"}])", "application/json");
    });
    // New projects on every page, each naming the second page again.
    sentry.on("sentry.io", "/api/0/again/", [](const httplib::Request &req, httplib::Response &res) {
        // Page 1 holds a1 and 1, page 2 holds a2 and 1. Page 2 still brings something new, so it
        // is its link, naming page 2 once more, that ends the list; project 1 is kept once, giving
        // p1, api, p2.
        const std::string page = req.has_param("page") ? req.get_param_value("page") : "1";
        res.set_header("Link", sentryLink("https://sentry.io/api/0/again/?page=2", "true"));
        res.set_content(R"([{"id":"a)" + page + R"(","slug":"p)" + page + R"("},{"id":"1","slug":"api"}])",
                        "application/json");
    });
    sentry.start();
    const SentryClient client = sentry.client();
    const struct {
        QString path;
        QStringList slugs;
        size_t requests;
    } cases[] = {
        {u"same"_s, {u"api"_s, u"web"_s}, 2},
        {u"again"_s, {u"p1"_s, u"api"_s, u"p2"_s}, 2},
    };
    // The fixture counts requests over the whole test, so each case subtracts the count reached
    // before it.
    size_t before = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto pages = client.pages<SentryProjectEntry>({c.path}, {});
        QStringList slugs;
        for (const SentryProjectEntry &project : pages.items)
            slugs.append(project.slug);
        EXPECT_EQ(slugs, c.slugs);
        EXPECT_FALSE(pages.complete);
        EXPECT_FALSE(pages.note);
        EXPECT_EQ(sentry.requests().size() - before, c.requests);
        before = sentry.requests().size();
    }
}

TEST(SentryClient, AServerSignedByAnotherAuthorityGetsTheCertificateSentence)
{
    // Declared first so that it is destroyed last: the certificate files in it have to exist while
    // the server and the fetcher are in use.
    QTemporaryDir dir;
    const auto certificates = TestSupport::makeTestCertificates(dir.path(), {u"sentry.example.com"_s});
    // The server shows the untrusted chain while the fetcher below is given the other authority's
    // certificate, so the handshake has to fail.
    WebTest::LoopbackServer server(certificates.untrusted.chainPath, certificates.untrusted.keyPath);
    server.routes().Get("/sentry/api/0/", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("{}", "application/json");
    });
    server.start();
    // The routing entry sends sentry.example.com:443 to the loopback port, so the address keeps
    // its real host name for the certificate check and for the sentence. The server is started
    // first because its port goes into the entry.
    const auto fetcher = std::make_shared<URLSessionFetcher>(
        10, HTTPRouting{certificates.caCertificatePath,
                        {u"sentry.example.com:443:127.0.0.1:"_s + QString::number(server.port())}});
    const SentryClient client(QUrl(u"https://sentry.example.com/sentry"_s), SentryTest::token, fetcher);
    try {
        // No pieces means the API root, /sentry/api/0/, which is the route registered above.
        client.get<SentryMe>({});
        ADD_FAILURE() << "trusted";
    } catch (const QuenlarkError &error) {
        EXPECT_EQ(error.message(), u"The certificate of sentry.example.com is not trusted by this computer. Add your "
                                   u"company's root certificate to the system's certificates (update-ca-certificates)."_s);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::configuration);
    }
    // The connection ends during the TLS handshake, before any HTTP request, so the token in the
    // Authorization header never left the client.
    EXPECT_EQ(server.requestCount(), 0u);
}

} // namespace

} // namespace SentryAPITests
