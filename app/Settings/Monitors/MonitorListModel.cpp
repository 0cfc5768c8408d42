/*
 * Feeds the list of monitors to QML: rows, filter tiles with counts, summary texts and an offer of
 * recommended monitors. The watch center owns the items; this model keeps an index of them, the
 * positions that pass the filter and search, and the ids at those positions. When the center
 * publishes items, the index is rebuilt, the rows are chosen again and the offer is worked out
 * anew, while smaller changes just redraw the rows. Rows are read from the center through the
 * stored positions, so these must be renewed after each publication.
 */
#include "Settings/Monitors/MonitorListModel.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "Settings/Connectors/RecommendedMonitorsOffer.h"

#include "Settings/Monitors/MonitorExamples.h"
#include "Settings/Monitors/MonitorsPaneModel.h"
#include "Support/Errors.h"
#include "Support/StoredFile.h"
#include "Tour/TourDemo.h"
#include "Watch/WatchFolder.h"
#include "WatchCenter/ElapsedCopy.h"

#include <QtCore/QLocale>
#include <QtCore/QSettings>
#include <QtCore/QTimer>

using MonitorsPaneRules::MonitorFilter;

namespace {

// One filter's tile, with the heading and the empty-list text used while that filter is on. The
// strings are UTF-8 literals, turned into QString where they are read.
struct MonitorListTile {
    MonitorFilter filter;
    const char *name;
    const char *symbol;
    const char *tint;
    const char *title;
    const char *nothing;
};

const MonitorListTile monitorListTiles[] = {
    {MonitorFilter::all, "All", "tray.full.fill", "graphite", "All monitors", "No monitors yet."},
    {MonitorFilter::unseen, "New", "bell.fill", "fresh", "With new rows", "Nothing new. Every row has been seen."},
    {MonitorFilter::failing, "Errors", "exclamationmark.triangle.fill", "error", "Failing to run",
     "No errors. Every monitor ran."},
};

const MonitorListTile &monitorListTile(MonitorFilter filter)
{
    for (const MonitorListTile &tile : monitorListTiles)
        if (tile.filter == filter)
            return tile;
    return monitorListTiles[0];
}

const QString monitorListAsleep =
    QStringLiteral("The Mac is asleep or locked, so monitors wait and resume on their own.");

} // namespace

MonitorListModel::MonitorListModel(QObject *parent) : QAbstractListModel(parent), m_clock(new QTimer(this))
{
    // The elapsed times move on by themselves.
    m_clock->setInterval(15000);
    // Time passing changes no item, so each tick asks for the place text again and leaves the
    // other roles alone. Without the guard an empty list would ask for a last index at row -1.
    connect(m_clock, &QTimer::timeout, this, [this] {
        Q_EMIT clockChanged();
        if (!m_shown.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1), {PlaceRole});
    });
    m_clock->start();
}

void MonitorListModel::setPane(MonitorsPaneModel *pane)
{
    if (m_pane == pane)
        return;
    // The model listens to two objects, the pane and its center. Both have to be let go, or the
    // old center would go on refreshing this list.
    if (m_pane) {
        disconnect(m_pane, nullptr, this, nullptr);
        disconnect(&m_pane->center(), nullptr, this, nullptr);
    }
    m_pane = pane;
    if (m_pane) {
        WatchCenter *center = &m_pane->center();
        connect(center, &WatchCenter::itemsChanged, this, &MonitorListModel::itemsPublished);
        connect(center, &WatchCenter::historyChanged, this, &MonitorListModel::refreshRows);
        connect(center, &WatchCenter::notchModesChanged, this, &MonitorListModel::refreshRows);
        connect(center, &WatchCenter::inNotchNowChanged, this, [this] {
            refreshRows();
            Q_EMIT countsChanged();
        });
        connect(center, &WatchCenter::systemPausedChanged, this, [this] {
            refreshRows();
            Q_EMIT countsChanged();
        });
        // Set directly, because setSearch would call reshow at once, while the index still
        // describes the old pane's items and its positions could lie outside the new list.
        // itemsPublished below chooses the rows once the index is rebuilt.
        m_search = m_pane->search();
        connect(m_pane, &MonitorsPaneModel::searchChanged, this, [this] { setSearch(m_pane->search()); });
        loadConnectors();
    }
    // Also runs without a pane: the index is then rebuilt from an empty list, which clears the
    // rows.
    itemsPublished();
    Q_EMIT paneChanged();
}

