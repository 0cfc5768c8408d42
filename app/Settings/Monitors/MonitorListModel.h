#pragma once
// The monitor list: one entry per monitor that passes the selected filter
// tile and the pane's search, in the watch center's order, with what its
// row shows (state, counts, sparkline, ring, place line, notch mode). The
// search index is rebuilt only when the watch center publishes new items;
// a filter or a keystroke walks that index, and a repaint reads the
// published items, never the monitor files.

#include "Settings/Monitors/MonitorsPaneRules.h"
#include "Watch/RecommendedMonitors.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class MonitorsPaneModel;
class QTimer;

class MonitorListModel : public QAbstractListModel {
    Q_OBJECT
    Q_MOC_INCLUDE("Settings/Monitors/MonitorsPaneModel.h")
    QML_ELEMENT
    Q_PROPERTY(MonitorsPaneModel *pane READ pane WRITE setPane NOTIFY paneChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY filterChanged)
    // [{filter, name, symbol, tint, count, selected}] in tile order.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY countsChanged)
    Q_PROPERTY(QString title READ title NOTIFY filterChanged)
    Q_PROPERTY(QString countsText READ countsText NOTIFY countsChanged)
    Q_PROPERTY(QString countsHelp READ countsHelp NOTIFY countsChanged)
    Q_PROPERTY(QString checkedText READ checkedText NOTIFY clockChanged)
    Q_PROPERTY(bool nothingShown READ nothingShown NOTIFY shownChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY filterChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY filterChanged)
    Q_PROPERTY(bool held READ held NOTIFY countsChanged)
    Q_PROPERTY(bool ringsStyle READ ringsStyle NOTIFY countsChanged)
    // Add Recommended: shown while there is something to add.
    Q_PROPERTY(int recommendationCount READ recommendationCount NOTIFY recommendationsChanged)
    Q_PROPERTY(QString recommendationHelp READ recommendationHelp NOTIFY recommendationsChanged)
    Q_PROPERTY(QString addProblem READ addProblem NOTIFY recommendationsChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        ProviderRole,
        GlyphRole,
        PlaceRole,
        ErrorRole,
        HelpRole,
        StateTextRole,
        StateColorRole,
        LineColorRole,
        RingColorRole,
        CountRole,
        CountLabelRole,
        CountsRole,
        SparkValueRole,
        PausedRole,
        CanRunRole,
        RunningRole,
        CheckEnabledRole,
        CheckHelpRole,
        NotchModeRole,
        InNotchNowRole,
        NotchLabelRole,
        NotchHelpRole,
        ActiveHelpRole,
        HeldRole,
    };

    explicit MonitorListModel(QObject *parent = nullptr);

    MonitorsPaneModel *pane() const { return m_pane; }
    void setPane(MonitorsPaneModel *pane);
    QString filter() const { return MonitorsPaneRules::filterRawValue(m_filter); }
    void setFilter(const QString &raw);
    QString search() const { return m_search; }
    void setSearch(const QString &text);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariantList tiles() const;
    QString title() const;
    QString countsText() const;
    QString countsHelp() const;
    QString checkedText() const;
    bool nothingShown() const { return m_shown.isEmpty(); }
    QString emptyText() const;
    QString emptySymbol() const;
    bool held() const;
    bool ringsStyle() const;
    int recommendationCount() const { return int(m_recommendations.size()); }
    QString recommendationHelp() const;
    QString addProblem() const { return m_addProblem; }

    // The ids shown, in order, for tests and the benchmark.
    QStringList shownIDs() const;
    qsizetype indexSize() const { return m_index.size(); }

    // The row's operations, by monitor id.
    Q_INVOKABLE void checkNow(const QString &id);
    Q_INVOKABLE void setPaused(const QString &id, bool paused);
    Q_INVOKABLE void setNotchMode(const QString &id, const QString &mode);
    Q_INVOKABLE void addRecommended();
    // Reloads the saved connectors (the list appearing).
    Q_INVOKABLE void loadConnectors();

    // The time rows read; tests replace it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

Q_SIGNALS:
    void paneChanged();
    void filterChanged();
    void countsChanged();
    void shownChanged();
    void clockChanged();
    void recommendationsChanged();

private:
    const WatchCenter::Item *itemAt(int row) const;
    QString providerOf(const WatchCenter::Item &item) const;
    void itemsPublished();
    void reshow();
    void refreshRows();
    void refreshRecommendations();

    QPointer<MonitorsPaneModel> m_pane;
    MonitorsPaneRules::MonitorFilter m_filter = MonitorsPaneRules::MonitorFilter::all;
    QString m_search;
    MonitorsPaneRules::MonitorIndex m_index;
    QList<int> m_shown;
    QStringList m_shownIDs;
    // The provider each file that does not parse names, until the next publish.
    mutable QHash<QString, QString> m_brokenProviders;
    QList<Connector> m_connectors;
    QList<RecommendedMonitors::Recommendation> m_recommendations;
    QString m_addProblem;
    QTimer *m_clock;
};
