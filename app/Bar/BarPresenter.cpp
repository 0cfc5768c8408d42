#include "Bar/BarPresenter.h"

#include "Agents/InboxHubAdapter.h"
#include "Bar/BarPlacement.h"
#include "Bar/NotchDisplay.h"
#include "Shell/Chime.h"
#include "Shell/LaunchRoutes.h"
#include "Shell/UpdateController.h"
#include "Support/PreferencesFile.h"
#include "WatchCenter/Log.h"
#include "WatchCenter/WatchCenter.h"
#include "platform/Desktop/ScreenGeometry.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QSettings>
#include <QtCore/QTimeZone>
#include <QtQuick/QQuickView>

#include <sys/stat.h>

BarPresenter::BarPresenter(WatchCenter &center, std::shared_ptr<QSettings> defaults, AgentHubbing *hub,
                           QObject *parent)
    : QObject(parent), m_center(&center), m_defaults(std::move(defaults)), m_hub(hub),
      m_inbox(&center, DelayScheduler::timers(), InboxHubAdapter::over(hub ? hub->agentHub() : nullptr))
{
    play = [](const QString &sound) { Chime::shared().play(sound); };
    connect(&center, &WatchCenter::alertsChanged, this, &BarPresenter::publish);
    connect(&center, &WatchCenter::muteChanged, this, &BarPresenter::publish);
    connect(&center, &WatchCenter::tokenRemindersChanged, this, &BarPresenter::publish);
    // The inbox's own changes (an action hiding its entry, the undo window
    // ending) reach the bar too.
    connect(&m_inbox, &InboxModel::entriesChanged, this, [this] {
        if (!m_center)
            return;
        const auto mute = m_center->mute() ? std::optional<QDateTime>(m_center->mute()->until) : std::nullopt;
        BarFeed feed = BarFeed::make(
            m_inbox.entries(), [this](const InboxEntry &entry) { return m_inbox.canSnooze(entry); }, mute,
            QDateTime::currentDateTimeUtc(), int(m_center->tokenReminders().size()));
        feedAgents(feed);
        switch (feed.applyTo(m_bar.model())) {
        case BarFeed::Effect::relayout: m_bar.relayout(); break;
        case BarFeed::Effect::refit: m_bar.refit(); break;
        case BarFeed::Effect::none: break;
        }
    });
    wire();
    wireAgents();
}

void BarPresenter::publish()
{
    // The refresh reports its entries, and the handler above feeds the bar;
    // a refresh that changes nothing still brings the mute and the notices.
    m_inbox.refresh(QDateTime::currentDateTimeUtc());
    Q_EMIT m_inbox.entriesChanged();
    // No monitor is a notch cell while the bar is the surface.
    if (barIsSurface() && m_center && !m_center->inNotchNow().isEmpty())
        m_center->setInNotchNow({});
}

