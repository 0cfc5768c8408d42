// The hovered cell's card: what it says, and what its controls hand back to
// the presenter, each with the cell's id.
#include "Notch/NotchViewModel.h"

#include "Notch/NotchTooltip.h"

#include "Usage/UsageNumbers.h"

#include <QtCore/QDateTime>

#include <algorithm>

namespace {

// The state is searched on each call, so an id whose session has since gone gives null and the
// click that carried it does nothing. The pointer leads into the state's own list: use it before
// anything changes that state, and don't keep it.
const AgentSession *rowOf(const NotchState &state, const NotchCell &cell, const QString &rowId)
{
    const auto it = state.sessions.constFind(cell.key());
    if (it == state.sessions.constEnd())
        return nullptr;
    for (const AgentSession &session : *it)
        if (session.id == rowId)
            return &session;
    return nullptr;
}

// A missing agent or link title becomes an empty string here, so absent and empty look the same to
// whoever reads the map.
QVariantMap rowMap(const NotchTooltip::SessionRow &row)
{
    return {{QStringLiteral("id"), row.id},
            {QStringLiteral("name"), row.name},
            {QStringLiteral("status"), row.status},
            {QStringLiteral("tint"), row.tint},
            {QStringLiteral("agent"), row.agent.value_or(QString())},
            {QStringLiteral("busy"), row.busy},
            {QStringLiteral("detail"), row.detail},
            {QStringLiteral("trailing"), row.trailing},
            {QStringLiteral("offersSnooze"), row.offersSnooze},
            {QStringLiteral("linkTitle"), row.linkTitle.value_or(QString())},
            {QStringLiteral("agents"), row.agents}};
}

QVariantList usageDetailBars(const QList<double> &values)
{
    QVariantList bars;
    const QList<double> heights = UsageDetailView::barHeights(values);
    for (double height : heights)
        bars << height;
    return bars;
}

// An API account's usage block: totals, the pricing phase when shown, and
// the two daily charts (bar heights in points, oldest first).
QVariantMap usageDetailMap(const ProviderUsageDetail &detail, const QDateTime &now, bool showsPricing)
{
    const QLocale locale;
    const auto metric = [](const QString &label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    // The values go out as finished text. The request and key counts use plain digits, so 12345 is
    // written without a group separator.
    QVariantMap map{
        {QStringLiteral("zone"), UsageDetailView::timeZoneText(detail.timeZoneSeconds)},
        {QStringLiteral("metrics"),
         QVariantList{metric(QObject::tr("Tokens"), UsageNumbers::tokens(detail.totalTokens())),
                      metric(QObject::tr("Cost"), UsageNumbers::money(detail.totalCost(), detail.currency, locale)),
                      metric(QObject::tr("Requests"), QString::number(detail.totalRequests())),
                      metric(QObject::tr("API keys"), QString::number(detail.visibleAPIKeyCount()))}}};
    // With pricing switched off the map gets no pricing entry at all. A lapsed schedule differs:
    // it still gets an entry, with a dash for the time.
    if (showsPricing) {
        // Prices come from the dated schedule in force now; once every known
        // schedule has lapsed the block says so instead of showing a stale price.
        if (const auto schedule = DeepSeekPricing::scheduleAt(now)) {
            const DeepSeekPricing::Phase phase = DeepSeekPricing::phase(now, *schedule);
            const DeepSeekPricing::Transition next = DeepSeekPricing::nextTransition(now, *schedule);
            map.insert(QStringLiteral("pricing"),
                       QVariantMap{{QStringLiteral("text"), UsageDetailView::pricingText(phase)},
                                   {QStringLiteral("tint"), phase == DeepSeekPricing::Phase::peak ? QStringLiteral("watch")
                                                                                                  : QStringLiteral("accent")},
                                   {QStringLiteral("nextLabel"), UsageDetailView::nextPricingLabel(next)},
                                   {QStringLiteral("nextTime"), UsageDetailView::nextPricingTime(next, UsageCalendar{})}});
        } else {
            map.insert(QStringLiteral("pricing"),
                       QVariantMap{{QStringLiteral("text"), QObject::tr("No current price schedule")},
                                   {QStringLiteral("tint"), QString()},
                                   {QStringLiteral("nextLabel"), QObject::tr("Next change")},
                                   {QStringLiteral("nextTime"), QStringLiteral("\u2014")}});
        }
    }
    // Both lists get one entry per point, so index 3 is the same day in both charts, and the
    // single bar width taken from the token list's size fits both.
    QList<double> tokens, costs;
    for (const UsageDetailView::Point &point : UsageDetailView::points(detail)) {
        tokens << double(point.tokens);
        costs << point.cost;
    }
    // max_element gives the end iterator for an empty list, which must not be dereferenced, so a
    // detail without points peaks at 0. Tokens of 3, 9 and 4 peak at 9.
    const double tokenPeak = tokens.isEmpty() ? 0 : *std::max_element(tokens.cbegin(), tokens.cend());
    const double costPeak = costs.isEmpty() ? 0 : *std::max_element(costs.cbegin(), costs.cend());
    map.insert(QStringLiteral("barWidth"), UsageDetailView::barWidth(tokens.size()));
    map.insert(QStringLiteral("tokenBars"), usageDetailBars(tokens));
    map.insert(QStringLiteral("costBars"), usageDetailBars(costs));
    map.insert(QStringLiteral("tokenPeak"), QObject::tr("peak %1").arg(UsageNumbers::tokens(qint64(tokenPeak))));
    map.insert(QStringLiteral("costPeak"), QObject::tr("peak %1").arg(UsageNumbers::money(costPeak, detail.currency, locale)));
    return map;
}

} // namespace

// Builds the card anew from the hovered cell on each call, and hands back an empty map when no
// cell is hovered. The optional sections are inserted only when the cell has their data, so a
// missing key means there is nothing to show.
QVariantMap NotchViewModel::tooltipCard() const
{
    const NotchCell *cell = m_state.hoveredCell();
    if (!cell)
        return {};
    const NotchLook::Limits limits{m_state.watchLimit, m_state.criticalLimit};
    QVariantList groups;
    for (const NotchTooltip::Group &group : NotchTooltip::groupedWindows(cell->windows)) {
        QVariantList rows;
        // A row's own trailing text wins over the text worked out by rowText. The fraction is
        // clamped for drawing: 1.3 goes out as 1.0 and a missing one as 0, which is why
        // hasFraction travels beside it to tell unknown from unused. The tint also takes in
        // whether the whole cell is blocked.
        for (const NotchRow &row : group.rows)
            rows << QVariantMap{{QStringLiteral("label"), row.label},
                                {QStringLiteral("kind"), NotchTooltip::rowKind(row)},
                                {QStringLiteral("detail"), row.detail},
                                {QStringLiteral("amounts"), NotchTooltip::moneyText(row)},
                                {QStringLiteral("value"), row.trailing.value_or(NotchLook::rowText(row))},
                                {QStringLiteral("paceAhead"), row.paceAhead},
                                // A reset time reads in the secondary ink, not the band's tint.
                                {QStringLiteral("plainValue"), row.trailing.has_value() && !row.money},
                                {QStringLiteral("hasFraction"), row.usedFraction.has_value()},
                                {QStringLiteral("fraction"), std::clamp(row.usedFraction.value_or(0), 0.0, 1.0)},
                                {QStringLiteral("tint"), NotchLook::tintName(NotchLook::bandTint(NotchLook::rowBand(row, cell->blocked, limits)))}};
        groups << QVariantMap{{QStringLiteral("title"), group.title.value_or(QString())}, {QStringLiteral("rows"), rows}};
    }
    // Without a brand colour an invalid QColor goes out, which is distinct from black.
    const auto brand = NotchLook::glyphBrandColor(cell->glyph, false);
    // A status message takes the place of the usage groups: they were built above, but an empty
    // list goes out. The agents and opens entries depend on which callbacks are set, so the card
    // offers no control that would lead nowhere.
    QVariantMap card{{QStringLiteral("id"), cell->id},
                     {QStringLiteral("title"), cell->displayName},
                     {QStringLiteral("subtitle"), cell->plan.value_or(QString())},
                     {QStringLiteral("glyph"), cell->glyph},
                     {QStringLiteral("glyphColor"), brand ? QColor::fromRgb(QRgb(*brand)) : QColor()},
                     {QStringLiteral("blocked"), cell->blockSummary.value_or(QString())},
                     {QStringLiteral("status"), cell->statusMessage.value_or(QString())},
                     {QStringLiteral("groups"), cell->statusMessage ? QVariantList() : groups},
                     {QStringLiteral("action"), cell->action ? cell->action->title : QString()},
                     // The launch bar at the foot: the agents that can take the cell.
                     {QStringLiteral("agents"), onAskAgent ? cell->agents : QStringList()},
                     // Clicking the card opens the cell: it says so.
                     {QStringLiteral("opens"), bool(onOpenCard)}};
    // A valid now overrides the real clock. The model, credit, token and usage detail sections
    // share this one reading, so they describe the same moment.
    const QDateTime clock = now.isValid() ? now : QDateTime::currentDateTimeUtc();
    const auto sectionRows = [](const QList<UsageCardSections::Row> &rows) {
        QVariantList list;
        for (const UsageCardSections::Row &row : rows)
            list << QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value},
                                {QStringLiteral("tint"), row.tint}};
        return list;
    };
    // insert overwrites the groups set above, so a model section replaces the usage windows rather
    // than standing next to them.
    if (cell->modelSection) {
        card.insert(QStringLiteral("groups"), QVariantList());
        card.insert(QStringLiteral("modelName"), cell->modelSection->model.name);
        card.insert(QStringLiteral("modelRows"), sectionRows(UsageCardSections::modelRows(*cell->modelSection, clock)));
    }
    // A known count of zero is treated like no credits: the key stays out.
    if (cell->resetCredits && cell->resetCredits->availableCount > 0) {
        const auto text = UsageCardSections::resetCreditsText(*cell->resetCredits, clock, UsageCalendar{});
        card.insert(QStringLiteral("resetCredits"),
                    QVariantMap{{QStringLiteral("count"), text.count}, {QStringLiteral("expiry"), text.expiry.value_or(QString())}});
    }
    if (cell->tokenUsageRecord) {
        const auto text = UsageCardSections::tokenUsageText(*cell->tokenUsageRecord, clock, QTimeZone::systemTimeZone());
        QVariantList bars;
        for (double bar : text.bars)
            bars << bar;
        card.insert(QStringLiteral("tokenUsage"),
                    QVariantMap{{QStringLiteral("metrics"), sectionRows(text.metrics)}, {QStringLiteral("today"), text.today},
                                {QStringLiteral("thirtyDays"), text.thirtyDays}, {QStringLiteral("bars"), bars}});
    }
    if (cell->usageDetail)
        card.insert(QStringLiteral("usageDetail"), usageDetailMap(*cell->usageDetail, clock, m_state.deepSeekPricingEnabled));
    // A local model's card lists no sessions.
    const auto sessions = m_state.sessions.constFind(cell->key());
    // The end check must stay ahead of isEmpty, which dereferences the iterator. When one of the
    // three tests fails, the card has neither a sessions nor a more entry.
    if (!cell->localModelName && sessions != m_state.sessions.constEnd() && !sessions->isEmpty()) {
        // Tells the list which callbacks are set. The values are positional, in the order ask,
        // snooze, card action, so swapping two would still compile.
        const NotchTooltip::Handlers handlers{bool(onAskAgentOnRow), bool(onSnoozeRow), bool(onCardAction)};
        const NotchTooltip::SessionList list =
            NotchTooltip::sessionList(*sessions, m_state.sessionCap(m_state.cellCount()), cell->keepsSessionOrder,
                                      now.isValid() ? now : QDateTime::currentDateTimeUtc(), handlers);
        QVariantList rows;
        for (const NotchTooltip::SessionRow &row : list.rows)
            rows << rowMap(row);
        card.insert(QStringLiteral("sessions"), rows);
        card.insert(QStringLiteral("more"), list.more);
    }
    return card;
}

