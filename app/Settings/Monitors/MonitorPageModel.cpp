/*
 * Backs the page of a single monitor: it turns what the watch center holds for one id into texts,
 * tiles, chart points, alerts and a filterable row table. Setting the pane or the id queues one
 * deferred load, and the center's signals afterwards trigger a refresh or a refilter. Rows flow
 * from the center into the row filter, then into m_shown, which feeds the table, the CSV export
 * and the item list alike. Most getters look the monitor up again by id on each call, so they
 * follow the center without copies that could go stale. Selecting an item goes through a separate
 * detail store, whose outcome is kept in m_detail.
 */
#include "Settings/Monitors/MonitorPageModel.h"

#include "Settings/Kit/FileChooser.h"

#include "Connectors/CellDisplay.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Items/RowsTableModel.h"
#include "Settings/Monitors/MonitorsPaneModel.h"
#include "Settings/Monitors/MonitorsPaneRules.h"
#include "Support/Errors.h"
#include "Support/LocalTimes.h"
#include "Support/StoredFile.h"
#include "Tour/TourDemo.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace {

// A number of seconds as the notch writes it: "2h", "15m", "45s".
QString monitorPageDescribe(double seconds)
{
    // The cast drops any fraction, and comparing back with the original lets only whole numbers
    // reach the hour and minute forms. A unit is used only when it divides evenly: 7200 gives
    // "2h", 5400 is no whole number of hours and gives "90m", and 90 gives "90s".
    const qint64 whole = qint64(seconds);
    if (double(whole) == seconds && whole >= 3600 && whole % 3600 == 0)
        return QString::number(whole / 3600) + u'h';
    if (double(whole) == seconds && whole >= 60 && whole % 60 == 0)
        return QString::number(whole / 60) + u'm';
    return QString::number(whole) + u's';
}

QString monitorPageScheduleText(const Schedule &schedule)
{
    // Only a plain interval gets the short form. An interval limited to a window falls through to
    // describe(), because "every 15m" alone would hide the window.
    if (schedule.kind == Schedule::Kind::interval && !schedule.window)
        return QStringLiteral("every ") + monitorPageDescribe(schedule.seconds);
    return schedule.describe();
}

// Identifies a row by its content, since items() hands this key out and selectItem() gets it back
// later, when row positions may have shifted. Rows with equal cells share a key.
QString monitorPageRowKey(const ResultRow &row)
{
    // Each cell marked present or absent, so an empty text and no value differ.
    QStringList cells;
    // The cells "a", no value and "" become "+a", "-" and "+", so the last two stay apart. A cell
    // holding the text "-" becomes "+-" and cannot be mistaken for a missing one.
    for (const ResultCell &cell : row)
        cells.append(cell ? QLatin1Char('+') + *cell : QStringLiteral("-"));
    return cells.join(QChar(0x1f));
}

// Reduces an HTML body to readable text for detailText(). The steps depend on their order: breaks
// become newlines while their tags still exist, then the tags go, then entities are decoded.
QString monitorPagePlainText(const QString &html)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blanks(QStringLiteral("\n{3,}"));
    QString text = html;
    // "<p>A</p><p>B</p>" ends up as "A", an empty line and "B". Only these exact spellings give
    // newlines; other tags vanish without leaving a space or a break.
    text.replace(QStringLiteral("<br>"), QStringLiteral("\n")).replace(QStringLiteral("</p>"), QStringLiteral("\n\n"));
    text.remove(tags);
    // Decoding after the tags are removed keeps escaped text such as "&lt;b&gt;" visible as "<b>".
    // The ampersand comes last so that "&amp;lt;" yields the literal "&lt;" and is not decoded a
    // second time into "<".
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(blanks, QStringLiteral("\n\n"));
    return text.trimmed();
}

} // namespace

