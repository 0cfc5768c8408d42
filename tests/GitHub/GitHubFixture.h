#pragma once
// GitHub's API host served from loopback: recorded answers shaped like
// GitHub's documented replies, a real libcurl client under the real host
// name, and what each request looked like.

#include "HostedServiceFixture.h"
#include "Services/GitHub/GitHubClient.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

namespace GitHubTest {

inline const QString token = QStringLiteral("github_pat_11TESTTOKEN");

// The fixed moment every GitHub test runs at.
inline QDateTime now()
{
    return QDateTime(QDate(2024, 5, 10), QTime(0, 0), QTimeZone::utc());
}

class Fixture {
public:
    Fixture() : service(QStringLiteral("api.github.com")) {}

    // Serves the fixture file tests/fixtures/github/<file> at the path (a regex).
    void serve(const std::string &path, const QString &file, int status = 200, httplib::Headers headers = {})
    {
        const std::string body = TestSupport::readFixture(QStringLiteral("github/") + file).toStdString();
        answer(path, body, status, std::move(headers));
    }
    void answer(const std::string &path, const std::string &body, int status = 200, httplib::Headers headers = {})
    {
        service.routes().Get(path, [=](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            res.set_content(body, "application/json; charset=utf-8");
        });
    }
    void start() { service.start(); }

    GitHubClient client() { return GitHubAPI::client(QUrl(QStringLiteral("https://api.github.com")), token, fetcher()); }
    std::shared_ptr<URLSessionFetcher> fetcher() { return service.fetcher(); }

    std::vector<WebTest::RecordedRequest> requests() { return service.server().requests(); }
    // The targets asked for, query included, in order.
    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const auto &request : requests())
            out.push_back(request.path);
        return out;
    }

    WebTest::HostedServiceFixture service;
};

} // namespace GitHubTest
