/*
 * Declares three monitors that follow one pattern: a constructor reads the query's words into
 * private lists and throws on the first bad one, read-only accessors show what was read, and a
 * const run fetches through the given client and returns a ResultSet. The nested records describe
 * the JSON answers; each wire() ties JSON keys to members, so a new key needs both a member and an
 * entry there. Scalars are optional, so an absent key can be told from a false or zero value. Some
 * page records also serve the provider's pickers, so changing them affects both.
 */
#pragma once
// The Databricks monitors that wake no warehouse: failed job runs, failed
// pipeline updates and triggered SQL alerts, read from the workspace's REST
// interfaces. Built from the monitor's key:value words,
// refusing words it cannot run before any request.

#include "Connectors/NameCache.h"
#include "REST/WireRecord.h"
#include "Services/Databricks/DatabricksClient.h"

#include <QtCore/QDateTime>

// Takes the current time as well as the query, because it is the monitor here with a look-back
// window. The static helpers are public, so a form can offer the same status words and check ids
// and look-back values by the same rules as the constructor.
class DatabricksJobRuns {
public:
    // Throws DatabricksError::invalid with the query's first problem.
    DatabricksJobRuns(const QString &query, const QDateTime &now);

    static const QList<ResultColumn> &columns();
    // "failed", "timedout", ... as the status: word takes them.
    static const QStringList &statusWords();
    // The seconds of a look-back word's value ("24h", "1.5d"), 1h to 7d.
    static double seconds(const QString &text);
    // The values of a key, each an id (digits only when `numeric`).
    static QStringList ids(const QString &key, const QStringList &values, bool numeric);

    const QStringList &jobs() const { return m_jobs; }
    const QStringList &results() const { return m_results; }
    double lookback() const { return m_lookback; }

    // One row per finished run of the window whose result was asked for.
    ResultSet run(const DatabricksClient &client, NameCache &names) const;

private:
    QStringList m_jobs;
    QStringList m_results;
    // Held in seconds: 24 hours x 3600 = 86400, the 24h that the monitor's query hint promises
    // when no lookback: word is given.
    double m_lookback = 86400;
    // Kept from the constructor because run takes no time argument.
    QDateTime m_now;
};

// ---------------------------------------------------------------- pipeline updates

class DatabricksPipelineUpdates {
public:
    // The short form of an update inside a pipeline listing. Its creationTime is text, while
    // Update below holds a 64-bit integer under the same JSON key, so the two cannot share
    // date-reading code.
    struct Latest : Wire::Record<Latest> {
        std::optional<QString> updateId, state, creationTime;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"update_id", &Latest::updateId), Wire::field(u"state", &Latest::state),
                                Wire::field(u"creation_time", &Latest::creationTime));
        }
    };
    struct Pipeline : Wire::Record<Pipeline> {
        std::optional<QString> pipelineId, name, health, state, runAsUserName, creatorUserName;
        // A plain list rather than an optional one, hence orDefault in wire(): an answer without
        // the key reads as an empty list, and callers need no presence check before looping.
        QList<Latest> latestUpdates;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"pipeline_id", &Pipeline::pipelineId),
                                Wire::field(u"name", &Pipeline::name), Wire::field(u"health", &Pipeline::health),
                                Wire::field(u"state", &Pipeline::state),
                                Wire::field(u"run_as_user_name", &Pipeline::runAsUserName),
                                Wire::field(u"creator_user_name", &Pipeline::creatorUserName),
                                Wire::orDefault(u"latest_updates", &Pipeline::latestUpdates));
        }
        // A listing keeps each pipeline once, by its id.
        std::optional<QString> identity() const
        {
            // An empty id counts as no identity, just like a missing one. Otherwise all pipelines
            // with a blank id would look like one and the same pipeline.
            return pipelineId && !pipelineId->isEmpty() ? pipelineId : std::nullopt;
        }
    };
    struct PipelinesPage : Wire::Record<PipelinesPage> {
        QList<Pipeline> statuses;
        // Holds the token that asks for the next page; the pipelines listing leaves it out on the
        // last one.
        std::optional<QString> nextPageToken;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::orDefault(u"statuses", &PipelinesPage::statuses),
                                Wire::field(u"next_page_token", &PipelinesPage::nextPageToken));
        }
    };
    struct Update : Wire::Record<Update> {
        std::optional<QString> updateId, state, cause, clusterId;
        // A number here, unlike the text creationTime of Latest.
        std::optional<qint64> creationTime;
        // Optional so that an update which does not say is not mistaken for one that said false.
        std::optional<bool> fullRefresh;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"update_id", &Update::updateId), Wire::field(u"state", &Update::state),
                                Wire::field(u"cause", &Update::cause), Wire::field(u"cluster_id", &Update::clusterId),
                                Wire::field(u"creation_time", &Update::creationTime),
                                Wire::field(u"full_refresh", &Update::fullRefresh));
        }
    };
    // Carries no page token, so a reader of this record gets one page of updates and cannot ask
    // for the next through it.
    struct UpdatesPage : Wire::Record<UpdatesPage> {
        QList<Update> updates;
        static constexpr auto wire() { return Wire::fields(Wire::orDefault(u"updates", &UpdatesPage::updates)); }
    };

    // Throws DatabricksError::invalid with the query's first problem.
    explicit DatabricksPipelineUpdates(const QString &query);

    static const QList<ResultColumn> &columns();

    const QStringList &pipelines() const { return m_pipelines; }
    // Holds nullopt when the query has no name: word. When there is one, it is a LIKE pattern such
    // as sales%, not an exact name.
    const std::optional<QString> &name() const { return m_name; }
    const QStringList &states() const { return m_states; }
    bool unhealthyOnly() const { return m_unhealthyOnly; }

    ResultSet run(const DatabricksClient &client, NameCache &names) const;

