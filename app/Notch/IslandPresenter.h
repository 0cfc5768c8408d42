#pragma once
// The island's side of the notch presenter: while the island is the surface
// (the "rings" style), it keeps the island on the saved screen, edge and
// place along that edge, republishes its cells whenever the watch center or
// the agent hub change (and every 5 s while it is open), opens it on the
// cell of a monitor that fired, and carries out the island's cell actions:
// open, hold to acknowledge or to end the mute, check now, settings.

#include "Notch/IslandAttention.h"
#include "Notch/IslandCells.h"
#include "Notch/LocalRuntimePoller.h"
#include "Notch/UsageResetWatcher.h"
#include "Notch/NotchController.h"

#include "Inbox/DelayScheduler.h"
#include "Shell/LaunchServices.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

class QSettings;

class IslandPresenter : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 clockMs = 5000;
    // Changes of the monitors (checks starting and ending) are published
    // together, this long after the first: the folded island shows only its
    // pill, the open one its cells.
    static constexpr qint64 foldedGatherMs = 2000;
    static constexpr qint64 openGatherMs = 250;

    IslandPresenter(NotchController &controller, WatchCenter &center, AgentHubbing *hub,
                    std::shared_ptr<QSettings> defaults, std::shared_ptr<DelayScheduler> scheduler,
                    QObject *parent = nullptr);
    ~IslandPresenter() override;

    // The island became the surface: placed from the saved choices,
    // published, and republished as things change until hide().
    void show();
    void hide();
    bool isActive() const { return m_active; }
    void attach(const NotchHost &host) { m_host = host; }

    void publish();
    void peek(const QList<WatchCenter::Fire> &fires);
    void greet();
    void attention();
    // An agent session asks a question or is done.
    void agentAsks(const QUuid &session);
    // Hands a monitor (and its alert, when one is given) to an agent of that
    // kind and opens the session's card on the monitor's cell.
    void ask(const QString &kind, const std::optional<QUuid> &alert, const QString &monitor);
    // The developer preview: the island pins itself open on its first
    // monitor and, a moment later, asks an agent about it.
    void askFirst(const QString &kind);
    static constexpr qint64 askFirstPeekMs = 3000;
    static constexpr qint64 askFirstDelayMs = 1500;
    // The saved preferences changed: the display and the edge are applied again.
    void defaultsChanged();
    // Saves the edge, places the island there and reports it.
    void move(NotchEdge edge);

    // The sound of a burst (tests replace it).
    std::function<void(const QString &sound)> play;
    // Brings the terminal of an agent's process to the front.
    std::function<void(qint32 pid)> focusProcess;
    // Set by the onboarding while it is open.
    std::function<void(NotchEdge)> onEdgeChange;

    // The context menu's entries: "Mute Alerts" with its lengths, and
    // "End Mute (… left)" while a mute runs past `now`.
    QList<NotchController::MenuEntry> muteEntries(const QDateTime &now) const;

    const IslandCells::Publication &published() const { return m_published; }
    // How many cells fit along the island's edge of its screen.
    int capacity() const;
    // The local model runtime asked while the island is shown; its address
    // is the preference "localRuntimeAddress" (empty: not asked).
    LocalRuntimePoller &runtime() { return m_runtime; }
    static constexpr const char *runtimeAddressKey = "localRuntimeAddress";

private:
    void wire();
    void wireCard();
    void observe();
    void tick();
    void itemsChanged();
    void applyDisplay();
    void applyEdge();
    void applyRuntimeAddress();
    QList<NotchCell> usageCells(const QDateTime &now, const QTimeZone &zone);
    void place(NotchEdge edge);
    void remember(double offset);
    std::optional<QString> savedText(const QString &key) const;
    IslandCells::Input input(const QDateTime &now) const;
    QList<AgentKind> agentsOn(const QString &monitor) const;
    void openCell(const QString &id);

    NotchController &m_controller;
    QPointer<WatchCenter> m_center;
    AgentHubbing *m_hub = nullptr;
    std::shared_ptr<QSettings> m_defaults;
    std::shared_ptr<DelayScheduler> m_scheduler;
    NotchHost m_host;
    IslandAttention m_attention;
    IslandCells::Publication m_published;
    bool m_active = false;
    bool m_observing = false;
    bool m_wasExpanded = false;
    bool m_itemsPending = false;
    DelayScheduler::Handle m_clock = 0;
    // The connector kinds that describe their rows' items (IslandPresenter.cpp).
    struct DetailLookup;
    std::shared_ptr<DetailLookup> m_details;
    LocalRuntimePoller m_runtime;
    UsageResetWatcher m_resets;
    QList<ProviderSnapshot> m_usageShown; // the usage cells last published, for their places
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