// Builds the line under the title from whichever parts exist, in fixed order: connector, place,
// alert rule, schedule. A database "sales" with schema "public" shows as "SALES.PUBLIC"; a schema
// without a database is left out.
QString MonitorPageModel::subtitle(const WatchCenter::Item &item, const WatchCenter &center)
{
    QStringList parts;
    parts.append(item.connectionLabel.value_or(QStringLiteral("no connector")));
    if (item.database) {
        QString place = *item.database;
        if (item.schema)
            place += u'.' + *item.schema;
        parts.append(place.toUpper());
    }
    if (const auto definition = center.definition(item.id))
        parts.append(definition->alert.summary());
    if (item.schedule)
        parts.append(item.isPaused ? QStringLiteral("paused") : monitorPageScheduleText(*item.schedule));
    return parts.join(QStringLiteral(" \u00B7 "));
}

MonitorPageModel::MonitorPageModel(QObject *parent)
    : QObject(parent), m_table(new RowsTableModel(this)), m_clock(new QTimer(this)), m_flashTimer(new QTimer(this))
{
    // Ages such as the time since the last check change without any signal from the center, so the
    // tiles are announced as changed once a second to make views read them again.
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &MonitorPageModel::tilesChanged);
    m_clock->start();
    m_flashTimer->setSingleShot(true);
    m_flashTimer->setInterval(2500);
    connect(m_flashTimer, &QTimer::timeout, this, [this] {
        m_exported.clear();
        Q_EMIT exportedChanged();
    });
    // The store's signal does not say which load changed, so the handler looks up the selected
    // row's entry each time and announces it even if that entry is the same as before.
    connect(details, &ItemDetailStore::loadsChanged, this, [this] {
        // Only the selected row's outcome is taken; answers for rows no
        // longer shown stay in the store and change nothing here.
        if (m_selected.isEmpty())
            return;
        const auto load = details->load(detailKey(m_selected));
        m_detail = load;
        Q_EMIT detailChanged();
    });
}

MonitorPageModel::~MonitorPageModel() = default;

void MonitorPageModel::setPane(MonitorsPaneModel *pane)
{
    if (m_pane == pane)
        return;
    // Drops every connection from the old center to this object first. Otherwise a page moved to
    // another pane would keep refreshing on the old center's signals.
    if (m_pane)
        disconnect(&m_pane->center(), nullptr, this, nullptr);
    m_pane = pane;
    if (m_pane) {
        WatchCenter *center = &m_pane->center();
        m_wasHeld = held();
        // These signals share one handler and must have the same signature to sit in one list.
        // They change what is shown around the rows, not the rows themselves, so none of them
        // reads the rows again.
        for (auto signal : {&WatchCenter::itemsChanged, &WatchCenter::historyChanged, &WatchCenter::alertsChanged,
                            &WatchCenter::notchModesChanged, &WatchCenter::inNotchNowChanged})
            connect(center, signal, this, &MonitorPageModel::refresh);
        connect(center, &WatchCenter::rowsChanged, this, [this] { refilter(); });
        // The system pause can change without altering this monitor's hold. Comparing with
        // m_wasHeld limits the reload to a real flip, in either direction, while the texts and
        // tiles refresh every time.
        connect(center, &WatchCenter::systemPausedChanged, this, [this] {
            refresh();
            if (held() != m_wasHeld) {
                m_wasHeld = held();
                load();
            }
        });
    }
    Q_EMIT changed();
    scheduleLoad();
}

void MonitorPageModel::setMonitorID(const QString &id)
{
    if (id == m_id)
        return;
    m_id = id;
    // Marks the loaded rows as belonging to the former id. Should setFilter() run before the
    // queued load does, refilter() then reads the new monitor's rows even though it was asked not
    // to reload.
    m_rowsRead = false;
    // A row key is only meaningful within its own monitor, so selection and detail are dropped
    // together with the id.
    m_selected.clear();
    m_detail.reset();
    Q_EMIT changed();
    Q_EMIT detailChanged();
    scheduleLoad();
}

