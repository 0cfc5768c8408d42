/*
 * Presents the island's state to the views as maps, names and rectangles. publish() is to be
 * called after the state changes: it builds a look for each cell, reusing those whose inputs are
 * the same, updates the cell list and then emits changed(). The other getters compute from m_state
 * at each call, leaving colours and texts to NotchLook and positions to NotchRegions, which is
 * given the state and the panel size.
 */
#include "Notch/NotchViewModel.h"

#include "Notch/NotchLook.h"
#include "Notch/NotchRegions.h"
#include "Notch/RestingBadgeText.h"

#include <algorithm>

// The cell list is a child of this object, which deletes it.
NotchViewModel::NotchViewModel(QObject *parent)
    : QObject(parent), now(QDateTime::currentDateTimeUtc()), m_cellList(new NotchCellList(this))
{
}

// What one cell's look is made of: a cell whose inputs did not change keeps
// the look it had, so hovering and folding do not rebuild every cell's.
struct NotchViewModel::LookInput {
    NotchCell cell;
    std::optional<NotchActivity> activity;
    bool refreshing = false;
    bool holding = false;
    int holds = 0;
    bool divider = false;
    // The index belongs to the inputs because the look's delay depends on it: a cell that moves
    // needs a new look.
    int index = 0;
    WeeklyRing weekly = WeeklyRing::off;
    double watch = 0, critical = 0;
    // This comparison decides whether a look is reused. Whatever else cellLook() comes to read
    // must become a field here, or publish() would keep showing the old look.
    bool operator==(const LookInput &) const = default;
};

struct NotchViewModel::LookCache {
    QHash<QString, std::pair<LookInput, QVariantMap>> byId;
};

// Rebuilds the cell list from m_state and announces the change.
void NotchViewModel::publish()
{
    QList<NotchCellList::Cell> cells;
    const int n = m_state.cellCount();
    cells.reserve(n);
    if (!m_looks)
        m_looks = std::make_shared<LookCache>();
    // Looks go into a fresh map, so those of removed cells are dropped, while the old map stays
    // intact for the lookups below.
    QHash<QString, std::pair<LookInput, QVariantMap>> looks;
    looks.reserve(n);
    for (int i = 0; i < n; ++i) {
        const NotchCell &cell = m_state.cells[i];
        // The values are given by position and must follow the order of LookInput's fields.
        LookInput input{cell, m_state.activity(cell), m_state.isRefreshing(cell), cell.id == holdingCell_.value_or(QString()),
                        holds.value(cell.id), m_state.dividerBefore == cell.id, i, m_state.weeklyRing,
                        m_state.watchLimit, m_state.criticalLimit};
        const auto kept = m_looks->byId.constFind(cell.id);
        QVariantMap look = kept != m_looks->byId.cend() && kept->first == input ? kept->second : cellLook(i);
        // The ring's centre is kept out of the look and computed each time, since it moves with
        // the scale, the edge and the number of cells even when the look stays the same.
        cells << NotchCellList::Cell{cell.id, look, ringCentre(i), false};
        looks.insert(cell.id, {std::move(input), std::move(look)});
    }
    m_looks->byId = std::move(looks);
    // The list is updated before the signal, so whoever reacts to changed() already finds the new
    // cells.
    m_cellList->update(cells);
    Q_EMIT changed();
}

namespace {

QString activityKind(NotchLook::ActivityRing::Kind kind)
{
    switch (kind) {
    case NotchLook::ActivityRing::Kind::spinningDots:
        return QStringLiteral("spinning");
    case NotchLook::ActivityRing::Kind::shimmer:
        return QStringLiteral("shimmer");
    case NotchLook::ActivityRing::Kind::none:
        break;
    }
    return QString();
}

QVariantMap arcMap(NotchLook::Arc arc) { return {{QStringLiteral("from"), arc.from}, {QStringLiteral("to"), arc.to}}; }

} // namespace

