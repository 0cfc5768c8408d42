/*
 * Presents one alert as a page: its header, summary, details, activity, kept rows and items, plus
 * the actions on it. The pane and the alert's id together select the alert; refresh() looks it up
 * in the watch center, keeps a copy in m_alert and updates the two child models before emitting
 * changed. The getters format that copy when read, with monitor facts and snooze label fetched
 * live from the center. Actions go to the center or the pane and do not touch the copy, which is
 * replaced only by the next refresh().
 */
#include "Settings/Alerts/AlertPageModel.h"

#include "Support/LocalTimes.h"
#include "Alerts/AlertActions.h"
#include "Alerts/Snooze.h"
#include "Items/AlertItemsModel.h"
#include "Items/RowsTableModel.h"
#include "Settings/Alerts/AlertFilter.h"
#include "Settings/Alerts/AlertPageRules.h"
#include "Settings/Alerts/AlertsPaneModel.h"
#include "WatchCenter/ElapsedCopy.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

AlertPageModel::AlertPageModel(QObject *parent)
    : QObject(parent), m_rows(new RowsTableModel(this)), m_items(new AlertItemsModel(this)), m_clock(new QTimer(this))
{
    // The raised line and the Detected entry say how long ago; they move on
    // every 30 s while the page is shown.
    m_clock->setInterval(30000);
    // The tick only emits changed, so the elapsed times are worked out again by the getters
    // without looking the alert up or resetting the row table.
    connect(m_clock, &QTimer::timeout, this, &AlertPageModel::changed);
    m_clock->start();
    // The items model calls this back to acknowledge the alert. The status check limits it to new
    // alerts, so a resolved one is not moved back to acknowledged.
    m_items->acknowledge = [this] {
        if (m_pane && m_alert && m_alert->status == WatchAlert::Status::new_)
            m_pane->center().setStatus(m_alert->id, WatchAlert::Status::acknowledged);
    };
}

AlertPageModel::~AlertPageModel() = default;

void AlertPageModel::setPane(AlertsPaneModel *pane)
{
    if (m_pane == pane)
        return;
    // Disconnecting first keeps the previous pane from refreshing this page after the switch.
    if (m_pane)
        disconnect(m_pane, nullptr, this, nullptr);
    m_pane = pane;
    if (m_pane)
        connect(m_pane, &AlertsPaneModel::stateChanged, this, &AlertPageModel::refresh);
    // With a null pane this clears m_alert, which the getters count on: they check m_alert alone
    // and then use m_pane.
    refresh();
}

QString AlertPageModel::alertID() const
{
    // A null id reads as an empty string instead of a row of zeros.
    return m_id.isNull() ? QString() : m_id.toString(QUuid::WithoutBraces);
}

void AlertPageModel::setAlertID(const QString &id)
{
    // Text that isn't a UUID parses to the null id, which refresh() treats as no alert chosen.
    // Setting it while no alert is chosen changes nothing and returns early.
    const QUuid parsed = QUuid::fromString(id);
    if (parsed == m_id)
        return;
    m_id = parsed;
    refresh();
}

void AlertPageModel::refresh()
{
    std::optional<WatchAlert> found;
    // Found only when both the pane and the id are set, whichever was set first; each setter
    // refreshes, so QML may assign them in either order.
    if (m_pane && !m_id.isNull())
        for (const WatchAlert &alert : m_pane->center().alerts())
            if (alert.id == m_id) {
                // A copy, so the page doesn't hold a pointer into the center's list, which may
                // change between refreshes.
                found = alert;
                break;
            }
    // Must be worked out before the move below, as it compares the new alert with the one shown
    // until now. A mere status change leaves id and rows equal, so the table is not reset for it;
    // a missing alert on either side counts as a change.
    const bool rowsChanged = !found || !m_alert || found->rows != m_alert->rows || found->id != m_alert->id;
    m_alert = std::move(found);
    if (rowsChanged)
        m_rows->set(m_alert ? AlertPageRules::rowsTable(m_alert->rows) : ResultSet(),
                    {}, {}, m_pane ? m_pane->timeZone : QTimeZone::systemTimeZone());
    // Unlike the table, the items are handed over on each refresh, since they are given the center
    // as well as the alert.
    if (m_pane && m_alert)
        m_items->setAlert(*m_alert, m_pane->center());
    else
        m_items->clear();
    // Comes last, so that the alert and both child models already agree when readers fetch their
    // values.
    Q_EMIT changed();
}

QString AlertPageModel::title() const
{
    return m_alert ? m_alert->title() : QStringLiteral("Alerts");
}

QString AlertPageModel::subtitle() const
{
    // Also the text shown before a pane or an id is set, as m_alert is empty then too.
    if (!m_alert)
        return QStringLiteral("This alert no longer exists.");
    return AlertPageRules::subtitle(*m_alert, m_pane->timeZone);
}

