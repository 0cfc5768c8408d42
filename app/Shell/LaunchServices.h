#pragma once
// What the start-up wires together but does not build itself: the settings
// window, the notch presenter (the island or the edge bar), the agent hub,
// the welcome window, the tour and the inbox hot key. Each is an interface
// here; until its own area lands, a do-nothing implementation stands in, and
// each later area plugs its own in through LaunchServices.

#include "Settings/Navigation/SettingsSection.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QHash>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <QtCore/QSettings>

#include <functional>
#include <memory>
#include <optional>

class AgentHubViewing;

enum class TourEvent { settingsOpened, inboxOpened };

class LaunchRoutes;
class UpdateController;
class AgentHubbing;
class InboxModel;

// What a settings preview is handed: the switches of the process and the
// agent hub its pages may start or resume sessions on.
struct SettingsPreviewHost {
    QHash<QString, QString> environment;
    AgentHubbing *hub = nullptr;
};

// The settings window and the routes into it.
class SettingsWindowing {
public:
    virtual ~SettingsWindowing() = default;
    virtual void show(bool activating) = 0;
    virtual void toggle() = 0;
    virtual void setSection(SettingsSection section) = 0;
    virtual void setGeneralAnchor(GeneralAnchor anchor) = 0;
    virtual void openMonitorsList() = 0;
    virtual void openMonitor(const QString &id) = 0;
    virtual void openAgentsList() = 0;
    virtual void openAlertsList() = 0;
    virtual void openAlert(const QUuid &id) = 0;
    virtual void openAgent(const QString &sessionID) = 0;
    virtual void openConnectorsList() = 0;
    virtual void editConnector(const QString &provider, const QString &name) = 0;
    virtual void addConnector(const QString &provider) = 0;
    // The monitors' and the connectors' choosers of what to add.
    virtual void openMonitorChooser() { openMonitorsList(); }
    virtual void openConnectorChooser() { openConnectorsList(); }
    // The pages a guided tour opened go back to their lists: the demo
    // alert's page while it shows, and the choosers. The section stays.
    virtual void leaveTourPages(const std::optional<QUuid> &demoAlert) { Q_UNUSED(demoAlert); }
    // Opens the preview page of that name (QUENLARK_SETTINGS_PREVIEW) and
    // shows the window without taking the focus.
    virtual void openPreview(const QString &page, const SettingsPreviewHost &host)
    {
        Q_UNUSED(page);
        Q_UNUSED(host);
        show(false);
    }
};

class AgentHub;

// The agent hub: coding agents launched about monitors and alerts.
class AgentHubbing {
public:
    struct Record {
        QString id;
        std::optional<QString> monitorID;
        std::optional<QUuid> alertID;
    };
    virtual ~AgentHubbing() = default;
    virtual void start() = 0;
    // Ends every agent process (hang-up, then a forced stop after 3 s),
    // waiting for them; the process exits right after.
    virtual void stopAll() = 0;
    virtual bool isMissing(const QString &kind) const = 0;
    virtual std::optional<QString> session(const QString &kind, const std::optional<QUuid> &alert,
                                           const QString &monitorID) = 0;
    virtual std::optional<Record> record(const QString &sessionID) const = 0;
    virtual void focus(const QString &sessionID) = 0;
    // The short names of the agent kinds found on this computer.
    virtual QStringList available() const = 0;
    // The ids of the session records the hub publishes, in its order.
    virtual QStringList recordIDs() const { return {}; }
    // Starts the recorded session again.
    virtual void resume(const QString &sessionID) { Q_UNUSED(sessionID); }
    // The hub itself, for the agent views; none in the stand-in.
    virtual AgentHub *agentHub() { return nullptr; }
    // What the agent views read from the hub and call on it; none while the
    // hub has no views to serve.
    virtual AgentHubViewing *viewing() { return nullptr; }
};

// What the start-up lends the notch presenter once everything is made: the
// routes into the other windows, the update checker and the one quit path.
struct NotchHost {
    LaunchRoutes *routes = nullptr;
    UpdateController *updates = nullptr;
    std::function<void()> quit;
    // Opens the inbox window on an entry, or on its current selection; none
    // while no inbox window is plugged in.
    std::function<void(const std::optional<QString> &entryID)> showInbox;
    // Whether that window is on screen now.
    std::function<bool()> inboxShowing;
};

