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
// the panels show and what their controls do is the view model's
// (BarViewModel); the user's actions go to its hooks, which the presenter
// fills in.

#include "Bar/BarPointer.h"
#include "Bar/BarViewModel.h"
#include "platform/Desktop/ScreenGeometry.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QUuid>
#include <QtGui/QRegion>

#include <functional>
#include <memory>

class QQuickItem;

class PointerMotionWatch;
class QQuickView;
class QTimer;

class BarWindow : public QObject {
    Q_OBJECT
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

    using Hooks = BarViewModel::Hooks;

    explicit BarWindow(QObject *parent = nullptr);
    ~BarWindow() override;

    // What the panels show; its model is the bar's.
    BarViewModel &viewModel() { return m_viewModel; }
    const BarViewModel &viewModel() const { return m_viewModel; }
    BarModel &model() { return m_model; }
    Hooks &hooks = m_viewModel.hooks;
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

    // What the panels' controls ask of the windows.
    void openMore();
    void toggleSettings();
    void cardWantsHeight(double height);
    void cardTaken();
    // Where the name of a bar control shows (desktop coordinates): on `side`
    // of it unless that covers an open side or card panel.
    QPointF toolTipAt(const QRectF &control, const QSizeF &size, const QString &side) const;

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
    static std::unique_ptr<QQuickView> makePanel(BarViewModel *bar, const QString &title, const QString &qml);
    // A side or card panel drawn inside its shadow's margin (BarPanelChrome):
    // clicks and, without a compositor, the window are cut to the panel.
    static void cutToPanel(QQuickView *view, QSize size);
    void setCard(const QString &kind, std::unique_ptr<QObject> model);
    void placeCard();

    BarViewModel m_viewModel;
    BarModel &m_model = m_viewModel.model();
    std::unique_ptr<QQuickView> m_view;
    std::unique_ptr<QQuickView> m_side;
    std::optional<ScreenGeometry::Screen> m_screen;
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
    // The inbox count on the button's corner: it reaches past the outline.
    QPointer<QQuickItem> m_badge;
    std::unique_ptr<QQuickView> m_card;
    std::optional<QUuid> m_cardSession;
    std::optional<QString> m_previewed;
    bool m_previewKept = false;
    bool m_cardMoved = false;
    double m_cardHeight = 300;
    QRect m_cardPlaced;
};
