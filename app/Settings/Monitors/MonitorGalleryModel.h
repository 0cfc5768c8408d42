#pragma once
// The creation steps as QML reads them: the providers of this build to pick
// from (yours first, then by category, filtered by the search), the kinds
// and examples of one provider, and the featured examples of the empty
// state. Only examples whose provider this build carries are offered.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

class MonitorsPaneModel;

class MonitorGalleryModel : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Settings/Monitors/MonitorsPaneModel.h")
    QML_ELEMENT
    Q_PROPERTY(MonitorsPaneModel *pane READ pane WRITE setPane NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    // [{title, entries: [{id, name, kinds, note, enabled, mine}]}]
    Q_PROPERTY(QVariantList providerGroups READ providerGroups NOTIFY changed)
    // The kind step of the pane's provider.
    Q_PROPERTY(QString providerName READ providerName NOTIFY changed)
    Q_PROPERTY(QVariantList kinds READ kinds NOTIFY changed)
    Q_PROPERTY(QVariantList examples READ examples NOTIFY changed)
    // The empty state's template cards.
    Q_PROPERTY(QVariantList templates READ templates NOTIFY changed)
public:
    explicit MonitorGalleryModel(QObject *parent = nullptr);

    MonitorsPaneModel *pane() const { return m_pane; }
    void setPane(MonitorsPaneModel *pane);
    QString search() const { return m_search; }
    void setSearch(const QString &text);

    QVariantList providerGroups() const;
    QString providerName() const;
    QVariantList kinds() const;
    QVariantList examples() const;
    QVariantList templates() const;

Q_SIGNALS:
    void changed();

private:
    QPointer<MonitorsPaneModel> m_pane;
    QString m_search;
};
