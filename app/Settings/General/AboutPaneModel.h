#pragma once
// The About section: who the application is with the way back to the
// welcome window, the feedback actions with the diagnostic report, the
// credits of the libraries it is built on, and the independence notice. Every action hands
// something to another program (the mail program, the browser) or to the
// clipboard; nothing leaves the computer by itself. A mail or page that
// could not be opened is said in `notice`.

#include <QtCore/QObject>
#include <QtCore/QList>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class WatchCenter;
struct DiagnosticReport;

namespace AboutRules {
// "a", "a and b", "a, b and c" (the word given; no comma before it).
QString list(const QStringList &items, const QString &word);
// The notice naming the companies and trademarks of this build's catalogue.
QString independence();
// The problem-report mail link cut to the size every mail program takes:
// the whole report when it fits, else as much of it as fits with a line
// saying the rest is on the clipboard. `cut` tells whether it was cut.
QUrl problemMail(const QString &app, const QString &version, const QString &system, const QString &report, bool *cut);
// The open-source libraries the application is built on: each one's name,
// what it does here and its licence, and its home page.
struct Credit {
    QString name;
    QString subtitle;
    QUrl page;
};
QList<Credit> credits();
} // namespace AboutRules

class AboutPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString website READ website CONSTANT)
    Q_PROPERTY(QString websiteHost READ websiteHost CONSTANT)
    Q_PROPERTY(QString feedbackFooter READ feedbackFooter CONSTANT)
    Q_PROPERTY(QString independence READ independence CONSTANT)
    // {name, subtitle, page} for each credited library.
    Q_PROPERTY(QVariantList credits READ credits CONSTANT)
    // Whether "Show Welcome" has a welcome window to show.
    Q_PROPERTY(bool canShowWelcome READ canShowWelcome CONSTANT)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
public:
    // `showWelcome` shows the welcome window from its first step; none
    // where there is no welcome window to show.
    AboutPaneModel(WatchCenter &center, std::function<void()> showWelcome = {}, QObject *parent = nullptr);

    QString appName() const;
    QString version() const;
    QString website() const;
    QString websiteHost() const;
    QString feedbackFooter() const;
    QString independence() const { return AboutRules::independence(); }
    QVariantList credits() const;
    bool canShowWelcome() const { return bool(m_showWelcome); }
    bool copied() const { return m_copied; }
    QString notice() const { return m_notice; }

    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void sendFeedback();
    Q_INVOKABLE void reportProblem();
    Q_INVOKABLE void reportOnGitHub();
    Q_INVOKABLE void copyReport();
    Q_INVOKABLE void showWelcome();
    Q_INVOKABLE void openCredit(int index);

    // Opens an address with the desktop; answers false when nothing took it.
    std::function<bool(const QUrl &)> openURL;
    // Puts text on the clipboard.
    std::function<void(const QString &)> copyText;

Q_SIGNALS:
    void changed();

private:
    QString reportText() const;
    void open(const QUrl &url, const QString &what);

    WatchCenter &m_center;
    std::function<void()> m_showWelcome;
    bool m_copied = false;
    QString m_notice;
};
