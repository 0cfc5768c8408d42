/*
 * Turns the bar's model into lists of maps for the QML panels and hands the user's clicks on to
 * callbacks. Most getters work out their result anew at each read, so a panel sees a change only
 * once the matching signal is sent; this class itself sends only sideChanged and cardChanged.
 * Clicks arrive as an index or an id, which is looked up in the current data where that is needed,
 * and then go to `hooks`, or to `windows` when a window must react. setSettings() sends no signal,
 * so it belongs before the setSide() call that makes the panel read the settings again.
 */
#include "Bar/BarViewModel.h"

#include "Bar/BarAgentsPanel.h"
#include "Bar/BarAgentsPanelModel.h"
#include "Bar/BarSideLayout.h"
#include "Inbox/InboxEntry.h"

#include <QtQml/QQmlEngine>

#include <algorithm>

namespace {

// Shared by the settings rows and the actions below them. A missing value becomes an empty string,
// and `index` is the number runSetting() expects back.
QVariantMap rowMap(const QString &symbol, const QString &title, const std::optional<QString> &value, bool chevron,
                   const QRectF &frame, int index)
{
    return {{QStringLiteral("symbol"), symbol},
            {QStringLiteral("title"), title},
            {QStringLiteral("value"), value.value_or(QString())},
            {QStringLiteral("chevron"), chevron},
            {QStringLiteral("frame"), frame},
            {QStringLiteral("index"), index}};
}

} // namespace

BarViewModel::BarViewModel(QObject *parent) : QObject(parent) {}

BarViewModel::~BarViewModel() = default;

// ---- what the bar panel draws

QVariantList BarViewModel::seams() const
{
    QVariantList list;
    for (const QRectF &seam : m_model.layout().seams())
        list << seam;
    return list;
}

// Empty below 1, the number itself up to 99, and "99+" from 100 on.
QString BarViewModel::badgeText() const
{
    if (m_model.badge < 1)
        return {};
    return m_model.badge < 100 ? QString::number(m_model.badge) : QStringLiteral("99+");
}

// Follows the entries and not the badge, so the tray can look full while no count is shown.
QString BarViewModel::inboxSymbol() const
{
    return m_model.entries.isEmpty() ? QStringLiteral("tray") : QStringLiteral("tray.full");
}

QString BarViewModel::inboxHelp() const
{
    return QStringLiteral("Inbox (") + Inbox::shortcut() + u')';
}

// The centers start 20 into the part and lie 36 apart along the bar: on a vertical edge with the
// part's top at 100 they stand at y 120, 156, 192 and so on. The list keeps the order of
// BarMores::allCases(), which choose() uses to find the action again.
QVariantList BarViewModel::moreActions() const
{
    const QRectF m = moreRect();
    const bool vertical = NotchEdges::isVertical(m_model.edge);
    QVariantList list;
    int i = 0;
    for (BarMore more : BarMores::allCases()) {
        QString symbol, help;
        switch (more) {
        case BarMore::settings: symbol = QStringLiteral("gearshape"); help = QStringLiteral("Settings"); break;
        case BarMore::mute:
            symbol = m_model.muted ? QStringLiteral("bell.slash.fill") : QStringLiteral("bell.slash");
            help = m_model.muted ? QStringLiteral("End the mute") : QStringLiteral("Mute alerts for an hour");
            break;
        case BarMore::check: symbol = QStringLiteral("arrow.clockwise"); help = QStringLiteral("Check every monitor now"); break;
        case BarMore::monitors: symbol = QStringLiteral("square.stack.3d.up"); help = QStringLiteral("Monitors"); break;
        case BarMore::dashboards: symbol = QStringLiteral("chart.bar"); help = QStringLiteral("Dashboards"); break;
        }
        const QPointF center = vertical ? QPointF(m.center().x(), m.top() + 20 + 36 * i)
                                        : QPointF(m.left() + 20 + 36 * i, m.center().y());
        // The name is picked by position, so the literal list must match BarMores::allCases() in
        // order and length. A case added there without a name here would index past its end.
        list << QVariantMap{{QStringLiteral("symbol"), symbol},
                            {QStringLiteral("help"), help},
                            {QStringLiteral("center"), center},
                            {QStringLiteral("lit"), more == BarMore::settings && m_model.showsSettings},
                            {QStringLiteral("notice"), more == BarMore::settings && m_model.notices > 0},
                            {QStringLiteral("name"), QStringList{QStringLiteral("settings"), QStringLiteral("mute"),
                                                                 QStringLiteral("check"), QStringLiteral("monitors"),
                                                                 QStringLiteral("dashboards")}[i]}};
        ++i;
    }
    return list;
}