private:
    QStringList m_pipelines;
    std::optional<QString> m_name;
    QStringList m_states;
    bool m_unhealthyOnly = false;
};

// ---------------------------------------------------------------- SQL alerts

class DatabricksSQLAlerts {
public:
    struct Column : Wire::Record<Column> {
        std::optional<QString> name, display, aggregation;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Column::name), Wire::field(u"display", &Column::display),
                                Wire::field(u"aggregation", &Column::aggregation));
        }
        // "SUM(revenue)", "city", "value".
        QString text() const;
    };
    // One member per JSON type, each under its own key. Test for presence, not for truth: a
    // threshold of 0 or false is a real value, and a plain truth test on the content would lose
    // it.
    struct Value : Wire::Record<Value> {
        std::optional<double> doubleValue;
        std::optional<QString> stringValue;
        std::optional<bool> boolValue;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"double_value", &Value::doubleValue),
                                Wire::field(u"string_value", &Value::stringValue),
                                Wire::field(u"bool_value", &Value::boolValue));
        }
    };
    // The side an alert compares against, either another column or a fixed value. Both members are
    // optional, so check which one is there before using it.
    struct Operand : Wire::Record<Operand> {
        std::optional<Column> column;
        std::optional<Value> value;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"column", &Operand::column), Wire::field(u"value", &Operand::value));
        }
        // May return no text, unlike Column::text, which returns a string in every case; callers
        // must handle nullopt.
        std::optional<QString> text() const;
    };
    struct Notification : Wire::Record<Notification> {
        // The entries stay raw JSON values, so this record sets no rule for their shape.
        QList<JSONValue> subscriptions;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::orDefault(u"subscriptions", &Notification::subscriptions));
        }
    };
    // What an alert compares and how it last came out. Source, threshold and notification are
    // optional records of their own, so each level needs its own check before a member is read.
    struct Evaluation : Wire::Record<Evaluation> {
        std::optional<QString> comparisonOperator, state, emptyResultState, lastEvaluatedAt;
        std::optional<Column> source;
        std::optional<Operand> threshold;
        std::optional<Notification> notification;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"comparison_operator", &Evaluation::comparisonOperator),
                                Wire::field(u"source", &Evaluation::source),
                                Wire::field(u"threshold", &Evaluation::threshold),
                                Wire::field(u"state", &Evaluation::state),
                                Wire::field(u"empty_result_state", &Evaluation::emptyResultState),
                                Wire::field(u"last_evaluated_at", &Evaluation::lastEvaluatedAt),
                                Wire::field(u"notification", &Evaluation::notification));
        }
        // "SUM(revenue) > 1000"; none without a source.
        std::optional<QString> condition() const;
    };
    // The expression is in Quartz form, which starts with seconds: "0 30 8 * * ?" means 08:30:00
    // each day. That hour has meaning only together with timezoneId.
    struct Schedule : Wire::Record<Schedule> {
        std::optional<QString> quartzCronSchedule, timezoneId, pauseStatus;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"quartz_cron_schedule", &Schedule::quartzCronSchedule),
                                Wire::field(u"timezone_id", &Schedule::timezoneId),
                                Wire::field(u"pause_status", &Schedule::pauseStatus));
        }
    };
    // Shared by the monitor and the alerts picker. The picker uses the id, the display name, the
    // evaluation's condition as detail, and lifecycleState to leave out deleted alerts.
    struct Alert : Wire::Record<Alert> {
        std::optional<QString> id, displayName, ownerUserName, queryText, warehouseId, lifecycleState;
        std::optional<Evaluation> evaluation;
        std::optional<Schedule> schedule;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &Alert::id), Wire::field(u"display_name", &Alert::displayName),
                                Wire::field(u"owner_user_name", &Alert::ownerUserName),
                                Wire::field(u"query_text", &Alert::queryText),
                                Wire::field(u"warehouse_id", &Alert::warehouseId),
                                Wire::field(u"lifecycle_state", &Alert::lifecycleState),
                                Wire::field(u"evaluation", &Alert::evaluation),
                                Wire::field(u"schedule", &Alert::schedule));
        }
    };
    struct AlertsPage : Wire::Record<AlertsPage> {
        QList<Alert> alerts;
        std::optional<QString> nextPageToken;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::orDefault(u"alerts", &AlertsPage::alerts),
                                Wire::field(u"next_page_token", &AlertsPage::nextPageToken));
        }
    };

    // Throws DatabricksError::invalid with the query's first problem.
    explicit DatabricksSQLAlerts(const QString &query);

    static const QList<ResultColumn> &columns();

    const QStringList &alerts() const { return m_alerts; }
    const QStringList &states() const { return m_states; }

    ResultSet run(const DatabricksClient &client, NameCache &names) const;

private:
    QStringList m_alerts;
    QStringList m_states;
};
