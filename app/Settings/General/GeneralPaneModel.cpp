/*
 * Backs the General section: where the island sits, the updates, usage sharing and the way to the
 * agents' part. Placement is read from the preferences on each call and written through store(),
 * which saves to disk and then signals the view; only the list of connected displays is cached.
 * The updater is reached purely by property, signal and method names, so its type is not needed
 * here. The preferences, updater, usage service and navigation may each be absent, and the methods
 * then fall back to plain answers or do nothing.
 */
#include "Settings/General/GeneralPaneModel.h"

#include "Settings/Monitors/MonitorsPaneRules.h"
#include "Settings/Navigation/SettingsNavigation.h"

#include "Connectors/ConnectorUsage.h"
#include "platform/Desktop/ScreenGeometry.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtCore/QTimer>

namespace {

// One address shared by all models, created on first use. It has to be set before a view reads it,
// since no signal announces a later change.
QUrl &generalAgentsSection()
{
    static QUrl body;
    return body;
}

QVariantMap generalOption(const QString &value, const QString &label)
{
    return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

const QString generalEdgeKey = QStringLiteral("notchEdge");
const QString generalDisplayKey = QStringLiteral("notchDisplay");

} // namespace

QStringList GeneralRules::pathParts(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Empty parts are skipped, so a leading slash adds nothing. "/srv/data/app/watches" has four
    // parts and becomes "…", "data", "app", "watches"; a path of three parts or fewer is returned
    // whole.
    if (parts.size() <= 3)
        return parts;
    return QStringList{QStringLiteral("…")} + parts.mid(parts.size() - 3);
}

QVariantList GeneralRules::displayOptions(const QList<Display> &connected, const QString &saved)
{
    // The main display has the empty value, so a preference that was never saved selects it.
    QVariantList options{generalOption(QString(), QStringLiteral("Main display"))};
    bool savedConnected = false;
    for (const Display &display : connected) {
        options << generalOption(display.id, display.name);
        savedConnected = savedConnected || display.id == saved;
    }
    // A saved display that is unplugged still gets an entry, so the menu can show the current
    // choice instead of none.
    if (!saved.isEmpty() && !savedConnected)
        options << generalOption(saved, QStringLiteral("A display not connected"));
    return options;
}

QString GeneralRules::checkedLine(bool isChecking, const std::optional<QDateTime> &lastCheck)
{
    if (!isChecking)
        return QStringLiteral("Updates are off in this build");
    // The build's own state is checked first: with updates off, an earlier check is not mentioned.
    if (!lastCheck)
        return QStringLiteral("Not checked yet");
    const QLocale locale;
    const QDateTime local = lastCheck->toLocalTime();
    return QStringLiteral("Last checked ") + locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(local.time(), QLocale::ShortFormat);
}

QString GeneralRules::updatesFooter(bool isChecking, const QString &websiteHost)
{
    if (isChecking)
        return QStringLiteral("Quenlark checks ") + websiteHost
               + QStringLiteral(" for a new version, and installs only what it signed.");
    return QStringLiteral("A development build does not update itself: an update carries Quenlark, not Quenlark Dev.");
}

QString GeneralRules::islandFooter(const QString &inboxShortcut)
{
    return QStringLiteral("The island counts what needs you and shows each agent at work; alerts are read in the Inbox (")
           + inboxShortcut
           + QStringLiteral(" from any app). It stays on its display, whichever window is in front; the main display, "
                            "the one with the panel, takes it while the one picked is unplugged.");
}

GeneralPaneModel::GeneralPaneModel(WatchCenter &center, SettingsNavigation *navigation, Options options,
                                   QObject *parent)
    : QObject(parent), m_center(center), m_navigation(navigation), m_options(std::move(options))
{
    if (m_options.home.isEmpty())
        m_options.home = QDir::homePath();
    refreshDisplays();
    // Screens are watched only when they are also the source of the list. With a displays function
    // given, the list is read once here and again only when refreshDisplays() is called.
    if (!m_options.displays) {
        auto *screens = new ScreenGeometry::Changes(this);
        connect(screens, &ScreenGeometry::Changes::changed, this, &GeneralPaneModel::refreshDisplays);
    }
    if (m_options.updates) {
        // These connections go by name and are checked only at run time, so a signal renamed in
        // the updater would compile and then stop refreshing the view.
        connect(m_options.updates, SIGNAL(canCheckChanged()), this, SIGNAL(updatesChanged()));
        connect(m_options.updates, SIGNAL(wantsBetaChanged()), this, SIGNAL(updatesChanged()));
        connect(m_options.updates, SIGNAL(lastCheckChanged()), this, SIGNAL(updatesChanged()));
    }
    if (m_navigation)
        connect(m_navigation, &SettingsNavigation::generalAnchorChanged, this, [this] {
            // A change that leaves no anchor is not passed on, so clearing it in takeAnchor() does
            // not ask the view to move again.
            if (m_navigation->generalAnchor())
                Q_EMIT anchorRequested();
        });
}

void GeneralPaneModel::setAgentsSection(const QUrl &body)
{
    generalAgentsSection() = body;
}

QUrl GeneralPaneModel::agentsSection() const
{
    return generalAgentsSection();
}

void GeneralPaneModel::store(const QString &key, const QString &value)
{
    if (!m_options.defaults)
        return;
    m_options.defaults->setValue(key, value);
    // The bar and the island watch the preferences file: write it now so
    // the surface moves at once.
    m_options.defaults->sync();
    Q_EMIT placementChanged();
}

QString GeneralPaneModel::edge() const
{
    const QString saved = m_options.defaults ? m_options.defaults->value(generalEdgeKey).toString() : QString();
    // Only a word from the options is accepted. Nothing saved, or an unknown word in the file,
    // reads as "right".
    for (const QVariant &option : edgeOptions())
        if (option.toMap().value(QStringLiteral("value")).toString() == saved)
            return saved;
    return QStringLiteral("right");
}

void GeneralPaneModel::setEdge(const QString &edge)
{
    // The comparison is with the edge in effect, not the saved text: picking "right" when nothing
    // is saved writes nothing. An edge that is not among the options is ignored.
    if (edge == this->edge())
        return;
    for (const QVariant &option : edgeOptions())
        if (option.toMap().value(QStringLiteral("value")).toString() == edge)
            return store(generalEdgeKey, edge);
}

QVariantList GeneralPaneModel::edgeOptions() const
{
    return {generalOption(QStringLiteral("right"), QStringLiteral("Right")),
            generalOption(QStringLiteral("left"), QStringLiteral("Left")),
            generalOption(QStringLiteral("top"), QStringLiteral("Top")),
            generalOption(QStringLiteral("bottom"), QStringLiteral("Bottom"))};
}

QString GeneralPaneModel::display() const
{
    // The saved id is returned even when its display is unplugged; displayOptions() adds an entry
    // for it.
    return m_options.defaults ? m_options.defaults->value(generalDisplayKey).toString() : QString();
}

void GeneralPaneModel::setDisplay(const QString &display)
{
    if (display != this->display())
        store(generalDisplayKey, display);
}

QVariantList GeneralPaneModel::displayOptions() const
{
    return GeneralRules::displayOptions(m_displays, display());
}

void GeneralPaneModel::refreshDisplays()
{
    QList<GeneralRules::Display> displays;
    if (m_options.displays) {
        displays = m_options.displays();
    } else {
        for (const ScreenGeometry::Screen &screen : ScreenGeometry::screens())
            if (!screen.id.isEmpty())
                displays << GeneralRules::Display{screen.id, screen.name};
    }
    m_displays = displays;
    Q_EMIT placementChanged();
}

QString GeneralPaneModel::watchesPath() const
{
    return MonitorsPaneRules::displayPath(m_center.paths().watches, m_options.home);
}

bool GeneralPaneModel::updatesChecking() const
{
    // A property that the updater does not have reads as an invalid value and so as false.
    return m_options.updates && m_options.updates->property("isChecking").toBool();
}

bool GeneralPaneModel::canCheckUpdates() const
{
    return m_options.updates && m_options.updates->property("canCheck").toBool();
}

bool GeneralPaneModel::wantsBeta() const
{
    return m_options.updates && m_options.updates->property("wantsBeta").toBool();
}

void GeneralPaneModel::setWantsBeta(bool wants)
{
    // No signal is sent from here: the view learns of the change when the updater sends
    // wantsBetaChanged, which the constructor passes on.
    if (m_options.updates && wants != wantsBeta())
        m_options.updates->setProperty("wantsBeta", wants);
}

QString GeneralPaneModel::checkedLine() const
{
    std::optional<QDateTime> last;
    if (m_options.updates) {
        const QDateTime read = m_options.updates->property("lastCheck").toDateTime();
        // An invalid date means that no check was recorded, so it is left unset and the line says
        // "Not checked yet".
        if (read.isValid())
            last = read;
    }
    return GeneralRules::checkedLine(updatesChecking(), last);
}

QString GeneralPaneModel::updatesFooter() const
{
    return GeneralRules::updatesFooter(updatesChecking(), m_options.websiteHost);
}

bool GeneralPaneModel::sharing() const
{
    return m_options.usage && m_options.usage->isSharing();
}

void GeneralPaneModel::setSharing(bool share)
{
    if (!m_options.usage)
        return;
    m_options.usage->setSharing(share);
    // Sent after each call, even for the same value, so the view reads back what the usage service
    // now reports.
    Q_EMIT sharingChanged();
}

void GeneralPaneModel::showFolder()
{
    if (m_options.openFolder)
        m_options.openFolder();
}

void GeneralPaneModel::checkAllNow()
{
    m_center.checkAllNow();
}

void GeneralPaneModel::acknowledgeAll()
{
    m_center.acknowledgeAll();
}

void GeneralPaneModel::checkUpdatesNow()
{
    // The updater's own readiness is asked again at the moment of the call. The method is found by
    // name, so it must stay invokable under that name.
    if (canCheckUpdates())
        QMetaObject::invokeMethod(m_options.updates, "checkNow");
}

QString GeneralPaneModel::takeAnchor()
{
    if (!m_navigation)
        return QString();
    // The name is copied before it is cleared, so an anchor is handed out once and a second call
    // gets an empty string.
    const QString anchor = m_navigation->generalAnchorName();
    if (!anchor.isEmpty())
        m_navigation->clearGeneralAnchor();
    return anchor;
}

#include "moc_GeneralPaneModel.cpp"
