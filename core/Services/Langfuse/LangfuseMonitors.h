#pragma once
// The Langfuse queries: the key:value words of the five kinds, the JSON
// conditions of Langfuse's v2 filters, the error observations monitor and the
// cost and latency monitors over the Metrics API.

#include "REST/KindQueries.h"
#include "Services/Langfuse/LangfuseClient.h"

struct LangfuseQuery;

struct LangfuseFilters {
    QString lookback;
    QString window;
    QString level = QStringLiteral("error");
    QString per = QStringLiteral("project");
    QString type = QStringLiteral("generation");
    QStringList models, names, traces, environments, sources;
    std::optional<double> threshold;
    std::optional<QString> score;
    QStringList values;

    LangfuseFilters(const QString &kind, const QString &body);
    LangfuseFilters(const LangfuseQuery &query, const QString &body);
    // LangfuseError::invalid when the kind cannot run without a missing value.
    void required(const QString &kind) const;
    void required(const LangfuseQuery &query) const;

    // "BOOLEAN", "NUMERIC" or "CATEGORICAL" when every value is of that kind.
    static std::optional<QString> dataType(const QStringList &values);
    static QString dollars(double amount);
    static QString latency(double seconds);
    // The whole text read as a number in the C locale, with no leading blank;
    // infinities and not-a-number count as none.
    static std::optional<double> number(const QString &text);

    static const QStringList &lookbacks();
    static const QStringList &windows();
    static const QStringList &levels();
    static const QStringList &costGroups();
    static const QStringList &latencyGroups();
    static const QStringList &types();
    static const QStringList &allSources();

    bool operator==(const LangfuseFilters &) const = default;
};

// What a kind's query reads: its words, the example an unknown word is
// answered with, its look-back and window unless given, the groups per:
// takes, the score it reads unless one is named, whether above: is seconds
// (else dollars), whether its values must be of one type, and the check of
// what it cannot run without.
struct LangfuseQuery {
    QString kind;
    QStringList keys;
    QString example = QStringLiteral("lookback:1h");
    QString lookback = QStringLiteral("24h");
    QString window = QStringLiteral("24h");
    const QStringList &(*groups)() = &LangfuseFilters::latencyGroups;
    std::optional<QString> score;
    bool aboveInSeconds = false;
    bool valuesOfOneType = false;
    void (*required)(const LangfuseFilters &filters) = nullptr;

    // The query of a kind id; LangfuseError's unknown kind for another.
    static const LangfuseQuery &of(const QString &kind);
};

namespace LangfuseQueries {
const LangfuseQuery &errors();
const LangfuseQuery &cost();
const LangfuseQuery &latency();
const LangfuseQuery &scores();
const LangfuseQuery &feedback();
} // namespace LangfuseQueries

struct LangfuseCondition {
    QString type, column, op;
    QStringList texts;
    bool single = false; // the value is one text, not a list

    static LangfuseCondition options(const QString &column, const QStringList &texts);
    static QString json(const QList<LangfuseCondition> &conditions);
    JSONValue toJSON() const;
};

using LangfuseMonitor = ServiceMonitor<LangfuseClient>;

struct LangfuseObservation : Wire::Record<LangfuseObservation> {
    QString id;
    std::optional<QString> traceId, projectId, type, name, level, statusMessage, environment, startTime, model, userId,
        traceName;
    std::optional<double> totalCost, latency, timeToFirstToken;
    // Read by an error's item only.
    std::optional<JSONValue> usageDetails;
    std::optional<QString> sessionId, release, promptName;
    std::optional<qint64> promptVersion;
    std::optional<bool> isRootObservation;
    static constexpr auto wire()
    {
        using O = LangfuseObservation;
        return Wire::fields(Wire::field(u"id", &O::id), Wire::field(u"traceId", &O::traceId),
                            Wire::field(u"projectId", &O::projectId), Wire::field(u"type", &O::type),
                            Wire::field(u"name", &O::name), Wire::field(u"level", &O::level),
                            Wire::field(u"statusMessage", &O::statusMessage),
                            Wire::field(u"environment", &O::environment), Wire::field(u"startTime", &O::startTime),
                            Wire::field(u"model", &O::model), Wire::field(u"totalCost", &O::totalCost),
                            Wire::field(u"latency", &O::latency), Wire::field(u"userId", &O::userId),
                            Wire::field(u"traceName", &O::traceName),
                            Wire::field(u"timeToFirstToken", &O::timeToFirstToken),
                            Wire::field(u"usageDetails", &O::usageDetails), Wire::field(u"sessionId", &O::sessionId),
                            Wire::field(u"release", &O::release), Wire::field(u"promptName", &O::promptName),
                            Wire::field(u"promptVersion", &O::promptVersion),
                            Wire::field(u"isRootObservation", &O::isRootObservation));
    }
};