// Builds the look from scratch; an index outside the list gives an empty map. The keys are the
// names the views read, so renaming one means changing them too.
QVariantMap NotchViewModel::cellLook(int index) const
{
    if (index < 0 || index >= m_state.cellCount())
        return {};
    const NotchCell &cell = m_state.cells[index];
    const NotchRow *headline = cell.headline();
    // The weekly window counts only beside a headline; without one its fraction is missing as
    // well.
    const NotchRow *weekly = cell.headline() ? cell.weeklyWindow() : nullptr;
    const bool reading = NotchLook::hasReading(cell);
    const std::optional<double> fraction = headline ? headline->usedFraction : std::nullopt;
    std::optional<NotchLook::Band> override;
    // The override is a plain number, so it is held to 0 ... 3 before it becomes a band: 7 gives
    // 3.
    if (headline && headline->bandOverride)
        override = NotchLook::Band(std::clamp(*headline->bandOverride, 0, 3));
    const NotchLook::Limits limits{m_state.watchLimit, m_state.criticalLimit};
    // The band is judged from the fraction as reported; only the drawn value is clamped to 0 ...
    // 1, so 1.3 fills the ring while its band still sees 1.3.
    const NotchLook::Band band = NotchLook::band(fraction, cell.blocked, override, limits);
    // A cell that never had a reading is drawn like a stale one.
    const bool stale = cell.stale || !reading;
    const auto activity = m_state.activity(cell);
    const NotchLook::ActivityRing ring = NotchLook::activityRing(activity);
    const std::optional<double> weeklyFraction = weekly ? weekly->usedFraction : std::nullopt;
    const auto brand = NotchLook::glyphBrandColor(cell.glyph, stale);
    // A missing fraction is passed as 0, and `hasFraction` tells it from a real 0. The weekly
    // ring's place is coded 1 for inside, 2 for outside and 0 for off.
    return {{QStringLiteral("id"), cell.id},
            {QStringLiteral("name"), cell.displayName},
            {QStringLiteral("glyph"), cell.glyph},
            // The agents cell draws its agents' marks as a stack.
            {QStringLiteral("agents"), cell.glyph == QLatin1String("agents") ? cell.agents : QStringList()},
            {QStringLiteral("hasFraction"), fraction.has_value()},
            {QStringLiteral("fraction"), std::clamp(fraction.value_or(0), 0.0, 1.0)},
            {QStringLiteral("tint"), NotchLook::tintName(NotchLook::bandTint(band))},
            {QStringLiteral("glyphColor"), brand ? QColor::fromRgb(QRgb(*brand)) : QColor()},
            {QStringLiteral("glyphOpacity"), NotchLook::glyphOpacity(band, false)},
            {QStringLiteral("staleOpacity"), NotchLook::staleOpacity(stale, false)},
            {QStringLiteral("text"), NotchLook::headlineText(cell)},
            {QStringLiteral("spoken"), NotchLook::spokenText(cell)},
            {QStringLiteral("delay"), NotchLook::cellDelay(index)},
            {QStringLiteral("holding"), m_state.cells[index].id == holdingCell_.value_or(QString())},
            {QStringLiteral("holds"), holds.value(cell.id)},
            {QStringLiteral("refreshing"), m_state.isRefreshing(cell)},
            {QStringLiteral("activity"), activityKind(ring.kind)},
            {QStringLiteral("activityTint"), NotchLook::tintName(ring.tint)},
            {QStringLiteral("activityPeriod"), ring.periodSeconds},
            {QStringLiteral("activityBreathes"), ring.breathes},
            {QStringLiteral("weekly"), m_state.weeklyRing == WeeklyRing::inside ? 1 : m_state.weeklyRing == WeeklyRing::outside ? 2 : 0},
            {QStringLiteral("showsWeekly"), m_state.weeklyRing != WeeklyRing::off
                                                && NotchLook::showsWeeklyRing(m_state.weeklyRing == WeeklyRing::inside,
                                                                              weeklyFraction.has_value(), activity)},
            {QStringLiteral("weeklyFraction"), std::clamp(weeklyFraction.value_or(0), 0.0, 1.0)},
            {QStringLiteral("weeklyTint"), NotchLook::tintName(NotchLook::bandTint(NotchLook::band(weeklyFraction, cell.blocked, std::nullopt, limits)))},
            {QStringLiteral("divider"), m_state.dividerBefore == cell.id}};
}

// Goes past the cache of publish(): each call builds every look anew.
QVariantList NotchViewModel::cells() const
{
    QVariantList list;
    for (int i = 0; i < m_state.cellCount(); ++i)
        list << cellLook(i);
    return list;
}

QString NotchViewModel::card() const
{
    switch (NotchLook::card(m_state, {hasAgentView, m_state.activeResetProvider})) {
    case NotchLook::Card::agent:
        return QStringLiteral("agent");
    case NotchLook::Card::reset:
        return QStringLiteral("reset");
    case NotchLook::Card::tooltip:
        return QStringLiteral("tooltip");
    case NotchLook::Card::none:
        break;
    }
    return QString();
}