void MonitorListModel::setFilter(const QString &raw)
{
    const auto filter = MonitorsPaneRules::filterFromRawValue(raw);
    if (!filter || *filter == m_filter)
        return;
    m_filter = *filter;
    reshow();
    Q_EMIT filterChanged();
    Q_EMIT countsChanged();
}

void MonitorListModel::setSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    reshow();
    Q_EMIT filterChanged();
}

QString MonitorListModel::providerOf(const WatchCenter::Item &item) const
{
    if (!item.fileError)
        return item.provider;
    // A file that does not parse names its kind all the same, or nothing:
    // then its ring draws the generic glyph.
    const auto known = m_brokenProviders.constFind(item.id);
    // An empty answer is remembered too, so a file that names no kind is read once and not at
    // every redraw. itemsPublished drops the memory, since the file may have changed by then.
    if (known != m_brokenProviders.cend())
        return *known;
    QString provider;
    if (m_pane) {
        // Read as the folder reads monitor files: never a FIFO, a link or a
        // file past the size limit.
        const StoredFile::Loaded loaded = StoredFile::loadRegular(
            QDir(m_pane->center().paths().watches).filePath(item.id), WatchFolder::largestMonitorFile);
        if (loaded.bytes) {
            // Only the first 64 * 1024 = 65,536 bytes are searched, so a kind named further on
            // counts as none.
            const QString kind = MonitorsPaneRules::namedKind(QString::fromUtf8(loaded.bytes->left(64 * 1024)));
            if (!kind.isEmpty())
                provider = MonitorKind::providerOfKind(kind);
        }
    }
    m_brokenProviders.insert(item.id, provider);
    return provider;
}

void MonitorListModel::itemsPublished()
{
    // The order matters: the index has to match the new items before reshow turns its positions
    // into ids, and the remembered providers must be gone before the view asks for the rows again.
    m_brokenProviders.clear();
    m_index.rebuild(m_pane ? m_pane->center().items() : QList<WatchCenter::Item>());
    reshow();
    refreshRecommendations();
    Q_EMIT countsChanged();
    Q_EMIT clockChanged();
}

// Chooses the rows again and resets the view only if it must. If a and c are shown from positions
// 0 and 2 and the item between them goes away, the ids stay the same but the positions become 0
// and 1: they are replaced and the rows redrawn in place. A different set or order of ids resets
// the model.
void MonitorListModel::reshow()
{
    const QList<int> shown = m_index.shown(m_filter, m_search);
    QStringList ids;
    ids.reserve(shown.size());
    if (m_pane) {
        const auto &items = m_pane->center().items();
        for (int position : shown)
            ids.append(items[position].id);
    }
    if (ids == m_shownIDs) {
        m_shown = shown;
        refreshRows();
        return;
    }
    beginResetModel();
    m_shown = shown;
    m_shownIDs = ids;
    endResetModel();
    Q_EMIT shownChanged();
}

void MonitorListModel::refreshRows()
{
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1));
}

// The pointer leads into the center's own list, so use it at once and do not keep it past a change
// of the items. The last check covers a list that has shrunk before the index was rebuilt.
const WatchCenter::Item *MonitorListModel::itemAt(int row) const
{
    if (!m_pane || row < 0 || row >= m_shown.size())
        return nullptr;
    const auto &items = m_pane->center().items();
    const int position = m_shown[row];
    return position < items.size() ? &items[position] : nullptr;
}

int MonitorListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant MonitorListModel::data(const QModelIndex &index, int role) const
{
    const WatchCenter::Item *item = itemAt(index.row());
    if (!item)
        return {};
    const WatchCenter &center = m_pane->center();
    const bool held = center.holdOf(item->id).has_value();
    // Looked up only for the roles that need it (a definition is a copy).
    const auto runs = [&center, item] { return center.definition(item->id).has_value(); };
    switch (role) {
    case IdRole: return item->id;
    case NameRole: return item->name;
    case ProviderRole: return providerOf(*item);
    case GlyphRole: {
        const QString name = providerOf(*item);
        // The snowflake provider gets an empty glyph, as does an unknown one. Others get their
        // first letter, so "github" gives "G".
        if (name == u"snowflake")
            return QString();
        return name.isEmpty() ? QString() : name.left(1).toUpper();
    }
    case PlaceRole:
        return MonitorsPaneRules::placeLine(*item, center.nextDue(item->id), now(), QTimeZone::systemTimeZone());
    case ErrorRole: {
        // A file error wins over a run error, here and in the help. This role gives one line, the
        // help the full text.
        const auto error = item->fileError ? item->fileError : item->runError;
        return error ? MonitorsPaneRules::oneLine(*error) : QString();
    }
    case HelpRole: return item->fileError.value_or(item->runError.value_or(QString()));
    case StateTextRole: return MonitorsPaneRules::rowState(*item, held).text;
    case StateColorRole: return MonitorsPaneRules::rowState(*item, held).color;
    case LineColorRole: return MonitorsPaneRules::rowState(*item, held).line;
    case RingColorRole: return MonitorsPaneRules::ringColor(*item);
    // No count is not the same as a count of 0: without one a dash is shown, while a check that
    // found nothing shows 0.
    case CountRole: return item->matchCount ? QString::number(*item->matchCount) : QStringLiteral("\u2014");
    case CountLabelRole:
        return item->matchCount ? item->noun.count(*item->matchCount) : QStringLiteral("Not checked yet");
    case CountsRole: {
        QVariantList counts;
        const auto found = center.history().constFind(item->id);
        if (found != center.history().cend())
            for (const WatchCenter::CheckPoint &point : *found)
                counts.append(double(point.count));
        return counts;
    }
    case SparkValueRole: {
        const auto found = center.history().constFind(item->id);
        if (found == center.history().cend() || found->isEmpty())
            return QStringLiteral("No checks yet");
        return QString(QString::number(found->last().count) + QStringLiteral(" rows at the last check"));
    }
    case PausedRole: return item->isPaused;
    case CanRunRole: return runs();
    case RunningRole: return item->isRunning;
    // The cheap flags are tested first, so the definition is copied only when the rest allows a
    // check.
    case CheckEnabledRole: return !item->isRunning && !item->isPaused && !held && runs();
    case CheckHelpRole: return held ? monitorListAsleep : QStringLiteral("Check now");
    case NotchModeRole:
    case NotchLabelRole:
    case NotchHelpRole: {
        // A monitor without a stored mode counts as on alert. The tour's demo monitors are shown
        // as always, whatever is stored.
        WatchCenter::NotchMode mode = center.notchModes().value(item->id, WatchCenter::NotchMode::onAlert);
        if (TourDemo::isDemo(item->id))
            mode = WatchCenter::NotchMode::always;
        const bool inNotch = center.inNotchNow().contains(item->id);
        if (role == NotchModeRole)
            return WatchCenter::notchModeText(mode);
        // A place in the island wins over the mode. Outside it, a monitor set to always reads "No
        // room", and one on alert reads "On alert".
        if (role == NotchLabelRole)
            return inNotch ? QStringLiteral("In the island")
                           : (mode == WatchCenter::NotchMode::always ? QStringLiteral("No room") : QStringLiteral("On alert"));
        if (mode == WatchCenter::NotchMode::always)
            return inNotch ? QStringLiteral("Always in the island.")
                           : QStringLiteral("Always in the island, but the island is full; it joins when a place frees up.");
        return inNotch ? QStringLiteral("In the island while it alerts, then it leaves.")
                       : QStringLiteral("Joins the island only when it has new rows or an error.");
    }
    case InNotchNowRole: return center.inNotchNow().contains(item->id);
    case ActiveHelpRole:
        return item->isPaused ? QStringLiteral("Paused: it keeps its alerts and history, and checks nothing. Click to resume.")
                              : QStringLiteral("Active: checks on its schedule. Click to pause.");
    case HeldRole: return held;
    }
    return {};
}

