#pragma once
// The Cloudflare monitor queries and their forms: failed Pages deployments,
// Worker errors from the analytics API, and zone problems. Each is read from
// a monitor's "key:value" words, refusing what it cannot run before any
// request, and run on a Cloudflare client, answering a table of rows.

#include "Connectors/DeclaredForms.h"
#include "REST/KindQueries.h"
#include "Services/Cloudflare/CloudflareClient.h"

#include <QtCore/QDateTime>

using CloudflareMonitor = ServiceMonitor<CloudflareClient>;

namespace CloudflareKindIDs {
inline QString pages() { return QStringLiteral("cloudflare.pages"); }
inline QString workers() { return QStringLiteral("cloudflare.workers"); }
inline QString zones() { return QStringLiteral("cloudflare.zones"); }
} // namespace CloudflareKindIDs

// The words each kind's query reads.
namespace CloudflareQueries {
const KindWords &pages();
const KindWords &workers();
const KindWords &zones();
// The query of a kind id; CloudflareError's unknown kind for another.
const KindWords &of(const QString &kind);
} // namespace CloudflareQueries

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
    CloudflareFilters(const KindWords &query, const QString &body);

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
    static auto form()
    {
        using F = CloudflarePagesForm;
        namespace D = DeclaredForms;
        return D::fields(D::word(u"account", &F::account), D::words(u"projects", u"project", &F::projects),
                         D::word(u"environment", u"env", &F::environment), D::word(u"branch", &F::branch));
    }
    static CloudflarePagesForm read(const QString &query);
    QUENLARK_DECLARED_FORM(CloudflarePagesForm);
};

struct CloudflareWorkersForm {
    QString account;
    QStringList scripts;
    qint64 minimumErrors = 1;
    qint64 windowMinutes = 15;
    static const QList<int> &windows();
    static constexpr int defaultWindow = 15;
    static auto form()
    {
        using F = CloudflareWorkersForm;
        namespace D = DeclaredForms;
        return D::fields(D::word(u"account", &F::account), D::words(u"scripts", u"script", &F::scripts),
                         D::written(u"minimumErrors", &F::minimumErrors, &errorsWords),
                         D::written(u"windowMinutes", &F::windowMinutes, &windowWords));
    }
    // "errors:3" from 2 errors on; "window:2h" unless the default window.
    static QStringList errorsWords(const qint64 &minimum);
    static QStringList windowWords(const qint64 &minutes);
    static CloudflareWorkersForm read(const QString &query);
    QUENLARK_DECLARED_FORM(CloudflareWorkersForm);
};

struct CloudflareZonesForm {
    QString account;
    static auto form()
    {
        return DeclaredForms::fields(DeclaredForms::written(u"account", &CloudflareZonesForm::account,
                                                            +[](const QString &account) {
                                                                return DeclaredForms::wordOr(u"account", account, u"all");
                                                            }));
    }
    static CloudflareZonesForm read(const QString &query);
    QUENLARK_DECLARED_FORM(CloudflareZonesForm);
};
