/*
 * Collects the badge counts that applications broadcast on D-Bus and serves them as a list of dock
 * apps. update() files each accepted signal under its application id and remembers the sender;
 * left() drops a sender's entries once its bus name is gone. The entries, their order and the
 * heard flag are used under m_lock, and changed() is emitted after it is released.
 */
#include "WatchCenter/LauncherBadges.h"

#include "Calendar/CalendarSources.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusServiceWatcher>
#include <QtDBus/QDBusVariant>

using namespace Qt::StringLiterals;

namespace {

const QString launcherEntryInterface = u"com.canonical.Unity.LauncherEntry"_s;

// Returns nothing for a type not listed, such as a string or a double, so the caller keeps its
// earlier count. Unsigned 64-bit values above the signed maximum are capped there instead of
// turning negative.
std::optional<qint64> launcherWholeNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::UChar:
        return value.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong big = value.toULongLong();
        return big > qulonglong(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(big);
    }
    default:
        return std::nullopt;
    }
}

// Map values can arrive still wrapped in a QDBusVariant; one layer is taken off so that the type
// checks see the value itself.
QVariant launcherUnwrapped(QVariant value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

LauncherBadges::LauncherBadges(QDBusConnection bus, std::function<QDateTime()> now, QStringList dataDirs, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_now(std::move(now)), m_dataDirs(std::move(dataDirs))
{
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
    // Starts the waiting time that knowsCounts() measures.
    m_since = m_now();
    if (!m_bus.isConnected())
        return;
    // Any signature: the slot refuses what is not (s, a{sv}).
    m_listening = m_bus.connect(QString(), QString(), launcherEntryInterface, u"Update"_s, this,
                                SLOT(update(QDBusMessage)));
    // Begins with no names to watch; update() adds each sender as it appears.
    m_senders = new QDBusServiceWatcher(QString(), m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_senders, &QDBusServiceWatcher::serviceUnregistered, this, &LauncherBadges::left);
}

LauncherBadges::~LauncherBadges() = default;

bool LauncherBadges::isTrusted() const { return m_listening && m_bus.isConnected(); }

QList<DockApp> LauncherBadges::dockApps() const
{
    // Throwing keeps a dead connection distinct from an empty list, which means that no
    // application has an entry.
    if (!isTrusted())
        throw DockBadgesError::noDock();
    std::lock_guard lock(m_lock);
    QList<DockApp> apps;
    for (const QString &id : m_order) {
        const Heard heard = m_heard.value(id);
        DockApp app;
        app.bundleID = id;
        const auto file = DesktopEntries::file(id, m_dataDirs);
        // Without a desktop file, or a name in it, the id stands in for the name.
        app.name = (file ? DesktopEntries::name(*file) : std::nullopt).value_or(id);
        if (file)
            app.url = QUrl::fromLocalFile(*file);
        // A hidden count stays stored but gives no badge, so a later signal can show it again
        // without resending the number.
        if (heard.visible && heard.count)
            app.badge = QString::number(*heard.count);
        apps.append(app);
    }
    return apps;
}

std::optional<QString> LauncherBadges::appName(const QString &bundleID) const
{
    if (const auto file = DesktopEntries::file(bundleID, m_dataDirs))
        return DesktopEntries::name(*file);
    return std::nullopt;
}

bool LauncherBadges::knowsCounts(double intervalSeconds) const
{
    std::lock_guard lock(m_lock);
    // Silence counts as an answer once the interval has passed: with 5 seconds, that is 5000 ms
    // after construction.
    return m_heardAny || double(m_since.msecsTo(m_now())) >= intervalSeconds * 1000;
}

void LauncherBadges::update(const QDBusMessage &message)
{
    if (message.signature() != u"sa{sv}"_s || message.arguments().size() != 2)
        return;
    const QString uri = message.arguments().at(0).toString();
    static const QString scheme = u"application://"_s;
    if (!uri.startsWith(scheme))
        return;
    QString id = uri.mid(scheme.size());
    if (id.endsWith(u".desktop"_s))
        id.chop(8);
    if (id.isEmpty() || id.contains(u'/'))
        return;
    const QVariantMap properties = qdbus_cast<QVariantMap>(message.arguments().at(1));
    const QString sender = message.service();
    bool newSender = false;
    {
        std::lock_guard lock(m_lock);
        // The first signal for an id creates its entry. Properties that are missing or of the
        // wrong type leave the earlier values, so a signal carrying only count-visible keeps the
        // count.
        Heard &heard = m_heard[id];
        if (!m_order.contains(id))
            m_order.append(id);
        // The latest sender owns the entry, so the departure of an earlier one does not remove it.
        newSender = heard.sender != sender;
        heard.sender = sender;
        if (const auto it = properties.constFind(u"count"_s); it != properties.cend())
            if (const auto count = launcherWholeNumber(launcherUnwrapped(*it)))
                heard.count = *count;
        if (const auto it = properties.constFind(u"count-visible"_s); it != properties.cend()) {
            const QVariant visible = launcherUnwrapped(*it);
            if (visible.metaType() == QMetaType::fromType<bool>())
                heard.visible = visible.toBool();
        }
        m_heardAny = true;
    }
    // Emitted outside the lock, because a directly connected slot may call dockApps(), which takes
    // it.
    Q_EMIT changed();
    if (newSender && m_senders && !sender.isEmpty()) {
        m_senders->addWatchedService(sender);
        // A sender that left before it was watched is gone already.
        if (!m_bus.interface()->isServiceRegistered(sender).value())
            left(sender);
    }
}

void LauncherBadges::left(const QString &service)
{
    bool dropped = false;
    {
        std::lock_guard lock(m_lock);
        // One sender may have set several ids, so the whole map is walked; erase() returns the
        // next position, hence the increment only in the other branch.
        for (auto it = m_heard.begin(); it != m_heard.end();) {
            if (it->sender == service) {
                m_order.removeAll(it.key());
                it = m_heard.erase(it);
                dropped = true;
            } else {
                ++it;
            }
        }
    }
    if (m_senders)
        m_senders->removeWatchedService(service);
    if (dropped)
        Q_EMIT changed();
}

std::shared_ptr<MacSources> LauncherBadges::applicationSources()
{
    auto sources = std::make_shared<MacSources>();
    sources->calendars = CalendarSources::shared();
    // The listener lives on this thread; whoever drops the last reference,
    // it is deleted here.
    sources->dock = std::shared_ptr<LauncherBadges>(new LauncherBadges(QDBusConnection::sessionBus()),
                                                    [](LauncherBadges *listener) { listener->deleteLater(); });
    sources->dockMemory = std::make_shared<DockBadgeMemory>();
    return sources;
}

#include "moc_LauncherBadges.cpp"
