/*
 * Keeps the desktop's light or dark wish current. The constructor takes a first value, then
 * settles on one source of changes: the portal's D-Bus signal, or the output of a child process
 * when the portal is not registered at that moment. Both sources turn their value into true, false
 * or none and hand it to set(), which stores it and decides whether to emit darkChanged.
 */
#include "platform/Desktop/DesktopAppearance.h"

#include "platform/Desktop/DesktopSettings.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusVariant>

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");
} // namespace

DesktopAppearance::DesktopAppearance(QObject *parent)
    : DesktopAppearance(QDBusConnection::sessionBus(), parent)
{
}

DesktopAppearance::DesktopAppearance(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_prefersDark(Appearance::prefersDark(connection))
{
    QDBusConnection bus = connection;
    const bool portal = bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(portalService);
    if (portal)
        bus.connect(portalService, QStringLiteral("/org/freedesktop/portal/desktop"),
                    QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
                    SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    else
        monitorGSettings();
}

DesktopAppearance::~DesktopAppearance()
{
    if (m_monitor) {
        // Disconnecting comes first because waiting can still deliver output, which would run the
        // lambda on an object being destroyed. The wait ends after at most one second.
        m_monitor->disconnect(this);
        m_monitor->kill();
        m_monitor->waitForFinished(1000);
    }
}

std::optional<bool> DesktopAppearance::fromPortal(uint value)
{
    switch (value) {
    case 1: return true;
    case 2: return false;
    default: return std::nullopt;
    }
}

std::optional<bool> DesktopAppearance::fromGSettings(const QString &value)
{
    // The value still carries its quotes, so it is searched rather than compared: 'prefer-dark'
    // gives true, 'default' gives none.
    if (value.contains(QStringLiteral("dark")))
        return true;
    if (value.contains(QStringLiteral("light")))
        return false;
    return std::nullopt;
}

void DesktopAppearance::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != appearanceGroup || key != colorScheme)
        return;
    QVariant inner = value.variant();
    // The value may be wrapped in further variants, so each layer is peeled off. Anything that is
    // not a number then reads as 0, which means no preference.
    while (inner.canConvert<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    set(fromPortal(inner.toUInt()));
}

void DesktopAppearance::set(std::optional<bool> prefersDark)
{
    // The readings are compared, not the wishes: going from none to true is stored but emits
    // nothing, since both read as dark.
    const bool was = isDark();
    m_prefersDark = prefersDark;
    if (isDark() != was)
        Q_EMIT darkChanged(isDark());
}

void DesktopAppearance::monitorGSettings()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return;
    m_monitor = new QProcess(this);
    m_monitor->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Lines such as "color-scheme: 'prefer-dark'".
    connect(m_monitor, &QProcess::readyReadStandardOutput, this, [this] {
        // Output arrives in arbitrary pieces, so an unfinished line stays in m_pending until its
        // newline comes. One read may also hold several lines, hence the loop.
        m_pending += m_monitor->readAllStandardOutput();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            if (line.startsWith(colorScheme + u':'))
                set(fromGSettings(line.mid(colorScheme.size() + 1)));
        }
    });
    m_monitor->start(program, {QStringLiteral("monitor"), QStringLiteral("org.gnome.desktop.interface"), colorScheme});
}

#include "moc_DesktopAppearance.cpp"
