/*
 * Gives QML one shared object that holds the watch center and words the history chart. plugIn
 * registers the pane and wraps the settings factory, so each call of that factory first runs
 * install, which stores the center and emits installed. The history methods pass on to
 * HistoryWords, whose functions keep no state.
 */
#include "Dashboards/DashboardViews.h"

#include "Settings/Window/SettingsWindowController.h"
#include "Shell/LaunchServices.h"
#include "WatchCenter/WatchCenter.h"
#include "Support/LocalTimes.h"

#include <QtCore/QLocale>

#include <QtQml/QQmlEngine>

DashboardViews *DashboardViews::instance()
{
    static DashboardViews *views = new DashboardViews;
    return views;
}

DashboardViews *DashboardViews::create(QQmlEngine *, QJSEngine *)
{
    // Without this the engine would own what create returns and could delete an object that
    // instance() still hands out.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void DashboardViews::install(QObject *center)
{
    instance()->m_center = center;
    Q_EMIT instance()->installed();
}

QString DashboardViews::historyRows(qint64 count) const { return HistoryWords::rows(count); }
QString DashboardViews::historyEmpty(int points, qint64 firstCount) const { return HistoryWords::empty(points, firstCount); }
QString DashboardViews::historyTime(double msSinceEpoch) const
{
    return HistoryWords::time(QLocale(), QDateTime::fromMSecsSinceEpoch(qint64(msSinceEpoch)).toLocalTime(),
                              QDateTime::currentDateTime());
}

void DashboardViews::plugIn(LaunchServices &services)
{
    SettingsWindowController::registerPane(QStringLiteral("dashboards"),
                                           QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Dashboards/DashboardsPane.qml")));
    // The capture copies the earlier factory before the assignment replaces it, so the wrapper
    // calls that one and not itself.
    services.settings = [make = services.settings](WatchCenter &center, const SettingsHost &host) {
        install(&center);
        return make(center, host);
    };
}

namespace HistoryWords {

QString rows(qint64 count)
{
    return count == 1 ? QStringLiteral("1 row") : QString::number(count) + QStringLiteral(" rows");
}

QString empty(qsizetype points, qint64 firstCount)
{
    // Zero points and two or more share the general text; empty(1, 3) gives "One check so far: 3
    // matching rows. The line starts with the next one."
    if (points == 1)
        return QStringLiteral("One check so far: ") + QString::number(firstCount)
            + (firstCount == 1 ? QStringLiteral(" matching row") : QStringLiteral(" matching rows"))
            + QStringLiteral(". The line starts with the next one.");
    return QStringLiteral("The chart fills in as checks run.");
}

QString time(const QLocale &locale, const QDateTime &check, const QDateTime &now)
{
    // Compares calendar days, not elapsed hours: at 00:10 a check from 23:50 already shows its
    // date.
    if (check.date() == now.date())
        return LocalTimes::hoursAndMinutes(locale, check.time());
    return LocalTimes::dateAndTime(locale, check);
}

} // namespace HistoryWords

#include "moc_DashboardViews.cpp"