void BarPresenter::wire()
{
    QPointer<BarPresenter> self(this);
    BarWindow::Hooks &hooks = m_bar.hooks;
    hooks.openInbox = [self] {
        if (self)
            self->openInbox(std::nullopt);
    };
    hooks.openEntry = [self](const QString &id) {
        if (!self)
            return;
        // An agent's question opens its card beside the bar.
        for (const InboxEntry &entry : self->m_inbox.entries())
            if (entry.id() == id) {
                if (entry.need == InboxEntry::Need::answer && entry.session) {
                    self->m_bar.showAgent(entry.session->id);
                    return;
                }
                break;
            }
        self->openInbox(id);
    };
    hooks.ask = [self](const QString &id, const QString &kind) {
        if (!self || !self->m_center)
            return;
        for (const InboxEntry &entry : self->m_inbox.entries())
            if (entry.id() == id && entry.alert) {
                if (!self->m_hub)
                    return;
                // The alert goes to the agent; its card opens beside the bar
                // (its session comes forward elsewhere when the bar is away).
                if (const auto session = self->m_hub->session(kind, entry.alert->id, entry.alert->monitor)) {
                    const QUuid id(*session);
                    self->m_bar.showAgent(id);
                    if (self->m_bar.cardSession() != id)
                        self->m_hub->focus(*session);
                }
                return;
            }
    };
    hooks.snooze = [self](const QString &id, const QuietPeriod &period) {
        if (self)
            self->m_inbox.snooze(id, period);
    };
    hooks.acknowledge = [self](const QString &id) {
        if (self)
            self->m_inbox.acknowledge(id);
    };
    hooks.more = [self](BarMore more) {
        if (!self || !self->m_center)
            return;
        switch (more) {
        case BarMore::settings: break;
        case BarMore::mute: self->m_center->toggleMute(QDateTime::currentDateTimeUtc()); break;
        case BarMore::check: self->m_center->checkAllNow(); break;
        case BarMore::monitors:
            if (self->m_host.routes)
                self->m_host.routes->openSection(SettingsSection::monitors);
            break;
        case BarMore::dashboards:
            if (self->m_host.routes)
                self->m_host.routes->openSection(SettingsSection::dashboards);
            break;
        }
    };
    hooks.settingsShown = [self] {
        if (self && self->m_host.routes)
            self->m_host.routes->settingsCard();
    };
    hooks.settings = [self]() -> std::optional<BarSettings> {
        return self ? self->settings() : std::nullopt;
    };
}

std::optional<BarSettings> BarPresenter::settings()
{
    if (!m_host.updates || !m_defaults)
        return std::nullopt;
    LaunchRoutes *routes = m_host.routes;
    auto open = [routes](SettingsSection section, std::optional<GeneralAnchor> anchor) {
        if (routes)
            routes->openFromBar(section, anchor);
    };
    BarSettings content = BarSettings::make(*m_host.updates, m_center.data(), m_hub, *m_defaults, open,
                                            m_host.quit, QDateTime::currentDateTimeUtc());
    // Connector tokens about to expire come first.
    if (m_center) {
        QList<BarSettings::Row> reminders;
        for (const TokenReminder &reminder : m_center->tokenReminders()) {
            const QString provider = reminder.provider, connector = reminder.connector;
            reminders.append({QStringLiteral("key"), reminder.connector + QStringLiteral(" token"),
                              reminder.text(QTimeZone::systemTimeZone()), [routes, provider, connector] {
                                  if (routes)
                                      routes->openConnector(provider, connector);
                              }});
        }
        content.rows = reminders + content.rows;
    }
    return content;
}

void BarPresenter::attach(const NotchHost &host)
{
    m_host = host;
    if (host.showInbox && !showInbox)
        showInbox = host.showInbox;
    if (island.attach)
        island.attach(host);
}

std::optional<NotchPresenting::Dock> BarPresenter::inboxDock()
{
    if (!barIsSurface()) {
        // Beside the island as it is when unfolded, folded or not.
        const auto island = this->island.geometry ? this->island.geometry() : Island::Geometry{};
        if (!island.open)
            return std::nullopt;
        return Dock{ScreenGeometry::flipped(*island.open), NotchEdges::rawValue(island.edge)};
    }
    const QQuickView *view = m_bar.view();
    if (!view || !view->isVisible())
        return std::nullopt;
    // Beside the bar as it is drawn: its column while unfolded, else its tab
    // (the column's room is clear then, and the panel would float apart).
    const BarViewModel &shown = m_bar.viewModel();
    const QRectF drawn = shown.expanded() ? shown.columnRect() : shown.tabRect();
    return Dock{m_bar.onScreen(drawn), NotchEdges::rawValue(m_bar.model().edge)};
}

std::optional<QRectF> BarPresenter::barFrame() const
{
    // The bar's placement rules are y-up; so is what is derived from them.
    if (!m_bar.view())
        return std::nullopt;
    return ScreenGeometry::flipped(QRectF(m_bar.placed()));
}

