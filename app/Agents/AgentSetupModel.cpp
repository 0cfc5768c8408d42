/*
 * Builds the agent rows of the settings page and passes the user's clicks on to the hub. The model
 * stores nothing itself: each getter reads the hub again, and changed() tells QML to do so after
 * the hub publishes, after views are installed or after a switch is flipped. Agents travel to and
 * from QML as raw kind strings, and a string that names no known agent is ignored. Wording and the
 * choice of install way come from AgentSetupRules.
 */
#include "Agents/AgentSetupModel.h"

#include "Agents/AgentChoice.h"
#include "Agents/AgentSetupRules.h"

#include <QtCore/QDir>
#include <QtCore/QVariantMap>
#include <QtGui/QDesktopServices>

AgentSetupModel::AgentSetupModel(QObject *parent) : QObject(parent)
{
    auto *views = AgentViews::instance();
    // Runs once here and again on each installation, because the hub may be set after this model
    // is made. The unique connection avoids double signals when the same hub is met twice, and
    // emitting changed() makes the rows appear as soon as there is a hub.
    auto follow = [this, views] {
        if (views->hub())
            connect(views->hub(), &AgentHubViewing::changed, this, &AgentSetupModel::changed, Qt::UniqueConnection);
        Q_EMIT changed();
    };
    connect(views, &AgentViews::installed, this, follow);
    follow();
}

QVariantList AgentSetupModel::rows() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    QVariantList list;
    if (!hub)
        return list;
    // Read once before the loop, so all rows are built from the same setups, PATH and busy flag.
    const auto setups = hub->setups();
    const auto path = hub->knownPath();
    const bool busy = hub->setupRunning();
    for (AgentKind kind : AgentKinds::allCases()) {
        const AgentAdapter &adapter = AgentAdapters::adapter(kind);
        // An agent the hub has no entry for stays nullopt, which the rules show as still checking,
        // not as missing.
        const std::optional<AgentSetupState> setup =
            setups.contains(kind) ? std::optional<AgentSetupState>(setups.value(kind)) : std::nullopt;
        const auto status = AgentSetupRules::status(kind, setup);
        // main may be an option whose required program is absent, while usable is true only if
        // some option can run. The install button is then shown but disabled, and its help still
        // names the command.
        const auto main = AgentSetupRules::mainOption(kind, path);
        const bool usable = !AgentSetupRules::usable(kind, path).isEmpty();
        QVariantList ways;
        const QList<AgentInstallOption> options = adapter.installOptions();
        // A single option is already covered by the main install button, so the list of other ways
        // starts at two. Options that cannot run are kept but disabled, so a position in this list
        // equals the index install() expects. With the PATH unknown, none is disabled.
        if (options.size() >= 2)
            for (const AgentInstallOption &option : options)
                ways.append(QVariantMap{
                    {QStringLiteral("title"), QString(QStringLiteral("With ") + option.title + QStringLiteral(": ") + option.command)},
                    {QStringLiteral("enabled"), !path || AgentSetupRules::executable(option.requires_, *path).has_value()},
                });
        const bool on = hub->enabled().contains(kind);
        // Being true implies that setup has a value, so signsIn below may read its account. Cortex
        // is kept out of signsIn because its signed-out state means a missing connection, which
        // the detail line explains how to add.
        const bool installed = setup && setup->kind == AgentSetupState::Kind::installed;
        list.append(QVariantMap{
            {QStringLiteral("kind"), AgentKinds::rawValue(kind)},
            {QStringLiteral("name"), adapter.name()},
            {QStringLiteral("checking"), status.checking},
            {QStringLiteral("status"), status.text},
            {QStringLiteral("tone"), status.tone},
            {QStringLiteral("details"), AgentSetupRules::details(kind, setup, QDir::homePath())},
            {QStringLiteral("installable"), setup && setup->kind == AgentSetupState::Kind::missing && main.has_value()},
            {QStringLiteral("installEnabled"), usable && !busy},
            {QStringLiteral("installHelp"), main ? QString(QStringLiteral("Runs ") + main->command) : QString()},
            {QStringLiteral("otherWays"), ways},
            {QStringLiteral("signsIn"), installed && setup->account.kind == AgentAccount::Kind::signedOut
                                            && kind != AgentKind::cortex},
            {QStringLiteral("docs"), adapter.docsURL().toString()},
            {QStringLiteral("on"), on},
            {QStringLiteral("onHelp"), on ? QStringLiteral("On: offered on alerts and shown in the island. Turn it off to hide it.")
                                          : QStringLiteral("Off: not offered on alerts nor shown in the island. Turn it on to hand alerts to it.")},
        });
    }
    return list;
}

bool AgentSetupModel::running() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    return hub && hub->setupRunning();
}

bool AgentSetupModel::hasTask() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    return hub && hub->setupTask().has_value();
}

QString AgentSetupModel::taskTitle() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    const auto task = hub ? hub->setupTask() : std::nullopt;
    return task ? task->title : QString();
}

QString AgentSetupModel::taskKind() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    const auto task = hub ? hub->setupTask() : std::nullopt;
    return task ? AgentKinds::rawValue(task->kind) : QString();
}

QObject *AgentSetupModel::taskTerminal() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    // Handed out only while a task is set, so the terminal does not outlast hasTask() in the view.
    return hub && hub->setupTask() ? hub->setupTerminal() : nullptr;
}

void AgentSetupModel::checkAgain()
{
    if (AgentHubViewing *hub = AgentViews::instance()->hub())
        hub->checkSetup(true);
}

void AgentSetupModel::install(const QString &kind, int option)
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    const auto parsed = AgentKinds::fromRawValue(kind);
    if (!hub || !parsed)
        return;
    const QList<AgentInstallOption> options = AgentAdapters::adapter(*parsed).installOptions();
    // An index picks from the adapter's full list, not just the usable ways. With two options, 0
    // and 1 select one directly, while the default -1 or a stale 2 falls through to the main
    // option.
    if (option >= 0 && option < options.size()) {
        hub->install(*parsed, options[option]);
        return;
    }
    if (const auto main = AgentSetupRules::mainOption(*parsed, hub->knownPath()))
        hub->install(*parsed, *main);
}

void AgentSetupModel::signIn(const QString &kind)
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    if (const auto parsed = AgentKinds::fromRawValue(kind); hub && parsed)
        hub->signIn(*parsed);
}

void AgentSetupModel::closeTask()
{
    if (AgentHubViewing *hub = AgentViews::instance()->hub())
        hub->closeSetupTask();
}

void AgentSetupModel::setOn(const QString &kind, bool on)
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    const auto parsed = AgentKinds::fromRawValue(kind);
    if (!hub || !parsed)
        return;
    // The choice is stored first and the enabled set then read back from the same defaults; the
    // other way round the hub would receive the set from before the click. changed() comes last
    // because rows() takes the switch position from the hub.
    AgentChoice::set(*parsed, on, hub->defaults());
    hub->setEnabled(AgentChoice::enabled(hub->defaults()));
    Q_EMIT changed();
}

void AgentSetupModel::openDocs(const QString &kind)
{
    if (const auto parsed = AgentKinds::fromRawValue(kind))
        QDesktopServices::openUrl(AgentAdapters::adapter(*parsed).docsURL());
}

#include "moc_AgentSetupModel.cpp"