void NotchViewModel::openCard()
{
    if (const NotchCell *cell = m_state.hoveredCell(); cell && onOpenCard)
        onOpenCard(cell->id);
}

void NotchViewModel::followCardLink()
{
    const NotchCell *cell = m_state.hoveredCell();
    if (cell && cell->action && onCardAction)
        onCardAction(cell->id, CardAction{cell->action->title, cell->action->url, cell->action->acknowledges});
}

// Tries three targets in order: the running process, the row, the cell. An id that matches no
// session stops it before the first.
void NotchViewModel::clickRow(const QString &rowId)
{
    const NotchCell *cell = m_state.hoveredCell();
    const AgentSession *row = cell ? rowOf(m_state, *cell, rowId) : nullptr;
    if (!row)
        return;
    // An agent at work comes forward; another row opens, else the cell does.
    if (row->processID) {
        // The return below stands outside this check: a row with a process never falls through to
        // opening the row or the cell, even when no focus callback is set.
        if (onFocusSession)
            onFocusSession(*row->processID);
        return;
    }
    // A copy, since onOpenRow is a callback that may change the state the cell pointer came from,
    // and the fall-back still needs the id afterwards.
    const QString cellId = cell->id;
    if (onOpenRow && onOpenRow(cellId, rowId))
        return;
    if (onOpenCard)
        onOpenCard(cellId);
}