std::optional<QRectF> BarPresenter::reachFrame()
{
    if (!barIsSurface()) {
        const auto notch = island.geometry ? island.geometry().notch : std::nullopt;
        return notch ? std::optional<QRectF>(ScreenGeometry::flipped(*notch)) : std::nullopt;
    }
    const auto frame = barFrame();
    if (!frame)
        return std::nullopt;
    return ScreenGeometry::flipped(BarPlacement::reach(m_bar.model().layout(), *frame));
}

std::optional<QRectF> BarPresenter::screenFrame()
{
    if (!barIsSurface())
        return reachFrame();
    const auto frame = barFrame();
    if (!frame)
        return std::nullopt;
    return ScreenGeometry::flipped(BarPlacement::onScreen(m_bar.model().layout().tab(), *frame));
}

std::optional<QPointF> BarPresenter::gearScreenPoint()
{
    if (!barIsSurface()) {
        const auto gear = island.geometry ? island.geometry().gear : std::nullopt;
        return gear ? std::optional<QPointF>(ScreenGeometry::flipped(*gear)) : std::nullopt;
    }
    const auto frame = barFrame();
    if (!frame)
        return std::nullopt;
    return ScreenGeometry::flipped(BarPlacement::moreCenter(m_bar.model().layout(), *frame));
}

void BarPresenter::openInbox(const std::optional<QString> &entryID)
{
    if (showInbox) {
        showInbox(entryID);
        return;
    }
    if (!m_host.routes)
        return;
    if (entryID)
        for (const InboxEntry &entry : m_inbox.entries())
            if (entry.id() == *entryID && entry.alert) {
                m_host.routes->openAlert(entry.alert->id);
                return;
            }
    m_host.routes->openAlerts();
}

void BarPresenter::toggleInbox()
{
    openInbox(std::nullopt);
}

void BarPresenter::show()
{
    if (!m_shown) {
        m_shown = true;
        watchDefaults();
        // A screen added, removed or resized, or its work area changed.
        auto *screens = new ScreenGeometry::Changes(this);
        connect(screens, &ScreenGeometry::Changes::changed, this, [this] { replaceBar(true); });
    }
    applyStyle(true);
}

void BarPresenter::showBar()
{
    const auto raw = [this](const char *key) -> std::optional<QString> {
        if (!m_defaults || !m_defaults->contains(QString::fromLatin1(key)))
            return std::nullopt;
        return m_defaults->value(QString::fromLatin1(key)).toString();
    };
    const NotchEdge edge = NotchEdges::fromRaw(raw("notchEdge").value_or(QString())).value_or(NotchEdge::right);
    placeBar(edge, NotchDisplay::saved(raw(NotchDisplay::key)));
}

void BarPresenter::placeBar(NotchEdge edge, const NotchDisplay &display)
{
    m_placedBy = std::pair(edge, display);
    const auto screen = display.screen<ScreenGeometry::Screen>(
        ScreenGeometry::screens(), [](const ScreenGeometry::Screen &s) -> std::optional<QString> {
            return s.id.isEmpty() ? std::nullopt : std::optional<QString>(s.id);
        });
    publish();
    m_bar.show(screen, edge);
}

void BarPresenter::replaceBar(bool screensChanged)
{
    const QQuickView *view = m_bar.view();
    if (!m_shown || !barIsSurface() || !view || !view->isVisible() || !m_placedBy)
        return;
    const auto edge = NotchEdges::fromRaw(m_defaults ? m_defaults->value(QStringLiteral("notchEdge")).toString()
                                                     : QString());
    const QString displayKey = QString::fromLatin1(NotchDisplay::key);
    const NotchDisplay display = NotchDisplay::saved(m_defaults && m_defaults->contains(displayKey)
                                                         ? std::optional<QString>(m_defaults->value(displayKey).toString())
                                                         : std::nullopt);
    // An edge the bar does not know leaves it on the edge it is on.
    const NotchEdge wanted = edge.value_or(m_placedBy->first);
    if (!screensChanged && wanted == m_placedBy->first && display == m_placedBy->second)
        return;
    placeBar(wanted, display);
}