// The ears exist only on a folded island over a hardware notch with a badge set. Otherwise `shown`
// is the single key, so the others may be read only when it is true.
QVariantMap NotchViewModel::ears() const
{
    const bool shown = !m_state.isExpanded && m_state.restingBadge && m_state.hardwareNotch;
    if (!shown)
        return {{QStringLiteral("shown"), false}};
    const RestingBadge &badge = *m_state.restingBadge;
    // Indexed by the value of RestingBadgeText::mark(), so the names must stay in that enum's
    // order and cover all its values.
    static const char *const marks[] = {"sparkles", "alertDot", "muted"};
    return {{QStringLiteral("shown"), true},
            {QStringLiteral("mark"), QString::fromLatin1(marks[int(RestingBadgeText::mark(badge))])},
            {QStringLiteral("count"), RestingBadgeText::count(badge, now)},
            {QStringLiteral("countBright"), RestingBadgeText::countIsBright(badge)},
            {QStringLiteral("spoken"), RestingBadgeText::spoken(badge)},
            {QStringLiteral("width"), m_state.hardwareNotch->width},
            {QStringLiteral("height"), m_state.hardwareNotch->height}};
}

QVariantMap NotchViewModel::orbArc() const { return arcMap(NotchLook::orbArc(m_state.edge)); }
QVariantMap NotchViewModel::moveArc() const { return arcMap(NotchLook::moveHandleArc(m_state.edge)); }
double NotchViewModel::orbDelay() const { return NotchLook::orbDelay(m_state.cellCount()); }

// A size that was set wins over the computed one. Every rectangle and point here goes through this
// function, so they all refer to the same panel.
QSizeF NotchViewModel::panelSize() const { return m_panelSize.value_or(m_state.panelSize()); }

QRectF NotchViewModel::bodyRect() const
{
    const NotchRegions regions(m_state, panelSize());
    const int n = m_state.cellCount();
    const double k = m_state.sizeScale;
    const double length = m_state.notchLength() * k;
    // The folded island is centred on the length it has when unfolded: with a slack of 100, an
    // unfolded length of 400 and a resting length of 100 it starts at 100 + 150 = 250. Unfolded,
    // both lengths are equal and it starts right after the slack.
    const double start = m_state.slack(n) + (m_state.shapeLength(n) * k - length) / 2;
    return regions.edgeRect(m_state.isExpanded ? m_state.slack(n) : start, length, 0, m_state.notchDepth() * k);
}

QPointF NotchViewModel::orbCentre() const { return NotchRegions(m_state, panelSize()).orbCentre(); }
QPointF NotchViewModel::moveCentre() const { return NotchRegions(m_state, panelSize()).moveCentre(); }

QRectF NotchViewModel::tooltipRect() const
{
    // Folded or without a hover there is no tooltip, and the rectangle is empty.
    if (!m_state.isExpanded || !m_state.hoveredIndex)
        return {};
    return NotchRegions(m_state, panelSize()).tooltipRect(*m_state.hoveredIndex).value_or(QRectF());
}

// On the side edges the ring sits in the middle of the body's depth. On the
// top and bottom edges the whole cell (its ring and the label under it) is
// centred in the body, so the label keeps as much room from the screen's
// edge as the ring keeps from the body's far side.
QPointF NotchViewModel::ringCentre(int index) const
{
    const NotchRegions regions(m_state, panelSize());
    const double k = m_state.sizeScale;
    const double along = m_state.slack(m_state.cellCount()) + m_state.ringCenter(index) * k;
    const double joined = m_state.joinedNotch() ? m_state.joinedNotch()->height : 0;
    const double body = NotchLayout::bodyDepth(m_state.edge, m_state.lines);
    const double cell = cellHeight(m_state.lines);
    // Depth counts from the body's screen side, so the ring comes first at the top and last at the
    // bottom: a body of 100, a cell of 60 and a radius of 20 give 40 at the top and 60 at the
    // bottom.
    double depth = body / 2;
    if (m_state.edge == NotchEdge::top)
        depth = (body - cell) / 2 + ringRadius;
    else if (m_state.edge == NotchEdge::bottom)
        depth = (body + cell) / 2 - ringRadius;
    // The body begins below the joined notch, so the notch's height is added before scaling.
    return regions.edgePoint(along, (joined + depth) * k);
}

void NotchViewModel::tapSettings()
{
    // The counter is raised and published before the request goes out, so the views have the new
    // count by the time a receiver acts on it.
    ++settingsSpins_;
    publish();
    Q_EMIT settingsRequested();
}

// The size of the notch a folded island joins, in the hardware's own points and not divided by the
// scale; empty when unfolded or without a notch.
QSizeF NotchViewModel::joining() const
{
    if (m_state.isExpanded || !m_state.hardwareNotch)
        return {};
    return QSizeF(m_state.hardwareNotch->width, m_state.hardwareNotch->height);
}

QRectF NotchViewModel::agentCardRect() const
{
    // No agent card gives an empty rectangle.
    return NotchRegions(m_state, panelSize()).agentCardRect().value_or(QRectF());
}

#include "moc_NotchViewModel.cpp"
