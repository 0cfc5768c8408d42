#pragma once
// The model behind the Dashboards pane: the one computed dashboard, the
// period (remembered under "dashboardPeriod") and the filter the user chose.
// It recomputes when alerts, monitors or the check log change and once a
// minute (bursts coalesced over 400 ms), and when the period or filter
// changes. Inputs are copied on the main thread, the figures are computed on
// a worker thread, and a result is published only when no later refresh has
// started since: each refresh carries a generation number checked on the
// main thread, so a stale result never replaces a newer one.

#include "Alerts/WatchAlert.h"
#include "Dashboards/DashboardView.h"
#include "Metrics/Metrics.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>

class QSettings;
class WatchCenter;

class DashboardsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *center READ center WRITE setCenter NOTIFY centerChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY dashboardChanged)
    Q_PROPERTY(QVariantMap view READ view NOTIFY dashboardChanged)
    Q_PROPERTY(bool isUpdating READ isUpdating NOTIFY isUpdatingChanged)
    Q_PROPERTY(QString period READ period WRITE setPeriod NOTIFY periodChanged)
    Q_PROPERTY(QString filterProvider READ filterProvider NOTIFY filterChanged)
    Q_PROPERTY(QString filterConnector READ filterConnector NOTIFY filterChanged)
    Q_PROPERTY(QVariantList providerOptions READ providerOptions NOTIFY optionsChanged)
    Q_PROPERTY(QVariantList connectorOptions READ connectorOptions NOTIFY optionsChanged)
public:
    static constexpr int alertLimit = 500;
    static constexpr int debounceMs = 400;
    static constexpr int tickMs = 60000;

    struct Monitor {
        QString id;
        QString name;
        QString provider;
        std::optional<QString> connection;
    };

    // Where the inputs come from. The first three are read on the main
    // thread; `checks`, `checkLogStart` and `defaultConnectors` on the worker.
    struct Source {
        std::function<QList<WatchAlert>()> alerts;
        std::function<QList<Monitor>()> monitors;
        std::function<std::optional<QDateTime>()> alertsTrimmedThrough;
        std::function<QList<CheckRecord>(const QDateTime &since)> checks;
        // The check log's day digests (read instead of `checks` when set):
        // a refresh reads only the day files that changed.
        std::function<QList<std::shared_ptr<const CheckDigest>>(const QDateTime &since)> checkDays;
        std::function<std::optional<QDateTime>()> checkLogStart;
        // Made on the main thread; what it gives is called on the worker.
        std::function<std::function<QHash<QString, QString>()>()> defaultConnectors;
        std::function<QHash<QString, QString>()> providerNames;
    };

    struct Environment {
        std::function<QDateTime()> now;
        std::function<DashboardCalendar()> calendar;
        // Runs the computation off the main thread.
        std::function<void(std::function<void()>)> background;
        std::shared_ptr<QSettings> defaults;
    };

    struct ConnectorChoice {
        QString provider;
        QString name;
        bool operator==(const ConnectorChoice &) const = default;
    };

    explicit DashboardsModel(QObject *parent = nullptr);
    ~DashboardsModel() override;

    // The application's way in: the watch center's state, a thread pool,
    // the system clock and calendar.
    QObject *center() const;
    void setCenter(QObject *center);
    // Tests' way in; starts the first refresh.
    void attach(Source source, Environment environment);
    static Source sourceOf(WatchCenter &center);

    bool ready() const { return m_dashboard.has_value(); }
    const std::optional<Dashboard> &dashboard() const { return m_dashboard; }
    QVariantMap view() const { return m_view; }
    bool isUpdating() const { return m_isUpdating; }
    QString period() const { return DashboardPeriods::rawValue(m_period); }
    void setPeriod(const QString &raw);
    DashboardPeriod periodValue() const { return m_period; }
    const DashboardFilter &filter() const { return m_filter; }
    void setFilter(const DashboardFilter &filter);
    QString filterProvider() const { return m_filter.provider.value_or(QString()); }
    QString filterConnector() const { return m_filter.connector.value_or(QString()); }

    QStringList providers() const;
    QList<ConnectorChoice> connectors() const;
    QVariantList providerOptions() const;
    QVariantList connectorOptions() const;

    // The menus: an empty id is "All providers"; index 0 is "All connectors".
    Q_INVOKABLE void chooseProvider(const QString &provider);
    Q_INVOKABLE void chooseConnector(int index);

    // The empty state's button: the Monitors section on a new monitor's
    // chooser, through the settings pane model the pane was given.
    Q_INVOKABLE void openNewMonitor(QObject *paneModel);

    Q_INVOKABLE QVariantMap timelineReadout(int bucket) const;
    Q_INVOKABLE QVariantMap backlogReadout(double fraction) const;
    Q_INVOKABLE QVariantMap responseReadout(int bin) const;
    Q_INVOKABLE QVariantMap heatmapReadout(int row, int hour) const;

    // For tests: the debounce timer, how many computations started, and
    // the generation of the shown dashboard.
    QTimer &debounceTimer() { return m_debounce; }
    int started() const { return m_started; }
    quint64 shownGeneration() const { return m_shownGeneration; }
    // Called by the center's signals (and by tests): coalesced over 400 ms.
    Q_INVOKABLE void changed();
    // Runs a coalesced refresh that is waiting, now.
    void flushChanges();

Q_SIGNALS:
    void centerChanged();
    void dashboardChanged();
    void isUpdatingChanged();
    void periodChanged();
    void filterChanged();
    void optionsChanged();

private:
    void refresh(bool dimming);
    void publish(quint64 generation, Dashboard dashboard, QHash<QString, QString> names);

    QObject *m_center = nullptr;
    Source m_source;
    Environment m_environment;
    bool m_attached = false;
    DashboardPeriod m_period = DashboardPeriod::week;
    DashboardFilter m_filter;
    std::optional<Dashboard> m_dashboard;
    QVariantMap m_view;
    QHash<QString, QString> m_names;
    bool m_isUpdating = false;
    quint64 m_generation = 0;
    quint64 m_shownGeneration = 0;
    int m_started = 0;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QTimer m_debounce;
    QTimer m_tick;
    QList<QMetaObject::Connection> m_connections;
};
