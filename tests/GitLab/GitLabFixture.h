#pragma once
// GitLab served from loopback under its real host names: the public service
// (gitlab.com) and a self-managed installation on port 8443 under /gitlab
// (git.acme.test), answering from GitLab's documented shapes, reached by a
// real libcurl client.

#include "HostedServiceFixture.h"
#include "Services/GitLab/GitLabClient.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

namespace GitLabTest {

inline const QString token = QStringLiteral("glpat-TESTTOKEN1234567890");

inline QDateTime now() { return QDateTime(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc()); }

class Fixture {
public:
    Fixture() : service(QStringList{QStringLiteral("gitlab.com"), QStringLiteral("git.acme.test")}) {}

    // Answers GETs of the path (a regex) with the body.
    void answer(const std::string &path, const std::string &body, int status = 200, httplib::Headers headers = {},
                const std::string &type = "application/json")
    {
        // The server matches the decoded path: a project's "%2F" reads as "/".
        std::string decoded = path;
        for (std::size_t at; (at = decoded.find("%2F")) != std::string::npos;)
            decoded.replace(at, 3, "/");
        service.routes().Get(decoded, [=](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            res.set_content(body, type);
        });
    }
    void start() { service.start(); }

    // gitlab.com on 443 and git.acme.test on 8443, both to this server.
    std::shared_ptr<URLSessionFetcher> fetcher()
    {
        HTTPRouting routing = service.routing();
        routing.connectTo.append(QStringLiteral("git.acme.test:8443:127.0.0.1:") + QString::number(service.server().port()));
        return std::make_shared<URLSessionFetcher>(10, routing);
    }
    GitLabClient client(const QString &api = QStringLiteral("https://gitlab.com/api/v4"))
    {
        return GitLabAPI::client(QUrl(api), token, fetcher());
    }

    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const auto &request : service.server().requests())
            out.push_back(request.path);
        return out;
    }

    WebTest::HostedServiceFixture service;
};

} // namespace GitLabTest
