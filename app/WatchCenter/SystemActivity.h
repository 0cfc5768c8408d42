#pragma once
// Follows the machine going to sleep and the screen being locked, and tells
// one handler after every change whether any of them holds. On Linux the
// signals come from logind on the system bus (PrepareForSleep, the session's
// LockedHint) and from the screensaver on the session bus (ActiveChanged).
// Displays sleeping on their own have no portable signal here, so
// screensAsleep only changes through setScreensAsleep.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>

#include <functional>

class SystemActivity : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(bool)>;

    struct Buses {
        QDBusConnection system;
        QDBusConnection session;
        // The logind session object whose LockedHint counts; empty asks
        // logind for the session of this process.
        QString sessionPath;
    };

    explicit SystemActivity(Handler onChange, QObject *parent = nullptr);
    SystemActivity(Handler onChange, Buses buses, QObject *parent = nullptr);

    bool asleep() const { return m_asleep; }
    bool screensAsleep() const { return m_screensAsleep; }
    bool locked() const { return m_lockedHint || m_screenSaverActive; }
    bool holds() const { return asleep() || screensAsleep() || locked(); }

    // For a platform layer that does know when the displays sleep.
    void setScreensAsleep(bool asleep);

private Q_SLOTS:
    void prepareForSleep(bool start);
    void screenSaverActiveChanged(bool active);
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void observe(Buses buses);
    void changed();

    bool m_asleep = false;
    bool m_screensAsleep = false;
    bool m_lockedHint = false;
    bool m_screenSaverActive = false;
    Handler m_onChange;
};