void NotchViewModel::askAgent(const QString &kind)
{
    const NotchCell *cell = m_state.hoveredCell();
    // The kind must be one the cell lists now, so a choice from a card that has since changed is
    // dropped.
    if (cell && onAskAgent && cell->agents.contains(kind))
        onAskAgent(cell->id, kind);
}

void NotchViewModel::askAgentOnRow(const QString &rowId, const QString &kind)
{
    const NotchCell *cell = m_state.hoveredCell();
    const AgentSession *row = cell ? rowOf(m_state, *cell, rowId) : nullptr;
    if (row && !row->agent && onAskAgentOnRow)
        onAskAgentOnRow(cell->id, rowId, kind);
}

// choice is a position in QuietPeriod::snoozes(), which snoozeChoices() lists in the same order.
// The bounds are tested before indexing: with three lengths, 0 to 2 pass, while -1 and 3 do
// nothing. A row that has an agent is refused as well.
void NotchViewModel::snoozeRow(const QString &rowId, int choice)
{
    const NotchCell *cell = m_state.hoveredCell();
    const AgentSession *row = cell ? rowOf(m_state, *cell, rowId) : nullptr;
    const QList<QuietPeriod> &lengths = QuietPeriod::snoozes();
    if (row && row->snoozes && !row->agent && onSnoozeRow && choice >= 0 && choice < lengths.size())
        onSnoozeRow(cell->id, rowId, lengths[choice]);
}

void NotchViewModel::followRowLink(const QString &rowId)
{
    const NotchCell *cell = m_state.hoveredCell();
    const AgentSession *row = cell ? rowOf(m_state, *cell, rowId) : nullptr;
    if (row && row->link && onCardAction)
        onCardAction(cell->id, *row->link);
}

// An entry's position is what snoozeRow takes as choice, so sorting or filtering here would make
// it pick the wrong length. Tomorrow has its own help text because it names a moment, while the
// other titles are worded to follow "Snooze for".
QVariantList NotchViewModel::snoozeChoices()
{
    QVariantList choices;
    for (const QuietPeriod &period : QuietPeriod::snoozes())
        choices << QVariantMap{{QStringLiteral("title"), period.shortTitle()},
                               {QStringLiteral("help"), period.kind == QuietPeriod::Kind::tomorrow
                                                            ? QStringLiteral("Snooze until tomorrow morning")
                                                            : QStringLiteral("Snooze for ") + period.title().toLower()}};
    return choices;
}
