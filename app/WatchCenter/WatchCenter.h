#pragma once
// The running application's single owner of the watch engine, on the main
// thread: it loads the monitors and follows the watches folder, starts due
// checks (at most three at once, on their own threads), records outcomes as
// alerts announced in bursts, serves the command line's request channel,
// reminds of expiring tokens, ends mutes, wakes snoozed alerts, and
// publishes monitor and alert state for every view. Blocking work runs on
// pools and comes back as a value; nothing throws out of this object.

#include "Alerts/AlertActions.h"
#include "Alerts/AlertInbox.h"
#include "Alerts/Snooze.h"
#include "Alerts/WatchAlert.h"
#include "Connectors/ConnectorProviders.h"
#include "Connectors/Connectors.h"
#include "Connectors/Rows.h"
#include "Connectors/Secrets.h"
#include "Connectors/TokenExpiry.h"
#include "Support/Clock.h"
#include "Support/Result.h"
#include "Watch/AppPaths.h"
#include "Connectors/Schedule.h"
#include "Watch/TokenRefusals.h"
#include "Connectors/WatchDefinition.h"

struct MonitorDraft;

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QThreadPool>
#include <QtCore/QTimeZone>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AlertStore;
class CheckDeadline;
class CheckLog;
class FolderChanges;
class HTTPFetching;
struct MacSources;
class QSettings;
class QSocketNotifier;
class WireConnecting;
class QTimer;
class WatchRunner;
class WatchScheduler;
class WatchStateStore;
struct CheckRecord;
struct DiagnosticReport;
struct SnowflakeCLI;
struct WatchRunOutcome;

// The outcome of one queued write, filled on the main thread when the write
// and its fold are done. Several callers may wait on the same ticket.
template <typename T>
class WriteTicket {
public:
    bool isDone() const { return m_done; }
    bool succeeded() const { return m_done && !m_error; }
    const std::optional<T> &value() const { return m_value; }
    const std::optional<QString> &error() const { return m_error; }
    void whenDone(std::function<void(const WriteTicket &)> callback)
    {
        if (m_done)
            callback(*this);
        else
            m_waiters.append(std::move(callback));
    }
    void succeed(T value) { m_value = std::move(value); finish(); }
    void fail(QString error) { m_error = std::move(error); finish(); }

private:
    void finish()
    {
        m_done = true;
        const auto waiters = std::exchange(m_waiters, {});
        for (const auto &waiter : waiters)
            waiter(*this);
    }
    bool m_done = false;
    std::optional<T> m_value;
    std::optional<QString> m_error;
    QList<std::function<void(const WriteTicket &)>> m_waiters;
};

template <typename T>
using WriteHandle = std::shared_ptr<WriteTicket<T>>;

class WatchCenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool systemPaused READ systemPaused NOTIFY systemPausedChanged)
    Q_PROPERTY(QString lastActionError READ lastActionError NOTIFY actionFailed)