// Dots lie 20 apart along the bar, the first 16.5 into the agents part: with the part's left at
// 200 on a horizontal edge they stand at x 216.5, 236.5 and so on. They keep the order of
// m_model.dots(), by which openAgentAt() finds the agent.
QVariantList BarViewModel::agentDots() const
{
    const BarLayout layout = m_model.layout();
    // Without an agents part the frame is empty and the centers are counted from the origin.
    const QRectF a = layout.frame(BarLayout::Part::agents).value_or(QRectF());
    const bool vertical = NotchEdges::isVertical(m_model.edge);
    QVariantList list;
    int i = 0;
    for (const BarModel::Agent &agent : m_model.dots()) {
        const QPointF center = vertical ? QPointF(a.center().x(), a.top() + 16.5 + 20 * i)
                                        : QPointF(a.left() + 16.5 + 20 * i, a.center().y());
        list << QVariantMap{{QStringLiteral("center"), center},
                            {QStringLiteral("color"), BarTone::status(agent.status)},
                            {QStringLiteral("working"), agent.status == BarModel::Agent::Status::working},
                            {QStringLiteral("help"), QStringList{BarInboxRows::shortName(agent.kind), agent.title,
                                                                 BarAgentsPanel::statusWord(agent.status)}
                                                         .join(QStringLiteral(" \u00B7 "))}};
        ++i;
    }
    return list;
}

// Gives at least one center, even when the layout counts no rest dots.
QVariantList BarViewModel::restDotCenters() const
{
    const BarLayout layout = m_model.layout();
    QVariantList centers;
    const int count = std::max(layout.restDots, 1);
    for (int i = 0; i < count; ++i)
        centers << layout.restDotCenter(i);
    return centers;
}

// Taken in the model's order; the minimum of one that restDotCenters() applies is not applied
// here.
QVariantList BarViewModel::restDotColors() const
{
    QVariantList colors;
    for (const QColor &color : m_model.restDots())
        colors << color;
    return colors;
}

// ---- what the side panels draw

QVariantList BarViewModel::entryRows() const
{
    const QList<BarInboxRows::Row> rows = BarInboxRows::rows(m_model.entries, m_model.snoozable);
    // The layout gets the number of rows actually made, so each row has its frame. The line for
    // further entries is left out because it comes below the rows and would not move them.
    const BarSideLayout::Inbox layout = BarSideLayout::inbox(int(rows.size()), false);
    QVariantList list;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const BarInboxRows::Row &row = rows[i];
        QVariantList agents;
        // `kind` is what the button passes to ask(), together with the row's id.
        for (const QString &kind : row.agentButtons)
            agents << QVariantMap{{QStringLiteral("kind"), kind},
                                  {QStringLiteral("help"), QString(QStringLiteral("Ask ") + BarInboxRows::name(kind) +
                                                                       QStringLiteral(" about this one"))}};
        list << QVariantMap{{QStringLiteral("id"), row.id},
                            {QStringLiteral("title"), row.title},
                            {QStringLiteral("line"), row.line},
                            {QStringLiteral("asks"), row.asks},
                            {QStringLiteral("mark"), int(row.mark)},
                            {QStringLiteral("markProvider"), row.provider},
                            {QStringLiteral("agentKind"), row.agent},
                            {QStringLiteral("agents"), agents},
                            {QStringLiteral("snoozes"), row.snoozes},
                            {QStringLiteral("acknowledges"), row.acknowledges},
                            {QStringLiteral("frame"), layout.rows[i]}};
    }
    return list;
}

// `index` counts through QuietPeriod::snoozes(), the same list snooze() picks from, so both must
// keep using it in the same order.
QVariantList BarViewModel::snoozeChoices() const
{
    QVariantList list;
    int i = 0;
    for (const QuietPeriod &period : QuietPeriod::snoozes()) {
        // Tomorrow has its own wording because the "Snooze for" pattern only suits a length of
        // time.
        const QString help = period.kind == QuietPeriod::Kind::tomorrow
                                 ? QStringLiteral("Snooze until tomorrow morning")
                                 : QStringLiteral("Snooze for ") + period.title().toLower();
        list << QVariantMap{{QStringLiteral("title"), period.shortTitle()}, {QStringLiteral("help"), QString(help)},
                            {QStringLiteral("index"), i++}};
    }
    return list;
}

