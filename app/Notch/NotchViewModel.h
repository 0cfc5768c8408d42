#pragma once
// The island's one observable state object. The controller and the
// presenter write its state; the views draw from its properties. Every
// property notifies through `changed`, which fires once per publication.

#include "Notch/NotchCards.h"
#include "Notch/NotchCellList.h"
#include "Notch/NotchState.h"

#include "Alerts/Snooze.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtCore/QUuid>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QRegion;

class NotchViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The island's controller owns its view model")
    Q_PROPERTY(QString edge READ edgeName NOTIFY changed)
    Q_PROPERTY(bool vertical READ vertical NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    Q_PROPERTY(bool pinned READ pinned NOTIFY changed)
    Q_PROPERTY(int hoveredIndex READ hoveredIndex NOTIFY changed)
    Q_PROPERTY(double sizeScale READ sizeScale NOTIFY changed)
    Q_PROPERTY(int cellCount READ cellCount NOTIFY changed)
    Q_PROPERTY(QVariantList cells READ cells NOTIFY changed)
    Q_PROPERTY(NotchCellList *cellList READ cellList CONSTANT)
    Q_PROPERTY(QSizeF panelSize READ panelSize NOTIFY changed)
    Q_PROPERTY(QRectF bodyRect READ bodyRect NOTIFY changed)
    Q_PROPERTY(double notchLength READ notchLength NOTIFY changed)
    Q_PROPERTY(double notchDepth READ notchDepth NOTIFY changed)
    Q_PROPERTY(QPointF orbCentre READ orbCentre NOTIFY changed)
    Q_PROPERTY(QPointF moveCentre READ moveCentre NOTIFY changed)
    Q_PROPERTY(bool showsMoveHandle READ showsMoveHandle NOTIFY changed)
    Q_PROPERTY(QRectF moveHintRect READ moveHintRect NOTIFY changed)
    Q_PROPERTY(QString moveHint READ moveHint CONSTANT)
    Q_PROPERTY(bool hoveringSettings READ hoveringSettings NOTIFY changed)
    Q_PROPERTY(bool hoveringMove READ hoveringMove NOTIFY changed)
    Q_PROPERTY(bool hoveringCard READ hoveringCard NOTIFY changed)
    Q_PROPERTY(bool moving READ moving NOTIFY changed)
    Q_PROPERTY(QString moveTarget READ moveTarget NOTIFY changed)
    Q_PROPERTY(int settingsSpins READ settingsSpins NOTIFY changed)
    Q_PROPERTY(int moveSpins READ moveSpins NOTIFY changed)
    Q_PROPERTY(QString holdingCell READ holdingCell NOTIFY changed)
    Q_PROPERTY(QRectF tooltipRect READ tooltipRect NOTIFY changed)
    Q_PROPERTY(bool hasBadge READ hasBadge NOTIFY changed)
    Q_PROPERTY(QSizeF joining READ joining NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(QString card READ card NOTIFY changed)
    Q_PROPERTY(QVariantMap ears READ ears NOTIFY changed)
    Q_PROPERTY(QVariantMap orbArc READ orbArc NOTIFY changed)
    Q_PROPERTY(QVariantMap moveArc READ moveArc NOTIFY changed)
    Q_PROPERTY(double orbDelay READ orbDelay NOTIFY changed)
    Q_PROPERTY(bool weeklyRingDashed READ weeklyRingDashed NOTIFY changed)
    Q_PROPERTY(QRectF agentCardRect READ agentCardRect NOTIFY changed)
    // Cards: the side they open on, where their tails point, the staged
    // agent card, the usage-reset card, and how surfaces are painted.
    Q_PROPERTY(QString cardDirection READ cardDirection NOTIFY changed)
    Q_PROPERTY(double tooltipTailOffset READ tooltipTailOffset NOTIFY changed)
    Q_PROPERTY(double agentCardTailOffset READ agentCardTailOffset NOTIFY changed)
    Q_PROPERTY(bool agentCardStaged READ agentCardStaged NOTIFY agentCardStagedChanged)
    Q_PROPERTY(QVariantMap agentCardSession READ agentCardSession NOTIFY changed)
    Q_PROPERTY(QVariantMap resetCard READ resetCard NOTIFY changed)
    Q_PROPERTY(QVariantMap surface READ surface NOTIFY changed)
    Q_PROPERTY(QVariantMap tooltipCard READ tooltipCard NOTIFY changed)
public:
    explicit NotchViewModel(QObject *parent = nullptr);

    NotchState &state() { return m_state; }
    const NotchState &state() const { return m_state; }
    // Tells the views that the state changed.
    // Tells the views that the state changed; the cell list is brought up
    // to date first, telling only the cells that changed.
    void publish();
    NotchCellList *cellList() const { return m_cellList; }

    // Controller state that the views draw.
    bool isHoveringSettings = false;
    bool isHoveringMove = false;
    bool isHoveringCard = false;
    bool isMoving = false;
    std::optional<NotchEdge> moveTarget_;
    int settingsSpins_ = 0;
    int moveSpins_ = 0;
    std::optional<QString> holdingCell_;
    QHash<QString, int> holds;
    QDateTime now;
    bool reduceMotion_ = false;
    QColor accentColor_{0, 255, 136};
    // Whether the presenter installed an agent card's view builder.
    bool hasAgentView = false;
    // What the hovered cell's card hands back, each with the cell's id (a
    // row's with the row's id too); an absent one hides or disables its
    // control. `onOpenRow` answers whether it opened something.
    std::function<void(const QString &cellId)> onOpenCard;
    std::function<void(const QString &cellId, const CardAction &)> onCardAction;
    std::function<bool(const QString &cellId, const QString &rowId)> onOpenRow;
    std::function<void(const QString &cellId, const QString &kind)> onAskAgent;
    std::function<void(const QString &cellId, const QString &rowId, const QString &kind)> onAskAgentOnRow;
    std::function<void(const QString &cellId, const QString &rowId, const QuietPeriod &)> onSnoozeRow;
    std::function<void(qint32 pid)> onFocusSession;
    // Builds what an agent card shows for a session (its wiring), given the
    // close that ends this very card; none until one is installed.
    std::function<std::unique_ptr<QObject>(const QUuid &session, std::function<void()> close)> agentSessionView;

    // The panel's size as the controller placed it (its size from the state
    // until then).
    void setPanelSize(QSizeF size) { m_panelSize = size; }

    QString edgeName() const { return NotchEdges::rawValue(m_state.edge); }
    bool vertical() const { return NotchEdges::isVertical(m_state.edge); }
    bool expanded() const { return m_state.isExpanded; }
    bool pinned() const { return m_state.isPinned; }
    int hoveredIndex() const { return m_state.hoveredIndex.value_or(-1); }
    double sizeScale() const { return m_state.sizeScale; }
    int cellCount() const { return m_state.cellCount(); }
    QVariantList cells() const;
    QSizeF panelSize() const;
    QRectF bodyRect() const;
    double notchLength() const { return m_state.notchLength(); }
    double notchDepth() const { return m_state.notchDepth(); }
    QPointF orbCentre() const;
    QPointF moveCentre() const;
    bool showsMoveHandle() const { return m_state.showsMoveHandle; }
    bool hoveringSettings() const { return isHoveringSettings; }
    bool hoveringMove() const { return isHoveringMove; }
    bool hoveringCard() const { return isHoveringCard; }
    bool moving() const { return isMoving; }
    QString moveTarget() const { return moveTarget_ ? NotchEdges::rawValue(*moveTarget_) : QString(); }
    int settingsSpins() const { return settingsSpins_; }
    int moveSpins() const { return moveSpins_; }
    QString holdingCell() const { return holdingCell_.value_or(QString()); }
    QRectF tooltipRect() const;
    bool hasBadge() const { return m_state.restingBadge.has_value(); }
    // The hardware notch the folded shape joins, scaled to the panel; empty when none.
    QSizeF joining() const;

    bool reduceMotion() const { return reduceMotion_; }
    QColor accentColor() const { return accentColor_; }
    // "agent", "reset", "tooltip" or "" for no card.
    QString card() const;
    // The ears beside a folded island over a hardware notch: shown, mark,
    // count, countBright, spoken, width, height.
    QVariantMap ears() const;
    QVariantMap orbArc() const;
    QVariantMap moveArc() const;
    double orbDelay() const;
    bool weeklyRingDashed() const { return m_state.weeklyRingDashed; }

    // A cell as drawn: its 44-point ring, the gap and the label's line.
    static constexpr double ringRadius = 22;
    static constexpr double labelGap = 10.116239316239316;
    static double cellHeight(const NotchLayout::Lines &lines) { return 2 * ringRadius + labelGap + lines.percent; }
    // Centre of cell i's ring in the panel.
    Q_INVOKABLE QPointF ringCentre(int index) const;
    // Everything one cell's views draw, decided here: see cells().
    Q_INVOKABLE QVariantMap cellLook(int index) const;
    QRectF agentCardRect() const;
    // What the panel draws once its animations settle (panel-local): the
    // island's outline, the orb and the handle while unfolded, and the card
    // that shows. Without a compositor the window is cut to it.
    QRegion drawnRegion() const;
    // The help shown beside the move handle while the pointer rests on it,
    // and where (inside the panel, towards the screen's middle).
    static QString moveHint();
    QRectF moveHintRect() const;

    // Cards (NotchViewModelCards.cpp).
    QString cardDirection() const;
    double tooltipTailOffset() const;
    double agentCardTailOffset() const;
    bool agentCardStaged() const { return m_agentCardStaged; }
    // The open agent card's cellId and sessionId; empty when none.
    QVariantMap agentCardSession() const;
    QVariantMap resetCard() const;
    QVariantMap surface() const;
    // What the hovered cell's card says: title, subtitle (its plan), glyph,
    // glyphColor, status (instead of rows), groups of rows (title, rows of
    // label, value, hasFraction, fraction, tint) and action (a link's title).
    QVariantMap tooltipCard() const;
    // Opens an agent card: staged at its start size at once, widened on the
    // next turn of the event loop; a card of the same cell only switches session.
    void openAgentSession(const NotchAgentSession &session);
    // The usage alert whose card shows at its cell; none clears it.
    void showResetAlert(const std::optional<UsageAlertEvent> &event);
    const std::optional<UsageAlertEvent> &activeResetAlert() const { return m_resetAlert; }
    // The island's surface: its style and what the desktop allows.
    NotchSurfaceStyle surfaceStyle_ = NotchSurfaceStyle::glass;
    bool compositing_ = false;
    bool reduceTransparency_ = false;
    bool dark_ = true;
    // The hovered card's controls (NotchViewModelTooltip.cpp): a tap on the
    // card, its link, and a row's click, agent button, snooze choice
    // (its index in the snooze lengths) and link.
    Q_INVOKABLE void openCard();
    Q_INVOKABLE void followCardLink();
    Q_INVOKABLE void clickRow(const QString &rowId);
    Q_INVOKABLE void askAgent(const QString &kind);
    Q_INVOKABLE void askAgentOnRow(const QString &rowId, const QString &kind);
    Q_INVOKABLE void snoozeRow(const QString &rowId, int choice);
    Q_INVOKABLE void followRowLink(const QString &rowId);
    // The snooze lengths a row offers: title (short) and help.
    Q_INVOKABLE static QVariantList snoozeChoices();
    Q_INVOKABLE void fitAgentCard(double contentHeight);
    Q_INVOKABLE void closeAgentCard(const QString &cellId, const QString &sessionId);
    // The content of the agent card built for that cell and session (owned
    // by the caller's QML engine); null without a builder. Its close closes
    // only that card (see closeAgentCard).
    Q_INVOKABLE QObject *agentCardContent(const QString &cellId, const QString &sessionId);
    Q_INVOKABLE void dismissResetAlert() { showResetAlert(std::nullopt); }
    // The reset card's content wants this height (its padding included): the
    // card grows to it, never below its standard 105u.
    Q_INVOKABLE void fitResetCard(double contentHeight);

Q_SIGNALS:
    void changed();
    void agentCardStagedChanged();
    // A card opened, changed size or closed through the calls above.
    void cardsChanged();
    // The orb was tapped in the view.
    void settingsRequested();

public Q_SLOTS:
    void tapSettings();

private:
    NotchState m_state;
    NotchCellList *m_cellList = nullptr;
    // Each cell's last look with what it was made of (NotchViewModel.cpp).
    struct LookInput;
    struct LookCache;
    std::shared_ptr<LookCache> m_looks;
    std::optional<QSizeF> m_panelSize;
    bool m_agentCardStaged = false;
    std::optional<UsageAlertEvent> m_resetAlert;
};
