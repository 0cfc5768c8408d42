/*
 * Starts, wires and ends the application. start() settles preferences and paths, tries for the
 * lock on this home, builds the watch center over real or fixture services, and then either opens
 * a preview or goes on to buildApplication, which makes the windows, joins them through the launch
 * routes and sets everything running. Links that come in early collect in m_pendingLinks and are
 * delivered when that build is done. Quitting goes through requestQuit, which flushes and saves
 * before it tells the event loop to stop.
 */
#include "Shell/AppDelegate.h"

#include "Shell/InstanceChannel.h"
#include "Shell/LoginItem.h"
#include "Shell/MainMenu.h"
#include "Shell/PreviewFixtures.h"
#include "Shell/StatusItemController.h"
#include "Shell/UpdateController.h"

#include "Connectors/AppIdentity.h"
#include "Connectors/ConnectorProviders.h"
#include "SQL/SnowflakeCLI.h"
#include "SQL/SnowflakeConnections.h"
#include "Support/Errors.h"
#include "Support/PreferencesFile.h"
#include "Transports/HTTP.h"
#include "Transports/TestRouting.h"
#include "WatchCenter/Log.h"
#include "WatchCenter/SystemActivity.h"
#include "WatchCenter/WatchCenter.h"
#include "WatchCenter/LauncherBadges.h"
#include "platform/Desktop/AppIcon.h"
#include "platform/Desktop/Autostart.h"
#include "platform/Desktop/DesktopServices.h"
#include "platform/Desktop/Tray.h"
#include "platform/Desktop/UrlHandler.h"
#include "platform/Secrets/SecretServiceStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#ifndef QUENLARK_UPDATE_FEED
#define QUENLARK_UPDATE_FEED ""
#endif