// Empty until settings are set. The layout is asked for with both counts, as in settingsActions(),
// so that the two lists share one panel.
QVariantList BarViewModel::settingsRows() const
{
    QVariantList list;
    if (!m_settings)
        return list;
    const auto layout = BarSideLayout::settings(int(m_settings->rows.size()), int(m_settings->actions.size()));
    for (qsizetype i = 0; i < m_settings->rows.size(); ++i) {
        const BarSettings::Row &row = m_settings->rows[i];
        list << rowMap(row.symbol, row.title, row.value, true, layout.rows[i], int(i));
    }
    return list;
}

QVariantList BarViewModel::settingsActions() const
{
    QVariantList list;
    if (!m_settings)
        return list;
    const auto layout = BarSideLayout::settings(int(m_settings->rows.size()), int(m_settings->actions.size()));
    for (qsizetype i = 0; i < m_settings->actions.size(); ++i) {
        const BarSettings::Row &row = m_settings->actions[i];
        // Numbering goes on after the settings rows: with four rows the first action is 4 and the
        // second 5.
        list << rowMap(row.symbol, row.title, row.value, false, layout.actions[i],
                       int(m_settings->rows.size() + i));
    }
    return list;
}


// ---- the user's actions

void BarViewModel::openInbox()
{
    if (hooks.openInbox)
        hooks.openInbox();
}

void BarViewModel::openMore()
{
    if (windows.openMore)
        windows.openMore();
}

// Only the settings action stays with the bar's own windows; the others go to the `more` hook. An
// index outside the list is ignored.
void BarViewModel::choose(int index)
{
    if (index < 0 || index >= BarMores::allCases().size())
        return;
    const BarMore more = BarMores::allCases()[index];
    if (more != BarMore::settings) {
        if (hooks.more)
            hooks.more(more);
        return;
    }
    if (windows.toggleSettings)
        windows.toggleSettings();
}

// The index refers to the dots as they are at the click, and one beyond them does nothing.
void BarViewModel::openAgentAt(int index)
{
    const QList<BarModel::Agent> dots = m_model.dots();
    if (index >= 0 && index < dots.size() && hooks.openAgent)
        hooks.openAgent(dots[index]);
}

void BarViewModel::openEntry(const QString &id)
{
    if (hooks.openEntry)
        hooks.openEntry(id);
}

void BarViewModel::acknowledge(const QString &id)
{
    if (hooks.acknowledge)
        hooks.acknowledge(id);
}

// `choice` is the index from snoozeChoices(); one out of range is dropped without calling the
// hook.
void BarViewModel::snooze(const QString &id, int choice)
{
    const QList<QuietPeriod> &periods = QuietPeriod::snoozes();
    if (choice >= 0 && choice < periods.size() && hooks.snooze)
        hooks.snooze(id, periods[choice]);
}

void BarViewModel::ask(const QString &id, const QString &kind)
{
    if (hooks.ask)
        hooks.ask(id, kind);
}

// Takes the joint numbering of settingsRows() and settingsActions(). With four rows and two
// actions, 5 runs the second action, while 6 returns early and leaves the bar open.
void BarViewModel::runSetting(int index)
{
    if (!m_settings || index < 0)
        return;
    const qsizetype rows = m_settings->rows.size();
    // A copy, so that the function stays alive while it runs even if it replaces the settings it
    // came from.
    std::function<void()> action;
    if (index < rows)
        action = m_settings->rows[index].action;
    else if (index - rows < m_settings->actions.size())
        action = m_settings->actions[index - rows].action;
    else
        return;
    // Every settings row folds the bar after it ran; the row's action may
    // quit the application, so the fold comes first when nothing is left.
    if (action)
        action();
    // Also reached by a row that has no action, which then just folds the bar.
    if (windows.fold)
        windows.fold();
}

// Replaces an earlier frame of the same id and leaves the others. The frame is kept as given,
// without the margin that setRowFrames() adds.
void BarViewModel::reportRow(const QString &id, const QRectF &frame) { m_rowFrames.insert(id, frame); }

QPointF BarViewModel::toolTipAt(const QRectF &control, const QSizeF &size, const QString &side) const
{
    // Without windows to ask, the tooltip falls back to the control's own corner, untranslated.
    return windows.toolTipAt ? windows.toolTipAt(control, size, side) : control.topLeft();
}

