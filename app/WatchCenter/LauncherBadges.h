#pragma once
// The taskbar badge counts of this desktop session: apps announce them with
// the launcher-entry "Update" signal (an "application://<desktop id>.desktop"
// address and a dictionary with "count" and "count-visible") on the session
// bus. Each app's announcements are merged; an app is forgotten when the
// connection that announced it leaves the bus. Nothing is asked of anyone:
// an app is known once it has announced something since this started.

#include "LocalDev/DockBadges.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>

#include <functional>
#include <mutex>

class QDBusMessage;
class QDBusServiceWatcher;
struct MacSources;

class LauncherBadges final : public QObject, public DockBadgeSource {
    Q_OBJECT
public:
    // Listens on `bus` from the calling thread, which runs an event loop.
    explicit LauncherBadges(QDBusConnection bus, std::function<QDateTime()> now = {},
                            QStringList dataDirs = DesktopEntries::dataDirs(), QObject *parent = nullptr);
    ~LauncherBadges() override;

    bool isTrusted() const override;
    QList<DockApp> dockApps() const override;
    std::optional<QString> appName(const QString &bundleID) const override;
    bool knowsCounts(double intervalSeconds) const override;

    // The application's own container: the shared calendar folders, this
    // session's badges, and a memory of counts that lives as long as it.
    static std::shared_ptr<MacSources> applicationSources();

Q_SIGNALS:
    // An announcement was merged, or an app was forgotten.
    void changed();

private Q_SLOTS:
    void update(const QDBusMessage &message);
    void left(const QString &service);

private:
    struct Heard {
        QString sender;
        std::optional<qint64> count;
        bool visible = false;
    };

    QDBusConnection m_bus;
    std::function<QDateTime()> m_now;
    QStringList m_dataDirs;
    QDateTime m_since;
    bool m_listening = false;
    QDBusServiceWatcher *m_senders = nullptr;
    mutable std::mutex m_lock;
    QStringList m_order; // desktop ids, first heard first
    QHash<QString, Heard> m_heard;
    bool m_heardAny = false;
};
