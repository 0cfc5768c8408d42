#pragma once
// The anonymous connector usage report: only when the user agreed, a tiny
// note (provider id, version, an install id replaced every calendar month)
// is posted each time a connector is added. Also the address of the page
// where a user can ask for a connector kind that does not exist yet.

#include "Connectors/AppIdentity.h"
#include "Support/Clock.h"

#include <QtCore/QFuture>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtCore/QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class HTTPFetching;
class QSettings;

// Where the flag, the invitation answer and the install id live.
class UsagePreferences {
public:
    virtual ~UsagePreferences() = default;
    // False when nothing is stored.
    virtual bool boolForKey(const QString &key) const = 0;
    virtual std::optional<QString> stringForKey(const QString &key) const = 0;
    // Stores any value; an invalid QVariant (none) removes the key.
    virtual void set(const QVariant &value, const QString &key) = 0;
    virtual void removeObject(const QString &key) = 0;
};

// The application's preferences through QSettings, safe to use from several
// threads at once.
class SettingsPreferences final : public UsagePreferences {
public:
    // The application's own settings (organisation and application names of
    // the running QCoreApplication).
    SettingsPreferences();
    // An INI file at `path`, for tests and tools.
    explicit SettingsPreferences(const QString &path);
    ~SettingsPreferences() override;

    bool boolForKey(const QString &key) const override;
    std::optional<QString> stringForKey(const QString &key) const override;
    void set(const QVariant &value, const QString &key) override;
    void removeObject(const QString &key) override;

private:
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

// The deployment's addresses of the maker's services. They are configuration,
// not code: a build sets QUENLARK_USAGE_API_URL, QUENLARK_USAGE_STAGING_API_URL
// and QUENLARK_WEBSITE_URL, and tests pass their own.
struct UsageService {
    QUrl productionAPI;
    QUrl stagingAPI;
    QUrl website;

    static UsageService deployment();
    bool operator==(const UsageService &) const = default;
};

class ConnectorUsage {
public:
    static inline const QString sharingKey = QStringLiteral("shareConnectorUsage");
    static inline const QString invitationKey = QStringLiteral("connectorUsageInvitationAnswered");
    static inline const QString installIDKey = QStringLiteral("connectorUsageInstallID");
    static inline const QString installMonthKey = QStringLiteral("connectorUsageInstallMonth");

    struct Report {
        QString provider;
        QString version;
        QString installId; // lower-case UUID, 36 characters

        // {"installId":...,"provider":...,"version":...}
        QByteArray encoded() const;
        // None unless the bytes are a JSON object with exactly these three text members.
        static std::optional<Report> decode(const QByteArray &bytes);
        bool operator==(const Report &) const = default;
    };

    // Waits on a monotonic clock; tests record the waits instead.
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    ConnectorUsage(const AppIdentity &identity, QString version, std::shared_ptr<UsagePreferences> defaults,
                   std::shared_ptr<HTTPFetching> http, NowFunction now = systemNow(),
                   std::function<QUuid()> newID = [] { return QUuid::createUuid(); },
                   std::chrono::milliseconds retryDelay = std::chrono::seconds(5), Sleeper sleep = {},
                   const UsageService &service = UsageService::deployment());

    // The application's instance: the running identity, the application's
    // settings and a fetcher of its own with a 15-second time-out.
    static std::shared_ptr<ConnectorUsage> standard(QString version);

    const QUrl &endpoint() const { return m_endpoint; }
    const QString &version() const { return m_version; }
    std::chrono::milliseconds retryDelay() const { return m_retryDelay; }

    bool isSharing() const;
    // Stores the answer and that the invitation was answered; saying no also
    // discards the install id, so agreeing later starts a new one.
    void setSharing(bool share);

    // None when sharing is off or the provider id is not in the catalogue.
    std::optional<Report> report(const QString &provider) const;
    // The id of the current UTC month, made and stored when there is none yet.
    QString installID() const;

    // Starts posting the report in the background and returns at once with
    // the task (true when the service accepted it); none when nothing is sent.
    std::optional<QFuture<bool>> connectorAdded(const QString &provider) const;
    // Posts the report, retrying once after a failed post or a 5xx answer.
    // Blocking; never throws.
    bool send(const Report &report) const;

    static QUrl api(const AppIdentity &identity, const UsageService &service = UsageService::deployment());
    static QUrl requestPage(const QString &search, const AppIdentity &identity,
                            const UsageService &service = UsageService::deployment());
    // "2025-03": the year and month in UTC.
    static QString month(const QDateTime &time);

private:
    std::shared_ptr<UsagePreferences> m_defaults;
    QUrl m_endpoint;
    QString m_version;
    std::shared_ptr<HTTPFetching> m_http;
    NowFunction m_now;
    std::function<QUuid()> m_newID;
    std::chrono::milliseconds m_retryDelay;
    Sleeper m_sleep;
};
