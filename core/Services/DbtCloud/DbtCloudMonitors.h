/*
 * Turns a query text into filters and lets three monitors apply them to what the dbt Cloud client
 * returns. A monitor parses its query in its constructor, so a bad query throws before run() is
 * given a client. The two run monitors share DbtCloudRun and the DbtCloudRuns helpers, while the
 * freshness monitor first picks runs and then reads the sources each one recorded. The form
 * structs at the end go the other way: they hold editable values and declare the words these are
 * written as. Defaults stand both in the filters and in the forms, and the two must agree.
 */
#pragma once
// The dbt Cloud monitor queries and what they read: "job:", "status:",
// "lookback:" and "over:" words with their forms, the job-run record, the
// failed-runs and long-runs monitors over the newest runs (five pages of 100
// per job at most), and the source freshness monitor over each job's latest
// sources.json.

#include "Connectors/DeclaredForms.h"
#include "REST/KindQueries.h"
#include "Services/DbtCloud/DbtCloudClient.h"

#include <QtCore/QDateTime>

using DbtCloudMonitor = ServiceMonitor<DbtCloudClient>;

namespace DbtCloudKindIDs {
inline QString runs() { return QStringLiteral("dbtcloud.runs"); }
inline QString longRuns() { return QStringLiteral("dbtcloud.long-runs"); }
inline QString freshness() { return QStringLiteral("dbtcloud.freshness"); }
} // namespace DbtCloudKindIDs

// Declared ahead because the two types need each other: a query's reader takes filters by
// reference, and the filters are built from a query.
struct DbtCloudFilters;

// What a kind's query reads: its words (job: among them), and how it reads
// its own words beside job: into the filters.
struct DbtCloudQuery {
    QString kind;
    QStringList keys;
    // A plain function pointer, so a lambda with captures does not fit; whatever a reader needs
    // must come in through its two parameters.
    void (*read)(DbtCloudFilters &filters, const KeyValueFilters &words) = nullptr;

    // The query of a kind id; DbtCloudError's unknown kind for another.
    static const DbtCloudQuery &of(const QString &kind);
};

namespace DbtCloudQueries {
// These return references that dbtCard keeps inside long-lived closures, so the objects behind
// them must last as long as the kind table does.
const DbtCloudQuery &runs();
const DbtCloudQuery &longRuns();
const DbtCloudQuery &freshness();
} // namespace DbtCloudQueries

// The initializers are what a query means when it leaves a word out. A kind reads its own words,
// so the members of other kinds keep their defaults: a long-runs query still carries the run
// status "error", which says nothing about that query.
struct DbtCloudFilters {
    // Job ids as text. An empty list stands for all jobs of the account, not for none.
    QStringList jobs;
    QStringList runStatuses{QStringLiteral("error")};
    QString lookback = QStringLiteral("24h");
    // Whole minutes, so "over:2h" is held as 120.
    qint64 overMinutes = 60;
    QStringList freshness{QStringLiteral("error"), QStringLiteral("runtime-error")};

    // Throws DbtCloudError (unknownKind first).
    DbtCloudFilters(const QString &kind, const QString &body) : DbtCloudFilters(DbtCloudQuery::of(kind), body) {}
    DbtCloudFilters(const DbtCloudQuery &query, const QString &body);
    // Has to be spelled out because the constructors above suppress the implicit one. It gives all
    // jobs with the default words and cannot fail on a query.
    DbtCloudFilters() = default;

    // "error" → 20, "cancelled" → 30.
    static int statusCode(const QString &word);
    static const QStringList &runStatusWords();
    static const QStringList &lookbacks();
    static const QStringList &freshnessWords();

    // Compares member by member, and lists in order: the same two jobs held the other way round
    // make unequal filters.
    bool operator==(const DbtCloudFilters &) const = default;
};

