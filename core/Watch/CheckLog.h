#pragma once
// The daily check log: one JSON line per finished check, in one file per UTC
// day inside the "checks" folder beside the state file. It keeps 62 days and
// at most 5,000 lines a day, and is only ever appended to (never rewritten),
// so the application and a command-line report may share the folder.

#include "Support/Errors.h"
#include "Watch/WatchScheduler.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>

struct CheckDigest;
struct WatchDefinition;
struct WatchRunOutcome;

struct CheckRecord {
    // How a check ended; the stored text is the case name.
    enum class Outcome { quiet, fired, baseline, truncated, failed, throttled, transient };
    using ErrorCategory = CheckErrorCategory;

    QString watchID;
    QString provider; // the part of the kind before its first "."
    QString kind;
    std::optional<QString> connector; // absent: the provider's default connector
    QDateTime startedAt;              // UTC, whole seconds
    double duration = 0;              // seconds, >= 0, whole milliseconds
    Outcome outcome = Outcome::quiet;
    std::optional<qint64> matching; // set for checks that ran
    std::optional<qint64> entered;  // set for checks that ran
    std::optional<ErrorCategory> error; // set for failures

    CheckRecord() = default;
    // Stores the fields with startedAt floored to the second and the duration
    // clamped at 0 and rounded to the millisecond.
    CheckRecord(QString watchID, QString provider, QString kind, std::optional<QString> connector,
                const QDateTime &startedAt, double duration, Outcome outcome, std::optional<qint64> matching,
                std::optional<qint64> entered, std::optional<ErrorCategory> error);

    // A check that ran. The outcome is baseline when only a baseline was
    // recorded, fired when rows entered, truncated when no state was saved
    // (the answer was cut short or incomplete), else quiet.
    static CheckRecord ran(const WatchDefinition &watch, const QDateTime &startedAt, const QDateTime &finishedAt,
                           const WatchRunOutcome &outcome);

    // A check that failed, as the scheduler took it (throttled, transient,
    // else failed); the category comes from the error. A cancelled check is
    // not a failure and is not logged.
    static CheckRecord failed(const WatchDefinition &watch, const QDateTime &startedAt,
                              const QDateTime &finishedAt, const std::exception &failure,
                              WatchScheduler::Completion completion);

    static bool isError(Outcome outcome);
    static QString outcomeName(Outcome outcome);
    static std::optional<Outcome> outcomeNamed(QStringView name);
    static const QList<Outcome> &allOutcomes();

    // The stored text: "auth", "not-found", "rate-limited", ...
    static QString categoryName(ErrorCategory category);
    // A stored text back to its category; a word that names none is other.
    static ErrorCategory categoryNamed(QStringView name);
    // What dashboards and the command line show: "Authentication", "Not found", ...
    static QString categoryTitle(ErrorCategory category);
    static const QList<ErrorCategory> &allCategories();

    // The one classification of failures every connector shares.
    static ErrorCategory category(const std::exception &error);
    static ErrorCategory category(int httpStatus);

    // The record as one compact JSON object with sorted keys (no line feed).
    QByteArray jsonLine() const;
    // A line back to its record; nothing (and the reason in `problem`) when it
    // is not one this version reads.
    static std::optional<CheckRecord> fromJSONLine(QByteArrayView line, QString *problem = nullptr);

    bool operator==(const CheckRecord &) const = default;
};

class CheckLogError : public QuenlarkError {
public:
    enum class Case { dayFull };

    static CheckLogError dayFull(QString day) { return CheckLogError(std::move(day)); }

    Case errorCase() const { return Case::dayFull; }
    const QString &day() const { return m_day; }
    QString message() const override;

    bool operator==(const CheckLogError &other) const { return m_day == other.m_day; }

private:
    explicit CheckLogError(QString day) : m_day(std::move(day)) {}
    QString m_day;
};

// Every operation runs alone: a log object is safe to share between threads.
class CheckLog {
public:
    static constexpr int version = 1;
    static constexpr int retentionDays = 62;
    static constexpr int dailyLimit = 5000;

    // Touches no file until the first operation. The application and the
    // command line's report open it over AppPaths::checkLogFolder().
    explicit CheckLog(QString folder);

    const QString &folder() const { return m_folder; }

    // Writes one record to the file of its start day. Prunes first on the
    // first append of each UTC day of `now`. Throws on failure, and
    // CheckLogError::dayFull when that day already holds 5,000 lines (the
    // record is then counted among the day's dropped ones).
    void append(const CheckRecord &record, const QDateTime &now);

    // The checks a full day could not take, counted per day.
    struct Dropped {
        QString day;
        qint64 count = 0;
        // "The check log for 2026-12-15 was full (5000 checks); 1200 later
        // checks that day were not logged."
        QString sentence() const;
        bool operator==(const Dropped &) const = default;
    };
    // The drops of the days that are over by `now` (or of every day, today
    // included, when `all`), each day handed out once and then forgotten, so
    // a caller says a day's drops in one line. Oldest day first.
    QList<Dropped> takeDropped(const QDateTime &now, bool all = false);
    // Every record started at or after `since`, oldest first. Never fails.
    QList<CheckRecord> records(const QDateTime &since);
    // The digests of the day files from `since`'s UTC day on, oldest day
    // first; checks before `since` are left to the reader to skip. A day
    // file is read again only when it changed, and only its new lines when
    // it grew (the log is only appended to), so a reader asking again reads
    // today's file alone; the records themselves are not kept.
    QList<std::shared_ptr<const CheckDigest>> digests(const QDateTime &since);
    // The start of the oldest readable record, or nothing.
    std::optional<QDateTime> earliest();
    // Removes the day files before the retention window. Throws on failure.
    void prune(const QDateTime &now);

    // "2026-12-15": the UTC calendar day of a time.
    static QString dayName(const QDateTime &time);
    // Whether a file name is a day name followed by ".jsonl" (shape only).
    static bool isDayFileName(QStringView fileName);

private:
    QStringList listDays() const;
    QString dayPath(const QString &day) const;
    qint64 lineCount(const QString &day);
    const QList<CheckRecord> &recordsOf(const QString &day);
    std::shared_ptr<const CheckDigest> digestOf(const QString &day);
    void pruneLocked(const QDateTime &now);

    QString m_folder;
    std::mutex m_mutex;
    QHash<QString, QList<CheckRecord>> m_cache;
    struct DigestedFile {
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = 0;     // the file's size when read
        qint64 whole = 0;    // the bytes up to its last whole line
        qint64 modified = 0; // nanoseconds
        QByteArray head;     // its first bytes: a file put in its place reads anew
        std::shared_ptr<const CheckDigest> base;  // its whole lines
        std::shared_ptr<const CheckDigest> shown; // and a last line without its end
    };
    QHash<QString, DigestedFile> m_digests;
    QHash<QString, qint64> m_lineCounts;
    QHash<QString, qint64> m_dropped;
    std::optional<QString> m_prunedOn;
};
