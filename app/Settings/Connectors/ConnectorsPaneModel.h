#pragma once
// The Connectors section's body as QML sees it: the page the route names
// (the list, the provider picker, the form adding or editing a connector),
// the saved connectors grouped by provider with their token state, the
// delete sheet with its consequences, and the sharing invitation. It keeps
// its own copy of the connector list, read from a fresh registry when the
// pane shows and after every change made through it; each such change is
// announced with `connectorsDidChange`.

#include "Settings/Connectors/RecommendedMonitorsOffer.h"
#include "Connectors/ConnectorProviders.h"
#include "Connectors/Connectors.h"
#include "Settings/Navigation/SettingsNavigation.h"
#include "Support/Clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class ConnectorFormModel;
class ConnectorUsage;
class UsagePreferences;
class WatchCenter;

class ConnectorsPaneModel : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Settings/Connectors/ConnectorFormModel.h")
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    // "list", "choosing", "adding" or "editing".
    Q_PROPERTY(QString page READ page NOTIFY routeChanged)
    // Changes with every route, so each route gets a new screen.
    Q_PROPERTY(QString routeKey READ routeKey NOTIFY routeChanged)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY connectorsChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY connectorsChanged)
    Q_PROPERTY(ConnectorFormModel *form READ form NOTIFY routeChanged)
    Q_PROPERTY(bool showsSheet READ showsSheet NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetProvider READ sheetProvider NOTIFY sheetChanged)
    // The provider's name and colour for the sheet's mark.
    Q_PROPERTY(QVariantMap sheetMark READ sheetMark NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetTitle READ sheetTitle NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetSubtitle READ sheetSubtitle NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetConsequence READ sheetConsequence NOTIFY sheetChanged)
    Q_PROPERTY(QStringList sheetMonitors READ sheetMonitors NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetError READ sheetError NOTIFY sheetChanged)
    // A sentence about the last change that went through with a problem
    // (a keyring that kept a deleted connector's secret); empty for none.
    Q_PROPERTY(QString notice READ notice NOTIFY connectorsChanged)
    Q_PROPERTY(bool showsInvitation READ showsInvitation NOTIFY invitationChanged)
    // The recommended monitors for the connector added last from this pane
    // (the list shows them until the section is entered again), and for the
    // connector the form edits.
    Q_PROPERTY(RecommendedMonitorsOffer *offer READ offer CONSTANT)
    Q_PROPERTY(RecommendedMonitorsOffer *formOffer READ formOffer CONSTANT)
public:
    struct Options {
        std::function<ConnectorRegistry()> registry;
        std::shared_ptr<ConnectorUsage> usage;
        std::shared_ptr<UsagePreferences> preferences;
        std::shared_ptr<const Clock> clock;
    };

    ConnectorsPaneModel(WatchCenter &center, SettingsNavigation *navigation, Options options, QObject *parent = nullptr);
    ~ConnectorsPaneModel() override;
    RecommendedMonitorsOffer *offer() const { return m_offer; }
    RecommendedMonitorsOffer *formOffer() const { return m_formOffer; }
    Q_INVOKABLE void showMonitors();

    QString page() const;
    QString routeKey() const;
    QVariantList groups() const;
    bool isEmpty() const { return m_connectors.isEmpty(); }
    const QList<Connector> &connectors() const { return m_connectors; }
    ConnectorFormModel *form() const { return m_form; }
    bool showsSheet() const { return m_navigation->deletingConnector().has_value(); }
    QString sheetProvider() const;
    QVariantMap sheetMark() const;
    QString sheetTitle() const;
    QString sheetSubtitle() const;
    QString sheetConsequence() const;
    QStringList sheetMonitors() const;
    QString sheetError() const { return m_deleteError.value_or(QString()); }
    QString notice() const { return m_notice; }
    bool showsInvitation() const;

    // The provider picker's groups for the typed search: catalogue entries
    // whose texts match every word, by category; a provider this build has
    // not got is listed with the note "Coming soon" and cannot be chosen.
    Q_INVOKABLE QVariantList pickerGroups(const QString &search) const;
    // "No provider matches “x”." and the request button's title.
    Q_INVOKABLE QString noMatch(const QString &search) const;
    Q_INVOKABLE QString requestTitle(const QString &search) const;
    Q_INVOKABLE void requestConnector(const QString &search) const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void addConnector();
    Q_INVOKABLE void choose(const QString &provider);
    Q_INVOKABLE void edit(const QString &connectorID);
    Q_INVOKABLE void askDelete(const QString &connectorID);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void answerInvitation(bool share);

    // Opens web addresses (the request page); tests record instead.
    std::function<void(const QUrl &)> openURL;

Q_SIGNALS:
    void routeChanged();
    void connectorsChanged();
    void sheetChanged();
    void invitationChanged();
    // After every add, edit and delete made through the pane.
    void connectorsDidChange();

private:
    ConnectorRegistry registry() const;
    std::optional<Connector> connector(const QString &id) const;
    void routeDidChange();
    void formSaved();
    // Points each offer at its one connector (or none).
    void updateOffers();

    WatchCenter &m_center;
    QPointer<SettingsNavigation> m_navigation;
    Options m_options;
    QList<Connector> m_connectors;
    RecommendedMonitorsOffer *m_offer = nullptr;
    RecommendedMonitorsOffer *m_formOffer = nullptr;
    ConnectorsRoute m_shownRoute;
    ConnectorFormModel *m_form = nullptr;
    std::optional<QString> m_deleteError;
    QString m_notice;
    // The id of the connector added last from this pane.
    std::optional<QString> m_justAdded;
};
