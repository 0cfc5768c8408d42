#pragma once
// One monitor's page: its banners, four figures, history, alerts, the rows
// its query matches now (filtered, copied or exported as CSV), its query,
// the header's actions, and the detail of one matching row read afresh
// from its service. Everything is read from the watch center as it
// publishes; the page loads the monitor's rows once when it opens and
// again when a hold begins or ends.

#include "Settings/Monitors/MonitorsPaneRules.h"
#include "Connectors/Rows.h"
#include "Items/ItemDetailStore.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

class MonitorsPaneModel;
class RowsTableModel;
class QTimer;

class MonitorPageModel : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Settings/Monitors/MonitorsPaneModel.h")
    Q_MOC_INCLUDE("Items/RowsTableModel.h")
    QML_ELEMENT
    Q_PROPERTY(MonitorsPaneModel *pane READ pane WRITE setPane NOTIFY changed)
    Q_PROPERTY(QString monitorID READ monitorID WRITE setMonitorID NOTIFY changed)
    // False for a model that only serves the header's actions: it loads no rows.
    Q_PROPERTY(bool loads MEMBER m_loads NOTIFY changed)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(bool held READ held NOTIFY changed)
    Q_PROPERTY(QString errorBanner READ errorBanner NOTIFY changed)
    Q_PROPERTY(QString connectorName READ connectorName NOTIFY changed)
    Q_PROPERTY(QString connectorProvider READ connectorProvider NOTIFY changed)
    // [{label, value, detail, tint}] : Matching rows, New, Last check, Next check.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)
    Q_PROPERTY(QVariantList history READ history NOTIFY changed)
    Q_PROPERTY(QVariantList alerts READ alerts NOTIFY changed)
    Q_PROPERTY(QString alertsSubtitle READ alertsSubtitle NOTIFY changed)
    Q_PROPERTY(RowsTableModel *table READ table CONSTANT)
    Q_PROPERTY(bool rowsLoaded READ rowsLoaded NOTIFY rowsChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY rowsChanged)
    Q_PROPERTY(QString rowsSubtitle READ rowsSubtitle NOTIFY rowsChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY rowsChanged)
    Q_PROPERTY(int shownRowCount READ shownRowCount NOTIFY rowsChanged)
    Q_PROPERTY(QString exported READ exported NOTIFY exportedChanged)
    Q_PROPERTY(QString queryText READ queryText NOTIFY changed)
    Q_PROPERTY(QString lineCount READ lineCount NOTIFY changed)
    // Header actions.
    Q_PROPERTY(bool canRun READ canRun NOTIFY changed)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY changed)
    Q_PROPERTY(QString checkHelp READ checkHelp NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    Q_PROPERTY(bool showsMarkSeen READ showsMarkSeen NOTIFY changed)
    // The notch mode menu, shown in the rings style only: "always" or "onAlert".
    Q_PROPERTY(bool ringsStyle READ ringsStyle NOTIFY changed)
    Q_PROPERTY(QString notchMode READ notchMode NOTIFY changed)
    Q_PROPERTY(bool inNotchNow READ inNotchNow NOTIFY changed)
    // Item details of the matching rows: [{key, title}] of the shown rows,
    // for kinds whose provider describes items.
    Q_PROPERTY(QVariantList items READ items NOTIFY rowsChanged)
    Q_PROPERTY(QString selectedItem READ selectedItem NOTIFY detailChanged)
    // "", "loading", "loaded" or "failed".
    Q_PROPERTY(QString detailState READ detailState NOTIFY detailChanged)
    Q_PROPERTY(QString detailTitle READ detailTitle NOTIFY detailChanged)
    Q_PROPERTY(QString detailText READ detailText NOTIFY detailChanged)
public:
    static constexpr int itemLimit = 50;
    // The window header's line under the monitor's title: connector,
    // DATABASE.SCHEMA, the alert rule and the schedule, joined with " · ";
    // "prod · ANALYTICS.PUBLIC · New rows · every 15m".
    static QString subtitle(const WatchCenter::Item &item, const WatchCenter &center);

    explicit MonitorPageModel(QObject *parent = nullptr);
    ~MonitorPageModel() override;

    MonitorsPaneModel *pane() const { return m_pane; }
    void setPane(MonitorsPaneModel *pane);
    QString monitorID() const { return m_id; }
    void setMonitorID(const QString &id);

    bool exists() const;
    QString name() const;
    bool held() const;
    QString errorBanner() const;
    QString connectorName() const;
    QString connectorProvider() const;
    QVariantList tiles() const;
    QVariantList history() const;
    QVariantList alerts() const;
    QString alertsSubtitle() const;
    RowsTableModel *table() const { return m_table; }
    bool rowsLoaded() const;
    QString loadError() const { return m_loadError; }
    QString rowsSubtitle() const;
    QString filter() const { return m_filter; }
    void setFilter(const QString &text);
    int shownRowCount() const { return int(m_shown.rows.size()); }
    QString exported() const { return m_exported; }
    QString queryText() const;
    QString lineCount() const;
    bool canRun() const;
    bool canCheck() const;
    QString checkHelp() const;
    bool paused() const;
    bool showsMarkSeen() const;
    bool ringsStyle() const;
    QString notchMode() const;
    bool inNotchNow() const;
    QVariantList items() const;
    QString selectedItem() const { return m_selected; }
    QString detailState() const;
    QString detailTitle() const;
    QString detailText() const;

    // The rows shown (the filter applied), and their CSV.
    const ResultSet &shownRows() const { return m_shown; }
    QString csv() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void copyCSV();
    // Writes the shown rows to the file atomically; the confirmation says
    // how it went.
    Q_INVOKABLE void exportCSV(const QString &path);
    // Asks the desktop's save panel where the rows go and saves them there;
    // false when the application installed no panel (the page then asks
    // for a typed path).
    Q_INVOKABLE bool chooseExport();
    Q_INVOKABLE QString suggestedFileName() const;
    // The suggested file in the Downloads folder (the home folder without one).
    Q_INVOKABLE QString suggestedPath() const;
    Q_INVOKABLE void checkNow();
    Q_INVOKABLE void edit();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void requestDelete();
    Q_INVOKABLE void markSeen();
    Q_INVOKABLE void setNotchMode(const QString &mode);
    Q_INVOKABLE void openAlert(const QString &id);
    Q_INVOKABLE void openConnector();
    Q_INVOKABLE void selectItem(const QString &key);

    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // The store of item details; the application's by default.
    ItemDetailStore *details = &ItemDetailStore::shared();

Q_SIGNALS:
    void changed();
    void tilesChanged();
    void rowsChanged();
    void exportedChanged();
    void detailChanged();

private:
    void refresh();
    void scheduleLoad();
    // `reload` reads the center's rows again; a new filter text only
    // searches the rows read last.
    void refilter(bool reload = true);
    void flash(const QString &message);
    QTimeZone zone() const;
    ItemDetailStore::Key detailKey(const QString &row) const;

    QPointer<MonitorsPaneModel> m_pane;
    QString m_id;
    QString m_loadError;
    QString m_filter;
    ResultSet m_shown;
    MonitorsPaneRules::RowsFilter m_rowsFilter;
    bool m_rowsRead = false;
    QStringList m_shownKeys;
    QString m_exported;
    QString m_selected;
    std::optional<ItemDetailStore::Load> m_detail;
    bool m_wasHeld = false;
    bool m_loads = true;
    bool m_loadScheduled = false;
    quint64 m_loadGeneration = 0;
    RowsTableModel *m_table;
    QTimer *m_clock;
    QTimer *m_flashTimer;
};
