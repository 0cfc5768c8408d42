#pragma once
// The alert list screen: the filter bar with its counts, the day sections
// with their rows, and the row actions. Rebuilt from the watch center each
// time it publishes; only the filter is the list's own.

#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include "Settings/Alerts/AlertFilter.h"

class AlertsPaneModel;

class AlertListModel : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Settings/Alerts/AlertsPaneModel.h")
    QML_ELEMENT
    Q_PROPERTY(AlertsPaneModel *pane READ pane WRITE setPane NOTIFY changed)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(bool hasAlerts READ hasAlerts NOTIFY changed)
    Q_PROPERTY(QVariantList filters READ filters NOTIFY changed)
    Q_PROPERTY(QVariantList days READ days NOTIFY changed)
    Q_PROPERTY(QString nothingShown READ nothingShown NOTIFY changed)
    Q_PROPERTY(QStringList snoozeTitles READ snoozeTitles CONSTANT)
public:
    explicit AlertListModel(QObject *parent = nullptr);

    AlertsPaneModel *pane() const { return m_pane; }
    void setPane(AlertsPaneModel *pane);
    QString filter() const { return AlertFilters::rawValue(m_filter); }
    void setFilter(const QString &raw);
    bool hasAlerts() const;
    QVariantList filters() const;
    QVariantList days() const { return m_days; }
    QString nothingShown() const;
    QStringList snoozeTitles() const;

    // The row menu's and the click's actions, by alert id.
    Q_INVOKABLE void act(const QString &alertID, const QString &action);
    Q_INVOKABLE void snooze(const QString &alertID, int length);

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    AlertsPaneModel *m_pane = nullptr;
    AlertFilter m_filter = AlertFilter::all;
    QVariantList m_days;
};
