#include "Inbox/InboxLaunch.h"

#include "Inbox/InboxEntry.h"
#include "Inbox/InboxHotKey.h"
#include "Inbox/InboxModel.h"
#include "Inbox/InboxWindow.h"
#include "Shell/LaunchRoutes.h"
#include "Shell/LaunchServices.h"

#include <QtCore/QSettings>
#include <QtWidgets/QApplication>

namespace {

// The notch presenter owns the inbox: this one wraps the presenter the
// start-up had and adds the inbox window over the presenter's own inbox
// model (or a model of its own for a presenter without one), so an action
// waiting for its undo hides the entry in the presenter's surface too.
class InboxNotch final : public NotchPresenting {
public:
    InboxNotch(std::shared_ptr<NotchPresenting> inner, WatchCenter &center, std::shared_ptr<QSettings> defaults)
        : m_inner(std::move(inner)), m_defaults(std::move(defaults)),
          m_own(m_inner->inboxModel() ? nullptr : std::make_unique<InboxModel>(&center, DelayScheduler::timers())),
          m_model(m_own ? m_own.get() : m_inner->inboxModel()), m_window(m_model, &center, m_defaults.get())
    {
        m_window.beep = [] { QApplication::beep(); };
        // The panel docks beside the surface the presenter shows.
        m_window.anchor = [this]() -> std::optional<InboxGeometry::Anchor> {
            const auto dock = m_inner->inboxDock();
            const auto edge = dock ? NotchEdges::fromRaw(dock->edge) : std::nullopt;
            if (!edge)
                return std::nullopt;
            return InboxGeometry::Anchor{dock->frame, *edge};
        };
        m_model->refresh(QDateTime::currentDateTimeUtc());
    }
    ~InboxNotch() override
    {
        // The model may outlive this window (the presenter lends it).
        m_model->onOpenAlert = {};
        m_model->onOpenSession = {};
        m_model->onAsk = {};
    }
    void show() override { m_inner->show(); }
    void greet() override { m_inner->greet(); }
    void peek(const QList<WatchCenter::Fire> &fires) override { m_inner->peek(fires); }
    void askFirst(const QString &agentKind) override { m_inner->askFirst(agentKind); }
    void pinOpen() override { m_inner->pinOpen(); }
    void toggleInbox() override { m_window.toggle(); }
    void beforeQuit() override
    {
        m_model->flush();
        m_inner->beforeQuit();
    }
    // The presenter learns the routes and how to open this window: its
    // surface's "Open" and a row's open bring the inbox forward.
    void attach(const NotchHost &host) override
    {
        NotchHost lent = host;
        lent.showInbox = [this](const std::optional<QString> &entryID) {
            m_window.show();
            if (entryID)
                m_window.select(*entryID);
        };
        lent.inboxShowing = [this] { return m_window.isShown(); };
        m_inner->attach(lent);
        // The inbox's own routes out: an alert's page or a session's
        // terminal opens in the settings window, the inbox closing first;
        // an alert handed to an agent starts (or resumes) its session,
        // which then shows in the inbox.
        LaunchRoutes *routes = host.routes;
        m_model->onOpenAlert = [this, routes](const QUuid &alert) {
            m_window.close();
            if (routes)
                routes->openAlert(alert);
        };
        m_model->onOpenSession = [this, routes](const QUuid &session) {
            m_window.close();
            if (routes)
                routes->openAgent(session.toString(QUuid::WithoutBraces));
        };
        m_model->onAsk = [routes](const QString &agent, const QUuid &alert, const QString &monitor) {
            if (routes)
                routes->askAgent(monitor, alert, agent);
        };
    }
    InboxModel *inboxModel() override { return m_model; }
    std::optional<Dock> inboxDock() override { return m_inner->inboxDock(); }
    std::optional<QRectF> reachFrame() override { return m_inner->reachFrame(); }
    std::optional<QRectF> screenFrame() override { return m_inner->screenFrame(); }
    std::optional<QPointF> gearScreenPoint() override { return m_inner->gearScreenPoint(); }
    InboxWindow &window() { return m_window; }

private:
    std::shared_ptr<NotchPresenting> m_inner;
    std::shared_ptr<QSettings> m_defaults;
    std::unique_ptr<InboxModel> m_own;
    InboxModel *m_model;
    InboxWindow m_window;
};

class HotKey final : public InboxShortcutting {
public:
    explicit HotKey(std::weak_ptr<InboxNotch> notch) : m_notch(std::move(notch)) {}
    bool registerAction(std::function<void()> action) override
    {
        m_key = InboxHotKey::make(std::move(action));
        const bool ok = m_key->grab() == GlobalHotKey::State::grabbed;
        if (auto notch = m_notch.lock())
            notch->window().setHotKeyAvailable(ok);
        return ok;
    }
    QString title() const override { return Inbox::shortcut(); }

private:
    std::weak_ptr<InboxNotch> m_notch;
    std::unique_ptr<GlobalHotKey> m_key;
};

} // namespace

namespace InboxLaunch {

void install(LaunchServices &services)
{
    auto made = std::make_shared<std::weak_ptr<InboxNotch>>();
    auto inner = services.notch;
    services.notch = [inner, made](WatchCenter &center, AgentHubbing &hub,
                                   std::shared_ptr<QSettings> defaults) -> std::shared_ptr<NotchPresenting> {
        auto notch = std::make_shared<InboxNotch>(inner(center, hub, defaults), center, defaults);
        *made = notch;
        return notch;
    };
    services.inboxShortcut = [made]() -> std::unique_ptr<InboxShortcutting> { return std::make_unique<HotKey>(*made); };
}

} // namespace InboxLaunch
