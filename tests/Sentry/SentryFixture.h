#pragma once
// Sentry's hosts served from loopback: the hosted service's main host, its
// US and EU region hosts, an organization sub-domain, a self-hosted Sentry on
// port 8443 under /sentry, and a stranger, all on one TLS server. Answers are
// written from Sentry's documented shapes; like Sentry, the searches refuse a
// project given by slug instead of its numeric id.

#include "HostedServiceFixture.h"
#include "Services/Sentry/SentryMonitors.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

namespace SentryTest {

inline const QString token = QStringLiteral("sntryu_TESTTOKEN1234567890");

inline QDateTime now()
{
    return QDateTime(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());
}

inline QStringList hosts()
{
    return {QStringLiteral("sentry.io"), QStringLiteral("us.sentry.io"), QStringLiteral("de.sentry.io"),
            QStringLiteral("acme.sentry.io"), QStringLiteral("sentry.example.com"), QStringLiteral("evil.example")};
}

class Fixture {
public:
    Fixture() : service(hosts()) {}

    // A handler for a path on one host ("Host" header without its port); the
    // first matching route answers, so register specific hosts first.
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
    void on(const std::string &host, const std::string &path, Handler handler)
    {
        m_routes[path].push_back({host, std::move(handler)});
    }
    // A JSON answer, with extra headers.
    void answer(const std::string &host, const std::string &path, std::string body, int status = 200,
                httplib::Headers headers = {})
    {
        on(host, path, [=](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            res.set_content(body, "application/json");
        });
    }
    // The organization's project list (api is 11, web is 12) on a host, and
    // searches there that refuse slugs as Sentry does.
    void projects(const std::string &host)
    {
        answer(host, "/api/0/organizations/acme/projects/",
               R"([{"id":"11","slug":"api","name":"API","environments":["production","Staging"]},)"
               R"({"id":"12","slug":"web","name":"web","environments":["production","dev"]},)"
               R"({"id":"13","slug":"jobs"}])");
    }

    void start()
    {
        for (const auto &[path, handlers] : m_routes) {
            auto list = handlers;
            service.routes().Get(path, [list](const httplib::Request &req, httplib::Response &res) {
                const std::string host = req.get_header_value("Host").substr(0, req.get_header_value("Host").find(':'));
                for (const auto &[name, handler] : list) {
                    if (name == host || name == "*") {
                        for (const auto &[key, value] : req.params) {
                            if (key == "project" && value.find_first_not_of("0123456789") != std::string::npos) {
                                res.status = 400;
                                res.set_content(R"({"detail":"Invalid project parameter. Values must be numbers."})",
                                                "application/json");
                                return;
                            }
                        }
                        handler(req, res);
                        return;
                    }
                }
                res.status = 404;
                res.set_content(R"({"detail":"The requested resource does not exist"})", "application/json");
            });
        }
        service.start();
    }

    // Every host, and the self-hosted one on port 8443, to this server.
    std::shared_ptr<URLSessionFetcher> fetcher() const
    {
        HTTPRouting routing = service.routing();
        routing.connectTo.append(QStringLiteral("sentry.example.com:8443:127.0.0.1:")
                                 + QString::number(service.server().port()));
        return std::make_shared<URLSessionFetcher>(10, routing);
    }
    SentryClient client(const QString &root = QStringLiteral("https://sentry.io")) const
    {
        return SentryClient(QUrl(root), token, fetcher());
    }
    SentrySession session(std::shared_ptr<SentryRegions> memory = std::make_shared<SentryRegions>(),
                          const QString &root = QStringLiteral("https://de.sentry.io")) const
    {
        return SentrySession{client(root), SentryOrganization{QStringLiteral("acme"), SentryAddress::cloud()},
                             std::move(memory)};
    }

    std::vector<WebTest::RecordedRequest> requests() const { return service.server().requests(); }
    // "host path" of each request in order.
    std::vector<std::string> targets() const
    {
        std::vector<std::string> out;
        for (const auto &request : requests()) {
            const std::string host = request.header("Host");
            out.push_back(host.substr(0, host.find(':')) + " " + request.path);
        }
        return out;
    }

    mutable WebTest::HostedServiceFixture service;

private:
    std::map<std::string, std::vector<std::pair<std::string, Handler>>> m_routes;
};

} // namespace SentryTest