void MonitorPageModel::scheduleLoad()
{
    // Once every property of the page is set.
    if (m_loadScheduled)
        return;
    // Setting the pane and then the id in the same turn of the event loop queues a single load,
    // which runs with both in place. The flag is cleared before load() so that a change made
    // during it can queue another.
    m_loadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_loadScheduled = false;
        load();
    });
}

void MonitorPageModel::refresh()
{
    Q_EMIT changed();
    Q_EMIT tilesChanged();
}

// Starts the page afresh: error and filter are cleared, rows the center already holds are shown at
// once, and the full rows are then requested. Does nothing without a pane or an id, or while
// m_loads is off.
void MonitorPageModel::load()
{
    if (!m_pane || m_id.isEmpty() || !m_loads)
        return;
    m_loadError.clear();
    m_filter.clear();
    refilter();
    // Each load takes the next number and its answer must still match it. If the page moves from
    // one monitor to another, the first load carries 1 and the second 2, so a late answer to 1 is
    // ignored.
    const quint64 generation = ++m_loadGeneration;
    // The answer may come after the page is gone, so the callback holds a guarded pointer, which
    // turns null on destruction, and tests it before touching any member.
    QPointer<MonitorPageModel> self(this);
    m_pane->center().loadRows(m_id, [self, generation](Result<bool> outcome) {
        // A load superseded by a newer one keeps its error to itself.
        if (!self || generation != self->m_loadGeneration)
            return;
        if (!outcome.ok())
            self->m_loadError = outcome.error().message;
        self->refilter();
    });
}

// Rows, their filtering, the CSV and the "as of" time use the zone of the monitor's definition.
// Without a definition the system zone stands in.
QTimeZone MonitorPageModel::zone() const
{
    if (m_pane)
        if (const auto definition = m_pane->center().definition(m_id))
            return definition->displayTimeZone;
    return QTimeZone::systemTimeZone();
}

// Recomputes the shown rows and hands them to the table. With reload the rows are first taken from
// the center; without it the filter runs over those already loaded. Rows the center does not hold
// count as an empty result, which clears the table.
void MonitorPageModel::refilter(bool reload)
{
    if (reload || !m_rowsRead) {
        ResultSet loaded;
        if (m_pane) {
            const auto found = m_pane->center().rows().constFind(m_id);
            if (found != m_pane->center().rows().cend())
                loaded = found->result;
        }
        m_rowsFilter.load(loaded, zone());
        m_rowsRead = true;
    }
    m_shown = m_rowsFilter.filter(m_filter);
    QSet<QString> newKeys;
    QStringList keyColumns;
    if (m_pane) {
        // Collects the ids of the newly found rows for the table from the front of the recent
        // rows. Both limits matter: with 3 unacknowledged and 2 recent rows kept, 2 ids are taken;
        // with 0 unacknowledged, none.
        if (const WatchCenter::Item *item = m_pane->center().item(m_id))
            for (qsizetype i = 0; i < item->recentRows.size() && i < item->unacknowledged; ++i)
                newKeys.insert(item->recentRows[i].row.id);
        if (const auto definition = m_pane->center().definition(m_id))
            keyColumns = definition->keyColumns;
    }
    m_table->set(m_shown, newKeys, keyColumns, zone());
    Q_EMIT rowsChanged();
    // The first tile counts the center's rows, so it has to be read again along with them.
    Q_EMIT tilesChanged();
}

bool MonitorPageModel::exists() const
{
    return m_pane && m_pane->center().item(m_id) != nullptr;
}

QString MonitorPageModel::name() const
{
    const WatchCenter::Item *item = m_pane ? m_pane->center().item(m_id) : nullptr;
    return item ? item->name : QString();
}

bool MonitorPageModel::held() const
{
    return m_pane && m_pane->center().holdOf(m_id).has_value();
}

// One banner for three sources, the first present wins: a fault in the monitor's file hides a
// failed run, and either hides an error from loading the rows for this page.
QString MonitorPageModel::errorBanner() const
{
    const WatchCenter::Item *item = m_pane ? m_pane->center().item(m_id) : nullptr;
    if (item && item->fileError)
        return *item->fileError;
    if (item && item->runError)
        return *item->runError;
    return m_loadError;
}

