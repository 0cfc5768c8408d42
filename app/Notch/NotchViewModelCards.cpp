// The view model's cards: direction and tails, the staged opening of an
// agent card, the usage-reset card and the surface the cards and the
// island are painted with.
#include "Notch/NotchViewModel.h"
#include "Notch/SideNotchShape.h"

#include <QtGui/QPainterPath>
#include <QtGui/QPainterPathStroker>
#include <QtGui/QRegion>
#include <QtGui/QTransform>

#include "Agents/TooltipShape.h"

#include "Notch/NotchArcItem.h"
#include "Notch/NotchGlass.h"
#include "Notch/NotchLook.h"
#include "Notch/NotchRegions.h"
#include "Notch/NotchTooltip.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtQml/QJSEngine>

#include <algorithm>
#include <cmath>

namespace {

// The end controls' measures (their view draws them so).
constexpr double arcRadius = 28.581197;
// With the radius above, this gives the square an arc is built in: 2 * 28.581197 + 6.769231 =
// 63.931625 a side, before the island's scale. moveHintRect() writes the same two numbers out
// again, so they have to change together.
constexpr double arcBand = 6.769231;
constexpr double discDiameter = 46.632479;

// The switch has no default, so a compiler can point out an enumerator added later; `none` leaves
// it and yields a null string.
QString dimName(NotchGlass::Dim dim)
{
    switch (dim) {
    case NotchGlass::Dim::darkGlassDim:
        return QStringLiteral("darkGlassDim");
    case NotchGlass::Dim::darkGlassTooltipDim:
        return QStringLiteral("darkGlassTooltipDim");
    case NotchGlass::Dim::liquidGlassTooltipDim:
        return QStringLiteral("liquidGlassTooltipDim");
    case NotchGlass::Dim::none:
        break;
    }
    return QString();
}

} // namespace

QString NotchViewModel::cardDirection() const { return NotchCards::tooltipDirection(m_state.edge); }

// A hovered cell implies a hovered index, which is why the index is dereferenced below without a
// check of its own. The raw offset is clamped against the card's length.
double NotchViewModel::tooltipTailOffset() const
{
    const NotchCell *cell = m_state.hoveredCell();
    if (!cell)
        return 0;
    const NotchRegions regions(m_state, panelSize());
    return TooltipGeometry::clampedTailOffset(regions.tooltipLength(*cell), regions.tooltipTailOffset(*m_state.hoveredIndex));
}

double NotchViewModel::agentCardTailOffset() const
{
    const auto index = m_state.agentSessionIndex();
    if (!index)
        return 0;
    return TooltipGeometry::clampedTailOffset(m_state.agentCardExtent().width(),
                                              NotchRegions(m_state, panelSize()).agentCardTailOffset(*index));
}

QVariantMap NotchViewModel::agentCardSession() const
{
    if (!m_state.agentSession)
        return {};
    return {{QStringLiteral("cellId"), m_state.agentSession->cellId},
            {QStringLiteral("sessionId"), m_state.agentSession->sessionId}};
}

// Without a start size the session is simply swapped and announced once. With one, the views are
// told twice: first of the staged card, then of the opened one.
void NotchViewModel::openAgentSession(const NotchAgentSession &session)
{
    const auto start = NotchCards::agentCardStart(m_state, session);
    if (!start) {
        m_state.agentSession = session;
        publish();
        Q_EMIT cardsChanged();
        return;
    }
    // The staged size applies at once: the views hold their animations
    // while `agentCardStaged` is set, and it is told before the size changes.
    m_agentCardStaged = true;
    Q_EMIT agentCardStagedChanged();
    NotchCards::stageAgentCard(m_state, session, *start);
    publish();
    Q_EMIT cardsChanged();
    // Queued even on the same thread, so the call returns with the start size published and the
    // widening comes as a separate change. With `this` as context, Qt drops the call if the view
    // model is destroyed first. The lambda captures no session and works on the state as it stands
    // when it runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag falls before the size changes, the mirror of the opening order, so the
            // views have their animations back by the time the card widens.
            m_agentCardStaged = false;
            Q_EMIT agentCardStagedChanged();
            NotchCards::openAgentCard(m_state);
            publish();
            Q_EMIT cardsChanged();
        },
        Qt::QueuedConnection);
}

void NotchViewModel::fitAgentCard(double contentHeight)
{
    const double height = NotchState::fittedAgentCardHeight(contentHeight);
    // An unchanged height ends here. Otherwise a view that reports its height after each
    // publication could keep the two going round in a loop.
    if (height == m_state.agentCardSize.height())
        return;
    m_state.agentCardSize.setHeight(height);
    publish();
    Q_EMIT cardsChanged();
}

