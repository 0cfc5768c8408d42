#pragma once
// The notch presenter in its edge-bar style (the style every launch starts
// in): it shows the bar on the chosen screen and edge, keeps the bar's model
// current from the inbox and the watch center, peeks (opens for a moment
// with the inbox beside it, and the burst's sound) when monitors fire, and
// carries the bar's actions out: acknowledge and snooze through the inbox,
// mute and checks through the watch center, the settings panel's rows, and
// opening entries. The waiting inbox action is carried out on quit.

#include "Bar/BarFeed.h"
#include "Bar/NotchDisplay.h"
#include "Bar/BarWindow.h"
#include "Inbox/InboxModel.h"
#include "Shell/LaunchServices.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QSettings;

class BarPresenter : public QObject, public NotchPresenting {
    Q_OBJECT
public:
    static constexpr qint64 peekMs = 4000;

    BarPresenter(WatchCenter &center, std::shared_ptr<QSettings> defaults, AgentHubbing *hub = nullptr,
                 QObject *parent = nullptr);

    void show() override;
    void greet() override;
    void peek(const QList<WatchCenter::Fire> &fires) override;
    void askFirst(const QString &) override {}
    void pinOpen() override;
    void toggleInbox() override;
    void beforeQuit() override { m_inbox.flush(); }
    // The host's inbox window, if it lends one, opens the bar's entries.
    void attach(const NotchHost &host) override;
    InboxModel *inboxModel() override { return &m_inbox; }
    // Beside the bar's inbox column while the bar is the surface.
    std::optional<Dock> inboxDock() override;

    // The inbox window, when one is plugged in: shown on an entry or on its
    // current selection. Without one, the settings window's alerts stand in.
    std::function<void(const std::optional<QString> &entryID)> showInbox;
    // The island, when one is plugged in: the surface while the saved notch
    // style is "rings", the bar otherwise. Without one the bar stays.
    struct Island {
        std::function<void()> show;
        std::function<void()> hide;
        // While the island is the surface it peeks and greets itself.
        std::function<void(const QList<WatchCenter::Fire> &)> peek;
        std::function<void()> greet;
        // The saved display or edge may have changed.
        std::function<void()> defaultsChanged;
        std::function<void(const NotchHost &)> attach;
    };
    Island island;
    // What an island is fed from.
    WatchCenter *center() const { return m_center.data(); }
    AgentHubbing *hub() const { return m_hub; }
    const std::shared_ptr<QSettings> &defaults() const { return m_defaults; }
    // Reads the saved notch style and, when it changed (or when forced),
    // hides one surface and shows the other.
    void applyStyle(bool force);
    bool barIsSurface() const { return m_picked == NotchStyle::inbox || !island.show; }
    // The sound of a burst (tests replace it).
    std::function<void(const QString &sound)> play;

    BarWindow &bar() { return m_bar; }
    InboxModel &inbox() { return m_inbox; }
    // Publishes the bar's model from the inbox and the watch center now.
    void publish();

private:
    void wire();
    void watchDefaults();
    void showBar();
    void openInbox(const std::optional<QString> &entryID);
    std::optional<BarSettings> settings();

    QPointer<WatchCenter> m_center;
    std::shared_ptr<QSettings> m_defaults;
    AgentHubbing *m_hub = nullptr;
    NotchHost m_host;
    BarWindow m_bar;
    InboxModel m_inbox;
    NotchStyle m_picked = NotchStyle::inbox;
    bool m_shown = false;
};