public:
    struct FoundRow {
        NewRow row;
        QDateTime foundAt;
        bool operator==(const FoundRow &) const = default;
    };

    struct Item {
        QString id;
        QString name;
        std::optional<QString> connection;
        std::optional<QString> connectionLabel;
        std::optional<QString> database;
        std::optional<QString> schema;
        QStringList tables;
        QList<ItemDetailFact> context;
        QString provider = QStringLiteral("snowflake");
        std::optional<QString> openTitle;
        std::optional<MonitorKind> kind;
        MonitorKind::Noun noun = MonitorKind::Noun::row();
        std::optional<Schedule> schedule;
        bool isPaused = false;
        std::optional<qint64> matchCount;
        std::optional<QDateTime> lastChecked;
        bool isRunning = false;
        std::optional<QString> fileError;
        std::optional<QString> runError;
        std::optional<QString> runErrorSettings;
        QStringList warnings;
        qint64 unacknowledged = 0;
        QList<FoundRow> recentRows;
        QList<FoundRow> latestRows;
        QList<QDateTime> countdown;
        bool operator==(const Item &) const = default;
    };

    struct Rows {
        ResultSet result;
        QDateTime checkedAt;
        bool operator==(const Rows &) const = default;
    };

    struct CheckPoint {
        QDateTime date;
        qint64 count = 0;
        qint64 entered = 0;
        bool operator==(const CheckPoint &) const = default;
    };

    enum class NotchMode { always, onAlert };
    static QString notchModeText(NotchMode mode);
    static std::optional<NotchMode> notchModeFromText(const QString &text);

    struct Fire {
        QString watchID;
        QString name;
        qint64 entered = 0;
        std::optional<QString> sound;
        bool operator==(const Fire &) const = default;
    };

    enum class Hold { system };

    struct Added {
        QString connector;
        QString templateID;
        bool operator==(const Added &) const = default;
    };

    class SaveConflict : public QuenlarkError {
    public:
        QString message() const override;
    };

    // What the center is built from. Tests replace the clock, the registry and
    // the defaults file; the application passes its own.
    struct Services {
        AppPaths paths;
        std::shared_ptr<QSettings> defaults;
        std::shared_ptr<HTTPFetching> http;
        SecretStorePointer secrets;
        std::shared_ptr<const SnowflakeCLI> snowflakeCLI;
        // Runs Snowflake statements; empty makes the SQL API client over the
        // network.
        std::shared_ptr<StatementExecuting> snowflakeStatements;
        std::shared_ptr<const Clock> clock;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
        // This computer's own sources (calendar folders, taskbar badges);
        // empty uses the process-wide ones.
        std::shared_ptr<MacSources> mac;
        // How the mail connector opens its TLS streams; empty opens them with
        // the system's trust store to the real hosts.
        std::shared_ptr<WireConnecting> wire;
        // Builds a fresh registry; empty builds the application's own.
        std::function<ConnectorRegistry()> registry;
        // False in tests: the tick and the burst's end are driven by hand.
        bool timers = true;
    };

    static constexpr qsizetype dueLimit = 3;
    static constexpr qint64 burstWindowMs = 1500;
    static constexpr qsizetype historyLength = 240;
    static constexpr qsizetype recentLimit = 20;
    static constexpr qint64 wakeRetryWait = 30;
    static constexpr qint64 changeDelayMs = 2000;
    // The watches folder is listed when the kernel reports a change in it,
    // and in full at least this often, for the changes no notification
    // reports (a network folder, a file changed through a hard link).
    static constexpr qint64 fullScanSeconds = 60;
    // The tick runs when a job has something to do and at least this often;
    // every second while the watches folder or the request channel cannot
    // be followed through notifications. A notification brings it forward,
    // at most this often.
    static constexpr qint64 longestTickWaitMs = 10000;
    static constexpr qint64 pollingTickWaitMs = 1000;
    static constexpr qint64 notifiedTickGapMs = 250;
    // A batch of fired alerts that could not be stored is tried again after
    // this many seconds, doubling up to the cap.
    static constexpr qint64 saveRetryFirst = 2;
    static constexpr qint64 saveRetryCap = 60;
    static const QString tokenFirePrefix;

    explicit WatchCenter(Services services, QObject *parent = nullptr);
    ~WatchCenter() override;

    void start(bool polling, std::optional<AlertInbox> serving);
    // The support report of the running application: its monitors as the
    // center holds them (with their last errors), its connectors and the
    // failed checks of the last seven days in its check log.
    DiagnosticReport diagnosticReport() const;
    void importSnowflakeConnections();

    // One pass of the tick's jobs; tests call it after moving the clock.
    void tick();
    // When the tick timer runs next: the next due check, burst end, save
    // retry, mute end, snooze end or day change, and no later than the
    // longest wait.
    QDateTime nextTick() const;

    // The quit path: drops the burst's announcement, stores its alerts and
    // waits at most `timeoutMs`. False (and a log line) when they were not
    // all stored in time.
    bool saveBeforeQuit(int timeoutMs);
    // The quit path's first step: cancels every running check (each ends
    // within a fraction of a second, raising, clearing and logging nothing)
    // and starts no other.
    void cancelChecks();

    // Where things are stored and the preferences, as the center was given
    // them (the agent hub keeps its sessions beside the state).
    const AppPaths &paths() const { return m_services.paths; }
    const std::shared_ptr<QSettings> &defaults() const { return m_services.defaults; }

    // Published state.
    const QList<Item> &items() const { return m_items; }
    const QHash<QString, Rows> &rows() const { return m_rows; }
    const QHash<QString, QList<CheckPoint>> &history() const { return m_history; }
    const QMap<QString, NotchMode> &notchModes() const { return m_notchModes; }
    const QSet<QString> &inNotchNow() const { return m_inNotchNow; }
    const QList<WatchAlert> &alerts() const { return m_alerts; }
    const std::optional<MuteWindow> &mute() const { return m_mute; }
    const QList<TokenReminder> &tokenReminders() const { return m_tokenReminders; }
    const QList<WatchAlert> &pendingAlerts() const { return m_pendingAlerts; }
    const QList<QString> &sessionWarnings() const { return m_sessionWarnings; }
    const TokenRefusals &tokenRefusals() const { return m_tokenRefusals; }
    const QSet<Added> &addedRecommended() const { return m_addedRecommended; }
    void setAddedRecommended(QSet<Added> added);
    bool systemPaused() const { return m_systemPaused; }
    QString lastActionError() const { return m_lastActionError; }
    std::optional<WatchDefinition> definition(const QString &id) const;
    const Item *item(const QString &id) const;
    // Changes whenever monitors are loaded, added or removed (not at a
    // check): what is worked out from the monitors' files alone is worked
    // out again only then.
    qint64 monitorsVersion() const { return m_monitorsVersion; }
    CheckLog &checkLog() const { return *m_checkLog; }
    bool isServingInbox() const { return m_servingInbox; }

    std::function<void(const QList<Fire> &)> onFire;

    // Notch modes and the notch's cells.
    void setNotchMode(const QString &id, NotchMode mode);
    void setInNotchNow(const QSet<QString> &ids);

    // Checks.
    void checkNow(const QString &id);
    // The scheduler's next due time of a monitor; none when it has none.
    std::optional<QDateTime> nextDue(const QString &id) const;
    void checkAllNow();
    void checkNow(const QList<Item> &monitors);
    void checkNowProvider(const QString &provider);
    void checkTimeDriven();
    // A provider whose data lives on this computer announced a change: its
    // monitors are checked 2 s after the last announcement.
    void providerAnnouncedChange(const QString &provider);
    // Follows the folder of every saved calendar and reminders connector not
    // followed yet: a change in one announces both providers' change.
    void followCalendarFolders();

    // Alert writes and actions.
    WriteHandle<std::optional<AlertAction::Outcome>> perform(const AlertAction &action, const QUuid &alertID);
    void setStatus(const QUuid &alertID, WatchAlert::Status status);
    void snooze(const QUuid &alertID, const QuietPeriod &period);
    void addNote(const QUuid &alertID, const QString &note);
    WriteHandle<AlertAction::MonitorAcknowledged> acknowledge(const QString &watchID);
    void acknowledgeAll();
    void applyUnacknowledged(qint64 unacknowledged, qint64 version, const QString &watchID);
    std::optional<WatchAlert> newestOpenAlert(const QString &watchID) const;
    std::optional<WatchAlert> newestNewAlert(const QString &watchID) const;
    std::optional<QString> snoozeLabel(const WatchAlert &alert, const QDateTime &now) const;
    // Every write queued so far has ended.
    bool writesIdle() const { return !m_writing && m_writeQueue.isEmpty(); }

    // Mute.
    WriteHandle<std::optional<MuteWindow>> setMute(const std::optional<QDateTime> &until);
    void toggleMute(const QDateTime &now);

    // Monitor and connector edits.
    void setPaused(bool paused);
    std::optional<Hold> hold() const;
    std::optional<Hold> holdOf(const QString &id) const;
    void setPausedMonitor(const QString &id, bool paused);
    void deleteMonitor(const QString &id);
    // Blocking file work of one small file; throws SaveConflict or the
    // file system's error.
    QString save(const QString &fileText, const QString &nameForNewFile, const std::optional<QString> &replacing,
                 const std::optional<QString> &expecting);
    // A fresh registry over the center's services (views name providers
    // and build forms from it).
    ConnectorRegistry makeRegistry() const;

    // Runs a draft once through a fresh registry, off the main thread; `then`
    // gets its rows or the error's sentence. Nothing is stored.
    void test(const MonitorDraft &draft, std::function<void(Result<ResultSet>)> then);
    // Loads a monitor's current rows for its dashboard, once. An answer for a
    // file that changed meanwhile, or a second load, is dropped. `then` gets
    // true when rows were stored.
    void loadRows(const QString &id, std::function<void(Result<bool>)> then = {});
    std::optional<Connector> connectorOf(const QString &id) const;
    QList<Item> monitorsUsing(const Connector &connector) const;
    // Removes the connector through its provider. Once the connectors file no
    // longer holds it the removal counts as done: a secret the keyring would
    // not let go is answered as a warning sentence instead of a failure.
    std::optional<QString> removeConnector(const Connector &connector);
    void updateConnector(const Connector &connector, const QMap<QString, QString> &values);
    void saveAddedRecommended();

    // The tour's demo monitor, never stored.
    void startDemo();
    void fireDemo();
    void endDemo();
    std::optional<WatchAlert> demoAlert() const;