QString MonitorPageModel::connectorName() const
{
    if (!m_pane)
        return {};
    const auto connector = m_pane->center().connectorOf(m_id);
    return connector ? connector->name : QString();
}

QString MonitorPageModel::connectorProvider() const
{
    if (!m_pane)
        return {};
    const auto connector = m_pane->center().connectorOf(m_id);
    return connector ? connector->provider : QString();
}

// Gives four tiles in fixed order: matching rows, new, last check, next check. The list is empty
// when the center has no item for the id.
QVariantList MonitorPageModel::tiles() const
{
    const WatchCenter::Item *item = m_pane ? m_pane->center().item(m_id) : nullptr;
    if (!item)
        return {};
    const WatchCenter &center = m_pane->center();
    auto tile = [](const QString &label, const QString &value, const QString &detail, const QString &tint) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value},
                           {QStringLiteral("detail"), detail}, {QStringLiteral("tint"), tint}};
    };
    QVariantList list;
    // Loaded rows give the count when there are any on hand, with "+" after a truncated one, since
    // the real number is then higher. Before that the item's own match count is used, or a dash
    // when it has none.
    const auto rows = center.rows().constFind(m_id);
    if (rows != center.rows().cend())
        list.append(tile(QStringLiteral("Matching rows"),
                         QString::number(rows->result.rows.size()) + (rows->result.isTruncated ? QStringLiteral("+") : QString()),
                         rows->result.isTruncated ? QStringLiteral("Too many to compare") : QStringLiteral("right now"),
                         QStringLiteral("primary")));
    else
        list.append(tile(QStringLiteral("Matching rows"),
                         item->matchCount ? QString::number(*item->matchCount) : QStringLiteral("\u2014"),
                         QStringLiteral("right now"), QStringLiteral("primary")));
    if (item->unacknowledged < 1)
        list.append(tile(QStringLiteral("New"), QStringLiteral("0"), QStringLiteral("all seen"), QStringLiteral("primary")));
    else
        list.append(tile(QStringLiteral("New"), u'+' + QString::number(item->unacknowledged), QStringLiteral("not seen yet"),
                         QStringLiteral("fresh")));
    // An item without a check time of its own borrows the time its rows were fetched, so a page
    // with rows on it still has a time to show.
    std::optional<QDateTime> last = item->lastChecked;
    if (!last && rows != center.rows().cend())
        last = rows->checkedAt;
    QString lastDetail = QStringLiteral("no alert yet");
    const auto history = center.history().value(m_id);
    // History runs oldest first, so walking it backwards and stopping at the first check where
    // rows entered finds the latest alert. Checks with nothing entered are passed over.
    for (auto it = history.crbegin(); it != history.crend(); ++it)
        if (it->entered > 0) {
            lastDetail = QStringLiteral("last alert ")
                       + LocalTimes::hoursAndMinutes(QLocale(), it->date.toTimeZone(QTimeZone::systemTimeZone()).time());
            break;
        }
    list.append(tile(QStringLiteral("Last check"), MonitorsPaneRules::since(last, now()), lastDetail, QStringLiteral("primary")));
    QString nextDetail;
    // The order decides which reason is shown: the user's pause comes before the system's hold,
    // and both come before a missing schedule or the schedule's own text.
    if (item->isPaused)
        nextDetail = QStringLiteral("paused");
    else if (held())
        nextDetail = QStringLiteral("Paused (asleep)");
    else if (!item->schedule)
        nextDetail = QStringLiteral("not scheduled");
    else
        nextDetail = monitorPageScheduleText(*item->schedule);
    list.append(tile(QStringLiteral("Next check"),
                     MonitorsPaneRules::until(center.nextDue(m_id), now(), QTimeZone::systemTimeZone()), nextDetail,
                     QStringLiteral("primary")));
    return list;
}