QObject *BarViewModel::agentsModel() const
{
    // Made at the first read and kept, so QML gets the same object each time. The getter is const
    // as a property reader, hence the cast to store the result.
    if (!m_agentsModel) {
        auto *self = const_cast<BarViewModel *>(this);
        // The panel model is given a pointer to m_model. That member is declared before
        // m_agentsModel and so is destroyed after it; keep this order.
        auto model = std::make_unique<BarAgentsPanelModel>(&self->m_model);
        // The unique_ptr owns the object, so the QML engine must not collect it as well.
        QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
        connect(model.get(), &BarAgentsPanelModel::open, self, &BarViewModel::openAgent);
        connect(model.get(), &BarAgentsPanelModel::end, self, &BarViewModel::endAgent);
        self->m_agentsModel = std::move(model);
    }
    return m_agentsModel.get();
}

// Leaves 160 of the screen's visible height free but never goes below 240: a height of 900 gives
// 740, one of 300 gives 240. Without a known frame it is 640.
double BarViewModel::agentsMaxHeight() const
{
    const std::optional<QRectF> visible = windows.visibleFrame ? windows.visibleFrame() : std::nullopt;
    return visible ? std::max(240.0, visible->height() - 160) : 640.0;
}

// Returns a copy of the first match, so the result stays valid if a hook then changes the list of
// agents.
std::optional<BarModel::Agent> BarViewModel::agentWithID(const QString &id) const
{
    for (const BarModel::Agent &agent : m_model.agents)
        if (agent.id == id)
            return agent;
    return std::nullopt;
}

// The id is looked up at the click, so a row whose agent has gone in the meantime does nothing.
void BarViewModel::openAgent(const QString &id)
{
    if (const auto agent = agentWithID(id); agent && hooks.openAgent)
        hooks.openAgent(*agent);
}

// Looked up in the same way as in openAgent(); the ending itself is left to the hook.
void BarViewModel::endAgent(const QString &id)
{
    if (const auto agent = agentWithID(id); agent && hooks.endAgent)
        hooks.endAgent(*agent);
}

void BarViewModel::setRowFrames(const QVariantMap &frames)
{
    // A report that arrives while another side part is open, or none, must not overwrite the
    // frames of that part's rows.
    if (m_sidePart != BarLayout::Part::agents)
        return;
    // The panel reports in its own coordinates; it stands inside the
    // chrome's margin.
    QHash<QString, QRectF> moved;
    // A row reported at (0, 40) is stored at (16, 56), as the margin is 16.
    for (auto it = frames.cbegin(); it != frames.cend(); ++it)
        moved.insert(it.key(), it.value().toRectF().translated(BarSideLayout::margin, BarSideLayout::margin));
    // The whole set is replaced, so rows that are no longer reported lose their frames.
    m_rowFrames = moved;
}

// ---- what the windows ask of the panels

void BarViewModel::setSide(std::optional<BarLayout::Part> part)
{
    // A side panel shown again reads its content again; closing tells only
    // when one was open.
    const bool wasOpen = m_sidePart.has_value();
    // Stored before the signal, because the panels read sidePart again while it is being sent.
    // Closing twice in a row sends the signal only once.
    m_sidePart = part;
    if (part || wasOpen)
        Q_EMIT sideChanged();
}

// An empty kind with a null model clears the card. The signal is sent twice on purpose: first with
// no kind and no model, so the view lets go of the old content, then with the new pair.
void BarViewModel::setCard(const QString &kind, std::unique_ptr<QObject> model)
{
    // The card's model is owned by m_cardModel, so QML must not delete it.
    if (model)
        QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    // The old content leaves the view before its model goes.
    std::unique_ptr<QObject> old = std::move(m_cardModel);
    m_cardKind.clear();
    Q_EMIT cardChanged();
    m_cardKind = kind;
    m_cardModel = std::move(model);
    Q_EMIT cardChanged();
    // Deleted only once control is back in the event loop, since a card can dismiss itself from
    // within its own call. release() gives up the pointer first; otherwise `old` would delete it
    // at the end of this function too.
    if (old)
        old.release()->deleteLater();
}

void BarViewModel::refitSide()
{
    if (windows.refitSide)
        windows.refitSide();
}

// The height is passed on as it comes, neither limited nor remembered here.
void BarViewModel::cardWantsHeight(double height)
{
    if (windows.cardWantsHeight)
        windows.cardWantsHeight(height);
}

// Only tells the windows that the card was taken; the card's kind and model stay as they are.
void BarViewModel::cardTaken()
{
    if (windows.cardTaken)
        windows.cardTaken();
}

#include "moc_BarViewModel.cpp"
