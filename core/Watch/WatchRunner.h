#pragma once
// One check of one monitor: run its query through its provider, compare the
// rows (or their count) with what the previous check saved, decide what
// fires and save the new state. The runner schedules nothing, logs nothing
// and raises no alert; its caller does that with the outcome.

#include "Connectors/Connectors.h"
#include "Connectors/Rows.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <chrono>
#include <memory>
#include <optional>

class WatchStateStore;
struct WatchDefinition;

// What one check found.
struct WatchRunOutcome {
    QString watchID;
    QString fingerprint;
    QDateTime checkedAt;
    // Rows the provider returned; more exist when the result is truncated.
    qint64 matchCount = 0;
    // The rows that alert: at most WatchRunner::keptRows entering rows, or
    // the single breach row of a row-count monitor.
    QList<NewRow> newRows;
    // The leading rows of the result, whatever the rule.
    QList<NewRow> latestRows;
    // Every entering row (not capped), or 1 when a row-count rule fired.
    qint64 enteredCount = 0;
    bool isBaseline = false;
    // The monitor's unseen count after the check.
    qint64 unacknowledged = 0;
    // The store's version after this check's save; absent when nothing was saved.
    std::optional<qint64> stateVersion;
    QStringList warnings;
    ResultSet result;
    MonitorKind::Noun noun;
    // When the answer expects its next change; the scheduler wakes then.
    std::optional<QDateTime> nextChange;
    // Times of the kind's countdown column, ascending.
    QList<QDateTime> countdown;

    bool fired() const { return enteredCount > 0; }

    bool operator==(const WatchRunOutcome &) const = default;
};

class WatchRunner {
public:
    static constexpr qsizetype latestRows = 8;
    static constexpr qsizetype keptRows = 200;
    // How far before the previous check a row's freshness time may lie and
    // still let the row enter.
    static constexpr double freshnessGrace = 3600;
    static constexpr qsizetype shownRows = 20;

    explicit WatchRunner(std::shared_ptr<WatchStateStore> store);

    const std::shared_ptr<WatchStateStore> &store() const { return m_store; }

    // Blocking; call it off the main thread. Throws the error of the step
    // that failed (the unknown-kind error, the provider's own error, a missing
    // key column, a failed save); a failure never becomes an outcome.
    // `alertID`, when given, is the id the caller will give the alert this
    // check raises: the saved state waits for it (WatchStateStore::settle).
    WatchRunOutcome run(const WatchDefinition &definition, const ConnectorProvider &provider,
                        const QDateTime &now, const QUuid &alertID = QUuid()) const;

    // The first column whose name matches without regard to case.
    static std::optional<qsizetype> column(const std::optional<QString> &name, const QList<ResultColumn> &columns);

    // A cell read as seconds since 1970: the whole text a C-locale decimal or
    // hexadecimal floating-point number, no blanks around it. Infinite and
    // not-a-number values read as nothing.
    static std::optional<double> secondsValue(const ResultCell &cell);

    // The time one check of a kind may take: its own budget, else the default.
    static std::chrono::milliseconds budget(const std::optional<MonitorKind> &kind);

    // The warning of a result cut short that cannot be compared.
    static QString truncationWarning(qint64 fetched);

private:
    std::shared_ptr<WatchStateStore> m_store;
};