QVariantMap AlertPageModel::badge() const
{
    if (!m_alert)
        return {};
    // Looked up on each read and not kept, because the monitor can go away while its alert stays.
    // The glyph then comes from the alert's kind.
    const WatchCenter::Item *item = m_pane->center().item(m_alert->watchID);
    const auto glyph = AlertBadge::glyph(*m_alert, item ? std::optional<QString>(item->provider) : std::nullopt);
    return {{QStringLiteral("tint"), AlertState::tint(*m_alert)},
            {QStringLiteral("glyph"),
             glyph.kind == AlertBadgeGlyph::Kind::snowflake ? QStringLiteral("snowflake") : glyph.provider}};
}

QVariantMap AlertPageModel::hero() const
{
    if (!m_alert)
        return {};
    const QDateTime now = m_pane->now();
    const auto snooze = m_pane->center().snoozeLabel(*m_alert, now);
    return {
        {QStringLiteral("statusTint"), AlertState::statusTint(m_alert->status)},
        {QStringLiteral("statusWord"), WatchAlert::statusTitle(m_alert->status)},
        {QStringLiteral("snooze"), snooze.value_or(QString())},
        {QStringLiteral("raised"), QString(QStringLiteral("Raised ") + ElapsedCopy::ago(m_alert->detectedAt, now))},
        {QStringLiteral("observed"), m_alert->observed()},
        {QStringLiteral("observedNote"), m_alert->observedDetail().value_or(QString())},
        {QStringLiteral("observedFresh"), AlertPageRules::observedIsFresh(*m_alert)},
        {QStringLiteral("expected"), m_alert->expected()},
        {QStringLiteral("expectedNote"), AlertPageRules::expectedNote(*m_alert)},
    };
}

QVariantList AlertPageModel::summary() const
{
    if (!m_alert)
        return {};
    const QDateTime now = m_pane->now();
    const QLocale locale;
    // Decides whether the Monitor entry is a link or plain text marked as deleted, so a link is
    // offered only where openMonitor() has a monitor to open.
    const bool monitorLoaded = m_pane->center().item(m_alert->watchID) != nullptr;
    // Gives the entries the same four keys, with an empty tint where none applies, so the view can
    // read them alike.
    const auto entry = [](const QString &title, const QString &value, const QString &kind, const QString &tint) {
        return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("value"), value},
                           {QStringLiteral("kind"), kind}, {QStringLiteral("tint"), tint}};
    };
    return {
        entry(QStringLiteral("Status"), AlertState::word(*m_alert), QStringLiteral("capsule"), AlertState::tint(*m_alert)),
        entry(QStringLiteral("Observed"), m_alert->observed(), QStringLiteral("text"),
              AlertPageRules::observedIsFresh(*m_alert) ? QStringLiteral("fresh") : QString()),
        entry(QStringLiteral("Expected"), m_alert->expected(), QStringLiteral("text"), {}),
        entry(QStringLiteral("Detected"),
              LocalTimes::hoursAndMinutes(locale, m_alert->detectedAt.toTimeZone(m_pane->timeZone).time()) +
                  QStringLiteral(" · ") + ElapsedCopy::ago(m_alert->detectedAt, now),
              QStringLiteral("text"), {}),
        monitorLoaded ? entry(QStringLiteral("Monitor"), m_alert->watchName, QStringLiteral("link"), {})
                      : entry(QStringLiteral("Monitor"), m_alert->watchName + QStringLiteral(" (deleted)"),
                              QStringLiteral("text"), {}),
    };
}

QVariantList AlertPageModel::details() const
{
    if (!m_alert)
        return {};
    // Stays empty when the monitor is not in the center, which lets the rules tell a missing
    // monitor from one with empty fields.
    std::optional<AlertPageRules::MonitorFacts> facts;
    if (const WatchCenter::Item *item = m_pane->center().item(m_alert->watchID))
        facts = AlertPageRules::MonitorFacts{item->connectionLabel, item->provider, item->tables};
    QVariantList list;
    for (const auto &row : AlertPageRules::details(*m_alert, facts))
        list.append(QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value},
                                {QStringLiteral("link"), row.link}, {QStringLiteral("secondary"), row.secondary},
                                {QStringLiteral("glyph"), row.glyph}});
    return list;
}