QVariantList MonitorPageModel::history() const
{
    // The history chart's points: [{date (ms since 1970), count, entered}], oldest first.
    QVariantList points;
    if (m_pane)
        for (const WatchCenter::CheckPoint &point : m_pane->center().history().value(m_id))
            points.append(QVariantMap{{QStringLiteral("date"), double(point.date.toMSecsSinceEpoch())},
                                      {QStringLiteral("count"), double(point.count)},
                                      {QStringLiteral("entered"), double(point.entered)}});
    return points;
}

QVariantList MonitorPageModel::alerts() const
{
    QVariantList list;
    if (!m_pane)
        return list;
    for (const WatchAlert &alert : m_pane->center().alerts()) {
        if (alert.watchID != m_id)
            continue;
        // Tested only after the id matched, so the limit of five applies to this monitor's alerts
        // and not to the first five in the center. The center's order is kept.
        if (list.size() == 5)
            break;
        QString status;
        QString tint;
        // Snoozing is tested before the status, so a snoozed alert reads "Snoozed" whatever its
        // status is.
        if (alert.isSnoozed()) {
            status = QStringLiteral("Snoozed");
            tint = QStringLiteral("muted");
        } else if (alert.status == WatchAlert::Status::new_) {
            status = QStringLiteral("New");
            tint = QStringLiteral("fresh");
        } else if (alert.status == WatchAlert::Status::acknowledged) {
            status = QStringLiteral("Acknowledged");
            tint = QStringLiteral("info");
        } else {
            status = QStringLiteral("Resolved");
            tint = QStringLiteral("ok");
        }
        list.append(QVariantMap{
            {QStringLiteral("id"), alert.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("title"), alert.title()},
            {QStringLiteral("detected"),
             QString(QLocale().toString(alert.detectedAt.toLocalTime().date(), QLocale::ShortFormat) + u' '
                     + LocalTimes::hoursAndMinutes(QLocale(), alert.detectedAt.toLocalTime().time()))},
            {QStringLiteral("status"), status},
            {QStringLiteral("tint"), tint}});
    }
    return list;
}

// Counts all of the monitor's alerts, while alerts() stops at five: with 8 raised the text says 8
// above a list of 5.
QString MonitorPageModel::alertsSubtitle() const
{
    qsizetype count = 0;
    if (m_pane)
        for (const WatchAlert &alert : m_pane->center().alerts())
            count += alert.watchID == m_id;
    return count == 1 ? QStringLiteral("1 alert raised.")
                      : QString::number(count) + QStringLiteral(" alerts raised, newest first.");
}

bool MonitorPageModel::rowsLoaded() const
{
    return m_pane && m_pane->center().rows().contains(m_id);
}

// Describes the whole result as fetched, so typing in the filter does not change these counts.
// Empty until the center holds rows for the monitor.
QString MonitorPageModel::rowsSubtitle() const
{
    if (!m_pane)
        return {};
    const auto found = m_pane->center().rows().constFind(m_id);
    if (found == m_pane->center().rows().cend())
        return {};
    const qsizetype rows = found->result.rows.size();
    const qsizetype columns = found->result.columns.size();
    return (rows == 1 ? QStringLiteral("1 row") : QString::number(rows) + QStringLiteral(" rows")) + QStringLiteral(" \u00B7 ")
         + (columns == 1 ? QStringLiteral("1 column") : QString::number(columns) + QStringLiteral(" columns"))
         + QStringLiteral(" \u00B7 as of ")
         + QLocale().toString(found->checkedAt.toTimeZone(zone()).time(), QLocale::LongFormat);
}

void MonitorPageModel::setFilter(const QString &text)
{
    if (text == m_filter)
        return;
    m_filter = text;
    // Passing false keeps a keystroke cheap: the rows already loaded are filtered again without
    // going back to the center.
    refilter(false);
}

