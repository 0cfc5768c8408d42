#pragma once
// The Cloudflare monitor queries and their forms: failed Pages deployments,
// Worker errors from the analytics API, and zone problems. Each is read from
// a monitor's "key:value" words, refusing what it cannot run before any
// request, and run on a Cloudflare client, answering a table of rows.

#include "Services/Cloudflare/CloudflareClient.h"

#include <QtCore/QDateTime>

using CloudflareMonitor = ServiceMonitor<CloudflareClient>;

namespace CloudflareKindIDs {
inline QString pages() { return QStringLiteral("cloudflare.pages"); }
inline QString workers() { return QStringLiteral("cloudflare.workers"); }
inline QString zones() { return QStringLiteral("cloudflare.zones"); }
} // namespace CloudflareKindIDs

struct CloudflareFilters {
    std::optional<QString> account;
    QStringList projects;
    std::optional<QString> environment;
    std::optional<QString> branch;
    QStringList scripts;
    qint64 minimumErrors = 1;
    qint64 windowMinutes = 15;

    CloudflareFilters() = default;
    // Reads a query of the kind; throws CloudflareError (unknownKind first).
    CloudflareFilters(const QString &kind, const QString &body);
    static QStringList keys(const QString &kind);

    bool operator==(const CloudflareFilters &) const = default;
};

class CloudflarePages final : public CloudflareMonitor {
public:
    CloudflarePages(const QString &query, const QDateTime &now);
    CloudflareFilters filters;
    QString account;
    QDateTime now;
    ResultSet run(const CloudflareClient &client) const override;
    // The rows, and a warning for each project whose one page of 25
    // deployments lies wholly inside the window (older failures unseen).
    QueryAnswer answer(const CloudflareClient &client) const override;
};

class CloudflareWorkers final : public CloudflareMonitor {
public:
    CloudflareWorkers(const QString &query, const QDateTime &now);
    CloudflareFilters filters;
    QString account;
    QDateTime now;
    static const QList<ResultColumn> &columns();
    // The analytics query, exactly as sent.
    static QString analyticsQuery();
    ResultSet run(const CloudflareClient &client) const override;
};

struct CloudflareZone : Wire::Record<CloudflareZone> {
    struct Account : Wire::Record<Account> {
        std::optional<QString> id, name;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &Account::id), Wire::field(u"name", &Account::name));
        }
    };
    QString id;
    QString name;
    std::optional<QString> status;
    std::optional<bool> paused;
    std::optional<QStringList> name_servers;
    std::optional<QString> modified_on;
    std::optional<Account> account;
    static constexpr auto wire()
    {
        using Z = CloudflareZone;
        return Wire::fields(Wire::field(u"id", &Z::id), Wire::field(u"name", &Z::name),
                            Wire::field(u"status", &Z::status), Wire::field(u"paused", &Z::paused),
                            Wire::field(u"name_servers", &Z::name_servers), Wire::field(u"modified_on", &Z::modified_on),
                            Wire::field(u"account", &Z::account));
    }
    // The status when not exactly "active", else "paused" when paused, else none.
    std::optional<QString> problem() const;
};

class CloudflareZones final : public CloudflareMonitor {
public:
    explicit CloudflareZones(CloudflareFilters filters) : filters(std::move(filters)) {}
    CloudflareFilters filters;
    static const QList<ResultColumn> &columns();
    ResultSet run(const CloudflareClient &client) const override;
};

struct CloudflarePagesForm {
    QString account;
    QStringList projects;
    QString environment;
    QString branch;
    static const QStringList &environments();
    static std::optional<CloudflarePagesForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const CloudflarePagesForm &) const = default;
};

struct CloudflareWorkersForm {
    QString account;
    QStringList scripts;
    qint64 minimumErrors = 1;
    qint64 windowMinutes = 15;
    static const QList<int> &windows();
    static constexpr int defaultWindow = 15;
    static std::optional<CloudflareWorkersForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const CloudflareWorkersForm &) const = default;
};

struct CloudflareZonesForm {
    QString account;
    static std::optional<CloudflareZonesForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const CloudflareZonesForm &) const = default;
};
