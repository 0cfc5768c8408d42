/*
 * Turns the watch center's alerts into the variant lists that QML draws and carries row actions
 * back to the center or the pane. A signal from the pane or a new filter leads to rebuild(), which
 * filters, groups by day and formats the rows into m_days, then emits changed. The filter counts,
 * hasAlerts and the empty-list line are computed when read, so they rely on that same signal to be
 * fetched again. A pane must be set first; without one the list is empty and actions do nothing.
 */
#include "Settings/Alerts/AlertListModel.h"

#include "Support/LocalTimes.h"
#include "Alerts/AlertActions.h"
#include "Alerts/Snooze.h"
#include "Settings/Alerts/AlertListing.h"
#include "Settings/Alerts/AlertsPaneModel.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QLocale>

AlertListModel::AlertListModel(QObject *parent) : QObject(parent) {}

void AlertListModel::setPane(AlertsPaneModel *pane)
{
    if (m_pane == pane)
        return;
    // The old pane must be cut off before the pointer is replaced, or its signals would go on
    // rebuilding a list that now belongs to another pane.
    if (m_pane)
        disconnect(m_pane, nullptr, this, nullptr);
    m_pane = pane;
    if (m_pane) {
        connect(m_pane, &AlertsPaneModel::stateChanged, this, &AlertListModel::rebuild);
        // The search text lives in the pane, so a change to it has to trigger the rebuild from
        // there.
        connect(m_pane, &AlertsPaneModel::searchChanged, this, &AlertListModel::rebuild);
    }
    // Runs for a null pane too: it empties the days and emits changed, which also announces the
    // new pane property.
    rebuild();
}

void AlertListModel::setFilter(const QString &raw)
{
    const auto filter = AlertFilters::fromRawValue(raw);
    // An unknown id leaves the current filter in place, and choosing the same filter again emits
    // nothing.
    if (!filter || *filter == m_filter)
        return;
    m_filter = *filter;
    rebuild();
}

bool AlertListModel::hasAlerts() const
{
    // Looks at the full alert list, before filter and search, so an empty result screen can be
    // told apart from having no alerts.
    return m_pane && !m_pane->center().alerts().isEmpty();
}

QVariantList AlertListModel::filters() const
{
    QVariantList list;
    if (!m_pane)
        return list;
    // Counts run over the full alert list, so typing a search does not change them. All has no dot
    // and passes an empty string, since the map holds plain strings.
    for (AlertFilter filter : AlertFilters::all())
        list.append(QVariantMap{{QStringLiteral("id"), AlertFilters::rawValue(filter)},
                                {QStringLiteral("title"), AlertFilters::title(filter)},
                                {QStringLiteral("dot"), AlertFilters::dot(filter).value_or(QString())},
                                {QStringLiteral("count"), qlonglong(AlertListing::count(m_pane->center().alerts(), filter))}});
    return list;
}

QString AlertListModel::nothingShown() const
{
    return AlertListing::nothingShown(m_pane ? m_pane->search() : QString(), m_filter);
}

QStringList AlertListModel::snoozeTitles() const
{
    QStringList titles;
    for (const QuietPeriod &period : QuietPeriod::snoozes())
        titles.append(period.title());
    return titles;
}

void AlertListModel::rebuild()
{
    m_days.clear();
    if (m_pane) {
        const WatchCenter &center = m_pane->center();
        // Read once, so the day titles and the snooze labels of one rebuild are worked out from
        // the same moment.
        const QDateTime now = m_pane->now();
        const QLocale locale;
        const auto shown = AlertListing::shown(center.alerts(), m_filter, m_pane->search());
        for (const AlertListing::Day &day :
             AlertListing::days(shown, now.toTimeZone(m_pane->timeZone).date(), m_pane->timeZone, locale)) {
            QVariantList rows;
            for (const WatchAlert &alert : day.alerts) {
                // Null when the center has no monitor for this alert; the glyph then falls back to
                // the alert's kind, the place line loses its table name and "Open Monitor" is
                // disabled.
                const WatchCenter::Item *item = center.item(alert.watchID);
                const auto glyph = AlertBadge::glyph(alert, item ? std::optional<QString>(item->provider) : std::nullopt);
                QVariantList menu;
                for (const auto &entry : AlertListing::menu(alert, AlertListing::snoozeOffered(alert), item != nullptr))
                    menu.append(QVariantMap{{QStringLiteral("action"), entry.action},
                                            {QStringLiteral("enabled"), entry.enabled}});
                rows.append(QVariantMap{
                    {QStringLiteral("id"), alert.id.toString(QUuid::WithoutBraces)},
                    {QStringLiteral("title"), alert.title()},
                    {QStringLiteral("place"),
                     AlertListing::place(alert, item ? std::optional<QStringList>(item->tables) : std::nullopt,
                                         center.snoozeLabel(alert, now))
                         .value_or(QString())},
                    {QStringLiteral("time"),
                     LocalTimes::hoursAndMinutes(locale, alert.detectedAt.toTimeZone(m_pane->timeZone).time())},
                    {QStringLiteral("tint"), AlertState::tint(alert)},
                    {QStringLiteral("word"), AlertState::word(alert)},
                    {QStringLiteral("glyph"), glyph.kind == AlertBadgeGlyph::Kind::snowflake ? QStringLiteral("snowflake")
                                                                                             : glyph.provider},
                    {QStringLiteral("emphasised"), alert.isNew()},
                    {QStringLiteral("dim"), alert.status == WatchAlert::Status::resolved || alert.isSnoozed()},
                    {QStringLiteral("menu"), menu},
                });
            }
            m_days.append(QVariantMap{{QStringLiteral("key"), day.day.toString(Qt::ISODate)},
                                      {QStringLiteral("title"), day.title},
                                      {QStringLiteral("count"), AlertListing::dayCount(day.alerts.size())},
                                      {QStringLiteral("rows"), rows}});
        }
    }
    // Emitted once, after m_days is complete, so readers of the signal don't see half-built days.
    Q_EMIT changed();
}

void AlertListModel::act(const QString &alertID, const QString &action)
{
    if (!m_pane)
        return;
    WatchCenter &center = m_pane->center();
    const QUuid id = QUuid::fromString(alertID);
    // These strings have to match the entries made by AlertListing::menu() exactly. "Snooze" has
    // no branch because it needs a length and goes through snooze(); an unmatched string does
    // nothing.
    if (action == u"Open") {
        m_pane->open(alertID);
    } else if (action == u"Acknowledge") {
        center.setStatus(id, WatchAlert::Status::acknowledged);
    } else if (action == u"Resolve") {
        center.setStatus(id, WatchAlert::Status::resolved);
    } else if (action == u"Reopen") {
        center.setStatus(id, WatchAlert::Status::new_);
    } else if (action == u"Unsnooze") {
        center.perform(AlertAction::unsnooze(), id);
    } else if (action == u"Open Monitor") {
        // The menu passes only the alert's id, so the monitor's id is looked up from the alert.
        for (const WatchAlert &alert : center.alerts())
            if (alert.id == id)
                m_pane->openMonitor(alert.watchID);
    }
}

void AlertListModel::snooze(const QString &alertID, int length)
{
    const auto &lengths = QuietPeriod::snoozes();
    // The length is an index into the snooze periods, in the order of snoozeTitles(), not a
    // duration. With four periods, 0 to 3 are accepted and anything else is ignored.
    if (!m_pane || length < 0 || length >= lengths.size())
        return;
    m_pane->center().snooze(QUuid::fromString(alertID), lengths.at(length));
}

#include "moc_AlertListModel.cpp"
