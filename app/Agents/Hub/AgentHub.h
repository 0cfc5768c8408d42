#pragma once
// The application's one owner of coding-agent sessions: it records them in
// agents.json, starts and resumes agents in embedded terminals with their
// brief and the login shell's environment, follows them through their own
// logs and screens, publishes the state every view shows, checks which
// agents are installed and signed in, and ends every agent process when the
// application quits. Main thread only; blocking work runs on a pool.

#include "Agents/Hub/AgentSubjects.h"
#include "Agents/Hub/AgentTerminal.h"

#include "Agents/AgentSetupState.h"
#include "Agents/AgentState.h"

#include "Agents/AgentChoice.h"
#include "Agents/AgentConversation.h"
#include "Agents/AgentPeriod.h"
#include "Agents/AgentRecord.h"
#include "Agents/AgentSessionStore.h"
#include "Agents/AgentTelemetry.h"
#include "Support/Result.h"
#include "Transports/LoginEnvironment.h"
#include "Watch/AppPaths.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QThreadPool>
#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <optional>

class AgentChat;
class AgentConversationFeed;
class AgentSubjects;
class AgentTimers;
class QSettings;

// The install or sign-in command running in the setup terminal.
struct AgentSetupRun {
    AgentKind kind = AgentKind::claude;
    QString title;
    AgentTerminal *terminal = nullptr;
};

class AgentHub : public QObject {
    Q_OBJECT
public:
    struct Services {
        AppPaths paths;
        std::shared_ptr<AgentSubjects> subjects; // may be empty: no watch center
        QMap<QString, QString> environment;      // the application's own
        QString home;
        std::shared_ptr<QSettings> defaults;
        std::shared_ptr<AgentTimers> timers;
        // Reads the login shell's environment (blocking, off the main
        // thread); empty runs the user's shell.
        std::function<std::optional<LoginEnvironment>()> readLogin;
        // Our own executable, which the brief tells the agent it may run.
        QString executable;
        // How long the quit path waits for agents to end after the hang-up
        // before it kills them.
        int quitGraceMs = int(AgentTerminal::killDelayMs);
    };

    static constexpr qint64 pollMs = 2000;
    // A tour demo session turns from working to "your turn" this long after
    // it starts (the time its script takes to reach the question).
    static constexpr qint64 demoTurnMs = 6500;
    static constexpr qint64 probeTimeout = 15;

    explicit AgentHub(Services services, QObject *parent = nullptr);
    ~AgentHub() override;

    void start();
    // The application quits: every agent and the setup command are hung up,
    // waited for within the grace and killed if they remain. Records stay.
    void stopAll();

    // Published state.
    const QList<AgentRecord> &records() const { return m_records; }
    const QHash<QUuid, AgentActivity> &activities() const { return m_activities; }
    const QHash<QUuid, QString> &problems() const { return m_problems; }
    const QSet<QUuid> &preparing() const { return m_preparing; }
    const QSet<QUuid> &live() const { return m_live; }
    const QSet<QUuid> &asking() const { return m_asking; }
    const QHash<QUuid, QDateTime> &finishedAt() const { return m_finishedAt; }
    std::optional<QUuid> focusRequest() const { return m_focusRequest; }
    void clearFocusRequest();
    // Asks the views to bring a session forward.
    void requestFocus(const QUuid &id);
    const QHash<AgentKind, AgentSetupState> &setups() const { return m_setups; }
    const QList<AgentKind> &enabled() const { return m_enabled; }
    void setEnabled(QList<AgentKind> enabled);
    const std::optional<AgentSetupRun> &setupTask() const { return m_setupTask; }
    bool setupRunning() const { return m_setupRunning; }
    AgentConversationFeed &conversations() const { return *m_conversations; }
    const QString &workspace() const { return m_workspace; }
    // The application's preferences the hub reads its switches from.
    QSettings &defaults() const { return *m_services.defaults; }

    std::function<void(const QUuid &)> onAttention;

    // Lookups.
    std::optional<AgentRecord> record(const QUuid &id) const;
    AgentTerminal *terminal(const QUuid &id) const;
    void stop(const QUuid &id);
    void replace(const AgentRecord &record);
    std::optional<WatchDefinition> definition(const AgentRecord::Subject &subject) const;
    AgentRecord::Subject subject(const QString &monitorID) const;
    QUuid session(AgentKind kind, const AgentRecord::Subject &subject);
    QList<AgentKind> available() const;

    // Launching and resuming.
    QUuid launch(AgentKind kind, const AgentRecord::Subject &subject);
    void resume(const QUuid &id);

    // The guided tour's demo: an agent handed the tour's demo alert plays a
    // canned exchange in a shell script instead of running (AgentDemo.cpp).
    bool playsDemo(const AgentRecord::Subject &subject) const;
    // The tour ends: every demo session is hung up, its transcript deleted
    // and its record dropped.
    void endDemo();