QObject *NotchViewModel::agentCardContent(const QString &cellId, const QString &sessionId)
{
    // Text that is not a valid UUID parses to a null one, which is turned away together with a
    // missing builder.
    const QUuid session(sessionId);
    if (!agentSessionView || session.isNull())
        return nullptr;
    // The close callback may be kept longer than this object lives; the guarded pointer then reads
    // null and closing does nothing.
    QPointer<NotchViewModel> self(this);
    std::unique_ptr<QObject> content = agentSessionView(session, [self, cellId, sessionId] {
        if (self)
            self->closeAgentCard(cellId, sessionId);
    });
    if (!content)
        return nullptr;
    // Ownership passes to the QML engine while the unique_ptr still holds the object, and only
    // then is it released, so it has an owner throughout.
    QJSEngine::setObjectOwnership(content.get(), QJSEngine::JavaScriptOwnership);
    return content.release();
}

// A close naming another cell or session than the check accepts changes nothing and emits nothing,
// so a late callback from an earlier card can't shut its successor.
void NotchViewModel::closeAgentCard(const QString &cellId, const QString &sessionId)
{
    if (!NotchCards::closesAgentCard(m_state, {cellId, sessionId}))
        return;
    m_state.agentSession.reset();
    publish();
    Q_EMIT cardsChanged();
}

void NotchViewModel::showResetAlert(const std::optional<UsageAlertEvent> &event)
{
    // Repeating the current alert must stop here, since going on would discard the height already
    // fitted to its content.
    if (event == m_resetAlert)
        return;
    m_resetAlert = event;
    // A fitted height belongs to one alert's content, so the next card starts without it until
    // fitResetCard() is called again.
    m_state.resetCardHeight.reset();
    m_state.activeResetProvider = event ? std::optional<QString>(event->providerID) : std::nullopt;
    publish();
    Q_EMIT cardsChanged();
}

void NotchViewModel::fitResetCard(double contentHeight)
{
    // Rounded up to a whole unit so the content isn't cut: 140.2 asks for 141, unless 105u is
    // larger. An unset height equals no number, so the first fit for an alert is always stored.
    const double height = std::max(105 * NotchLayout::u, std::ceil(contentHeight));
    if (!m_resetAlert || m_state.resetCardHeight == height)
        return;
    m_state.resetCardHeight = height;
    publish();
    Q_EMIT cardsChanged();
}

QVariantMap NotchViewModel::resetCard() const
{
    const auto index = NotchLook::resetCardIndex(m_state, {hasAgentView, m_state.activeResetProvider});
    // An alert alone is not enough: its provider needs a cell, and card() must have picked this
    // card over the others. The short map has no "rect", which a reader gets as an empty
    // rectangle.
    if (!m_resetAlert || !index || card() != QStringLiteral("reset"))
        return {{QStringLiteral("shown"), false}};
    const NotchRegions regions(m_state, panelSize());
    const QRectF rect = regions.resetCardRect(*index);
    // The tail slides along the screen edge, so its limit is the card's height on the left and
    // right edges and its width on the top and bottom.
    const double side = NotchEdges::isVertical(m_state.edge) ? rect.height() : rect.width();
    const auto text = NotchCards::resetCardText(*m_resetAlert, QLocale(), QTimeZone::systemTimeZone());
    return {{QStringLiteral("shown"), true},
            {QStringLiteral("rect"), rect},
            {QStringLiteral("tailOffset"), TooltipGeometry::clampedTailOffset(side, regions.tooltipTailOffset(*index))},
            {QStringLiteral("glyph"), m_resetAlert->glyph},
            {QStringLiteral("title"), text.title},
            {QStringLiteral("subtitle"), text.subtitle},
            {QStringLiteral("status"), text.status},
            {QStringLiteral("resetLine"), text.resetLine},
            {QStringLiteral("critical"), text.critical}};
}

QVariantMap NotchViewModel::surface() const
{
    // One setting feeds all the answers below, so glass, dimming, ink and border can't disagree
    // within a single reading.
    const NotchGlass::Setting setting{surfaceStyle_, compositing_, reduceTransparency_, dark_};
    return {{QStringLiteral("glassy"), NotchGlass::glassy(setting)},
            {QStringLiteral("clear"), NotchGlass::clearVariant(setting)},
            {QStringLiteral("islandDim"), dimName(NotchGlass::islandDim(setting))},
            {QStringLiteral("cardDim"), dimName(NotchGlass::cardDim(setting))},
            {QStringLiteral("secondaryInk"), NotchGlass::secondaryInk(setting) == NotchGlass::Ink::readableTooltipTextSecondary
                                                 ? QStringLiteral("readableTooltipTextSecondary")
                                                 : QStringLiteral("textSecondary")},
            {QStringLiteral("cardGround"), NotchGlass::cardGround(setting)},
            {QStringLiteral("border"), NotchGlass::cardBorder(setting)}};
}

