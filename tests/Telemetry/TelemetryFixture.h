#pragma once
// One loopback TLS server under a service's real host names, with routes per
// host and method, for the Datadog, New Relic, Langfuse and PostHog tests.

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "HostedServiceFixture.h"
#include "Support/Errors.h"

#include <QtCore/QTemporaryDir>

#include <map>

namespace TelemetryTest {

using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

// The sentence an action fails with, or "accepted".
inline QString problem(const std::function<void()> &action)
{
    try {
        action();
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return QStringLiteral("accepted");
}

inline WatchDefinition monitor(const QString &kind, const QString &body)
{
    WatchDefinition definition;
    definition.kind = kind;
    definition.body = body;
    definition.interval = 300;
    return definition;
}

class Fixture {
public:
    explicit Fixture(QStringList hosts) : service(std::move(hosts)) {}

    // The first route of a host (without port) and path answers; "*" is any host.
    void on(const std::string &method, const std::string &host, const std::string &path, Handler handler)
    {
        m_routes[{method, path}].push_back({host, std::move(handler)});
    }
    void get(const std::string &host, const std::string &path, std::string body, int status = 200,
             httplib::Headers headers = {}, std::string type = "application/json")
    {
        on("GET", host, path, [=](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            res.set_content(body, type);
        });
    }
    void start()
    {
        for (const auto &[key, list] : m_routes) {
            auto handlers = list;
            const httplib::Server::Handler serve = [handlers](const httplib::Request &req, httplib::Response &res) {
                const std::string host = req.get_header_value("Host").substr(0, req.get_header_value("Host").find(':'));
                for (const auto &[name, handler] : handlers) {
                    if (name == host || name == "*") {
                        handler(req, res);
                        return;
                    }
                }
                res.status = 404;
            };
            if (key.first == "GET")
                service.routes().Get(key.second, serve);
            else
                service.routes().Post(key.second, serve);
        }
        service.start();
    }
    // "HOST METHOD target" of every request, in order.
    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const auto &request : service.server().requests())
            out.push_back(request.header("Host") + " " + request.method + " " + request.path);
        return out;
    }

    WebTest::HostedServiceFixture service;
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(QStringLiteral("connectors.json")), std::make_shared<MemorySecretStore>()};

private:
    std::map<std::pair<std::string, std::string>, std::vector<std::pair<std::string, Handler>>> m_routes;
};

} // namespace TelemetryTest
