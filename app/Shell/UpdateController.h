#pragma once
// Tells the user about new releases. It reads the release feed (our own
// reader over the core's HTTP fetcher), honours the beta choice, and when a
// newer release is listed announces it; the user opens the release page from
// there. It never downloads or runs anything.

#include "Shell/Appcast.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include <memory>
#include <optional>

class HTTPFetching;
class QSettings;
class QTimer;

class UpdateController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
    Q_PROPERTY(bool wantsBeta READ wantsBeta WRITE setWantsBeta NOTIFY wantsBetaChanged)
    Q_PROPERTY(bool isChecking READ isChecking CONSTANT)
    // The end of the last check; invalid when none ended yet.
    Q_PROPERTY(QDateTime lastCheck READ lastCheckTime NOTIFY lastCheckChanged)
public:
    static const QString betaKey;      // "receiveBetaUpdates"
    static const QString lastCheckKey; // when the last check ended
    static constexpr int checkIntervalMs = 24 * 3600 * 1000;

    struct Services {
        std::shared_ptr<QSettings> defaults;
        std::shared_ptr<HTTPFetching> http;
        QUrl feed;                 // empty: this build has no feed, no checks
        QString currentVersion;
    };

    // `checking` starts the daily checks; `showing` only marks the
    // controller as shown (a preview). A build without a feed never checks,
    // and isChecking() is false for it.
    UpdateController(bool checking, bool showing, Services services, QObject *parent = nullptr);
    ~UpdateController() override;

    bool canCheck() const { return m_canCheck; }
    std::optional<QDateTime> lastCheck() const { return m_lastCheck; }
    QDateTime lastCheckTime() const { return m_lastCheck.value_or(QDateTime()); }
    bool wantsBeta() const { return m_wantsBeta; }
    void setWantsBeta(bool wants);
    bool isChecking() const { return m_isChecking; }

    // The channels a check admits, read from the defaults at each call.
    QSet<QString> allowedChannels() const;

    // Starts a check now (when one may start); the answer comes as a signal.
    Q_INVOKABLE void checkNow();

Q_SIGNALS:
    void canCheckChanged();
    void wantsBetaChanged();
    void lastCheckChanged();
    void updateFound(const QString &version, const QString &title, const QUrl &page);
    void upToDate();
    // The feed could not be read; the sentence is logged, the app goes on.
    void checkFailed(const QString &message);

private:
    void setCanCheck(bool can);
    void finish(const std::optional<Appcast::Release> &release, const std::optional<QString> &problem);

    Services m_services;
    bool m_canCheck = false;
    std::optional<QDateTime> m_lastCheck;
    bool m_wantsBeta = false;
    bool m_isChecking = false;
    bool m_running = false;
    QTimer *m_daily = nullptr;
};