QHash<int, QByteArray> MonitorListModel::roleNames() const
{
    return {
        {IdRole, "monitorID"},        {NameRole, "name"},
        {ProviderRole, "provider"},   {GlyphRole, "glyph"},
        {PlaceRole, "place"},         {ErrorRole, "errorLine"},
        {HelpRole, "help"},           {StateTextRole, "stateText"},
        {StateColorRole, "stateColor"}, {LineColorRole, "lineColor"},
        {RingColorRole, "ringColor"}, {CountRole, "countText"},
        {CountLabelRole, "countLabel"}, {CountsRole, "counts"},
        {SparkValueRole, "sparkValue"}, {PausedRole, "paused"},
        {CanRunRole, "canRun"},       {RunningRole, "running"},
        {CheckEnabledRole, "checkEnabled"}, {CheckHelpRole, "checkHelp"},
        {NotchModeRole, "notchMode"}, {InNotchNowRole, "inNotchNow"},
        {NotchLabelRole, "notchLabel"}, {NotchHelpRole, "notchHelp"},
        {ActiveHelpRole, "activeHelp"}, {HeldRole, "held"},
    };
}

QVariantList MonitorListModel::tiles() const
{
    QVariantList list;
    // The count is asked for by filter alone, without the search text, so typing a search does not
    // change the numbers on the tiles.
    for (const MonitorListTile &tile : monitorListTiles)
        list.append(QVariantMap{
            {QStringLiteral("filter"), MonitorsPaneRules::filterRawValue(tile.filter)},
            {QStringLiteral("name"), QString::fromUtf8(tile.name)},
            {QStringLiteral("symbol"), QString::fromUtf8(tile.symbol)},
            {QStringLiteral("tint"), QString::fromUtf8(tile.tint)},
            {QStringLiteral("count"), qlonglong(m_index.count(tile.filter))},
            {QStringLiteral("selected"), tile.filter == m_filter},
        });
    return list;
}

QString MonitorListModel::title() const
{
    return QString::fromUtf8(monitorListTile(m_filter).title);
}

bool MonitorListModel::ringsStyle() const
{
    // Without a pane or defaults the rings style counts as off, as it does when the key is
    // missing, because the fallback value is "inbox".
    if (!m_pane || !m_pane->center().defaults())
        return false;
    return m_pane->center().defaults()->value(QStringLiteral("notchStyle"), QStringLiteral("inbox")).toString()
        == u"rings";
}

QString MonitorListModel::countsText() const
{
    // The total comes from the whole index, not from the shown rows: with two of five monitors in
    // the island, the rings style reads "2 of 5 in the island".
    const qsizetype total = m_index.size();
    if (ringsStyle() && m_pane)
        return QString::number(m_pane->center().inNotchNow().size()) + QStringLiteral(" of ") + QString::number(total)
             + QStringLiteral(" in the island");
    return total == 1 ? QStringLiteral("1 monitor") : QString::number(total) + QStringLiteral(" monitors");
}

QString MonitorListModel::countsHelp() const
{
    return ringsStyle() ? QStringLiteral("Monitors set to Always come first, room permitting; the others join only while "
                                         "they alert.")
                        : QString();
}

QString MonitorListModel::checkedText() const
{
    if (!m_pane)
        return {};
    // Takes the newest check among all items, also those the filter hides. If none has been
    // checked, the text is empty.
    std::optional<QDateTime> latest;
    for (const WatchCenter::Item &item : m_pane->center().items())
        if (item.lastChecked && (!latest || *item.lastChecked > *latest))
            latest = item.lastChecked;
    return latest ? QStringLiteral("checked ") + ElapsedCopy::ago(*latest, now()) : QString();
}

QString MonitorListModel::emptyText() const
{
    // With a search text set, the message names the search even if the filter is what emptied the
    // list.
    if (!m_search.isEmpty())
        return QStringLiteral("No monitors match \u201C") + m_search + QStringLiteral("\u201D.");
    return QString::fromUtf8(monitorListTile(m_filter).nothing);
}

