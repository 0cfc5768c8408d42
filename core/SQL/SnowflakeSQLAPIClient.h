#pragma once
// Runs one statement on a Snowflake account through its SQL API (version 2)
// and answers at most 10,000 rows: submit, poll while the statement runs
// (0.5 s growing to 4 s, bounded by the statement's time-out plus 15 s), then
// read further result partitions until the cap. Redirects are refused, so the
// bearer token only ever reaches the host the connection names, and no error
// text ever holds the token.

#include "Connectors/Connectors.h"
#include "SQL/SnowflakeConnections.h"
#include "Support/Clock.h"

#include <functional>
#include <memory>
#include <optional>

class HTTPFetching;

class SQLAPIError : public QuenlarkError {
public:
    enum class Case {
        unauthorized,      // 401
        forbidden,         // 403
        sql,               // 422
        throttled,         // 429, 503, 504
        redirected,        // 3xx
        accountNotFound,   // 404 on the submission
        http,              // any other failing status
        malformedResponse, // an answer that cannot be used
        transport,         // the request itself failed
        timedOut,          // 408, or the deadline passed
    };

    static SQLAPIError unauthorized(std::optional<QString> message);
    static SQLAPIError forbidden(std::optional<QString> message);
    static SQLAPIError sql(QString message, std::optional<QString> sqlState);
    static SQLAPIError throttled(int status);
    static SQLAPIError redirected(int status);
    static SQLAPIError accountNotFound(QString host);
    static SQLAPIError http(int status, std::optional<QString> message);
    static SQLAPIError malformedResponse(QString text);
    static SQLAPIError transport(QString text);
    static SQLAPIError timedOut();

    Case errorCase() const { return m_case; }
    int status() const { return m_status; }

    QString message() const override;
    CheckErrorCategory checkCategory() const override;
    bool isThrottle() const override { return m_case == Case::throttled; }

    bool operator==(const SQLAPIError &other) const
    {
        return m_case == other.m_case && m_status == other.m_status && m_text == other.m_text
            && m_detail == other.m_detail;
    }

private:
    explicit SQLAPIError(Case c) : m_case(c) {}
    Case m_case;
    int m_status = 0;
    std::optional<QString> m_text;   // message, host or text
    std::optional<QString> m_detail; // sqlState
};

class SQLAPIClient final : public StatementExecuting {
public:
    // Waits the given seconds; may throw CancellationError.
    using Pause = std::function<void(double seconds)>;

    static constexpr int maxRows = 10000;
    static QString userAgent(); // "Quenlark/0.1.0"

    // `fetcher` should time a request out after 60 s of silence; `pause`
    // defaults to a sleep that ends early when the check is cancelled, and
    // `now` decides the polling deadline.
    explicit SQLAPIClient(std::shared_ptr<HTTPFetching> fetcher, Pause pause = defaultPause(),
                          NowFunction now = systemNow());

    // The client the application and the command line use: its own fetcher
    // with the 60 s time-out, the sleeping pause and the system clock.
    static std::shared_ptr<SQLAPIClient> makeDefault();
    static Pause defaultPause();

    // Throws SQLAPIError or CancellationError.
    ResultSet execute(const StatementRequest &request) const override;

private:
    std::shared_ptr<HTTPFetching> m_fetcher;
    Pause m_pause;
    NowFunction m_now;
};
