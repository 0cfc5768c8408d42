#pragma once
// A stand-in for Snowflake's SQL API on 127.0.0.1, over TLS with a test
// certificate authority, reached under an account's real host name. It checks
// what the service checks (the path, the request id, the bearer token, the
// token type, the user agent, the body), answers scripted replies in order,
// serves result partitions, and records every request it receives.

#include "TestSupport/TestCertificates.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <httplib.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct HTTPRouting;

namespace SnowflakeTest {

inline const QString kHost = QStringLiteral("myorg-acct.snowflakecomputing.com");
inline const QString kToken = QStringLiteral("pat-0123456789abcdef-secret");
inline const QString kHandle = QStringLiteral("01b2c3d4-0000-4a5b-8c9d-0123456789ab");

struct Recorded {
    std::string method;
    std::string path;   // without the query
    std::string query;  // as sent, without "?"
    httplib::Headers headers;
    std::string body;

    std::string header(const std::string &name) const;
};

struct Reply {
    int status = 200;
    std::string body;
    httplib::Headers headers;
};

// A JSON result answer as the service writes it, extra fields included.
// Columns are name/type pairs; a cell of nullopt is JSON null.
std::string resultBody(const std::vector<std::pair<std::string, std::string>> &columns,
                       const std::vector<std::vector<std::optional<std::string>>> &rows,
                       int partitions = 1, std::optional<long long> numRows = std::nullopt,
                       const std::string &handle = kHandle.toStdString());
// Only "data", as a partition read answers.
std::string partitionBody(const std::vector<std::vector<std::optional<std::string>>> &rows);
// "still running": 202 with the handle.
std::string runningBody(const std::string &handle = kHandle.toStdString());
// An error body with a message and, when given, an SQL state.
std::string errorBody(const std::string &message, const std::string &sqlState = {});

class FakeSnowflake {
public:
    // Serves TLS under kHost (and localhost) with certificates in a folder of its own.
    FakeSnowflake();
    ~FakeSnowflake();
    FakeSnowflake(const FakeSnowflake &) = delete;
    FakeSnowflake &operator=(const FakeSnowflake &) = delete;

    // Answers to submissions and polls, in order; after the last one a
    // submission gets an empty one-column result and a poll a 404.
    void script(std::vector<Reply> replies);
    // The answer to "?partition=<n>" reads.
    void partition(int number, Reply reply);
    // Runs on the server's thread for every partition read before it is answered.
    void onPartitionRead(std::function<void()> hook);

    std::vector<Recorded> requests() const;
    int port() const { return m_port; }
    QString caFile() const { return m_certificates.caCertificatePath; }
    // Reaches kHost:443 (and localhost:443) on this server with the test CA.
    HTTPRouting routing() const;

private:
    void handle(const httplib::Request &request, httplib::Response &response);
    std::optional<Reply> refusal(const httplib::Request &request, bool isSubmission) const;

    QTemporaryDir m_folder;
    TestSupport::TestCertificateSet m_certificates;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::deque<Reply> m_script;
    std::map<int, Reply> m_partitions;
    std::function<void()> m_partitionHook;
    std::vector<Recorded> m_requests;
};

// A plain listener that must never be reached (the target of a redirect).
class Bystander {
public:
    Bystander();
    ~Bystander();
    int port() const { return m_port; }
    size_t hits() const;

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    size_t m_hits = 0;
};

} // namespace SnowflakeTest
