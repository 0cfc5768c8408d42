#pragma once
// The Monitors section's body as QML sees it: which page the route names
// (the list or its empty state, the two creation steps, the editor, a
// monitor's page), what the editor starts from, the delete confirmation,
// and every route change the pages ask for. The monitors and their
// operations are the watch center's; the pane keeps no file of its own.

#include "Settings/Monitors/MonitorExamples.h"
#include "Settings/Navigation/SettingsNavigation.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

class WatchCenter;

// What the editor begins with, and for which editing route it was made.
struct EditorStart {
    std::optional<MonitorsRoute> route;
    MonitorDraft draft;
    ValidationRule rule;
    QList<Connector> connectors;
    std::optional<QString> fileText;
    bool operator==(const EditorStart &) const = default;
};

class RecommendedMonitorsOffer;

class MonitorsPaneModel : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Settings/Connectors/RecommendedMonitorsOffer.h")
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    // "list", "empty", "providers", "kinds", "editor", "monitor".
    Q_PROPERTY(QString page READ page NOTIFY routeChanged)
    // Names the page and its payload: a new value makes a new page.
    Q_PROPERTY(QString routeKey READ routeKey NOTIFY routeChanged)
    Q_PROPERTY(QString provider READ provider NOTIFY routeChanged)
    Q_PROPERTY(QString monitorID READ monitorID NOTIFY routeChanged)
    Q_PROPERTY(QString search READ search NOTIFY searchChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)
    Q_PROPERTY(QString deletingName READ deletingName NOTIFY deletingChanged)
    Q_PROPERTY(QString deletingID READ deletingID NOTIFY deletingChanged)
    // The last action the watch center could not carry out (a move to the
    // trash that failed), until the next route change.
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    // The editor's start, for the editor page.
    Q_PROPERTY(bool editorReady READ editorReady NOTIFY routeChanged)
    Q_PROPERTY(bool editorIsNew READ editorIsNew NOTIFY routeChanged)
    Q_PROPERTY(QString editorKind READ editorKind NOTIFY routeChanged)
    Q_PROPERTY(QString editorKindTitle READ editorKindTitle NOTIFY routeChanged)
    Q_PROPERTY(QString editorTitle READ editorTitle NOTIFY routeChanged)
    Q_PROPERTY(QString editorQuery READ editorQuery NOTIFY routeChanged)
    // An example's table check ({table, column, condition, value}; empty
    // without one) and alert rule ("count > 10"; empty: the kind's default).
    Q_PROPERTY(QVariantMap editorRule READ editorRule NOTIFY routeChanged)
    Q_PROPERTY(QString editorAlert READ editorAlert NOTIFY routeChanged)
    Q_PROPERTY(QString editorConnector READ editorConnector NOTIFY routeChanged)
    Q_PROPERTY(QString editorFilePath READ editorFilePath NOTIFY routeChanged)
    // The recommended monitors for the saved connectors, as the Connectors
    // pane offers them; the empty state shows it.
    Q_PROPERTY(RecommendedMonitorsOffer *offer READ offer CONSTANT)
public:
    static QString consequence()
    {
        return QStringLiteral("Its file is moved to the Trash, where you can restore it. Its alerts stay.");
    }

    MonitorsPaneModel(WatchCenter &center, SettingsNavigation *navigation, QObject *parent = nullptr);

    WatchCenter &center() const { return m_center; }
    SettingsNavigation *navigation() const { return m_navigation; }
    ConnectorRegistry registry() const;

    QString page() const;
    QString routeKey() const;
    QString provider() const;
    QString monitorID() const;
    QString search() const { return m_navigation->monitorSearch(); }
    bool deleting() const { return m_navigation->deletingMonitor().has_value(); }
    QString deletingName() const;
    QString deletingID() const { return m_navigation->deletingMonitor().value_or(QString()); }
    QString problem() const { return m_problem; }

    const EditorStart &start() const { return m_start; }
    bool editorReady() const;
    bool editorIsNew() const;
    QString editorKind() const;
    QString editorKindTitle() const;
    QString editorTitle() const { return m_start.draft.name; }
    QString editorQuery() const { return m_start.draft.sql; }
    QVariantMap editorRule() const;
    QString editorAlert() const;
    QString editorConnector() const { return m_start.draft.connection.value_or(QString()); }
    QString editorFilePath() const;

    // The route that edits a monitor, or the list when it cannot be edited.
    static MonitorsRoute editRoute(const QString &id, const WatchCenter &center, const ConnectorRegistry &registry);

    // The list's operations.
    Q_INVOKABLE void open(const QString &id);
    Q_INVOKABLE void edit(const QString &id);
    // A monitor whose file does not parse: the editor on the file's text.
    Q_INVOKABLE void editFile(const QString &id);
    Q_INVOKABLE void requestDelete(const QString &id);
    // The confirmation's buttons.
    // The monitor the dialog was opened for (the one waiting, when none is given).
    Q_INVOKABLE void confirmDelete(const QString &id = QString());
    Q_INVOKABLE void dismissDelete();
    // "New Monitor", "See All".
    Q_INVOKABLE void newMonitor();
    // The provider step: the kind step of a provider the user has a
    // connector of, else the connector form that adds one.
    Q_INVOKABLE void chooseProvider(const QString &provider);
    // The kind step and the template cards: a kind, and an example id or "".
    Q_INVOKABLE void begin(const QString &kindID, const QString &exampleID = QString());
    // The editor's outcome.
    Q_INVOKABLE void editorSaved(const QString &path);
    Q_INVOKABLE void editorCancelled();
    // Saves the start's draft through the watch center (the pane's save);
    // answers the error's sentence, or "" when it was saved.
    Q_INVOKABLE QString saveStart();
    Q_INVOKABLE void clearProblem();
    RecommendedMonitorsOffer *offer() const { return m_offer; }

    // Set by the settings window: the connector form that adds one of a
    // provider.
    std::function<void(const QString &)> onAddConnector;

Q_SIGNALS:
    void routeChanged();
    void searchChanged();
    void deletingChanged();
    void problemChanged();
    void itemsChanged();

private:
    void prepareEditor();
    void openInEditor(const QString &id);
    void setProblem(const QString &problem);

    WatchCenter &m_center;
    SettingsNavigation *m_navigation;
    EditorStart m_start;
    QString m_problem;
    RecommendedMonitorsOffer *m_offer = nullptr;
};
