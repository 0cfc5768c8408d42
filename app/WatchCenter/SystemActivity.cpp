/*
 * Turns D-Bus signals about sleep, locking and the screensaver into one yes-or-no answer for a
 * handler. observe() connects the slots once, during construction; each slot stores its own flag
 * and calls changed(), which passes on holds(), the "or" of all flags. Because the flags are
 * separate, one source ending doesn't cancel another: with LockedHint true, a screensaver that
 * reports inactive still leaves the answer true.
 */
#include "WatchCenter/SystemActivity.h"

#include <QtDBus/QDBusInterface>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusReply>

#include <unistd.h>

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");

// Asks logind by process id first. That fails for a process outside a login session, so
// XDG_SESSION_ID is the second try. An empty result means no session was found, and observe() then
// leaves LockedHint unfollowed.
QString ownSessionPath(QDBusConnection &system)
{
    QDBusInterface manager(login1, QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), system);
    if (!manager.isValid())
        return {};
    const QDBusReply<QDBusObjectPath> reply = manager.call(QStringLiteral("GetSessionByPID"), quint32(::getpid()));
    if (reply.isValid())
        return reply.value().path();
    const QByteArray id = qgetenv("XDG_SESSION_ID");
    if (id.isEmpty())
        return {};
    const QDBusReply<QDBusObjectPath> byID = manager.call(QStringLiteral("GetSession"), QString::fromUtf8(id));
    return byID.isValid() ? byID.value().path() : QString();
}

} // namespace

SystemActivity::SystemActivity(Handler onChange, QObject *parent)
    : SystemActivity(std::move(onChange), Buses{QDBusConnection::systemBus(), QDBusConnection::sessionBus(), {}},
                     parent)
{
}

SystemActivity::SystemActivity(Handler onChange, Buses buses, QObject *parent)
    : QObject(parent), m_onChange(std::move(onChange))
{
    // The handler is already stored by now, so a signal that arrives right after connecting finds
    // it in place.
    observe(std::move(buses));
}

void SystemActivity::observe(Buses buses)
{
    // The two buses are handled apart: without one of them, its flags keep their initial false and
    // the other still works.
    if (buses.system.isConnected()) {
        buses.system.connect(login1, QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                             SLOT(prepareForSleep(bool)));
        const QString path = buses.sessionPath.isEmpty() ? ownSessionPath(buses.system) : buses.sessionPath;
        if (!path.isEmpty())
            buses.system.connect(login1, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"), this,
                                 SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    if (buses.session.isConnected()) {
        // Desktops differ in which name they own; both send the same signal.
        buses.session.connect(QStringLiteral("org.freedesktop.ScreenSaver"),
                              QStringLiteral("/org/freedesktop/ScreenSaver"),
                              QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                              SLOT(screenSaverActiveChanged(bool)));
        buses.session.connect(QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"),
                              QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                              SLOT(screenSaverActiveChanged(bool)));
    }
}

void SystemActivity::setScreensAsleep(bool asleep)
{
    m_screensAsleep = asleep;
    changed();
}

void SystemActivity::prepareForSleep(bool start)
{
    // logind sends true just before the machine sleeps and false after it wakes.
    m_asleep = start;
    changed();
}

void SystemActivity::screenSaverActiveChanged(bool active)
{
    m_screenSaverActive = active;
    changed();
}

// PropertiesChanged reports changes of every interface on the session object, and only the
// properties that changed. A signal without LockedHint must leave the flag alone; reading the
// missing value as false would announce an unlock that didn't happen.
void SystemActivity::sessionPropertiesChanged(const QString &interface, const QVariantMap &changedProperties,
                                              const QStringList &invalidated)
{
    Q_UNUSED(invalidated);
    if (interface != QStringLiteral("org.freedesktop.login1.Session"))
        return;
    const auto hint = changedProperties.constFind(QStringLiteral("LockedHint"));
    if (hint == changedProperties.constEnd())
        return;
    m_lockedHint = hint->toBool();
    changed();
}

void SystemActivity::changed()
{
    // Called after every signal, also when the answer stays the same: the
    // receiver ignores a repeated value.
    if (m_onChange)
        m_onChange(holds());
}

#include "moc_SystemActivity.cpp"
