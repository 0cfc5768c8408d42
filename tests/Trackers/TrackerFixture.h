#pragma once
// A task tracker's API host served from loopback: answers written from the
// service's documented shapes, a real libcurl client under the real host
// name, and what each request looked like.

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "HostedServiceFixture.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <atomic>

namespace TrackerTest {

class Fixture {
public:
    explicit Fixture(const QString &host) : service(host) {}

    // Answers GET `path` (a regex) with a body and status, counting the requests.
    void answer(const std::string &path, const std::string &body, int status = 200, httplib::Headers headers = {},
                const std::string &type = "application/json; charset=utf-8")
    {
        service.routes().Get(path, [=](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            res.set_content(body, type.c_str());
        });
    }
    void start() { service.start(); }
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
    // Every request was a GET.
    bool onlyGets()
    {
        for (const auto &request : requests()) {
            if (request.method != "GET")
                return false;
        }
        return true;
    }

    WebTest::HostedServiceFixture service;
};

// A connector store in a temporary folder with secrets in memory.
struct Store {
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(QStringLiteral("connectors.json")), std::make_shared<MemorySecretStore>()};

    // Replaces a text in the saved connectors file (a hand-edited setting).
    void edit(const QString &from, const QString &to)
    {
        QFile file(home.filePath(QStringLiteral("connectors.json")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        ASSERT_TRUE(text.contains(from)) << text.toStdString();
        text.replace(from, to);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
};

} // namespace TrackerTest