void BarPresenter::applyStyle(bool force)
{
    const QString key = QString::fromLatin1(NotchStyles::key);
    const NotchStyle wanted = NotchStyles::saved(m_defaults && m_defaults->contains(key)
                                                     ? std::optional<QString>(m_defaults->value(key).toString())
                                                     : std::nullopt);
    if (!force && wanted == m_picked)
        return;
    m_picked = wanted;
    if (barIsSurface()) {
        if (island.hide)
            island.hide();
        if (m_shown)
            showBar();
    } else {
        m_bar.hide();
        island.show();
    }
    publish();
}

namespace {

// What tells one version of a file from another: a save in place changes
// its size or time, a replacing save its inode.
struct PreferencesStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    static PreferencesStamp of(const QString &path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return {};
        return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const PreferencesStamp &o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size
               && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec
               && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

} // namespace

void BarPresenter::watchDefaults()
{
    // The preferences live in a file: another program (or the user's editor)
    // storing a style there switches the surface while the app runs. Editors
    // replace the file, so its folder is watched too and the file re-added.
    if (!m_defaults || PreferencesFile::pathOf(*m_defaults).isEmpty())
        return;
    const QString file = PreferencesFile::pathOf(*m_defaults);
    auto *watcher = new QFileSystemWatcher(this);
    watcher->addPath(QFileInfo(file).absolutePath());
    if (QFileInfo::exists(file))
        watcher->addPath(file);
    // Only a change of the file itself is read: reading it takes a lock
    // file beside it, which changes the folder too, and each read would
    // otherwise set off the next one, without end.
    auto seen = std::make_shared<PreferencesStamp>(PreferencesStamp::of(file));
    const auto changed = [this, watcher, file, seen] {
        if (QFileInfo::exists(file) && !watcher->files().contains(file))
            watcher->addPath(file);
        const PreferencesStamp now = PreferencesStamp::of(file);
        if (now == *seen)
            return;
        *seen = now;
        PreferencesFile::sync(*m_defaults);
        applyStyle(false);
        replaceBar(false);
        if (!barIsSurface() && island.defaultsChanged)
            island.defaultsChanged();
    };
    connect(watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, changed);
}

void BarPresenter::greet()
{
    // In the bar style the visible bar opens for a moment.
    if (barIsSurface())
        m_bar.peek(QDateTime::currentDateTimeUtc().addMSecs(1500));
    else if (island.greet)
        island.greet();
}

void BarPresenter::peek(const QList<WatchCenter::Fire> &fires)
{
    publish();
    if (!barIsSurface() && island.peek) {
        island.peek(fires); // the island plays the burst's sound itself
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool joined = m_peekUntil && *m_peekUntil > now;
    m_peekUntil = now.addMSecs(peekMs);
    // While the inbox window shows the alerts, the bar is left alone.
    const bool inboxShowing = m_host.inboxShowing && m_host.inboxShowing();
    if (barIsSurface() && !inboxShowing)
        m_bar.peek(*m_peekUntil, BarLayout::Part::inbox);
    qCInfo(Log::notch(), "peek: %lld watch(es) fired%s", qlonglong(fires.size()), joined ? ", joined open peek" : "");
    if (joined)
        return;
    if (const auto sound = LaunchServices::fireSound(fires); sound && play)
        play(*sound);
}

void BarPresenter::pinOpen()
{
    if (barIsSurface())
        m_bar.peek(QDateTime::currentDateTimeUtc().addSecs(3600));
    else if (island.pinOpen)
        island.pinOpen();
}

#include "moc_BarPresenter.cpp"