QVariantList AlertPageModel::activity() const
{
    if (!m_alert)
        return {};
    const QLocale locale;
    QVariantList list;
    // Walks the stored activity backwards, so the entry stored last is shown first. With three
    // entries the indexes run 2, 1, 0, and index 0 is the bottom one, marked isLast.
    for (qsizetype i = m_alert->activity.size() - 1; i >= 0; --i) {
        const auto &entry = m_alert->activity.at(i);
        // The monitor's name comes from the alert itself, so the lines can be written even after
        // the monitor is gone.
        const auto line = AlertPageRules::activityLine(entry, m_alert->watchName);
        const QDateTime local = entry.date.toTimeZone(m_pane->timeZone);
        list.append(QVariantMap{{QStringLiteral("text"), line.text},
                                {QStringLiteral("symbol"), line.symbol},
                                {QStringLiteral("tint"), line.tint},
                                {QStringLiteral("date"), LocalTimes::dateAndTime(locale, local)},
                                {QStringLiteral("isLast"), bool(i == 0)}});
    }
    return list;
}

QStringList AlertPageModel::headerActions() const
{
    return m_alert ? AlertPageRules::headerActions(*m_alert) : QStringList();
}

QStringList AlertPageModel::snoozeTitles() const
{
    QStringList titles;
    for (const QuietPeriod &period : QuietPeriod::snoozes())
        titles.append(period.title());
    return titles;
}

QString AlertPageModel::rowsSubtitle() const
{
    return m_alert ? AlertPageRules::rowsSubtitle(*m_alert) : QString();
}

int AlertPageModel::keptRows() const
{
    return m_alert ? int(m_alert->rows.size()) : 0;
}

bool AlertPageModel::showsItems() const
{
    // Checks the alert as well as the items model, so a page without an alert shows no items.
    return m_alert && m_items->isItems();
}

QString AlertPageModel::copiedText() const
{
    return AlertPageRules::copiedText(keptRows());
}

void AlertPageModel::act(const QString &action)
{
    // The page can outlive its alert, and an action that arrives after that is dropped.
    if (!m_pane || !m_alert)
        return;
    WatchCenter &center = m_pane->center();
    // The strings are compared exactly, and one that matches no branch does nothing. Snoozing and
    // opening the monitor have their own methods.
    if (action == u"Acknowledge")
        center.setStatus(m_alert->id, WatchAlert::Status::acknowledged);
    else if (action == u"Resolve")
        center.setStatus(m_alert->id, WatchAlert::Status::resolved);
    else if (action == u"Reopen")
        center.setStatus(m_alert->id, WatchAlert::Status::new_);
    else if (action == u"Unsnooze")
        center.perform(AlertAction::unsnooze(), m_alert->id);
}

void AlertPageModel::snooze(int length)
{
    const auto &lengths = QuietPeriod::snoozes();
    // The length is a position in snoozeTitles(), both being built from the same list; positions
    // outside it are ignored.
    if (m_pane && m_alert && length >= 0 && length < lengths.size())
        m_pane->center().snooze(m_alert->id, lengths.at(length));
}

bool AlertPageModel::canAddNote(const QString &typed) const
{
    return AlertPageRules::canAddNote(typed);
}

bool AlertPageModel::addNote(const QString &typed)
{
    // The rules decide what text is stored, so the saved note is their result and not the raw
    // typed text. False means that nothing was handed to the center, either because the text was
    // refused or because there is no alert.
    const auto note = AlertPageRules::noteToAdd(typed);
    if (!note || !m_pane || !m_alert)
        return false;
    m_pane->center().addNote(m_alert->id, *note);
    return true;
}

void AlertPageModel::copyCSV()
{
    if (!m_alert)
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        // The CSV is built from the alert's own rows with the same table rule and time zone as the
        // table on the page, so both start from the same data.
        clipboard->setText(AlertPageRules::rowsTable(m_alert->rows).csv(m_pane ? m_pane->timeZone : QTimeZone::systemTimeZone()));
    }
    m_copied = true;
    Q_EMIT copiedChanged();
    // Each copy ends its own confirmation; a later copy does not extend it.
    QTimer::singleShot(2000, this, [this] {
        m_copied = false;
        Q_EMIT copiedChanged();
    });
}

void AlertPageModel::openMonitor()
{
    // Checked at the moment of the click, since the monitor may have gone after the link was
    // drawn.
    if (m_pane && m_alert && m_pane->center().item(m_alert->watchID))
        m_pane->openMonitor(m_alert->watchID);
}

// The layout limits are kept in AlertPageRules; these four pass the measured sizes on unchanged,
// so a limit has to be altered there.
bool AlertPageModel::showsColumns(double innerHeight) const { return AlertPageRules::showsColumns(innerHeight); }
bool AlertPageModel::compactShowsWhat(double innerHeight) const { return AlertPageRules::compactShowsWhat(innerHeight); }
double AlertPageModel::sideColumnWidth(double innerWidth) const { return AlertPageRules::sideColumnWidth(innerWidth); }
double AlertPageModel::maxTerminalHeight(double outerHeight) const { return AlertPageRules::maxTerminalHeight(outerHeight); }

#include "moc_AlertPageModel.cpp"