Q_SIGNALS:
    void itemsChanged();
    void rowsChanged();
    void historyChanged();
    void notchModesChanged();
    void inNotchNowChanged();
    void alertsChanged();
    void muteChanged();
    void tokenRemindersChanged();
    void systemPausedChanged();
    // Something the views read changed without a property of its own (the
    // token verdicts).
    void stateChanged();
    void checkLogged();
    // A burst was announced (alongside onFire).
    void fired(const QList<WatchCenter::Fire> &fires);
    // An action the user took could not be carried out; the sentence says why.
    void actionFailed(const QString &message);

private:
    template <typename T>
    WriteHandle<T> writeAlerts(std::function<T(AlertStore &, WatchStateStore &)> body,
                               std::function<void(const T &)> fold);
    void pumpWrites();
    template <typename T>
    void offMain(QThreadPool &pool, std::function<T()> body, std::function<void(Result<T>)> then);

    QDateTime now() const { return m_services.clock->now(); }
    Item *itemRef(const QString &id);
    // Every change of m_items's order or members ends here: the index by id
    // follows it, so a check finds its item without a scan.
    void indexItems();
    void publishItems() { Q_EMIT itemsChanged(); }
    void reportFailure(const QString &message);

    // Reload and merge.
    void reloadIfChanged();
    void merge(const QList<WatchAlert> &updated);
    WatchAlert adopted(const WatchAlert &alert) const;

    // Notch modes and recent rows.
    void assignNotchModes();
    void saveNotchModes();
    void restoreRecentRows(const QString &id);
    void followNew(const WatchAlert &old, const WatchAlert &updated);
    void surface(const QList<NewRow> &rows, const QDateTime &at, const QString &id);

    // The tick timer.
    void startTicking();
    void armTick();
    void requestArm();
    void folderNotified();

    // Runs.
    void startDueWatches();
    void scheduleRunnable(const QDateTime &now);
    bool isCurrent(const WatchDefinition &definition) const;
    void dropStale(const QString &id);
    // A check whose alert is not raised (stale, or nothing to show) keeps its
    // saved state without waiting for the alert.
    void settleUnraised(const QUuid &alertID);
    // Cancels the running checks of monitors whose file was edited or removed.
    void cancelEditedChecks();
    void logCheck(const CheckRecord &record);
    void record(const WatchRunOutcome &outcome, const WatchDefinition &definition, const QUuid &alertID);
    void endBurstSoon();
    void endBurstIfDue();
    void endBurst();
    void savePendingAlerts();
    void announce(const QList<Fire> &fires);

    void loadTokenRefusals();
    void serveInbox();
    void remindOfExpiringTokens();
    void endMuteWhenOver();
    void wakeSnoozes();

    bool isDemoAlert(const QUuid &id) const;
    void changeDemo(WatchAlert::Status status);

    Services m_services;
    QString m_alertsFile;
    std::shared_ptr<WatchStateStore> m_store;
    std::shared_ptr<AlertStore> m_alertStore;
    std::shared_ptr<CheckLog> m_checkLog;
    std::shared_ptr<WatchRunner> m_runner;
    std::unique_ptr<WatchScheduler> m_scheduler;

    QList<Item> m_items;
    QHash<QString, qsizetype> m_itemIndex;
    qint64 m_monitorsVersion = 0;
    QHash<QString, Rows> m_rows;
    QHash<QString, QList<CheckPoint>> m_history;
    QMap<QString, NotchMode> m_notchModes;
    QSet<QString> m_inNotchNow;
    QList<WatchAlert> m_alerts;
    std::optional<MuteWindow> m_mute;
    QList<TokenReminder> m_tokenReminders;
    QSet<Added> m_addedRecommended;
    bool m_systemPaused = false;
    QString m_lastActionError;

    QHash<QString, WatchDefinition> m_definitions;
    std::optional<QMap<QString, QString>> m_folderSignature;
    std::unique_ptr<FolderChanges> m_folderChanges;
    std::unique_ptr<FolderChanges> m_inboxChanges;
    std::optional<QDateTime> m_lastFullScan;
    std::optional<AlertInbox> m_inbox;
    bool m_servingInbox = false;
    AppliedRequests m_appliedRequests;
    QList<Fire> m_pendingFires;
    QList<WatchAlert> m_pendingAlerts;
    std::optional<QDateTime> m_burstEnds;
    // A batch whose write failed, kept with the fires it would announce.
    struct HeldBatch {
        QList<WatchAlert> alerts;
        QList<Fire> fires;
    };
    QList<HeldBatch> m_unsaved;
    qint64 m_saveRetryDelay = saveRetryFirst;
    std::optional<QDateTime> m_saveRetryAt;
    bool m_saving = false;
    bool m_waking = false;
    QDateTime m_wakeAgain;
    QHash<QString, qint64> m_appliedVersions;
    QStringList m_sessionWarnings;
    TokenRefusals m_tokenRefusals;
    std::optional<std::pair<std::optional<QDateTime>, QDateTime>> m_tokenSignature;
    QHash<QString, QDateTime> m_announcedChanges;
    QSet<QString> m_followedFolders;
    bool m_started = false;

    QList<std::function<void(std::function<void()>)>> m_writeQueue;
    bool m_writing = false;

    QThreadPool m_checks;
    // The deadline of each running check and the monitor as it runs, by id.
    struct RunningCheck {
        std::shared_ptr<CheckDeadline> deadline;
        WatchDefinition definition;
    };
    QHash<QString, RunningCheck> m_running;
    bool m_checksStopped = false;
    QThreadPool m_writer;
    QThreadPool m_reads;
    QTimer *m_tick = nullptr;
    QList<QSocketNotifier *> m_notifiers;
    QElapsedTimer m_sinceTick;
    bool m_tickNotified = false;
    bool m_armQueued = false;
    QTimer *m_burstTimer = nullptr;
};

size_t qHash(const WatchCenter::Added &added, size_t seed = 0);