namespace {
QString configHome(const QHash<QString, QString> &environment)
{
    return PreferencesFile::configHome(environment);
}

// A relative XDG_DATA_HOME counts as unset: "/srv/data" is used as it stands, while "data" falls
// through to .local/share under the home folder.
QString dataHome(const QHash<QString, QString> &environment)
{
    const QString set = environment.value(QStringLiteral("XDG_DATA_HOME"));
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return set;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QStringList providerIDs()
{
    QStringList ids;
    for (const ProviderFacts &facts : ProviderFacts::all())
        ids << facts.id;
    return ids;
}
} // namespace

// m_switches reads the environment from m_options, not from the parameter, whose contents have
// been moved away by then. This needs m_options to be declared before m_switches.
AppDelegate::AppDelegate(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_switches{m_options.environment}
{
}

AppDelegate::~AppDelegate()
{
    // The callback holds a plain pointer to the routes, so it is cleared before anything it leads
    // to is torn down.
    if (m_center)
        m_center->onFire = {};
    // The windows go first, while the controllers they were lent plain
    // pointers to (the login item, the updates, the routes) still live: a
    // window torn down still reports itself hidden to whoever listens.
    m_tour.reset();
    m_onboarding.reset();
    m_settings.reset();
    m_notch.reset();
}

// Copies the preferences kept under the legacy bundle id into the current identity's file. start()
// calls this before it opens the store, so the copied values are there at its first read. Once the
// current file holds values, later starts leave it alone.
void AppDelegate::carryOverLegacyPreferences(const QString &configHome, bool isProduction)
{
    if (!isProduction)
        return;
    const QString current = AppIdentity::current().bundleID;
    const QString legacy = AppIdentity::legacyBundleID();
    // With equal ids the source and the target would be the same file, and with an empty one the
    // target would have no name.
    if (current.isEmpty() || current == legacy)
        return;
    const QString mineFile = configHome + u'/' + current + QStringLiteral(".conf");
    // Both files are read as the stores are (never through a link, never a
    // blocking open); what is there but unreadable is never written over.
    const PreferencesFile::Read existing = PreferencesFile::read(mineFile);
    if (!existing.values.isEmpty() || !existing.problem.isEmpty())
        return;
    const QString legacyFile = configHome + u'/' + legacy + QStringLiteral(".conf");
    const PreferencesFile::Read old = PreferencesFile::read(legacyFile);
    if (old.values.isEmpty())
        return;
    // A failed copy is logged and the start goes on without the old values.
    try {
        PreferencesFile::write(mineFile, old.values);
    } catch (const QuenlarkError &error) {
        qCWarning(Log::watch(), "%s", qUtf8Printable(error.message()));
    }
}

// The handedOver and failed results both come back before the watch center is made, so no second
// center works on a home that another process holds.
AppDelegate::Launch AppDelegate::start()
{
    const AppIdentity identity = AppIdentity::current();
    const QString config = configHome(m_options.environment);
    carryOverLegacyPreferences(config, identity.isProduction());

    m_paths = AppPaths::resolve(m_options.environment, QDir::homePath(), identity);
    // What QSettings cannot safely read or replace is set aside first.
    const PreferencesFile::Prepared preferences =
        PreferencesFile::prepare(config + u'/' + identity.bundleID + QStringLiteral(".conf"), m_paths.stateFolder());
    if (preferences.sentence)
        qCWarning(Log::watch(), "%s", qUtf8Printable(*preferences.sentence));
    // Saved as the stores are: never through a link put in the file's place.
    m_defaults = PreferencesFile::open(preferences.path, [](const QString &sentence) {
        qCWarning(Log::watch(), "%s", qUtf8Printable(sentence));
    });
    QDir().mkpath(m_paths.watches);

    // Links given on the command line wait for the start-up like any other.
    for (const QString &argument : std::as_const(m_options.arguments))
        open(QUrl(argument));

    std::optional<AlertInbox> inbox;
    if (m_switches.takesLock()) {
        if (!takeLockOrHandOver())
            return m_handedOver ? Launch::handedOver : Launch::failed;
        // takeLockOrHandOver also answers true when no lock could be had at all. m_appLock is
        // empty then, and the center starts without an inbox.
        if (m_appLock)
            inbox.emplace(m_paths.inbox());
    }

    // The fetcher and the secret store: a fixture preview's own, or the real ones.
    WatchCenter::Services services;
    services.paths = m_paths;
    services.defaults = m_defaults;
    if (const auto fixtures = PreviewFixtures::fromEnvironment(m_options.environment)) {
        services.http = *fixtures;
        services.secrets = (*fixtures)->secrets();
    } else {
        services.http = std::make_shared<URLSessionFetcher>(30, TestRouting::http());
        services.wire = TestRouting::wire();
        services.secrets = SecretServiceStore::forIdentity(identity);
    }
    // The resolver has an environment type of its own, so the entries are copied over one by one.
    // The one copy serves both the search for the Snowflake home and the command line tool.
    ConnectionResolver::Environment snowflakeEnvironment;
    for (auto it = m_options.environment.cbegin(); it != m_options.environment.cend(); ++it)
        snowflakeEnvironment.insert(it.key(), it.value());
    services.snowflakeCLI = std::make_shared<SnowflakeCLI>(
        ConnectionResolver::snowflakeHome(snowflakeEnvironment, QDir::homePath(),
                                          [](const QString &path) { return QFileInfo::exists(path); }),
        snowflakeEnvironment);
    services.clock = std::make_shared<SystemClock>();
    services.mac = LauncherBadges::applicationSources();
    m_center = std::make_unique<WatchCenter>(std::move(services));
    // Made for each kind of launch, but started only by the settings preview and by
    // buildApplication; the onboarding preview leaves it idle.
    m_hub = m_options.services.agents(*m_center);

    // A preview takes over here and builds its own windows.
    if (m_switches.onboardingStep()) {
        // Without a home named for it, this preview would run on the user's own stores, so it
        // refuses and ends the launch.
        if (!m_switches.has("QUENLARK_HOME")) {
            qCCritical(Log::watch(), "QUENLARK_PREVIEW_ONBOARDING needs a QUENLARK_HOME of its own");
            return Launch::quitting;
        }
        m_onboarding = m_options.services.onboarding(*m_center);
        installMainMenu();
        // Started with no inbox, even when the lock was taken and gave one.
        m_center->start(false, std::nullopt);
        if (m_onboarding)
            m_onboarding->showPreview(m_switches.onboardingStep()->toInt(), m_switches.value("QUENLARK_PREVIEW_NOTCH_EDGE"),
                                      m_switches.value("QUENLARK_PREVIEW_ONBOARDING_FORM"));
        return Launch::running;
    }
    if (m_switches.has("QUENLARK_SETTINGS_PREVIEW")) {
        m_settings = m_options.services.settings(*m_center, SettingsHost{m_defaults, [this] { requestQuit(); }});
        m_center->start(m_switches.has("QUENLARK_HOME"), inbox);
        // Closing the settings window ends the preview.
        if (qGuiApp) {
            // The filter sits on the application object and so sees the events of all its windows;
            // this flag is what makes eventFilter() act on a close.
            m_quitsWithSettings = true;
            qGuiApp->installEventFilter(this);
        }
        installMainMenu();
        m_hub->start();
        if (m_settings)
            m_settings->openPreview(m_switches.value("QUENLARK_SETTINGS_PREVIEW").value_or(QString()),
                                    SettingsPreviewHost{m_options.environment, m_hub.get()});
        return Launch::running;
    }

    buildApplication(std::move(inbox));
    return Launch::running;
}

// True means carry on, with the lock or, when locking is unavailable, without it. False means this
// process ends, and m_handedOver then tells a delivered request from a failure. A busy lock leads
// through these steps: a hand-over, a second try with a wait of 3.0 in place of 0, and one last
// hand-over.
bool AppDelegate::takeLockOrHandOver()
{
    const QString lockFile = m_paths.appLock();
    const QString socket = InstanceChannel::socketPath(m_paths.stateFolder());
    auto handOver = [&] {
        // Everything this start was given goes to the running instance; with
        // no link it is asked to come forward.
        QStringList lines;
        // Two links make two "link" lines and no "activate", which is sent just when there is no
        // link. The pending list is left as it is, so a second attempt has all the links again.
        for (const AppLink &link : std::as_const(m_pendingLinks))
            lines << QStringLiteral("link ") + link.url();
        if (lines.isEmpty())
            lines << QStringLiteral("activate");
        for (const QString &line : std::as_const(lines))
            if (!InstanceChannel::send(socket, line))
                return false;
        return true;
    };

    AppLock::Acquisition acquisition = AppLock::acquire(lockFile, 0, 0.05);
    if (std::holds_alternative<AppLock::Busy>(acquisition)) {
        if (handOver()) {
            m_handedOver = true;
            return false;
        }
        // Perhaps the other process is just ending, or is a command probing the lock.
        acquisition = AppLock::acquire(lockFile, 3.0, 0.05);
    }
    if (auto *held = std::get_if<AppLock::Held>(&acquisition)) {
        m_appLock = held->lock;
        // Both callbacks are set before listen(), so a line from another start finds them in
        // place. A link goes through open() and waits in the queue if the application is still
        // being built.
        m_channel = std::make_unique<InstanceChannel>();
        m_channel->onActivate = [this] { reopen(); };
        m_channel->onLink = [this](const QString &url) {
            qCInfo(Log::watch(), "link from another start: %s", qUtf8Printable(url));
            open(QUrl(url));
        };
        QString problem;
        // A channel that cannot listen costs the links from other starts, not the lock: this
        // process still counts as the running instance.
        if (!m_channel->listen(socket, &problem))
            qCWarning(Log::watch(), "links from other starts are not received: %s", qUtf8Printable(problem));
        return true;
    }
    if (auto *unavailable = std::get_if<AppLock::Unavailable>(&acquisition)) {
        // No other instance is involved: run, but serve no requests.
        qCCritical(Log::watch(), "no lock for this home, quenlark --alert requests are not served: %s",
                   qUtf8Printable(unavailable->message));
        return true;
    }
    // Reached when the lock stayed busy through the longer wait. The other instance may have begun
    // to listen in the meantime, so it is asked once more.
    if (handOver()) {
        m_handedOver = true;
        return false;
    }
    // Another process holds the home and does not answer: running a second
    // application on the same stores would lose updates, so this one ends.
    qCCritical(Log::watch(), "another process holds %s; quenlark --alert requests are not served",
               qUtf8Printable(lockFile));
    return false;
}

// The parts need each other, so they are made first, then joined by the routes and the attach
// calls, and started last. The onboarding, the tour and the inbox shortcut may be missing and are
// checked for; the hub and the notch are used unchecked, so the launch services have to supply
// them.
void AppDelegate::buildApplication(std::optional<AlertInbox> inbox)
{
    const AppIdentity identity = AppIdentity::current();
    LaunchServices &services = m_options.services;

    UpdateController::Services updateServices{m_defaults, std::make_shared<URLSessionFetcher>(30),
                                              QUrl(QStringLiteral(QUENLARK_UPDATE_FEED)),
                                              QStringLiteral(QUENLARK_VERSION)};
    m_updates = std::make_unique<UpdateController>(identity.isProduction(), false, std::move(updateServices));
    connect(m_updates.get(), &UpdateController::updateFound, this, &AppDelegate::announceUpdate);

    // The login item, the desktop entry and the command all get this one path, so they start the
    // same program.
    const QString program = m_options.program.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.program;
    m_loginItem = std::make_unique<LoginItemController>(std::make_shared<SystemLoginItem>(
        std::make_shared<Autostart>(configHome(m_options.environment), program)));

    SettingsHost settingsHost{m_defaults, [this] { requestQuit(); }};
    settingsHost.loginItem = m_loginItem.get();
    settingsHost.updates = m_updates.get();
    // The settings window gets these callbacks before m_routes is made further down, hence the
    // check inside each one at the time of the call.
    settingsHost.openFolder = [this] {
        if (m_routes && !m_routes->openWatchesFolder())
            reportUnopenedFolder();
    };
    // The welcome window first: the About pane offers it when there is one.
    m_onboarding = services.onboarding(*m_center);
    if (m_onboarding && m_onboarding->isBuilt())
        settingsHost.showWelcome = [this] {
            if (m_routes)
                m_routes->showWelcome();
        };
    m_settings = services.settings(*m_center, settingsHost);
    installMainMenu();
    m_tour = services.tour(*m_center);

    // Every launch starts without a saved notch style.
    m_defaults->remove(QStringLiteral("notchStyle"));
    // Made after the saved style is removed, since the notch is given the same preferences and
    // could otherwise read the old value.
    m_notch = services.notch(*m_center, *m_hub, m_defaults);

    m_routes = std::make_unique<LaunchRoutes>(
        LaunchRoutes::Targets{m_center.get(), m_settings, m_hub, m_notch, m_onboarding, m_tour}, m_paths.watches,
        [](const QString &folder) { return Workspace::open(QUrl::fromLocalFile(folder)); });
    // The callbacks below keep this plain pointer, so m_routes must not be replaced or reset while
    // they can still run.
    LaunchRoutes *routes = m_routes.get();
    m_center->onFire = [routes](const QList<WatchCenter::Fire> &fires) { routes->fire(fires); };
    // The notch had to exist before the routes, which take it as a target, so it learns of the
    // routes in this second step. The onboarding and the tour are attached after it for the same
    // reason.
    m_notch->attach(NotchHost{routes, m_updates.get(), [this] { requestQuit(); }});
    if (m_onboarding)
        m_onboarding->attach(OnboardingHost{m_loginItem.get(), m_defaults, m_notch, [routes] { routes->startTour(); }});
    if (m_tour)
        m_tour->attach(TourHost{m_settings, m_hub, m_notch, m_defaults, routes});

    m_inboxShortcut = services.inboxShortcut();
    if (m_inboxShortcut && !m_inboxShortcut->registerAction([routes] { routes->toggleInbox(); }))
        qCCritical(Log::sessions(), "%s is taken: the Inbox opens from the bar only",
                   qUtf8Printable(m_inboxShortcut->title()));

    // The welcome and tour actions stay empty unless their window is there and built; the other
    // three are set in each case.
    StatusItemController::Actions actions;
    actions.openFolder = [this, routes] {
        if (!routes->openWatchesFolder())
            reportUnopenedFolder();
    };
    actions.openSettings = [routes] { routes->showSettingsWindow(); };
    if (m_onboarding && m_onboarding->isBuilt())
        actions.welcome = [routes] { routes->showWelcome(); };
    if (m_tour && m_tour->isBuilt())
        actions.tour = [routes] { routes->startTour(); };
    actions.quit = [this] { requestQuit(); };
    m_statusItem = std::make_unique<StatusItemController>(
        m_center.get(), std::move(actions), m_options.tray ? m_options.tray() : systemTray());

    m_activity = std::make_unique<SystemActivity>([routes](bool paused) { routes->pause(paused); });

    if (m_options.installDesktopEntries) {
        // The application menu's entry and the link handler. scripts/run
        // points them at the build it runs; any other start leaves an entry
        // whose program still exists as it is.
        const UrlHandler::Keep keep = m_options.environment.value(QStringLiteral("QUENLARK_DESKTOP_ENTRY")) ==
                                              QStringLiteral("replace")
                                          ? UrlHandler::Keep::given
                                          : UrlHandler::Keep::installed;
        // The three installations do not depend on each other: a problem with one is logged and
        // the next is still tried. None of them stops the launch.
        if (const auto problem = UrlHandler::install(dataHome(m_options.environment), configHome(m_options.environment),
                                                     program, keep))
            qCWarning(Log::watch(), "quenlark: links are not handled: %s", qUtf8Printable(*problem));
        if (const auto problem = UrlHandler::installCommand(m_options.environment.value(QStringLiteral("HOME")),
                                                            program, keep))
            qCWarning(Log::watch(), "quenlark: the quenlark command is not on PATH: %s", qUtf8Printable(*problem));
        QFile mark(QStringLiteral(":/quenlark/icons/quenlark.svg"));
        if (!mark.open(QIODevice::ReadOnly))
            qCWarning(Log::watch(), "quenlark: the application's icon is missing from this build");
        else if (const auto problem = AppIcon::install(dataHome(m_options.environment), mark.readAll()))
            qCWarning(Log::watch(), "quenlark: the menu entry has no icon: %s", qUtf8Printable(*problem));
    }

    qCInfo(Log::watch(), "watches: %s", qUtf8Printable(m_paths.watches));
    m_center->importSnowflakeConnections();
    // Started after the wiring above, so that onFire and the attached hosts are in place before
    // the center or the hub has anything to report.
    m_center->start(true, std::move(inbox));
    m_hub->start();
    m_notch->show();

    // The timers below hold the notch weakly, so a pending one neither keeps it alive nor calls it
    // after it is gone. Giving `this` as the context drops them with the delegate. The greeting
    // comes at 400 ms, and the switches' own requests at 3000 ms, well after it.
    std::weak_ptr<NotchPresenting> notch = m_notch;
    QTimer::singleShot(400, this, [notch] {
        if (auto presenter = notch.lock())
            presenter->greet();
    });
    if (const auto kind = m_switches.notchAgent())
        QTimer::singleShot(3000, this, [notch, kind] {
            if (auto presenter = notch.lock())
                presenter->askFirst(*kind);
        });
    if (m_switches.pinsNotchOpen())
        QTimer::singleShot(3000, this, [notch] {
            if (auto presenter = notch.lock())
                presenter->pinOpen();
        });
    const bool completed = m_defaults->value(QStringLiteral("onboarding.completed")).toBool();
    // At most one of the two opens: when the welcome is due, the tour switch is passed over. Both
    // wait 800 ms, which puts them behind the greeting at 400.
    if (m_switches.showsOnboarding(completed))
        QTimer::singleShot(800, this, [routes] { routes->showWelcome(); });
    else if (m_switches.has("QUENLARK_PREVIEW_TOUR"))
        QTimer::singleShot(800, this, [routes] { routes->startTour(); });

    // From here on open() delivers directly. The function is set before the queue is emptied, and
    // the queue is swapped for an empty one before the loop, so a link that arrives during a
    // delivery goes straight through and does not change the list being walked.
    m_openLink = [routes](const AppLink &link) { routes->openLink(link); };
    const QList<AppLink> pending = std::exchange(m_pendingLinks, {});
    for (const AppLink &link : pending)
        m_openLink(link);
}

// Does nothing without a GUI application, as there is no menu to serve, and keeps the menu it has
// when called again.
void AppDelegate::installMainMenu()
{
    if (qGuiApp && !m_mainMenu)
        m_mainMenu = std::make_unique<MainMenu>([this] { requestQuit(); });
}

// Picks out the settings preview by its window title, so changing that title would stop the
// preview from ending with its window. The quit is put off to the next turn of the event loop,
// because requestQuit runs a loop of its own and the close should be finished first. The event is
// passed on, so the window still closes.
bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (m_quitsWithSettings && event->type() == QEvent::Close) {
        auto *window = qobject_cast<QWindow *>(watched);
        if (window && window->title() == QLatin1String("Quenlark"))
            QTimer::singleShot(0, this, [this] { requestQuit(); });
    }
    return QObject::eventFilter(watched, event);
}

// Serves links from the command line and from other starts alike. What AppLink does not recognise,
// given the known provider ids, is logged and dropped; the rest is delivered if the build is done
// and queued if not.
void AppDelegate::open(const QUrl &url)
{
    const auto link = AppLink::fromURL(url, providerIDs());
    if (!link) {
        qCInfo(Log::watch(), "ignored link %s", qUtf8Printable(url.toString(QUrl::FullyEncoded)));
        return;
    }
    if (m_openLink)
        m_openLink(*link);
    else
        m_pendingLinks.append(*link);
}

// An open onboarding window comes forward in place of the notch. While neither exists yet, early
// in a start, the request has no effect.
void AppDelegate::reopen()
{
    if (m_onboarding && m_onboarding->hasWindow()) {
        m_onboarding->showHello();
        return;
    }
    if (m_notch)
        m_notch->greet();
}

void AppDelegate::reportUnopenedFolder()
{
    qCWarning(Log::watch(), "quenlark: no file manager opened the watches folder %s", qUtf8Printable(m_paths.watches));
    // The log line above is written in any case; the clipboard and the notice need a tray, so
    // without one the user's clipboard is left untouched.
    if (!m_statusItem || !m_statusItem->tray())
        return;
    // Not every notification server passes a click back: the path goes to
    // the clipboard at once, and the notice says so.
    const QString folder = m_paths.watches;
    QGuiApplication::clipboard()->setText(folder);
    m_statusItem->tray()->notify(QStringLiteral("The watches folder did not open"),
                                 QStringLiteral("No file manager answered. The folder is %1; its path is on the "
                                                "clipboard.")
                                     .arg(folder),
                                 [] {});
}

void AppDelegate::announceUpdate(const QString &version, const QString &, const QUrl &page)
{
    // Without a tray there is nowhere to show the notice, and the update goes unannounced here.
    if (!m_statusItem || !m_statusItem->tray())
        return;
    m_statusItem->tray()->notify(QStringLiteral("Quenlark %1 is available").arg(version),
                                 page.isEmpty() ? QStringLiteral("A new version is out.")
                                                : QStringLiteral("Click to open the release page."),
                                 [page] {
                                     // The notice can be clicked long after this call, so the
                                     // callback carries its own copy of the address. With no page
                                     // a click does nothing, and the text then does not ask for
                                     // one.
                                     if (!page.isEmpty())
                                         Workspace::open(page);
                                 });
}

void AppDelegate::requestQuit()
{
    // The wait below handles events, so a second quit request can arrive in the middle of the
    // first; it returns here at once.
    if (m_quitting)
        return;
    m_quitting = true;
    Q_EMIT quitRequested();
    // Undo windows and other held actions go into the write queue first.
    if (m_notch)
        m_notch->beforeQuit();
    for (const auto &flush : std::as_const(m_beforeQuit))
        flush();
    if (m_center) {
        // The deadline starts before the save, so both waits share one allowance. With quitWaitMs
        // at 2000, a save that takes 1500 leaves 500 for the writes still under way.
        const QDeadlineTimer deadline(m_options.quitWaitMs);
        bool saved = m_center->saveBeforeQuit(m_options.quitWaitMs);
        QEventLoop loop;
        while (!m_center->writesIdle() && !deadline.hasExpired())
            loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Asked again because the loop also ends when time runs out. Writes still open make the
        // result false even if the save itself reported success. Either way the quit goes on after
        // logging; it is not called off.
        if (!m_center->writesIdle()) {
            saved = false;
            qCCritical(Log::watch(), "quit: alert changes still being written were not waited for");
        }
        if (!saved)
            qCCritical(Log::watch(), "quit: not everything was saved within %d ms", m_options.quitWaitMs);
    }
    // The agents end while this process still runs, so their forced stop
    // after the hang-up really happens.
    if (m_hub)
        m_hub->stopAll();
    // Comes after the agents have stopped, so a preference changed during any step above is still
    // written out.
    if (m_defaults)
        m_defaults->sync();
    QCoreApplication::quit();
}

#include "moc_AppDelegate.cpp"
