#pragma once
// How the Dashboards pane gets into the application: the start-up hands the
// watch center over, and the settings window shows the pane for its
// "dashboards" section. The pane makes its own model over the center each
// time it is shown.

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

struct LaunchServices;
class QLocale;
class QQmlEngine;
class QJSEngine;

class DashboardViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject *center READ center NOTIFY installed)
public:
    static DashboardViews *instance();
    static DashboardViews *create(QQmlEngine *, QJSEngine *);

    static void install(QObject *center);
    static void plugIn(LaunchServices &services);

    QObject *center() const { return m_center; }

    // For the history chart: its readout and empty-state words.
    Q_INVOKABLE QString historyRows(qint64 count) const;
    Q_INVOKABLE QString historyEmpty(int points, qint64 firstCount) const;
    // A check's time (ms since 1970) in the local zone and locale.
    Q_INVOKABLE QString historyTime(double msSinceEpoch) const;

Q_SIGNALS:
    void installed();

private:
    // Private: with a public default constructor the QML engine would make a
    // second instance that nothing installs; without one it asks `create`.
    DashboardViews() : QObject(nullptr) {}

    QPointer<QObject> m_center;
};

// The words of a monitor's history chart (its readout and empty state).
namespace HistoryWords {
// "1 row", "12 rows".
QString rows(qint64 count);
// "One check so far: 1 matching row. …", or the text for no check.
QString empty(qsizetype points, qint64 firstCount);
// When a check ran, as the application writes times: hours and minutes for a
// check of `now`'s day, the date with them for an older one (both local).
QString time(const QLocale &locale, const QDateTime &check, const QDateTime &now);
} // namespace HistoryWords