QString MonitorPageModel::queryText() const
{
    if (!m_pane)
        return {};
    const auto definition = m_pane->center().definition(m_id);
    return definition ? definition->body.trimmed() : QString();
}

QString MonitorPageModel::lineCount() const
{
    qsizetype lines = 0;
    // Blank lines are not counted, so a query of two lines with an empty one between them gives "2
    // lines". An empty query splits into one empty piece and gives "0 lines".
    for (const QString &line : queryText().split(u'\n'))
        lines += !line.trimmed().isEmpty();
    return lines == 1 ? QStringLiteral("1 line") : QString::number(lines) + QStringLiteral(" lines");
}

// True when the center has a definition for the monitor. edit() and togglePause() depend on it
// too.
bool MonitorPageModel::canRun() const
{
    return m_pane && m_pane->center().definition(m_id).has_value();
}

bool MonitorPageModel::canCheck() const
{
    const WatchCenter::Item *item = m_pane ? m_pane->center().item(m_id) : nullptr;
    // A paused monitor may still be checked by hand. A check already running, a fault in the file
    // or a system hold rules it out.
    return item && !item->isRunning && !item->fileError && !held();
}

QString MonitorPageModel::checkHelp() const
{
    return held() ? QStringLiteral("The Mac is asleep or locked, so monitors wait and resume on their own.")
                  : QStringLiteral("Check this monitor now");
}

bool MonitorPageModel::paused() const
{
    const WatchCenter::Item *item = m_pane ? m_pane->center().item(m_id) : nullptr;
    return item && item->isPaused;
}

bool MonitorPageModel::showsMarkSeen() const
{
    const WatchCenter::Item *item = m_pane ? m_pane->center().item(m_id) : nullptr;
    return item && item->unacknowledged >= 1;
}

bool MonitorPageModel::ringsStyle() const
{
    if (!m_pane)
        return false;
    const auto &defaults = m_pane->center().defaults();
    // Settings may be absent, which counts as not rings, and an unset style reads as "inbox" with
    // the same outcome.
    return defaults && defaults->value(QStringLiteral("notchStyle"), QStringLiteral("inbox")).toString() == u"rings";
}

QString MonitorPageModel::notchMode() const
{
    if (!m_pane)
        return WatchCenter::notchModeText(WatchCenter::NotchMode::onAlert);
    // The tour's demo monitor always sits in the notch, whatever is stored.
    const WatchCenter::NotchMode mode = TourDemo::isDemo(m_id)
        ? WatchCenter::NotchMode::always
        : m_pane->center().notchModes().value(m_id, WatchCenter::NotchMode::onAlert);
    return WatchCenter::notchModeText(mode);
}

bool MonitorPageModel::inNotchNow() const
{
    return m_pane && m_pane->center().inNotchNow().contains(m_id);
}

void MonitorPageModel::setNotchMode(const QString &mode)
{
    if (!m_pane)
        return;
    // Text that names no mode is ignored, leaving the stored mode as it was.
    if (const auto parsed = WatchCenter::notchModeFromText(mode))
        m_pane->center().setNotchMode(m_id, *parsed);
}

// Covers the rows that pass the current filter, not the full result, so copying and exporting
// match what the table shows.
QString MonitorPageModel::csv() const
{
    return m_shown.csv(zone());
}

void MonitorPageModel::flash(const QString &message)
{
    m_exported = message;
    Q_EMIT exportedChanged();
    // Starting a running timer restarts it, so a second message gets its full 2.5 seconds and is
    // not wiped by the first one's timeout.
    m_flashTimer->start();
}

void MonitorPageModel::copyCSV()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(csv());
    const qsizetype n = m_shown.rows.size();
    flash(QStringLiteral("Copied ") + QString::number(n) + (n == 1 ? QStringLiteral(" row") : QStringLiteral(" rows")));
}

