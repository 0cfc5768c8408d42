/*
 * Turns query text into checks and checks into rows. The text is parsed into DatadogFilters or a
 * DatadogMetric first, and bad text throws there, so run only deals with a query that has been
 * read. During a run the client's JSON replies are decoded through the Wire records, whose field
 * lists pair JSON paths with members. The static row functions then combine a decoded record with
 * the site into one ResultRow.
 */
#pragma once
// The three Datadog queries: monitors in alerting states and incidents
// (both key:value words), and a metric query held against a threshold,
// series by series. Each runs on a site's client and answers fixed columns.

#include "Services/Datadog/DatadogClient.h"

#include <QtCore/QHash>

// The parsed key:value query of the monitors and incidents kinds.
struct DatadogFilters {
    // Both kinds use states, while the cards read tags for monitors and severities for incidents.
    // An empty list there means no limit: the cards show it as "Every monitor" or "Any".
    QStringList states;
    QStringList tags;
    QStringList severities;

    // DatadogError::unknownKind for a kind other than the two, invalid on a bad word.
    DatadogFilters(const QString &kind, const QString &body);
    // Each kind's words, read; invalid on a bad word.
    static DatadogFilters monitors(const QString &body);
    static DatadogFilters incidents(const QString &body);

    // These return references which the query forms pass on unchanged, so the lists must outlive
    // their callers.
    static const QStringList &monitorStates();
    static const QStringList &incidentStates();
    static const QStringList &incidentSeverities();

    // "status:alert tag:\"env:prod\"", "status:\"no data\"".
    QString monitorSearch(const QString &state) const;
    // "state:(active OR stable) AND severity:(SEV-1 OR SEV-2)".
    QString incidentSearch() const;

    // Compares the lists element by element, so order counts: alert, warn is not equal to warn,
    // alert.
    bool operator==(const DatadogFilters &) const = default;

private:
    // Private, so other code can only start from a parsed query.
    DatadogFilters() = default;
};

using DatadogCheck = ServiceMonitor<DatadogClient>;

struct DatadogPerson : Wire::Record<DatadogPerson> {
    std::optional<QString> name, handle;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"name", &DatadogPerson::name), Wire::field(u"handle", &DatadogPerson::handle));
    }
};

// Only id is not optional, as link needs it and the ID column is part of a row's identity.
struct DatadogMonitor : Wire::Record<DatadogMonitor> {
    qint64 id = 0;
    std::optional<QString> name, status, type, query;
    std::optional<QStringList> tags, scopes;
    // A number here, whereas the times of an incident are held as text.
    std::optional<double> lastTriggeredTs;
    std::optional<DatadogPerson> creator;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &DatadogMonitor::id), Wire::field(u"name", &DatadogMonitor::name),
                            Wire::field(u"status", &DatadogMonitor::status), Wire::field(u"type", &DatadogMonitor::type),
                            Wire::field(u"query", &DatadogMonitor::query), Wire::field(u"tags", &DatadogMonitor::tags),
                            Wire::field(u"scopes", &DatadogMonitor::scopes),
                            Wire::field(u"last_triggered_ts", &DatadogMonitor::lastTriggeredTs),
                            Wire::field(u"creator", &DatadogMonitor::creator));
    }
};

class DatadogMonitors final : public DatadogCheck {
public:
    explicit DatadogMonitors(DatadogFilters filters) : filters(std::move(filters)) {}
    DatadogFilters filters;

    static const QList<ResultColumn> &columns();
    // Static and given the site, so a row can be built from a decoded monitor without a client.
    static ResultRow row(const DatadogMonitor &monitor, DatadogSite site);
    static QString link(qint64 id, DatadogSite site);
    ResultSet run(const DatadogClient &client) const override;
};

