#pragma once
// One run of a build or deployment pipeline as the hosted services' run
// monitors keep it in alert rows (the same fifteen columns for every
// service), read back from a saved row, titled and referenced, and made into
// an inbox item; and the tail of a run's log with its error and warning
// lines marked, shown in an item's detail.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Connectors/Rows.h"
#include "Support/Errors.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <utility>

struct PipelineRun {
    std::optional<QString> account;
    std::optional<QString> project;
    std::optional<QString> projectID;
    std::optional<QString> target;
    std::optional<QString> number;
    std::optional<QString> state;
    std::optional<QString> branch;
    std::optional<QString> commit;
    std::optional<QString> message;
    std::optional<QString> author;
    std::optional<QString> error;
    std::optional<QDateTime> created;
    std::optional<QDateTime> started;
    std::optional<QDateTime> finished;
    std::optional<QString> url;
    QString id;

    // The run of a saved alert row (dates read in the current time zone);
    // none when the row has no "ID".
    static std::optional<PipelineRun> fromSaved(const SavedFields &row);

    bool operator==(const PipelineRun &) const = default;
};

namespace PipelineRuns {

// The fifteen result columns of a run, "ACCOUNT" ... "ID" ("STARTED" is not among them).
const QList<ResultColumn> &columns();
// A run's cells in column order; dates as whole epoch seconds.
QList<ResultCell> cells(const PipelineRun &run);
// The first non-blank line of the commit message, or `otherwise`.
QString title(const PipelineRun &run, const QString &otherwise);
// "web #42 · production", with the branch when the run is stuck.
QString reference(const PipelineRun &run, bool stuck);

// What a service shows for a run's state word, and its tone.
using StateReading = std::function<std::pair<std::optional<QString>, ItemDetail::Tone>(const std::optional<QString> &)>;
// The facts of a run: Error, Branch, Commit (7 characters) and Duration.
QList<ItemDetailFact> facts(const PipelineRun &run);
// The inbox item of a saved run row; none when the row is no run.
std::optional<ItemDetail> item(const SavedFields &row, const StateReading &state, const QString &fallbackTitle);

// A stuck-build time "<n>m" or "<n>h" as minutes, 5 to 720; refused through
// `errors` (the service's invalid error) with the "for:" sentences.
qint64 minutes(const QString &text, ProviderError::InvalidThrower errors);

} // namespace PipelineRuns

// The last lines of a run's log.
struct LogTail {
    struct Line {
        QString text;
        bool isError = false;
        bool isWarning = false;
        bool operator==(const Line &) const = default;
    };

    QList<Line> lines;
    QString title;

    LogTail() = default;
    LogTail(QList<Line> lines, QString title) : lines(std::move(lines)), title(std::move(title)) {}
    // The whole log: colour escapes and carriage returns taken out, the last
    // `limit` lines kept (a final line feed adds no empty line), each marked
    // when it mentions "error" or "warn".
    static LogTail fromText(const QString &text, qsizetype limit, const QString &title);

    // "<h4>title</h4>\n<pre>lines</pre>", error and warning lines in spans;
    // none without lines. Control characters other than tab never reach it.
    std::optional<QString> html() const;

    // The text without C0 and C1 control characters other than tab and line
    // feed (what a terminal would act on rather than show).
    static QString printable(const QString &text);

    bool operator==(const LogTail &) const = default;
};
