#pragma once
// Owns the application's one settings window: made on the first request,
// kept for the run (closing hides it), brought forward on every request. It
// opens at 1100 by 720 centred, never below 900 by 600, keeps its frame
// between runs, is re-centred when no screen shows it, never opens with a
// text field focused, and a click away from an edited field ends the
// editing. The application shell calls `show` (after setting the navigation)
// or `toggle`; `defersTo` lets onboarding take such a request instead.

#include "Settings/Navigation/SettingsNavigation.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtQuick/QQuickWindow>

#include <functional>
#include <memory>

class QQmlEngine;
class QSettings;
class SettingsPaneModel;
class SettingsSidebarModel;
class SettingsSources;

class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1100;
    static constexpr int defaultHeight = 720;
    static constexpr int minimumWidth = 900;
    static constexpr int minimumHeight = 600;
    static QString frameKey() { return QStringLiteral("Quenlark.settings/frame"); }

    SettingsWindowController(QQmlEngine *engine, SettingsNavigation *navigation, SettingsSources *sources,
                             std::shared_ptr<QSettings> defaults, QObject *parent = nullptr);
    ~SettingsWindowController() override;

    // Answers true to take a request to show Settings (and brings its own
    // window forward meanwhile).
    std::function<bool()> defersTo;

    // The notch's settings button: hides a shown, active window, else shows.
    void toggle();
    // Shows the window; activating raises it and gives it the keyboard,
    // otherwise it is only put behind the others.
    void show(bool activating = true);
    // Sets the navigation for the request, then shows the window.
    void show(const SettingsRequestValue &request);

    // A section's body, its model, the tools it adds to the header's right
    // and the badge before the header's title (empty for none); QML gets the
    // model as `paneModel`.
    void addPane(const QString &section, const QUrl &body, QObject *model, const QUrl &headerTools = {},
                 const QUrl &headerBadge = {});

    QQuickWindow *window() const { return m_window; }

    // A section's pane body from another area (a QML file's URL);
    // registered before the window is first made.
    static void registerPane(const QString &section, const QUrl &body);
    SettingsSidebarModel *sidebar() const { return m_sidebar; }
    SettingsPaneModel *pane() const { return m_pane; }

    // Clears keyboard focus from a text field of the window now and once
    // more on the next turn of the event loop.
    static void startUnfocused(QQuickWindow *window);
    // The frame the window opens at: the remembered one when a screen still
    // shows it, else the default size centred on `available`.
    static QRect openingFrame(const std::optional<QRect> &remembered, const QList<QRect> &screens,
                              const QRect &available);

Q_SIGNALS:
    // The window was shown (true) or hidden (false): the shell holds a
    // taskbar presence while it is shown.
    void presenceChanged(bool shown);
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void create();
    void surface();
    void rememberFrame();
    void recentreIfOffScreen();
    void endEditingOnClickAway(const QPointF &scenePosition);

    QQmlEngine *m_engine;
    QVariantMap m_paneSources;
    QVariantMap m_paneModels;
    QVariantMap m_paneTools;
    SettingsNavigation *m_navigation;
    SettingsSources *m_sources;
    std::shared_ptr<QSettings> m_defaults;
    SettingsSidebarModel *m_sidebar = nullptr;
    SettingsPaneModel *m_pane = nullptr;
    QPointer<QQuickWindow> m_window;
    bool m_present = false;
};