// A path of several keys steps down through nested objects: title comes from attributes, then
// title. The id is text here, unlike a monitor's, and publicId is a separate number.
struct DatadogIncident : Wire::Record<DatadogIncident> {
    QString id;
    // The commander is held as a user's id, not a name, which is why row also takes the users
    // hash.
    std::optional<QString> title, state, severity, customerImpactScope, created, declared, resolved, commander;
    std::optional<qint64> publicId;
    std::optional<bool> customerImpacted;
    static constexpr auto wire()
    {
        return Wire::fields(
            Wire::field(u"id", &DatadogIncident::id),
            Wire::field({u"attributes", u"title"}, &DatadogIncident::title),
            Wire::field({u"attributes", u"public_id"}, &DatadogIncident::publicId),
            Wire::field({u"attributes", u"state"}, &DatadogIncident::state),
            Wire::field({u"attributes", u"severity"}, &DatadogIncident::severity),
            Wire::field({u"attributes", u"customer_impacted"}, &DatadogIncident::customerImpacted),
            Wire::field({u"attributes", u"customer_impact_scope"}, &DatadogIncident::customerImpactScope),
            Wire::field({u"attributes", u"created"}, &DatadogIncident::created),
            Wire::field({u"attributes", u"declared"}, &DatadogIncident::declared),
            Wire::field({u"attributes", u"resolved"}, &DatadogIncident::resolved),
            Wire::field({u"relationships", u"commander_user", u"data", u"id"}, &DatadogIncident::commander));
    }
};

struct DatadogIncluded : Wire::Record<DatadogIncluded> {
    QString id;
    std::optional<QString> type, name, handle, email;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &DatadogIncluded::id), Wire::field(u"type", &DatadogIncluded::type),
                            Wire::field({u"attributes", u"name"}, &DatadogIncluded::name),
                            Wire::field({u"attributes", u"handle"}, &DatadogIncluded::handle),
                            Wire::field({u"attributes", u"email"}, &DatadogIncluded::email));
    }
};

class DatadogIncidents final : public DatadogCheck {
public:
    explicit DatadogIncidents(DatadogFilters filters) : filters(std::move(filters)) {}
    DatadogFilters filters;

    static const QList<ResultColumn> &columns();
    // Built apart from row, so the rows of one reply can share a single hash.
    static QHash<QString, QString> users(const std::optional<QList<DatadogIncluded>> &included);
    static ResultRow row(const DatadogIncident &incident, const QHash<QString, QString> &users, DatadogSite site);
    ResultSet run(const DatadogClient &client) const override;
};

// Holds a metric monitor's query in parts. In "avg(last_5m):avg:system.cpu.user{env:prod} by
// {host} > 80" the first avg is the aggregator, > the comparison and 80 the threshold.
class DatadogMetric final : public DatadogCheck {
public:
    // DatadogError::invalid when the text is not a metric monitor's query.
    DatadogMetric(const QString &text, QDateTime now = {});

    QString aggregator;
    qint64 window = 0;
    QString windowText;
    QString query;
    QString comparison;
    // The card prints thresholdText and not this number.
    double threshold = 0;
    QString thresholdText;
    // Invalid when the constructor is given no time, as when the card parses a query just to show
    // it.
    QDateTime now;

    struct Entry {
        QString scope;
        std::optional<QString> metric;
        // Zero is also a real reading, so it cannot stand for a missing one; aggregate returns an
        // optional for that reason.
        double value = 0;
    };

    static const QList<ResultColumn> &columns();
    std::optional<double> aggregate(const QList<double> &values) const;
    static QString format(double value);
    bool crosses(double value) const;
    // "avg(last_5m):avg:system.cpu.user{env:prod} by {host} > 80".
    QString rebuilt() const;
    // The parameter hides the member of the same name, so the caller's time is the one used here.
    QList<Entry> values(const DatadogClient &client, const QDateTime &now) const;
    ResultSet run(const DatadogClient &client) const override;

    // Leaves out now, so the same text parsed at two moments compares equal. The texts count as
    // well as the numbers, so two queries with equal thresholds written differently in
    // thresholdText are not equal.
    bool operator==(const DatadogMetric &o) const
    {
        return aggregator == o.aggregator && window == o.window && windowText == o.windowText && query == o.query
               && comparison == o.comparison && threshold == o.threshold && thresholdText == o.thresholdText;
    }
};

namespace DatadogFailures {
// A 403 as the permission the request needs, a 401 as the keys refused on the client's site.
[[noreturn]] void rethrow(const DatadogClient &client, const QString &permission);
} // namespace DatadogFailures
