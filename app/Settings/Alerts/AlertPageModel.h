#pragma once
// One alert's page: its hero and summary texts, the rows it kept (or its
// items), its details and activity, the header's actions, and the page's
// operations (status, snooze, note, Copy CSV). Follows the watch center:
// the page shows what it publishes for the alert's id, or that the alert no
// longer exists.

#include <QtCore/QObject>
#include <QtCore/QUuid>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include "Alerts/WatchAlert.h"
#include "Items/AlertItemsModel.h"
#include "Items/RowsTableModel.h"

#include <optional>

class AlertsPaneModel;
class QTimer;
struct WatchAlert;

class AlertPageModel : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Settings/Alerts/AlertsPaneModel.h")
    QML_ELEMENT
    Q_PROPERTY(AlertsPaneModel *pane READ pane WRITE setPane NOTIFY changed)
    Q_PROPERTY(QString alertID READ alertID WRITE setAlertID NOTIFY changed)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QVariantMap badge READ badge NOTIFY changed)
    Q_PROPERTY(QVariantMap hero READ hero NOTIFY changed)
    Q_PROPERTY(QVariantList summary READ summary NOTIFY changed)
    Q_PROPERTY(QVariantList details READ details NOTIFY changed)
    Q_PROPERTY(QVariantList activity READ activity NOTIFY changed)
    Q_PROPERTY(QStringList headerActions READ headerActions NOTIFY changed)
    Q_PROPERTY(QStringList snoozeTitles READ snoozeTitles CONSTANT)
    Q_PROPERTY(QString rowsSubtitle READ rowsSubtitle NOTIFY changed)
    Q_PROPERTY(int keptRows READ keptRows NOTIFY changed)
    Q_PROPERTY(RowsTableModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool showsItems READ showsItems NOTIFY changed)
    Q_PROPERTY(AlertItemsModel *items READ items CONSTANT)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(QString copiedText READ copiedText NOTIFY changed)
public:
    explicit AlertPageModel(QObject *parent = nullptr);
    ~AlertPageModel() override;

    AlertsPaneModel *pane() const { return m_pane; }
    void setPane(AlertsPaneModel *pane);
    QString alertID() const;
    void setAlertID(const QString &id);

    bool exists() const { return m_alert.has_value(); }
    QString title() const;
    QString subtitle() const;
    QVariantMap badge() const;
    QVariantMap hero() const;
    QVariantList summary() const;
    QVariantList details() const;
    QVariantList activity() const;
    QStringList headerActions() const;
    QStringList snoozeTitles() const;
    QString rowsSubtitle() const;
    int keptRows() const;
    RowsTableModel *rows() const { return m_rows; }
    bool showsItems() const;
    AlertItemsModel *items() const { return m_items; }
    bool copied() const { return m_copied; }
    QString copiedText() const;

    // "Snooze" is a menu: `snooze` with the chosen length's position.
    Q_INVOKABLE void act(const QString &action);
    Q_INVOKABLE void snooze(int length);
    Q_INVOKABLE bool canAddNote(const QString &typed) const;
    // True when the note was sent (the field empties).
    Q_INVOKABLE bool addNote(const QString &typed);
    // Puts the kept rows on the clipboard as CSV.
    Q_INVOKABLE void copyCSV();
    Q_INVOKABLE void openMonitor();

    // Layout decisions, by the size the page measures.
    Q_INVOKABLE bool showsColumns(double innerHeight) const;
    Q_INVOKABLE bool compactShowsWhat(double innerHeight) const;
    Q_INVOKABLE double sideColumnWidth(double innerWidth) const;
    Q_INVOKABLE double maxTerminalHeight(double outerHeight) const;

Q_SIGNALS:
    void changed();
    void copiedChanged();

private:
    void refresh();

    AlertsPaneModel *m_pane = nullptr;
    QUuid m_id;
    std::optional<WatchAlert> m_alert;
    RowsTableModel *m_rows;
    AlertItemsModel *m_items;
    QTimer *m_clock;
    bool m_copied = false;
};