QString MonitorPageModel::suggestedFileName() const
{
    QString base = name();
    // Slashes, backslashes, colons and control characters would split or spoil a file name, so
    // each becomes a dash: "CPU: a/b" is offered as "CPU- a-b.csv". A name left blank gives
    // "rows.csv".
    base.replace(QRegularExpression(QStringLiteral("[/\\\\:\\x00-\\x1f]")), QStringLiteral("-"));
    return (base.trimmed().isEmpty() ? QStringLiteral("rows") : base.trimmed()) + QStringLiteral(".csv");
}

QString MonitorPageModel::suggestedPath() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The downloads location can be reported without existing on disk, so it is used only if it is
    // a real folder; otherwise the home folder is offered.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(suggestedFileName());
}

void MonitorPageModel::exportCSV(const QString &path)
{
    if (path.isEmpty())
        return;
    // A failed write throws. It is caught here and shown as the brief message, so the caller gets
    // neither an exception nor a result.
    try {
        StoredFile::writeAtomically(path, csv().toUtf8());
    } catch (const std::exception &error) {
        flash(QStringLiteral("Could not save: ") + errorMessage(error));
        return;
    }
    flash(QStringLiteral("Saved ") + QFileInfo(path).fileName());
}

// The result tells whether a file chooser is available, not whether anything was saved: cancelling
// the dialog still returns true, and false means no dialog was opened.
bool MonitorPageModel::chooseExport()
{
    const FileChooser::SaveFile &choose = FileChooser::saveFile();
    if (!choose)
        return false;
    if (const auto path = choose(QStringLiteral("Export the shown rows as CSV"), suggestedPath(),
                                 QStringLiteral("CSV files (*.csv)")))
        exportCSV(*path);
    return true;
}

void MonitorPageModel::checkNow()
{
    // Asks canCheck() again at the moment of the call, since the monitor may have started running
    // or been held after the view last read it.
    if (m_pane && canCheck())
        m_pane->center().checkNow(m_id);
}

void MonitorPageModel::edit()
{
    if (m_pane && canRun())
        m_pane->edit(m_id);
}

void MonitorPageModel::togglePause()
{
    if (m_pane && canRun())
        m_pane->center().setPausedMonitor(m_id, !paused());
}

// Unlike edit() and togglePause() this needs no definition, so a monitor that has none can still
// be put up for deletion.
void MonitorPageModel::requestDelete()
{
    if (m_pane)
        m_pane->requestDelete(m_id);
}

void MonitorPageModel::markSeen()
{
    if (m_pane)
        m_pane->center().acknowledge(m_id);
}

void MonitorPageModel::openAlert(const QString &id)
{
    // The id is the text alerts() handed out, a UUID without braces, which the parser accepts.
    if (m_pane)
        m_pane->navigation()->openAlert(QUuid::fromString(id));
}

void MonitorPageModel::openConnector()
{
    if (!m_pane)
        return;
    if (const auto connector = m_pane->center().connectorOf(m_id))
        m_pane->navigation()->apply(SettingsRequest::EditConnector{connector->provider, connector->name});
}

// Two monitors can hold rows with equal content, so the row key alone would clash in the store. A
// version 5 UUID is computed from a fixed namespace and the name, so the same monitor id gives the
// same UUID each time; changing either constant would change every key.
ItemDetailStore::Key MonitorPageModel::detailKey(const QString &row) const
{
    static const QUuid space(QStringLiteral("{3f0e6b8a-5a4c-4e1e-9d57-0b6f3c1e2a90}"));
    return {QUuid::createUuidV5(space, QStringLiteral("monitor:") + m_id), row};
}

