/*
 * Asks a release feed for a newer version a minute after construction, then daily and on request,
 * and reports by signals. checkNow copies what it needs and fetches on a pool thread; the outcome
 * is queued back to the application's thread, where finish updates the state, stores the time and
 * emits. The worker itself touches no member, so the state needs no lock.
 */
#include "Shell/UpdateController.h"

#include "Transports/HTTP.h"
#include "WatchCenter/Log.h"

#include "Support/Errors.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

const QString UpdateController::betaKey = QStringLiteral("receiveBetaUpdates");
const QString UpdateController::lastCheckKey = QStringLiteral("lastUpdateCheck");

UpdateController::UpdateController(bool checking, bool showing, Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    m_wantsBeta = m_services.defaults->value(betaKey).toBool();
    const QDateTime last = m_services.defaults->value(lastCheckKey).toDateTime();
    if (last.isValid())
        m_lastCheck = last.toUTC();
    const bool hasFeed = m_services.feed.isValid() && !m_services.feed.isEmpty() && m_services.http;
    // A build without a feed never checks: it says so rather than "not
    // checked yet" for ever. A preview shows the checking state as it is.
    m_isChecking = showing || (checking && hasFeed);
    // With only `showing` set no timer starts and m_canCheck stays false, so checkNow returns
    // before it reaches the network.
    if (checking && hasFeed) {
        setCanCheck(true);
        m_daily = new QTimer(this);
        m_daily->setInterval(checkIntervalMs);
        connect(m_daily, &QTimer::timeout, this, &UpdateController::checkNow);
        m_daily->start();
        // The first check shortly after start, off the start-up's path.
        QTimer::singleShot(60 * 1000, this, &UpdateController::checkNow);
    }
}

UpdateController::~UpdateController() = default;

void UpdateController::setWantsBeta(bool wants)
{
    if (wants == m_wantsBeta)
        return;
    m_wantsBeta = wants;
    Q_EMIT wantsBetaChanged();
    m_services.defaults->setValue(betaKey, wants);
}

QSet<QString> UpdateController::allowedChannels() const
{
    // Read from the settings rather than from m_wantsBeta, so the stored choice is what counts
    // when a check starts.
    if (m_services.defaults->value(betaKey).toBool())
        return {QStringLiteral("beta")};
    return {};
}

void UpdateController::setCanCheck(bool can)
{
    if (can == m_canCheck)
        return;
    m_canCheck = can;
    Q_EMIT canCheckChanged();
}

void UpdateController::checkNow()
{
    if (!m_canCheck || m_running)
        return;
    m_running = true;
    setCanCheck(false);
    // The job may outlive this object, so it gets copies, and the shared pointer keeps the fetcher
    // alive until the job ends.
    const auto http = m_services.http;
    const QUrl feed = m_services.feed;
    const QString current = m_services.currentVersion;
    const QSet<QString> channels = allowedChannels();
    QPointer<UpdateController> self(this);
    QThreadPool::globalInstance()->start([self, http, feed, current, channels] {
        std::optional<Appcast::Release> release;
        std::optional<QString> problem;
        // An exception that left a pool job would end the program, so both kinds become a sentence
        // for finish.
        try {
            const HTTPReply reply = http->get(feed, {}, 4 * 1024 * 1024);
            if (reply.status != 200)
                problem = QStringLiteral("The release feed answered with status %1.").arg(reply.status);
            else
                release = Appcast::parse(reply.body).update(current, channels);
        } catch (const QuenlarkError &error) {
            problem = error.message();
        } catch (const std::exception &error) {
            problem = QString::fromStdString(error.what());
        }
        // The QPointer is tested only inside this queued call, on the application's thread, where
        // the controller cannot vanish between the test and the use if it lives there too.
        QMetaObject::invokeMethod(
            qApp, [self, release, problem] {
                if (self)
                    self->finish(release, problem);
            },
            Qt::QueuedConnection);
    });
}

void UpdateController::finish(const std::optional<Appcast::Release> &release, const std::optional<QString> &problem)
{
    // Cleared before setCanCheck emits, so a slot that calls checkNow on any signal from here on
    // can start a new check.
    m_running = false;
    setCanCheck(true);
    // A failed check leaves the last-check time as it was, both in memory and in the settings.
    if (problem) {
        qCWarning(Log::watch(), "update check failed: %s", qUtf8Printable(*problem));
        Q_EMIT checkFailed(*problem);
        return;
    }
    m_lastCheck = QDateTime::currentDateTimeUtc();
    m_services.defaults->setValue(lastCheckKey, *m_lastCheck);
    Q_EMIT lastCheckChanged();
    if (release)
        Q_EMIT updateFound(release->version, release->title, release->page);
    else
        Q_EMIT upToDate();
}

#include "moc_UpdateController.cpp"