// The notch presenter: the island, or the edge bar.
class NotchPresenting {
public:
    virtual ~NotchPresenting() = default;
    virtual void show() = 0;
    virtual void greet() = 0;
    virtual void peek(const QList<WatchCenter::Fire> &fires) = 0;
    virtual void askFirst(const QString &agentKind) = 0;
    virtual void pinOpen() = 0;
    // Closes the inbox when it is the key window, else shows it.
    virtual void toggleInbox() = 0;
    // The application quits: carry out what waits (an action in its undo
    // window) before the pending writes are waited for.
    virtual void beforeQuit() {}
    // Called once, after the routes exist and before show().
    virtual void attach(const NotchHost &) {}
    // The presenter's one inbox model, which the inbox window shares so that
    // an action waiting for its undo hides the entry everywhere at once.
    virtual InboxModel *inboxModel() { return nullptr; }
    // Where the inbox panel docks: the surface's frame in screen coordinates
    // and the raw name of the edge it sits on; none while nothing is shown.
    struct Dock {
        QRectF frame;
        QString edge;
    };
    virtual std::optional<Dock> inboxDock() { return std::nullopt; }
    // For the guided tour's pointer and the onboarding window, in desktop
    // coordinates; none while the surface has no window: the area the tour's
    // card keeps clear of, the surface's frame, and the settings button.
    virtual std::optional<QRectF> reachFrame() { return std::nullopt; }
    virtual std::optional<QRectF> screenFrame() { return std::nullopt; }
    virtual std::optional<QPointF> gearScreenPoint() { return std::nullopt; }
};

class LoginItemController;

// What the start-up lends the welcome window once everything is made.
struct OnboardingHost {
    LoginItemController *loginItem = nullptr;
    std::shared_ptr<QSettings> defaults;
    std::weak_ptr<NotchPresenting> notch;
    // Starts the guided tour.
    std::function<void()> startTour;
};

class OnboardingWindowing {
public:
    virtual ~OnboardingWindowing() = default;
    // Called once, after the routes exist and before anything is shown.
    virtual void attach(const OnboardingHost &) {}
    // False for the stand-in: nothing offers a welcome window that is not there.
    virtual bool isBuilt() const { return true; }
    virtual bool hasWindow() const = 0;
    virtual bool hasModel() const = 0;
    // Opens the welcome window at its first step, or brings it forward.
    virtual void showHello() = 0;
    virtual void showConnectors(const std::optional<QString> &adding) = 0;
    // The developer preview: the window at step `step` (1 to 4) with no
    // surface, on the edge and with the connector form the preview names;
    // closing it ends the preview.
    virtual void showPreview(int step, const std::optional<QString> &edge, const std::optional<QString> &form)
    {
        Q_UNUSED(step);
        Q_UNUSED(edge);
        Q_UNUSED(form);
        showHello();
    }
};

// What the start-up lends the tour once everything is made.
struct TourHost {
    std::weak_ptr<SettingsWindowing> settings;
    std::weak_ptr<AgentHubbing> hub;
    std::weak_ptr<NotchPresenting> notch;
    std::shared_ptr<QSettings> defaults;
    LaunchRoutes *routes = nullptr;
};

class TourControlling {
public:
    virtual ~TourControlling() = default;
    // Called once, after the routes exist and before anything is shown.
    virtual void attach(const TourHost &) {}
    // False for the stand-in: nothing offers a tour that is not there.
    virtual bool isBuilt() const { return true; }
    virtual void start() = 0;
    virtual void handle(TourEvent event) = 0;
};

// The global hot key that opens the inbox.
class InboxShortcutting {
public:
    virtual ~InboxShortcutting() = default;
    // False when the key combination is taken.
    virtual bool registerAction(std::function<void()> action) = 0;
    virtual QString title() const = 0;
};

// What the start-up lends the settings window: the application's preferences
// and its one quit path.
struct SettingsHost {
    std::shared_ptr<QSettings> defaults;
    std::function<void()> quit;
    // The shell's login item and updates, shown by the General pane; none
    // in a preview.
    QObject *loginItem = nullptr;
    QObject *updates = nullptr;
    // Shows the watches folder with the desktop.
    std::function<void()> openFolder;
    // Shows the welcome window from its first step; none without one.
    std::function<void()> showWelcome;
};

// The makers the start-up calls; each later area replaces its own.
struct LaunchServices {
    std::function<std::shared_ptr<SettingsWindowing>(WatchCenter &, const SettingsHost &)> settings;
    std::function<std::shared_ptr<AgentHubbing>(WatchCenter &)> agents;
    std::function<std::shared_ptr<NotchPresenting>(WatchCenter &, AgentHubbing &, std::shared_ptr<QSettings>)> notch;
    std::function<std::shared_ptr<OnboardingWindowing>(WatchCenter &)> onboarding;
    std::function<std::shared_ptr<TourControlling>(WatchCenter &)> tour;
    std::function<std::unique_ptr<InboxShortcutting>()> inboxShortcut;

    // Do-nothing stand-ins for every area a build or a test leaves out; the notch's stand-in
    // still plays the sound of each burst.
    static LaunchServices placeholders();

    // The sound a burst plays: that of the last fire that names one.
    static std::optional<QString> fireSound(const QList<WatchCenter::Fire> &fires);
};