// One run as the API's JSON gives it. Only id is a plain value; the rest are optional, so a reader
// must handle each one being absent. A new member also needs its line in wire(), or it is not read
// and keeps its initial value. Times stay as text and have to be parsed before they are compared.
struct DbtCloudRun : Wire::Record<DbtCloudRun> {
    struct Named : Wire::Record<Named> {
        std::optional<QString> name;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"name", &Named::name)); }
    };
    struct Trigger : Wire::Record<Trigger> {
        std::optional<QString> cause;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"cause", &Trigger::cause)); }
    };
    struct Step : Wire::Record<Step> {
        std::optional<qint64> index;
        std::optional<QString> name;
        std::optional<qint64> status;
        std::optional<QString> logs;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"index", &Step::index), Wire::field(u"name", &Step::name),
                                Wire::field(u"status", &Step::status), Wire::field(u"logs", &Step::logs));
        }
    };

    qint64 id = 0;
    std::optional<qint64> jobDefinitionID, projectID, status;
    std::optional<QString> statusHumanized, statusMessage, gitBranch, gitSHA, createdAt, startedAt, finishedAt, href;
    std::optional<bool> hasSourcesGenerated;
    std::optional<Named> job, environment;
    std::optional<Trigger> trigger;
    std::optional<QList<Step>> runSteps;

    static constexpr auto wire()
    {
        return Wire::fields(
            Wire::field(u"id", &DbtCloudRun::id), Wire::field(u"job_definition_id", &DbtCloudRun::jobDefinitionID),
            Wire::field(u"project_id", &DbtCloudRun::projectID), Wire::field(u"status", &DbtCloudRun::status),
            Wire::field(u"status_humanized", &DbtCloudRun::statusHumanized),
            Wire::field(u"status_message", &DbtCloudRun::statusMessage),
            Wire::field(u"git_branch", &DbtCloudRun::gitBranch), Wire::field(u"git_sha", &DbtCloudRun::gitSHA),
            Wire::field(u"created_at", &DbtCloudRun::createdAt), Wire::field(u"started_at", &DbtCloudRun::startedAt),
            Wire::field(u"finished_at", &DbtCloudRun::finishedAt), Wire::field(u"href", &DbtCloudRun::href),
            Wire::field(u"has_sources_generated", &DbtCloudRun::hasSourcesGenerated),
            Wire::field(u"job", &DbtCloudRun::job), Wire::field(u"environment", &DbtCloudRun::environment),
            Wire::field(u"trigger", &DbtCloudRun::trigger), Wire::field(u"run_steps", &DbtCloudRun::runSteps));
    }

    // Seconds from the start (or creation) to the end (or `now`).
    std::optional<double> elapsed(const QDateTime &now) const;
    bool isUnfinished() const;
    QString statusName() const;
    static QString statusName(std::optional<qint64> code);
    // The run's page: its href when it is a web address, else the place's.
    QString page(const DbtCloudPlace &place) const;

    // Cells are found by column position, so row() must give them in this order. The names matter
    // too: the provider looks up RUN_ID, JOB_ID and JOB as text, and its row lines use JOB, STATUS
    // and DURATION.
    static const QList<ResultColumn> &columns();
    ResultRow row(const QDateTime &now, const DbtCloudPlace &place) const;
};

namespace DbtCloudRuns {
// "include_related" = ["job","trigger","environment"].
URLEncoding::QueryItem related();
// What the paging brought back for all targets together. Three jobs cost at most 15 requests and
// 1500 runs; with no job named the account is the one target, at most 5 requests and 500 runs.
struct Recent {
    QList<DbtCloudRun> runs;
    // Once false, a missing run proves nothing: it may lie beyond the pages read.
    bool complete = true;
};
// The newest runs of each job (or of the account), 100 a page, until a run
// created before `since` or five pages a target. A page of runs already read
// ends a target's list incomplete; no run is kept twice.
Recent recent(const DbtCloudClient &client, const QStringList &jobs, const QList<URLEncoding::QueryItem> &parameters,
              const QDateTime &since);
// Whole seconds, truncated toward zero; none when not finite or beyond 64 bits.
ResultCell seconds(std::optional<double> value);
} // namespace DbtCloudRuns

// Holds one fixed instant, so every run in an answer is measured against the same time however
// long the paging takes.
class DbtCloudFailedRuns final : public DbtCloudMonitor {
public:
    DbtCloudFailedRuns(const QString &query, const QDateTime &now)
        : filters(DbtCloudQueries::runs(), query), now(now) {}
    DbtCloudFilters filters;
    QDateTime now;
    ResultSet run(const DbtCloudClient &client) const override;
};

// Needs the instant for runs that have not ended: one started 90 minutes ago has 5400 seconds
// elapsed, against a limit of 60 minutes, or 3600 seconds.
class DbtCloudLongRuns final : public DbtCloudMonitor {
public:
    DbtCloudLongRuns(const QString &query, const QDateTime &now)
        : filters(DbtCloudQueries::longRuns(), query), now(now) {}
    DbtCloudFilters filters;
    QDateTime now;
    ResultSet run(const DbtCloudClient &client) const override;
};