class LangfuseErrors final : public LangfuseMonitor {
public:
    LangfuseErrors(LangfuseFilters filters, QDateTime now) : filters(std::move(filters)), now(std::move(now)) {}
    LangfuseFilters filters;
    QDateTime now;

    static const QList<ResultColumn> &columns();
    QList<LangfuseCondition> conditions() const;
    static ResultRow row(const LangfuseObservation &observation, const LangfusePlace &place);
    ResultSet run(const LangfuseClient &client) const override;
};

class LangfuseMetric final : public LangfuseMonitor {
public:
    enum class Measure { cost, latency };
    LangfuseMetric(Measure measure, LangfuseFilters filters, QString body, QDateTime now)
        : measure(measure), filters(std::move(filters)), body(std::move(body)), now(std::move(now))
    {
    }
    Measure measure;
    LangfuseFilters filters;
    QString body;
    QDateTime now;

    static const QList<ResultColumn> &columns();
    std::optional<QString> dimension() const;
    QDateTime windowStart() const;
    JSONValue query() const;
    static QList<JSONObject> fetch(const JSONValue &query, const LangfuseClient &client);
    // The measure of one answer object (latency in seconds); none when it has no number.
    std::optional<double> figure(const JSONObject &object) const;
    // A grouping cell as a row's SCOPE: absent "(none)", JSON null "(null)".
    static QString groupText(const JSONObject &object, const QString &column);
    // The rows of an answer's objects; the warnings say what was skipped.
    struct Rows {
        ResultSet result;
        QStringList warnings;
    };
    Rows rows(const QList<JSONObject> &objects, const LangfuseProject &project, const LangfusePlace &place) const;
    ResultSet run(const LangfuseClient &client) const override;
    QueryAnswer answer(const LangfuseClient &client) const override;
};

struct LangfuseScore : Wire::Record<LangfuseScore> {
    QString id;
    std::optional<QString> projectId, name, dataType, source, comment, environment, timestamp, subjectKind, subjectId,
        subjectTraceId;
    std::optional<JSONValue> value;
    static constexpr auto wire()
    {
        using S = LangfuseScore;
        return Wire::fields(Wire::field(u"id", &S::id), Wire::field(u"projectId", &S::projectId),
                            Wire::field(u"name", &S::name), Wire::field(u"value", &S::value),
                            Wire::field(u"dataType", &S::dataType), Wire::field(u"source", &S::source),
                            Wire::field(u"comment", &S::comment), Wire::field(u"environment", &S::environment),
                            Wire::field(u"timestamp", &S::timestamp), Wire::field({u"subject", u"kind"}, &S::subjectKind),
                            Wire::field({u"subject", u"id"}, &S::subjectId),
                            Wire::field({u"subject", u"traceId"}, &S::subjectTraceId));
    }
    std::optional<QString> link(const LangfusePlace &place) const;
};

class LangfuseScores final : public LangfuseMonitor {
public:
    LangfuseScores(bool feedback, LangfuseFilters filters, QDateTime now)
        : feedback(feedback), filters(std::move(filters)), now(std::move(now))
    {
    }
    bool feedback;
    LangfuseFilters filters;
    QDateTime now;

    static const QList<ResultColumn> &columns();
    QList<URLEncoding::QueryItem> parameters() const;
    QString condition() const;
    static ResultRow row(const LangfuseScore &score, const QString &condition, const LangfusePlace &place);
    ResultSet run(const LangfuseClient &client) const override;
};
