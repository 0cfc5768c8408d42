#pragma once
// The General section: start at login, where the island or bar sits, the
// watches folder, the actions on every monitor, software updates, the
// opt-in sharing of connector kinds, and the coding agents' setup. The pane
// stores only the island's two placement preferences; everything else is
// read from and written through the objects it is handed.

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class ConnectorUsage;
class SettingsNavigation;
class WatchCenter;

namespace GeneralRules {
// The breadcrumb parts of a folder path: split at "/" with empty parts
// dropped; past three parts, "…" and the last three.
QStringList pathParts(const QString &path);

struct Display {
    QString id;
    QString name;
};
// The display menu: "Main display", each connected screen, then a saved
// screen that is not connected, kept selectable and visibly selected.
QVariantList displayOptions(const QList<Display> &connected, const QString &saved);

// The title of the update row.
QString checkedLine(bool isChecking, const std::optional<QDateTime> &lastCheck);
QString updatesFooter(bool isChecking, const QString &websiteHost);
QString islandFooter(const QString &inboxShortcut);
} // namespace GeneralRules

class GeneralPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    // Startup: the login-item controller (isOn, needsApproval, problem,
    // refresh(), set(bool)); none in a build without one.
    Q_PROPERTY(QObject *loginItem READ loginItem CONSTANT)
    // Island.
    Q_PROPERTY(QString edge READ edge WRITE setEdge NOTIFY placementChanged)
    Q_PROPERTY(QVariantList edgeOptions READ edgeOptions CONSTANT)
    Q_PROPERTY(QString display READ display WRITE setDisplay NOTIFY placementChanged)
    Q_PROPERTY(QVariantList displayOptions READ displayOptions NOTIFY placementChanged)
    Q_PROPERTY(QString islandFooter READ islandFooter CONSTANT)
    // Watches folder.
    Q_PROPERTY(QString watchesPath READ watchesPath CONSTANT)
    Q_PROPERTY(QStringList watchesParts READ watchesParts CONSTANT)
    // Updates.
    Q_PROPERTY(bool updatesChecking READ updatesChecking CONSTANT)
    Q_PROPERTY(bool canCheckUpdates READ canCheckUpdates NOTIFY updatesChanged)
    Q_PROPERTY(bool wantsBeta READ wantsBeta WRITE setWantsBeta NOTIFY updatesChanged)
    Q_PROPERTY(QString checkedLine READ checkedLine NOTIFY updatesChanged)
    Q_PROPERTY(QString updatesFooter READ updatesFooter CONSTANT)
    // Privacy.
    Q_PROPERTY(bool sharing READ sharing WRITE setSharing NOTIFY sharingChanged)
    // The agents' setup section, when the agents area plugged one in.
    Q_PROPERTY(QUrl agentsSection READ agentsSection CONSTANT)
public:
    struct Options {
        // The login-item controller of the shell; may be none.
        QObject *loginItem = nullptr;
        // The update controller of the shell; may be none (no updates).
        QObject *updates = nullptr;
        // The application's preferences (the bar and island re-read them).
        std::shared_ptr<QSettings> defaults;
        std::shared_ptr<ConnectorUsage> usage;
        // Shows the watches folder with the desktop, making it first.
        std::function<void()> openFolder;
        QString inboxShortcut = QStringLiteral("Ctrl+Alt+I");
        QString websiteHost;
        QString home;
        // The screens connected now; the real ones when empty.
        std::function<QList<GeneralRules::Display>()> displays;
    };

    GeneralPaneModel(WatchCenter &center, SettingsNavigation *navigation, Options options, QObject *parent = nullptr);

    // The agents area's section body, shown last in the pane.
    static void setAgentsSection(const QUrl &body);

    QObject *loginItem() const { return m_options.loginItem; }
    QString edge() const;
    void setEdge(const QString &edge);
    QVariantList edgeOptions() const;
    QString display() const;
    void setDisplay(const QString &display);
    QVariantList displayOptions() const;
    QString islandFooter() const { return GeneralRules::islandFooter(m_options.inboxShortcut); }
    QString watchesPath() const;
    QStringList watchesParts() const { return GeneralRules::pathParts(watchesPath()); }
    bool updatesChecking() const;
    bool canCheckUpdates() const;
    bool wantsBeta() const;
    void setWantsBeta(bool wants);
    QString checkedLine() const;
    QString updatesFooter() const;
    bool sharing() const;
    void setSharing(bool share);
    QUrl agentsSection() const;

    Q_INVOKABLE void showFolder();
    Q_INVOKABLE void checkAllNow();
    Q_INVOKABLE void acknowledgeAll();
    Q_INVOKABLE void checkUpdatesNow();
    // The section another part asked the pane to show ("notch", "updates",
    // "agents"), or ""; cleared once the pane scrolled there.
    Q_INVOKABLE QString takeAnchor();
    // The screens changed: the display menu is made again.
    Q_INVOKABLE void refreshDisplays();

Q_SIGNALS:
    void placementChanged();
    void updatesChanged();
    void sharingChanged();
    // Another part asked for a section while the pane is shown.
    void anchorRequested();

private:
    void store(const QString &key, const QString &value);

    WatchCenter &m_center;
    QPointer<SettingsNavigation> m_navigation;
    Options m_options;
    QList<GeneralRules::Display> m_displays;
};