    // Following.
    AgentState state(const QUuid &id) const;
    qsizetype needingYou() const;
    QList<AgentRecord> atWork() const;
    std::optional<AgentUsage> usage(const QUuid &id) const;
    std::optional<AgentRecord> record(const AgentConversationSummary &summary) const;
    AgentPeriod recent(const QDateTime &now) const;
    bool isMissing(AgentKind kind) const;
    std::optional<QString> conversationFile(const QUuid &id) const;
    void setAsking(const QUuid &id, bool asking);
    bool isResolved(const AgentRecord &record) const;
    AgentChat &chat(const QUuid &id);
    AgentChat *existingChat(const QUuid &id) const;
    // One poll of the running sessions' logs (the 2 s timer runs it).
    void poll();
    void apply(const QHash<QUuid, AgentReading> &readings);
    void closeSessions(const QList<WatchAlert> &alerts);

    // Setup.
    void checkSetup(bool rereadShell);
    static AgentSetupState setup(AgentKind kind, const LoginEnvironment &environment, double timeout = probeTimeout);
    void install(AgentKind kind, const AgentInstallOption &option);
    void signIn(AgentKind kind);
    void closeSetupTask();

    static QMap<QString, QString> terminalVariables(const LoginEnvironment &environment);
    const std::shared_ptr<AgentTimers> &timers() const { return m_services.timers; }
    // Waits (without blocking the main thread) for the login environment.
    void loginEnvironment(std::function<void(const LoginEnvironment &)> then);
    std::optional<LoginEnvironment> knownEnvironment() const { return m_knownEnvironment; }

Q_SIGNALS:
    void recordsChanged();
    void sessionsChanged(); // activities, problems, preparing, live, asking, finishedAt
    void focusRequestChanged();
    void setupsChanged();
    void enabledChanged();
    void setupChanged(); // setupTask, setupRunning
    void conversationsChanged();

private:
    void persist(const AgentRecord &record);
    void begin(const QUuid &id);
    void fail(const QUuid &id, const QString &text);
    void prepared(const QUuid &id, const AgentRecord &copy, const LoginEnvironment &environment);
    void spawn(const QUuid &id, const QString &executable, const QStringList &arguments,
               const LoginEnvironment &environment);
    void ended(const QUuid &id);
    QUuid launchDemo(AgentKind kind, const AgentRecord::Subject &subject);
    // Where a demo session's script writes its replies, in a folder of the
    // user's own; nothing when no such folder can be had.
    static std::optional<QString> demoTranscript(const QUuid &id);
    QString title(const AgentRecord::Subject &subject) const;
    AgentRecord described(AgentRecord record) const;
    AgentBrief::Session sessionFacts(const AgentRecord &record) const;
    QString workingFolder(const AgentRecord::Subject &subject) const;
    void startSetup(AgentKind kind, const QString &title,
                    std::function<std::optional<std::pair<QString, QStringList>>(const LoginEnvironment &)> command);
    void schedulePoll();
    // Runs work on the hub's pool; whatever it throws (an allocation failure
    // too) stays there and comes back to the main thread as the error.
    template <typename T>
    void offMain(std::function<T()> work, std::function<void(Result<T>)> then);

    Services m_services;
    QList<AgentRecord> m_records;
    QHash<QUuid, AgentActivity> m_activities;
    QHash<QUuid, QString> m_problems;
    QSet<QUuid> m_preparing;
    QSet<QUuid> m_live;
    std::optional<QUuid> m_focusRequest;
    QHash<QUuid, QDateTime> m_finishedAt;
    QSet<QUuid> m_asking;
    QHash<QUuid, AgentChat *> m_chats;
    QHash<AgentKind, AgentSetupState> m_setups;
    QList<AgentKind> m_enabled;
    std::optional<AgentSetupRun> m_setupTask;
    bool m_setupRunning = false;
    std::unique_ptr<AgentSessionStore> m_store;
    QString m_workspace;
    QString m_watches;
    AgentTelemetry m_telemetry;
    QHash<QUuid, AgentTerminal *> m_terminals;
    QHash<QUuid, QString> m_files;
    bool m_environmentReading = false;
    std::optional<LoginEnvironment> m_knownEnvironment;
    QList<std::function<void(const LoginEnvironment &)>> m_environmentWaiters;
    quint64 m_environmentGeneration = 0;
    bool m_isReading = false;
    bool m_started = false;
    QSet<QUuid> m_demoSessions;
    AgentConversationFeed *m_conversations = nullptr;
    QThreadPool m_pool;
    // Saves run one at a time, in the order asked, on their own thread.
    QThreadPool m_writes;
};