struct DbtCloudSource : Wire::Record<DbtCloudSource> {
    struct Period : Wire::Record<Period> {
        std::optional<qint64> count;
        std::optional<QString> period;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"count", &Period::count), Wire::field(u"period", &Period::period));
        }
        // "12 hours", "1 day".
        std::optional<QString> text() const;
    };
    struct Criteria : Wire::Record<Criteria> {
        std::optional<Period> warnAfter, errorAfter;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"warn_after", &Criteria::warnAfter),
                                Wire::field(u"error_after", &Criteria::errorAfter));
        }
    };
    QString uniqueID;
    std::optional<QString> status, maxLoadedAt, snapshottedAt;
    // Seconds, as stated in the file, so the age is that of the check and does not grow between
    // polls.
    std::optional<double> age;
    std::optional<Criteria> criteria;
    std::optional<QString> error;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"unique_id", &DbtCloudSource::uniqueID),
                            Wire::field(u"status", &DbtCloudSource::status),
                            Wire::field(u"max_loaded_at", &DbtCloudSource::maxLoadedAt),
                            Wire::field(u"snapshotted_at", &DbtCloudSource::snapshottedAt),
                            Wire::field(u"max_loaded_at_time_ago_in_s", &DbtCloudSource::age),
                            Wire::field(u"criteria", &DbtCloudSource::criteria),
                            Wire::field(u"error", &DbtCloudSource::error));
    }
};

struct DbtCloudArtifact : Wire::Record<DbtCloudArtifact> {
    QList<DbtCloudSource> results;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"results", &DbtCloudArtifact::results)); }
};

// Takes no current time, since ages come from the artifact. latestRuns() chooses the runs,
// results() reads the sources of one run, and row() joins a source with its run and place.
class DbtCloudFreshness final : public DbtCloudMonitor {
public:
    explicit DbtCloudFreshness(const QString &query) : filters(DbtCloudQueries::freshness(), query) {}
    DbtCloudFilters filters;

    struct Latest {
        QList<DbtCloudRun> runs; // newest first, one per job
        bool complete = true;    // false when a job may lie beyond the runs read
    };
    static Latest latestRuns(const DbtCloudClient &client, const QStringList &jobs);
    static QList<DbtCloudSource> results(const DbtCloudRun &run, const DbtCloudClient &client);
    // JOB_ID, SOURCE and STATUS must stay among these names: the provider's kind table identifies
    // a stale source by them.
    static const QList<ResultColumn> &columns();
    static ResultRow row(const DbtCloudSource &source, const DbtCloudRun &run, const DbtCloudPlace &place);
    ResultSet run(const DbtCloudClient &client) const override;
};

// ---------------------------------------------------------------- forms

struct DbtCloudRunsForm {
    QStringList jobs;
    // Must equal the default in DbtCloudFilters, where a query without a status word is read as
    // "error".
    QSet<QString> statuses{QStringLiteral("error")};
    QString lookback = QStringLiteral("24h");
    static auto form()
    {
        using F = DbtCloudRunsForm;
        namespace D = DeclaredForms;
        // The plus before the lambda turns it into a plain function pointer, the shape &overWords
        // has in the long-runs form. The lambda makes no exception for the default: "24h" gives
        // "lookback:24h".
        return D::fields(D::words(u"jobs", u"job", &F::jobs),
                         D::setUnlessDefault(u"statuses", u"status", &F::statuses, &DbtCloudFilters::runStatusWords),
                         D::written(u"lookback", &F::lookback, +[](const QString &lookback) {
                             return QStringList{QStringLiteral("lookback:") + lookback};
                         }));
    }
    static DbtCloudRunsForm read(const QString &query);
    QUENLARK_DECLARED_FORM(DbtCloudRunsForm);
};

struct DbtCloudLongRunsForm {
    QStringList jobs;
    // In minutes, with the same default as overMinutes in the filters.
    qint64 minutes = 60;
    static auto form()
    {
        using F = DbtCloudLongRunsForm;
        return DeclaredForms::fields(DeclaredForms::words(u"jobs", u"job", &F::jobs),
                                     DeclaredForms::written(u"minutes", &F::minutes, &overWords));
    }
    // "over:90m", "over:2h".
    static QStringList overWords(const qint64 &minutes);
    static DbtCloudLongRunsForm read(const QString &query);
    QUENLARK_DECLARED_FORM(DbtCloudLongRunsForm);
};

struct DbtCloudFreshnessForm {
    QStringList jobs;
    // The same two words as the filters' freshness default; change both together.
    QSet<QString> statuses{QStringLiteral("error"), QStringLiteral("runtime-error")};
    static auto form()
    {
        using F = DbtCloudFreshnessForm;
        return DeclaredForms::fields(
            DeclaredForms::words(u"jobs", u"job", &F::jobs),
            DeclaredForms::set(u"statuses", u"status", &F::statuses, &DbtCloudFilters::freshnessWords));
    }
    static DbtCloudFreshnessForm read(const QString &query);
    QUENLARK_DECLARED_FORM(DbtCloudFreshnessForm);
};
