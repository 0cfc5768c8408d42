#pragma once
// The notch presenter in its edge-bar style (the style every launch starts
// in): it shows the bar on the chosen screen and edge, keeps the bar's model
// current from the inbox and the watch center, peeks (opens for a moment
// with the inbox beside it, and the burst's sound) when monitors fire, and
// carries the bar's actions out: acknowledge and snooze through the inbox,
// mute and checks through the watch center, the settings panel's rows, and
// opening entries. The waiting inbox action is carried out on quit.

#include "Bar/BarAgents.h"
#include "Bar/BarFeed.h"
#include "Bar/ConversationReader.h"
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
    static constexpr qint64 peekMs = 5000;

    BarPresenter(WatchCenter &center, std::shared_ptr<QSettings> defaults, AgentHubbing *hub = nullptr,
                 QObject *parent = nullptr);

    void show() override;
    void greet() override;
    void peek(const QList<WatchCenter::Fire> &fires) override;
    // The developer preview always drives the island (nothing while none is made).
    void askFirst(const QString &kind) override
    {
        if (island.askFirst)
            island.askFirst(kind);
    }
    void pinOpen() override;
    void toggleInbox() override;
    void beforeQuit() override { m_inbox.flush(); }
    // The host's inbox window, if it lends one, opens the bar's entries.
    void attach(const NotchHost &host) override;
    InboxModel *inboxModel() override { return &m_inbox; }
    // Beside the bar's inbox column while the bar is the surface.
    std::optional<Dock> inboxDock() override;
    // For the guided tour's pointer and the onboarding window, in desktop
    // coordinates: the bar's reach, tab and more button while the bar is the
    // surface, else the island's rectangle and its settings orb.
    std::optional<QRectF> reachFrame() override;
    std::optional<QRectF> screenFrame() override;
    std::optional<QPointF> gearScreenPoint() override;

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
        // An agent session asks or is done (the island draws the eye itself).
        std::function<void(const QUuid &)> agentAsks;
        std::function<void(const QString &kind)> askFirst;
        // The developer preview's pin: the island stays open.
        std::function<void()> pinOpen;
        // Where the island is on screen (y-up coordinates), each absent
        // while it has no panel: its rectangle as it is now, its unfolded
        // frame, the centre of its settings orb, and its edge.
        struct Geometry {
            std::optional<QRectF> notch;
            std::optional<QRectF> open;
            std::optional<QPointF> gear;
            NotchEdge edge = NotchEdge::right;
        };
        std::function<Geometry()> geometry;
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

    // What the agent rows are read from: the hub's records, states and
    // recent conversations by default (tests give their own).
    struct AgentFeed {
        std::function<BarAgents::Sources()> sources;
        // The last three days' conversations of the enabled agents.
        std::function<QList<AgentConversationSummary>(const QDateTime &now)> recent;
    };
    AgentFeed agentFeed;
    // Row id to the process seen in that row's log, from the last publish.
    const QHash<QString, qint32> &barProcesses() const { return m_barProcesses; }
    // The agents panel's end button: a session is stopped (and archived when
    // it was over already); an outside agent's process is ended when it may
    // be, and its row put away.
    void endAgent(const BarModel::Agent &row);
    void putAway(const BarModel::Agent &row);
    // A dot or row: a session's card opens (or closes, or a preview of it is
    // kept); an outside agent's terminal comes forward.
    void openAgent(const BarModel::Agent &row);
    // `switchCard` shows another session in the card's place while the
    // island is the surface (the bar switches through its own card).
    std::unique_ptr<QObject> agentCard(const QUuid &session, std::function<void()> close,
                                       std::function<void(const QUuid &)> switchCard = {});
    std::unique_ptr<QObject> conversation(const BarModel::Agent &row, std::function<void()> close);
    // A session working on an alert asks or is done: at most once in 20 s it
    // draws the eye with the default sound. In an open inbox it is selected;
    // else the bar shows its card, or holds open when a card is showing.
    void agentAttention(const QUuid &session, const QDateTime &now);
    static constexpr qint64 attentionGapMs = 20000;
    static constexpr qint64 attentionPeekMs = 5000;
    enum class Attention { none, selectInInbox, showCard, holdOpen };
    // The decision alone: forgets sessions attended 20 s ago or more, and
    // records the session when it acts.
    static Attention attentionFor(QHash<QUuid, QDateTime> &attended, const QUuid &session, bool aboutAlert,
                                  const QDateTime &now, bool inboxShowing, bool cardShowing);
    // Brings an outside agent's terminal forward and types into it (tests
    // replace them; the default ones run off the main thread).
    std::function<void(qint32 pid)> focusProcess;
    std::function<void(qint32 pid, const QString &words, std::function<void(bool)> done)> typeInto;

private:
    // The bar panel's frame in y-up coordinates; none without a bar.
    std::optional<QRectF> barFrame() const;
    void wire();
    void wireAgents();
    // The agent rows and the usage line into the feed.
    void feedAgents(BarFeed &feed);
    void watchDefaults();
    void showBar();
    // Places the bar again when the saved edge or display, or the screens,
    // changed since it was placed (while the bar is the surface and shown).
    void replaceBar(bool screensChanged);
    void placeBar(NotchEdge edge, const NotchDisplay &display);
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
    // The edge and display the bar was last shown with.
    std::optional<std::pair<NotchEdge, NotchDisplay>> m_placedBy;
    QHash<QString, qint32> m_barProcesses;
    ConversationLibrary m_conversations;
    QHash<QUuid, QDateTime> m_attended;
    // The end of the current fire peek: a batch arriving before it joins
    // that peek and stays silent.
    std::optional<QDateTime> m_peekUntil;
};
