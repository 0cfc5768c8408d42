#pragma once
// The edge bar on screen: the bar panel on the chosen edge of a screen,
// sized by the layout and folded to its tab until the pointer comes near,
// the side panel that opens beside the hovered part (the inbox, the agents,
// or the settings beside the more part), and the card panel that shows one
// agent's card or conversation. All are floating panels; the side panel is
// stacked above the bar, the card above both. The pointer is polled 30 times a second only
// while it is within reach or the bar is expanded. Folded and far, the bar
// sleeps until the pointer moves, then looks once after the time a quick
// hand needs to come within reach (where the display cannot say when the
// pointer moves, it looks every 250 ms to 1 s by that same measure). What
// the panels show is the model's; what the user's actions do is the hooks'
// (the presenter fills them in).

#include "Bar/BarInboxRows.h"
#include "Bar/BarModel.h"
#include "Bar/BarPointer.h"
#include "Shell/BarSettings.h"
#include "platform/Desktop/ScreenGeometry.h"

#include "Alerts/Snooze.h"

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtCore/QVariantList>
#include <QtGui/QColor>
#include <QtGui/QRegion>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class PointerMotionWatch;
class QQuickView;
class QTimer;

class BarWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    // The bar panel.
    Q_PROPERTY(QString edge READ edgeName NOTIFY changed)
    Q_PROPERTY(QRectF tabRect READ tabRect NOTIFY changed)
    Q_PROPERTY(QRectF columnRect READ columnRect NOTIFY changed)
    Q_PROPERTY(QRectF inboxRect READ inboxRect NOTIFY changed)
    Q_PROPERTY(QRectF moreRect READ moreRect NOTIFY changed)
    Q_PROPERTY(QVariantList seams READ seams NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    Q_PROPERTY(int hoveredPart READ hoveredPart NOTIFY changed)
    Q_PROPERTY(int badge READ badge NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(QString inboxSymbol READ inboxSymbol NOTIFY changed)
    Q_PROPERTY(QString inboxHelp READ inboxHelp CONSTANT)
    Q_PROPERTY(QString shortcutText READ shortcutText CONSTANT)
    Q_PROPERTY(bool moreOpen READ moreOpen NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool notices READ notices NOTIFY changed)
    Q_PROPERTY(bool showsSettings READ showsSettings NOTIFY changed)
    Q_PROPERTY(QVariantList moreActions READ moreActions NOTIFY changed)
    Q_PROPERTY(QVariantList agentDots READ agentDots NOTIFY changed)
    Q_PROPERTY(QVariantList restDotCenters READ restDotCenters NOTIFY changed)
    Q_PROPERTY(QVariantList restDotColors READ restDotColors NOTIFY changed)
    Q_PROPERTY(QColor surfaceColor READ surfaceColor CONSTANT)
    Q_PROPERTY(QColor countColor READ countColor CONSTANT)
    // The side panel.
    Q_PROPERTY(int sidePart READ sidePart NOTIFY sideChanged)
    Q_PROPERTY(QString hoveredRow READ hoveredRow NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QVariantList entryRows READ entryRows NOTIFY changed)
    Q_PROPERTY(QString moreText READ moreText NOTIFY changed)
    Q_PROPERTY(QVariantList snoozeChoices READ snoozeChoices CONSTANT)
    Q_PROPERTY(QString settingsVersion READ settingsVersion NOTIFY sideChanged)
    Q_PROPERTY(QVariantList settingsRows READ settingsRows NOTIFY sideChanged)
    Q_PROPERTY(QVariantList settingsActions READ settingsActions NOTIFY sideChanged)
    Q_PROPERTY(QObject *agentsModel READ agentsModel CONSTANT)
    Q_PROPERTY(double agentsMaxHeight READ agentsMaxHeight NOTIFY sideChanged)
    // The card panel: "agent" (an AgentCardWiring) or "conversation" (a
    // BarConversationModel), and its model.
    Q_PROPERTY(QString cardKind READ cardKind NOTIFY cardChanged)
    Q_PROPERTY(QObject *cardModel READ cardModel NOTIFY cardChanged)
public:
    static constexpr int fastPollMs = 33;
    static constexpr int slowPollMs = 250;
    // Sleeping until the pointer moves, the bar still looks this often: a
    // program that warps the pointer (xdotool, keyboard pointer tools) moves
    // it without any motion event.
    static constexpr int warpPollMs = 5000;
    // Within this distance of the tab the poll runs fast.
    static constexpr double reach = 120;
    // Transparent room around a side panel for its shadow.
    static constexpr double chromeMargin = 16;

    // What the user's actions do; every hook may be left empty.
    struct Hooks {
        std::function<void()> openInbox;
        std::function<void(const QString &)> openEntry;
        std::function<void(const QString &, const QString &)> ask; // entry id, agent kind
        std::function<void(const QString &, const QuietPeriod &)> snooze;
        std::function<void(const QString &)> acknowledge;
        std::function<void(const BarModel::Agent &)> openAgent;
        std::function<void(const BarModel::Agent &)> endAgent;
        // The card of a session, and the conversation of an agent without
        // one (none when it has no log); each calls `close` to dismiss itself.
        std::function<std::unique_ptr<QObject>(const QUuid &session, std::function<void()> close)> agentCard;
        std::function<std::unique_ptr<QObject>(const BarModel::Agent &, std::function<void()> close)> conversation;
        std::function<void(BarMore)> more;
        std::function<void()> settingsShown;
        std::function<std::optional<BarSettings>()> settings;
        std::function<void()> opened;
    };

    explicit BarWindow(QObject *parent = nullptr);
    ~BarWindow() override;

    BarModel &model() { return m_model; }
    Hooks hooks;
    static constexpr double cardWidth = 492;
    static constexpr double cardMinHeight = 220;
    static constexpr double cardMaxHeight = 520;

    // Shows the bar on an edge of a screen (the primary screen when none).
    void show(const std::optional<ScreenGeometry::Screen> &screen, NotchEdge edge);
    void show(NotchEdge edge) { show(std::nullopt, edge); }
    void hide();
    // Places the bar again and refits the side panel (the layout changed).
    void relayout();
    // Resizes and re-places the open side panel (its content changed).
    void refit();
    // Opens the bar until `until`, whatever the pointer does, optionally
    // with one part's side panel; it folds on the first away poll after that.
    void peek(const QDateTime &until, std::optional<BarLayout::Part> showing = std::nullopt);
    // One poll with the pointer where it is now (tests call it directly).
    void poll(const QPointF &pointer, const QDateTime &now);
    void expand();
    void fold();

    // Cards. An opened card stays until closed; a preview shows while its
    // agent's row is hovered, and is kept once the pointer reaches it.
    void showAgent(const QUuid &session);
    void preview(const BarModel::Agent &agent);
    // Turns the preview of that session into the opened card.
    bool pin(const QUuid &session);
    void closeCard();
    const std::optional<QUuid> &cardSession() const { return m_cardSession; }
    const std::optional<QString> &previewed() const { return m_previewed; }
    QQuickView *card() const { return m_card.get(); }
    bool cardVisible() const;
    QString cardKind() const { return m_cardKind; }
    QObject *cardModel() const { return m_cardModel.get(); }
    QObject *agentsModel() const;
    double agentsMaxHeight() const;

    QString edgeName() const { return NotchEdges::rawValue(m_model.edge); }
    QRectF tabRect() const { return m_model.layout().tab(); }
    QRectF columnRect() const { return m_model.layout().column(); }
    QRectF inboxRect() const { return *m_model.layout().frame(BarLayout::Part::inbox); }
    QRectF moreRect() const { return *m_model.layout().frame(BarLayout::Part::more); }
    QVariantList seams() const;
    bool expanded() const { return m_model.expanded; }
    int hoveredPart() const { return m_model.hovered ? int(*m_model.hovered) : -1; }
    int badge() const { return m_model.badge; }
    QString badgeText() const;
    QString inboxSymbol() const;
    QString inboxHelp() const;
    QString shortcutText() const { return Inbox::shortcut(); }
    bool moreOpen() const { return m_model.moreOpen; }
    bool muted() const { return m_model.muted; }
    bool notices() const { return m_model.notices > 0; }
    bool showsSettings() const { return m_model.showsSettings; }
    QVariantList moreActions() const;
    QVariantList agentDots() const;
    QVariantList restDotCenters() const;
    QVariantList restDotColors() const;
    QColor surfaceColor() const { return BarTone::surface(); }
    QColor countColor() const { return BarTone::count(); }

    int sidePart() const { return m_sidePart ? int(*m_sidePart) : -1; }
    QString hoveredRow() const { return m_model.hoveredRow.value_or(QString()); }
    QString countText() const { return BarInboxRows::countText(m_model.badge); }
    QVariantList entryRows() const;
    QString moreText() const { return BarInboxRows::moreText(m_model.entries).value_or(QString()); }
    QVariantList snoozeChoices() const;
    QString settingsVersion() const { return m_settings ? m_settings->version : QString(); }
    QVariantList settingsRows() const;
    QVariantList settingsActions() const;

    // The view's buttons.
    Q_INVOKABLE void openInbox();
    Q_INVOKABLE void openMore();
    Q_INVOKABLE void choose(int more);
    Q_INVOKABLE void openAgentAt(int index);
    // The agents panel's rows (by agent id).
    Q_INVOKABLE void openAgent(const QString &id);
    Q_INVOKABLE void endAgent(const QString &id);
    Q_INVOKABLE void setRowFrames(const QVariantMap &frames);
    Q_INVOKABLE void refitSide() { refit(); }
    // The card's content wants this height; its handle was taken (dragged).
    Q_INVOKABLE void cardWantsHeight(double height);
    Q_INVOKABLE void cardTaken();
    // The inbox panel's rows.
    Q_INVOKABLE void openEntry(const QString &id);
    Q_INVOKABLE void acknowledge(const QString &id);
    Q_INVOKABLE void snooze(const QString &id, int choice);
    Q_INVOKABLE void ask(const QString &id, const QString &kind);
    // The settings panel's rows (settings rows first, then the actions).
    Q_INVOKABLE void runSetting(int index);
    // A side panel's row reports where it is (panel content coordinates).
    Q_INVOKABLE void reportRow(const QString &id, const QRectF &frame);
    // Where the name of a bar control shows (desktop coordinates): on `side`
    // of it unless that covers an open side or card panel.
    Q_INVOKABLE QPointF toolTipAt(const QRectF &control, const QSizeF &size, const QString &side) const;

    QQuickView *view() const { return m_view.get(); }
    QQuickView *side() const { return m_side.get(); }
    bool sideVisible() const;
    int pollInterval() const;
    // Folded and far: no poll runs until the pointer moves (or the rare look
    // for a warped pointer is due).
    bool waitsForMotion() const { return m_waitsForMotion; }
    // How many pointer steps ran (tests count them).
    int steps() const { return m_steps; }
    // The bar panel's frame and the tab on screen (desktop coordinates).
    QRect placed() const { return m_placed; }
    QRectF onScreen(const QRectF &inBar) const;
    // What the bar panel draws (panel coordinates): the tab folded, the
    // column expanded. Without a compositor the window is cut to it, held
    // to the union of both while the outline springs between them.
    QRegion drawnRegion() const;
    QRegion drawnShown() const { return m_drawnShown; }

Q_SIGNALS:
    void changed();
    void sideChanged();
    void cardChanged();

private:
    void place();
    void updateInputRegion();
    void updateDrawnRegion();
    // `pointer`: where the pointer is, when just looked at.
    void schedulePoll(std::optional<QPointF> pointer = std::nullopt);
    int pollInterval(std::optional<QPointF> pointer) const;
    bool mayWaitForMotion() const;
    void pointerMoved();
    void stopWaiting();
    void showSide(BarLayout::Part part);
    void closeSide();
    void makeSide();
    void fitSide();
    std::optional<QRectF> visibleFrame() const;
    // A floating panel showing one of the bar's QML files, given `bar`.
    static std::unique_ptr<QQuickView> makePanel(BarWindow *bar, const QString &title, const QString &qml);
    // A side or card panel drawn inside its shadow's margin (BarPanelChrome):
    // clicks and, without a compositor, the window are cut to the panel.
    static void cutToPanel(QQuickView *view, QSize size);
    void setCard(const QString &kind, std::unique_ptr<QObject> model);
    void placeCard();
    std::optional<BarModel::Agent> agentWithID(const QString &id) const;

    BarModel m_model;
    std::unique_ptr<QQuickView> m_view;
    std::unique_ptr<QQuickView> m_side;
    std::optional<ScreenGeometry::Screen> m_screen;
    std::optional<BarLayout::Part> m_sidePart;
    std::optional<BarSettings> m_settings;
    QHash<QString, QRectF> m_rowFrames;
    QTimer *m_poll = nullptr;
    PointerMotionWatch *m_motion = nullptr;
    bool m_waitsForMotion = false;
    int m_steps = 0;
    std::optional<QDateTime> m_awaySince;
    std::optional<QDateTime> m_peekUntil;
    bool m_firstFrame = false;
    QRect m_placed;
    QRect m_sidePlaced;
    QRegion m_drawnShown;
    QRegion m_drawnTarget;
    QTimer *m_drawnSettle = nullptr;
    std::unique_ptr<QObject> m_agentsModel;
    std::unique_ptr<QQuickView> m_card;
    QString m_cardKind;
    std::unique_ptr<QObject> m_cardModel;
    std::optional<QUuid> m_cardSession;
    std::optional<QString> m_previewed;
    bool m_previewKept = false;
    bool m_cardMoved = false;
    double m_cardHeight = 300;
    QRect m_cardPlaced;
};