// Lists the shown rows as titled items, up to itemLimit. It stays empty when the definition is
// missing or its kind has no item detailing.
QVariantList MonitorPageModel::items() const
{
    QVariantList list;
    if (!m_pane)
        return list;
    const auto definition = m_pane->center().definition(m_id);
    if (!definition)
        return list;
    const auto describing = itemDetailing(m_pane->registry(), definition->kind);
    if (!describing)
        return list;
    const QTimeZone timeZone = zone();
    for (qsizetype r = 0; r < m_shown.rows.size() && r < itemLimit; ++r) {
        const ResultRow row = m_shown.rows.at(r);
        SavedFieldValues fields;
        // Pairs cells with columns by position and stops at the shorter of the two, so a ragged
        // row cannot be read past its end. A missing value is passed as empty text.
        for (qsizetype c = 0; c < row.size() && c < m_shown.columns.size(); ++c)
            fields.insert(m_shown.columns[c].name, row[c].value_or(QString()));
        const auto offline = describing->item(fields, definition->kind);
        list.append(QVariantMap{
            {QStringLiteral("key"), monitorPageRowKey(row)},
            {QStringLiteral("title"), offline && !offline->title.isEmpty()
                                          ? offline->title
                                          : TitleTemplate::render(std::nullopt, m_shown.columns, row, timeZone)}});
    }
    return list;
}

// Finds the row again by its content key among those shown and starts loading its detail. If the
// filter or a new result has removed the row, nothing changes and the earlier selection stays.
void MonitorPageModel::selectItem(const QString &key)
{
    if (!m_pane)
        return;
    const auto definition = m_pane->center().definition(m_id);
    if (!definition)
        return;
    const ConnectorRegistry registry = m_pane->registry();
    const auto describing = itemDetailing(registry, definition->kind);
    if (!describing)
        return;
    for (qsizetype r = 0; r < m_shown.rows.size(); ++r) {
        const ResultRow row = m_shown.rows.at(r);
        if (monitorPageRowKey(row) != key)
            continue;
        SavedFieldValues fields;
        for (qsizetype c = 0; c < row.size() && c < m_shown.columns.size(); ++c)
            fields.insert(m_shown.columns[c].name, row[c].value_or(QString()));
        // Set before the load starts, because the store's change signal is handled by looking up
        // the selected key.
        m_selected = key;
        // Replaces the former row's detail with whatever the store has for this one. The longer
        // call then begins the load, and the entry is read once more so the view sees the state
        // that call left behind.
        m_detail = details->load(detailKey(key));
        details->load(detailKey(key), fields, definition->kind, definition->connection, describing);
        m_detail = details->load(detailKey(key));
        Q_EMIT detailChanged();
        return;
    }
}

// Empty when no row is selected or the store has no entry for it, which a view can tell apart from
// the three named states.
QString MonitorPageModel::detailState() const
{
    if (m_selected.isEmpty() || !m_detail)
        return {};
    switch (m_detail->state) {
    case ItemDetailStore::Load::State::loading: return QStringLiteral("loading");
    case ItemDetailStore::Load::State::loaded: return QStringLiteral("loaded");
    case ItemDetailStore::Load::State::failed: return QStringLiteral("failed");
    }
    return {};
}

QString MonitorPageModel::detailTitle() const
{
    if (!m_detail || !m_detail->detail)
        return {};
    const ItemDetail &detail = *m_detail->detail;
    return detail.reference.isEmpty() ? detail.title : detail.reference + u' ' + detail.title;
}

QString MonitorPageModel::detailText() const
{
    if (!m_detail)
        return {};
    // A failure is tested first, so its message takes the place of the text even if the entry also
    // carries a detail.
    if (m_detail->state == ItemDetailStore::Load::State::failed)
        return m_detail->message;
    if (!m_detail->detail)
        return {};
    // Only the parts that exist add a line, in the order state, author, facts, body, so a sparse
    // item leaves no empty labels.
    const ItemDetail &detail = *m_detail->detail;
    QStringList lines;
    if (detail.state)
        lines.append(*detail.state);
    if (detail.author)
        lines.append(QStringLiteral("By ") + detail.author->name);
    for (const ItemDetail::Fact &fact : detail.facts)
        lines.append(fact.label + QStringLiteral(": ") + fact.value);
    if (detail.bodyHTML)
        lines.append(monitorPagePlainText(*detail.bodyHTML));
    return lines.join(u'\n');
}

#include "moc_MonitorPageModel.cpp"
