#pragma once
// Atlassian sites served from loopback under their real host names: a Cloud
// site, a Data Center site under /jira, and a look-alike of the Cloud domain,
// answering from Jira's documented shapes to a real libcurl client.

#include "HostedServiceFixture.h"
#include "Services/Jira/JiraClient.h"

namespace JiraTest {

inline const QString email = QStringLiteral("ann@acme.test");
inline const QString token = QStringLiteral("ATATT3xTOKEN0123456789");

class Fixture {
public:
    Fixture()
        : service(QStringList{QStringLiteral("acme.atlassian.net"), QStringLiteral("jira.acme.test"),
                              QStringLiteral("evilatlassian.net")})
    {
    }

    // Answers requests of the method and path (a regex) with the body.
    void answer(const std::string &path, const std::string &body, int status = 200, httplib::Headers headers = {},
                const std::string &type = "application/json")
    {
        const auto handler = [=](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            res.set_content(body, type);
        };
        service.routes().Get(path, handler);
        service.routes().Post(path, handler);
    }
    void start() { service.start(); }
    std::shared_ptr<URLSessionFetcher> fetcher() { return service.fetcher(); }

    AtlassianClient<JiraError> cloud()
    {
        return AtlassianClient<JiraError>(QUrl(QStringLiteral("https://acme.atlassian.net")),
                                          AtlassianCredential::cloud(email, token), fetcher());
    }
    AtlassianClient<JiraError> dataCenter()
    {
        return AtlassianClient<JiraError>(QUrl(QStringLiteral("https://jira.acme.test/jira")),
                                          AtlassianCredential::dataCenter(token), fetcher());
    }

    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const auto &request : service.server().requests())
            out.push_back(request.method + " " + request.path);
        return out;
    }

    WebTest::HostedServiceFixture service;
};

inline std::string issueJSON(int id, const std::string &fields = "{}")
{
    return "{\"id\":\"" + std::to_string(id) + "\",\"key\":\"OPS-" + std::to_string(id) + "\",\"fields\":" + fields + "}";
}

} // namespace JiraTest