QString MonitorListModel::emptySymbol() const
{
    if (!m_search.isEmpty())
        return QStringLiteral("magnifyingglass");
    return QString::fromUtf8(monitorListTile(m_filter).symbol);
}

bool MonitorListModel::held() const
{
    return m_pane && m_pane->center().hold().has_value();
}

QStringList MonitorListModel::shownIDs() const
{
    return m_shownIDs;
}

void MonitorListModel::checkNow(const QString &id)
{
    if (m_pane)
        m_pane->center().checkNow(id);
}

void MonitorListModel::setPaused(const QString &id, bool paused)
{
    if (m_pane)
        m_pane->center().setPausedMonitor(id, paused);
}

void MonitorListModel::setNotchMode(const QString &id, const QString &mode)
{
    if (!m_pane)
        return;
    // A text that is no known mode is dropped, and the monitor keeps the mode it has.
    if (const auto parsed = WatchCenter::notchModeFromText(mode))
        m_pane->center().setNotchMode(id, *parsed);
}

void MonitorListModel::loadConnectors()
{
    // A copy taken at this moment. The recommendations keep using it until this method runs again,
    // so call it after the connectors change.
    m_connectors = m_pane ? m_pane->registry().connectors() : QList<Connector>();
    refreshRecommendations();
}

// Matches the catalogue's recommended drafts with the connectors, handing over the existing
// definitions and, as exclusions, the connector and template pairs added before. Without a pane or
// connectors the result is empty, which also withdraws an earlier offer.
void MonitorListModel::refreshRecommendations()
{
    QList<RecommendedMonitors::Recommendation> found;
    if (m_pane && !m_connectors.isEmpty()) {
        const WatchCenter &center = m_pane->center();
        QList<WatchDefinition> definitions;
        for (const WatchCenter::Item &item : center.items())
            if (auto definition = center.definition(item.id))
                definitions.append(std::move(*definition));
        QSet<RecommendedMonitors::Added> excluding;
        for (const WatchCenter::Added &added : center.addedRecommended())
            excluding.insert({added.connector, added.templateID});
        found = RecommendedMonitors::recommendations(MonitorExample::recommendedDrafts(m_pane->registry()),
                                                     m_connectors, definitions, excluding);
    }
    // This runs at each publication, so an unchanged result ends here and QML is not told to read
    // the offer again.
    if (found == m_recommendations)
        return;
    m_recommendations = found;
    Q_EMIT recommendationsChanged();
}

QString MonitorListModel::recommendationHelp() const
{
    if (m_recommendations.isEmpty())
        return {};
    QStringList tools;
    QStringList titles;
    const ConnectorRegistry registry = m_pane ? m_pane->registry() : ConnectorRegistry();
    for (const auto &recommendation : m_recommendations) {
        const auto provider = registry.provider(recommendation.connector.provider);
        const QString tool = provider ? provider->name() : recommendation.connector.provider;
        // A tool is named once, while the titles are listed for each recommendation. Three
        // recommendations, two of them for the same tool, give "3 monitors", two tools and three
        // titles.
        if (!tools.contains(tool))
            tools.append(tool);
        titles.append(recommendation.draft.name);
    }
    const qsizetype n = m_recommendations.size();
    return QStringLiteral("Adds ") + QString::number(n) + (n == 1 ? QStringLiteral(" monitor") : QStringLiteral(" monitors"))
         + QStringLiteral(" for ") + QLocale().createSeparatedList(tools) + QStringLiteral(": ")
         + QLocale().createSeparatedList(titles) + u'.';
}

void MonitorListModel::addRecommended()
{
    if (!m_pane || m_recommendations.isEmpty())
        return;
    const auto outcome = RecommendedMonitors::add(m_pane->center(), m_connectors);
    // The message of a problem is kept; an add without one clears what an earlier try left.
    m_addProblem = outcome && outcome->problem ? outcome->message() : QString();
    refreshRecommendations();
    // refreshRecommendations is silent when the list stays the same, as it may after a failed add.
    // The problem text may have changed all the same, so the signal is sent regardless.
    Q_EMIT recommendationsChanged();
}

#include "moc_MonitorListModel.cpp"