QString NotchViewModel::moveHint()
{
    return QStringLiteral("Drag to another edge · Ctrl-drag the island to slide it along this one");
}

QRectF NotchViewModel::moveHintRect() const
{
    if (!m_state.isExpanded || !showsMoveHandle() || !hoveringMove() || moving())
        return {};
    // A fixed box, not measured from the text, so a longer moveHint() needs a wider one here.
    const QSizeF size(392, 26);
    const QPointF c = moveCentre();
    // The arc's outer radius plus a gap of 6 that doesn't scale: at scale 1, 28.581197 + 3.3846155
    // + 6 is about 37.97.
    const double r = (28.581197 + 6.769231 / 2) * m_state.sizeScale + 6;
    QPointF at;
    switch (m_state.edge) {
    case NotchEdge::right: at = QPointF(c.x() - r - size.width(), c.y() - size.height() / 2); break;
    case NotchEdge::left: at = QPointF(c.x() + r, c.y() - size.height() / 2); break;
    case NotchEdge::top: at = QPointF(c.x() - size.width() / 2, c.y() + r); break;
    case NotchEdge::bottom: at = QPointF(c.x() - size.width() / 2, c.y() - r - size.height()); break;
    }
    const QSizeF panel = panelSize();
    // On the right edge with the handle at x = 400, the hint would start at 400 - 37.97 - 392 =
    // -29.97 and is moved to 0. The inner max keeps the upper bound from dropping below 0 in a
    // panel smaller than the hint, where std::clamp would be undefined.
    at.setX(std::clamp(at.x(), 0.0, std::max(0.0, panel.width() - size.width())));
    at.setY(std::clamp(at.y(), 0.0, std::max(0.0, panel.height() - size.height())));
    return QRectF(at, size);
}

QRegion NotchViewModel::drawnRegion() const
{
    // Flattens curves to a polygon with whole-pixel corners. Winding fill keeps overlapping parts
    // of an outline solid, where odd-even filling would punch holes in them.
    const auto toRegion = [](const QPainterPath &path) {
        return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
    };
    SideNotchShape shape;
    shape.edge = m_state.edge;
    // Only the folded shape joins the hardware notch; unfolded, the outline is built without it.
    shape.joining = m_state.isExpanded ? std::nullopt : m_state.hardwareNotch;
    const QRectF body = bodyRect();
    QRegion drawn = toRegion(shape.path(QRectF(QPointF(0, 0), body.size())).translated(body.topLeft()));
    const double scale = m_state.sizeScale;
    if (m_state.isExpanded) {
        // The orb and the handle paint their quarter arc at rest and their
        // disc while hovered; nothing else of the circle they stand in.
        const auto endControl = [&](QPointF centre, NotchLook::Arc arc, bool hovered) {
            if (hovered) {
                const double r = discDiameter / 2 * scale;
                QPainterPath disc;
                disc.addEllipse(centre, r, r);
                return toRegion(disc);
            }
            const double side = 2 * arcRadius + arcBand;
            QPainterPathStroker stroker;
            stroker.setWidth(arcBand);
            stroker.setCapStyle(Qt::RoundCap);
            const QPainterPath band = stroker.createStroke(NotchArcItem::arcPath(side, arcBand / 2, arc.from, arc.to));
            // QTransform applies the last call first: the arc's box is centred on the origin,
            // scaled there, then moved to the control. In another order the scaling would shift
            // the arc off its centre.
            QTransform placed;
            placed.translate(centre.x(), centre.y());
            placed.scale(scale, scale);
            placed.translate(-side / 2, -side / 2);
            return toRegion(placed.map(band));
        };
        drawn += endControl(orbCentre(), NotchLook::orbArc(m_state.edge), hoveringSettings());
        // A handle being dragged keeps its disc even when the pointer is no longer over it.
        if (showsMoveHandle())
            drawn += endControl(moveCentre(), NotchLook::moveHandleArc(m_state.edge), hoveringMove() || moving());
    }
    QList<QRectF> cards;
    const QString shown = card();
    if (shown == QLatin1String("tooltip"))
        cards << tooltipRect();
    else if (shown == QLatin1String("agent"))
        cards << agentCardRect();
    else if (shown == QLatin1String("reset"))
        cards << resetCard().value(QStringLiteral("rect")).toRectF();
    // Added whichever card shows; when there is no hint its rectangle is empty and the loop skips
    // it.
    cards << moveHintRect();
    for (const QRectF &frame : cards) {
        if (frame.isEmpty())
            continue;
        QPainterPath card;
        card.addRoundedRect(frame, 12, 12);
        drawn += toRegion(card);
    }
    return drawn;
}
