/*
 * Turns the stored connectors and the navigation's state into the lists, texts and form the
 * connectors pane shows. The model keeps one snapshot, m_connectors, which reload() refreshes,
 * while the current route and the connector about to be deleted live in SettingsNavigation. So
 * choose(), edit() and askDelete() only change the navigation, and its signals come back to
 * routeDidChange() and sheetChanged(). routeDidChange() makes and drops the form; when a form
 * reports a save, the list is reloaded and the route goes back to it.
 */
#include "Settings/Connectors/ConnectorsPaneModel.h"

#include "Connectors/ConnectorUsage.h"
#include "Connectors/AppIdentity.h"
#include "Settings/Connectors/ConnectorFormModel.h"
#include "Settings/Connectors/ConnectorFormRules.h"
#include "Settings/Connectors/ProviderCatalogue.h"
#include "Support/Text.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QSet>
#include <QtGui/QColor>
#include <QtGui/QDesktopServices>

namespace {

// Gives the "#rrggbb" text a view takes as a colour: 0x1A2B3C becomes "#1a2b3c".
QString paneColorName(quint32 rgb)
{
    return QColor::fromRgb(rgb).name();
}

QString paneTrimmedSearch(const QString &search)
{
    return Text::trimmedSpacesAndTabs(search);
}

} // namespace

ConnectorsPaneModel::ConnectorsPaneModel(WatchCenter &center, SettingsNavigation *navigation, Options options,
                                         QObject *parent)
    : QObject(parent), m_center(center), m_navigation(navigation), m_options(std::move(options))
{
    if (!m_options.clock)
        m_options.clock = SystemClock::shared();
    openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    connect(m_navigation, &SettingsNavigation::connectorsRouteChanged, this, &ConnectorsPaneModel::routeDidChange);
    connect(m_navigation, &SettingsNavigation::deletingConnectorChanged, this, &ConnectorsPaneModel::sheetChanged);
    connect(m_navigation, &SettingsNavigation::sectionChanged, this, [this] {
        if (m_navigation->section() != SettingsSection::connectors)
            return;
        // A new visit: the last visit's offer is over.
        m_justAdded.reset();
        reload();
        // reload() stops early when the stored list hasn't changed, so the cleared offer needs its
        // own update.
        updateOffers();
    });
    // Monitor counts and token refusals live in the center.
    connect(&m_center, &WatchCenter::itemsChanged, this, &ConnectorsPaneModel::connectorsChanged);
    connect(&m_center, &WatchCenter::stateChanged, this, &ConnectorsPaneModel::connectorsChanged);
    connect(&m_center, &WatchCenter::itemsChanged, this, &ConnectorsPaneModel::sheetChanged);
    m_offer = new RecommendedMonitorsOffer(m_center, this);
    m_formOffer = new RecommendedMonitorsOffer(m_center, this);
    // The order of these three steps matters. The form offer is matched against the loaded list,
    // and a start on the list or picker then counts as shown already, while a start on an adding
    // or editing route still gets its form because m_form is null.
    m_shownRoute = m_navigation->connectorsRoute();
    reload();
    routeDidChange();
}

void ConnectorsPaneModel::showMonitors()
{
    m_navigation->apply(SettingsRequest::MonitorList{});
}

ConnectorsPaneModel::~ConnectorsPaneModel() = default;

// Asked for anew on each call, so answers follow what is stored now. A method that asks about
// several providers keeps one registry for its whole run.
ConnectorRegistry ConnectorsPaneModel::registry() const
{
    return m_options.registry ? m_options.registry() : m_center.makeRegistry();
}

QString ConnectorsPaneModel::page() const
{
    switch (m_navigation->connectorsRoute().page) {
    case ConnectorsRoute::Page::list: return QStringLiteral("list");
    case ConnectorsRoute::Page::choosing: return QStringLiteral("choosing");
    case ConnectorsRoute::Page::adding: return QStringLiteral("adding");
    case ConnectorsRoute::Page::editing: return QStringLiteral("editing");
    }
    return QStringLiteral("list");
}

// The separator keeps neighbouring parts apart: without it provider "ab" with name "c" and
// provider "a" with name "bc" would give the same key.
QString ConnectorsPaneModel::routeKey() const
{
    const ConnectorsRoute &route = m_navigation->connectorsRoute();
    return page() + QChar(0x1F) + route.provider + QChar(0x1F) + route.name;
}

// Silent when nothing changed, so the view isn't rebuilt for no reason. The new list is stored
// before the offers and signals, because what follows from them reads m_connectors.
void ConnectorsPaneModel::reload()
{
    const QList<Connector> fresh = registry().connectors();
    if (fresh == m_connectors)
        return;
    m_connectors = fresh;
    updateOffers();
    Q_EMIT connectorsChanged();
    Q_EMIT sheetChanged();
}

// Looks the connectors up in the current list each time, so one that has since been deleted or
// renamed leaves its offer with an empty list. m_offer follows the connector just added,
// m_formOffer the one being edited.
void ConnectorsPaneModel::updateOffers()
{
    if (!m_offer || !m_formOffer)
        return;
    QList<Connector> added;
    if (m_justAdded)
        if (const auto found = connector(*m_justAdded))
            added << *found;
    m_offer->setConnectors(added);
    QList<Connector> edited;
    const ConnectorsRoute &route = m_navigation->connectorsRoute();
    if (route.page == ConnectorsRoute::Page::editing)
        for (const Connector &each : m_connectors)
            if (each.provider == route.provider && each.name == route.name)
                edited << each;
    m_formOffer->setConnectors(edited);
}

// Returns a copy, which stays good when reload() replaces the list. An unknown id gives nothing,
// and edit() and askDelete() then leave the navigation alone.
std::optional<Connector> ConnectorsPaneModel::connector(const QString &id) const
{
    for (const Connector &each : m_connectors)
        if (each.id() == id)
            return each;
    return std::nullopt;
}

// Goes by the catalogue's order and, within a provider, by the order of m_connectors. A connector
// whose provider isn't in the catalogue gets no row.
QVariantList ConnectorsPaneModel::groups() const
{
    const ConnectorRegistry providers = registry();
    QVariantList result;
    for (const ProviderEntry &entry : ProviderEntry::all()) {
        QVariantList rows;
        const auto provider = providers.provider(entry.id);
        const QList<ConnectorField> fields = provider ? provider->fields() : QList<ConnectorField>();
        for (const Connector &each : m_connectors) {
            if (each.provider != entry.id)
                continue;
            const bool refused = m_center.tokenRefusals().isRefused(each);
            const ConnectorFormRules::TokenState state = ConnectorFormRules::tokenState(each, refused, fields);
            const qsizetype monitors = m_center.monitorsUsing(each).size();
            rows.append(QVariantMap{
                {QStringLiteral("id"), each.id()},
                {QStringLiteral("name"), each.name},
                {QStringLiteral("detail"), each.detail.value_or(QStringLiteral("no account"))},
                {QStringLiteral("isDefault"), each.isDefault},
                {QStringLiteral("usage"), ConnectorFormRules::usage(monitors)},
                {QStringLiteral("hasMonitors"), monitors > 0},
                {QStringLiteral("refused"), refused},
                {QStringLiteral("stateText"), state.text},
                {QStringLiteral("stateTint"), state.tint},
                {QStringLiteral("stateHelp"), state.help},
            });
        }
        if (rows.isEmpty())
            continue;
        result.append(QVariantMap{{QStringLiteral("id"), entry.id},
                                  {QStringLiteral("name"), entry.name},
                                  {QStringLiteral("color"), paneColorName(entry.brandColor)},
                                  {QStringLiteral("count"), ConnectorFormRules::connectorCount(rows.size())},
                                  {QStringLiteral("rows"), rows}});
    }
    return result;
}

// Filters before grouping. The search also looks at the category title and the titles of a
// provider's monitor kinds, so a provider can turn up for a word that its name and summary don't
// hold.
QVariantList ConnectorsPaneModel::pickerGroups(const QString &search) const
{
    const ConnectorRegistry providers = registry();
    QList<ProviderEntry> kept;
    for (const ProviderEntry &entry : ProviderEntry::all()) {
        QStringList texts{entry.name};
        if (const auto facts = ProviderFacts::named(entry.id))
            texts.append(ProviderCategories::title(facts->category));
        texts.append(entry.summary);
        if (const auto provider = providers.provider(entry.id))
            for (const MonitorKind &kind : provider->monitorKinds())
                texts.append(kind.title);
        if (ProviderFacts::matches(search, texts))
            kept.append(entry);
    }
    const auto grouped = ProviderCategories::grouped<ProviderEntry>(kept, [](const ProviderEntry &entry) {
        const auto facts = ProviderFacts::named(entry.id);
        return facts ? facts->category : ProviderCategory::data;
    });
    QVariantList result;
    for (const auto &group : grouped) {
        QVariantList entries;
        for (const ProviderEntry &entry : group.items) {
            // An entry the registry can't supply is listed but marked as not enabled; choose()
            // makes the same check again.
            const bool built = providers.provider(entry.id) != nullptr;
            entries.append(QVariantMap{{QStringLiteral("id"), entry.id},
                                       {QStringLiteral("name"), entry.name},
                                       {QStringLiteral("summary"), entry.summary},
                                       {QStringLiteral("color"), paneColorName(entry.brandColor)},
                                       {QStringLiteral("note"), built ? QString() : QStringLiteral("Coming soon")},
                                       {QStringLiteral("enabled"), built}});
        }
        result.append(QVariantMap{{QStringLiteral("title"), ProviderCategories::title(group.category)},
                                  {QStringLiteral("entries"), entries}});
    }
    return result;
}

QString ConnectorsPaneModel::noMatch(const QString &search) const
{
    return QStringLiteral("No provider matches “") + search + QStringLiteral("”.");
}

QString ConnectorsPaneModel::requestTitle(const QString &search) const
{
    return QStringLiteral("Request “") + paneTrimmedSearch(search) + QStringLiteral("”");
}

void ConnectorsPaneModel::requestConnector(const QString &search) const
{
    if (openURL)
        openURL(ConnectorUsage::requestPage(search, AppIdentity::current()));
}

void ConnectorsPaneModel::addConnector()
{
    m_navigation->setConnectorsRoute(ConnectorsRoute::choosing());
}

void ConnectorsPaneModel::choose(const QString &provider)
{
    if (!registry().provider(provider))
        return;
    m_navigation->setConnectorsRoute(ConnectorsRoute::adding(provider));
}

void ConnectorsPaneModel::edit(const QString &connectorID)
{
    if (const auto found = connector(connectorID))
        m_navigation->setConnectorsRoute(ConnectorsRoute::editing(found->provider, found->name));
}

void ConnectorsPaneModel::askDelete(const QString &connectorID)
{
    if (const auto found = connector(connectorID))
        m_navigation->setDeletingConnector(*found);
}

// Swaps the form to fit the route. The old form is stopped and dropped, then a new one is made
// only if the provider exists and, when editing, its connector does too; otherwise m_form stays
// null. After a swap routeChanged goes out last, so its receivers read the new page and form
// together.
void ConnectorsPaneModel::routeDidChange()
{
    const ConnectorsRoute route = m_navigation->connectorsRoute();
    updateOffers();
    // The same route keeps its form, and with it what has been typed. The list and picker have no
    // form, so for them an equal route is enough.
    if (route == m_shownRoute && (m_form || route.page == ConnectorsRoute::Page::list
                                  || route.page == ConnectorsRoute::Page::choosing)) {
        return;
    }
    m_shownRoute = route;
    if (m_form) {
        m_form->stopTest();
        // Deleted later, not at once: the form's own cancelled or saved signal can lead here
        // through the navigation, and the form must still exist when that signal returns.
        m_form->deleteLater();
        m_form = nullptr;
    }
    const ConnectorRegistry providers = registry();
    const auto provider = providers.provider(route.provider);
    if (provider && route.page == ConnectorsRoute::Page::adding) {
        ConnectorFormModel::Options options;
        options.provider = provider;
        options.clock = m_options.clock;
        m_form = new ConnectorFormModel(std::move(options), this);
        connect(m_form, &ConnectorFormModel::cancelled, this,
                [this] { m_navigation->setConnectorsRoute(ConnectorsRoute::choosing()); });
        connect(m_form, &ConnectorFormModel::saved, this, [this, id = route.provider] {
            if (m_options.usage)
                m_options.usage->connectorAdded(id);
            // The new connector is found by comparing ids, so the old ones must be gathered before
            // reload() replaces the list. With "postgres/orders" before, and "postgres/analytics"
            // beside it afterwards, "postgres/analytics" is the one just added.
            QSet<QString> before;
            for (const Connector &each : m_connectors)
                before.insert(each.id());
            m_notice.clear();
            reload();
            Q_EMIT connectorsDidChange();
            // Cleared first, so a save that brings no new id doesn't leave an earlier offer
            // standing.
            m_justAdded.reset();
            for (const Connector &each : m_connectors)
                if (!before.contains(each.id())) {
                    m_justAdded = each.id();
                    break;
                }
            updateOffers();
            // Last, because leaving the adding route drops the form whose signal is being handled.
            m_navigation->setConnectorsRoute(ConnectorsRoute::list());
        });
    } else if (provider && route.page == ConnectorsRoute::Page::editing) {
        std::optional<Connector> editing;
        for (const Connector &each : provider->connectors())
            if (each.name == route.name) {
                editing = each;
                break;
            }
        if (editing) {
            ConnectorFormModel::Options options;
            options.provider = provider;
            options.editing = editing;
            options.hasDelete = true;
            options.clock = m_options.clock;
            options.update = [this](const Connector &connector, const FormValues &values) {
                m_center.updateConnector(connector, values);
            };
            m_form = new ConnectorFormModel(std::move(options), this);
            connect(m_form, &ConnectorFormModel::cancelled, this,
                    [this] { m_navigation->setConnectorsRoute(ConnectorsRoute::list()); });
            // Takes a copy of the connector, since the local variable is gone by the time the form
            // asks.
            connect(m_form, &ConnectorFormModel::deleteRequested, this,
                    [this, connector = *editing] { m_navigation->setDeletingConnector(connector); });
            connect(m_form, &ConnectorFormModel::saved, this, [this] {
                m_notice.clear();
                reload();
                Q_EMIT connectorsDidChange();
                m_navigation->setConnectorsRoute(ConnectorsRoute::list());
            });
        }
    }
    Q_EMIT routeChanged();
}

QString ConnectorsPaneModel::sheetProvider() const
{
    const auto &deleting = m_navigation->deletingConnector();
    return deleting ? deleting->provider : QString();
}

QVariantMap ConnectorsPaneModel::sheetMark() const
{
    const auto &deleting = m_navigation->deletingConnector();
    const auto entry = deleting ? ProviderEntry::named(deleting->provider) : std::nullopt;
    if (!entry)
        return {{QStringLiteral("name"), deleting ? deleting->provider : QString()}, {QStringLiteral("color"), QString()}};
    return {{QStringLiteral("name"), entry->name}, {QStringLiteral("color"), paneColorName(entry->brandColor)}};
}

QString ConnectorsPaneModel::sheetTitle() const
{
    const auto &deleting = m_navigation->deletingConnector();
    return deleting ? QStringLiteral("Delete “") + deleting->name + QStringLiteral("”?") : QString();
}

QString ConnectorsPaneModel::sheetSubtitle() const
{
    const auto &deleting = m_navigation->deletingConnector();
    return deleting ? ConnectorFormRules::sheetSubtitle(*deleting) : QString();
}

QStringList ConnectorsPaneModel::sheetMonitors() const
{
    const auto &deleting = m_navigation->deletingConnector();
    QStringList names;
    if (deleting)
        for (const WatchCenter::Item &item : m_center.monitorsUsing(*deleting))
            names.append(item.name);
    return names;
}

QString ConnectorsPaneModel::sheetConsequence() const
{
    const auto &deleting = m_navigation->deletingConnector();
    if (!deleting)
        return {};
    // The first other connector of the provider in list order; it stays empty when the deleted one
    // is the last. With "orders" going and "analytics" left, the heir is "analytics".
    std::optional<QString> heir;
    for (const Connector &each : m_connectors)
        if (each.provider == deleting->provider && each.name != deleting->name) {
            heir = each.name;
            break;
        }
    const auto provider = registry().provider(deleting->provider);
    const auto secret = provider ? ConnectorFormRules::secretNoun(provider->fields()) : std::nullopt;
    return ConnectorFormRules::consequence(m_center.monitorsUsing(*deleting).size(), deleting->isDefault, heir, secret);
}

void ConnectorsPaneModel::confirmDelete()
{
    // A copy and not a reference, so it holds still while the center removes the connector and the
    // navigation's value is cleared.
    const auto deleting = m_navigation->deletingConnector();
    if (!deleting)
        return;
    std::optional<QString> warning;
    try {
        warning = m_center.removeConnector(*deleting);
    } catch (const std::exception &error) {
        // The removal failed: the sheet stays open to show the error, and the list, notice and
        // route are left as they were.
        m_deleteError = errorMessage(error);
        Q_EMIT sheetChanged();
        return;
    }
    m_deleteError.reset();
    // A warning comes from a removal that went through, so it goes to the notice and doesn't hold
    // the sheet open.
    m_notice = warning.value_or(QString());
    m_navigation->setDeletingConnector(std::nullopt);
    reload();
    // Sent even if reload() found the list unchanged and stayed silent, since the notice may have
    // changed.
    Q_EMIT connectorsChanged();
    Q_EMIT connectorsDidChange();
    // The deletion may have been asked for in the edit form, which would now be about a connector
    // that is gone.
    m_navigation->setConnectorsRoute(ConnectorsRoute::list());
}

void ConnectorsPaneModel::cancelDelete()
{
    m_deleteError.reset();
    m_navigation->setDeletingConnector(std::nullopt);
    Q_EMIT sheetChanged();
}

bool ConnectorsPaneModel::showsInvitation() const
{
    if (!m_options.preferences)
        return false;
    // Either key ends the invitation: sharing is already on, or the question has been answered.
    return !m_options.preferences->boolForKey(ConnectorUsage::sharingKey)
           && !m_options.preferences->boolForKey(ConnectorUsage::invitationKey);
}

void ConnectorsPaneModel::answerInvitation(bool share)
{
    if (m_options.usage)
        m_options.usage->setSharing(share);
    else if (m_options.preferences) {
        // Both keys are written, so a no counts as an answer too: sharing false and invitation
        // true makes showsInvitation() false.
        m_options.preferences->set(share, ConnectorUsage::sharingKey);
        m_options.preferences->set(true, ConnectorUsage::invitationKey);
    }
    Q_EMIT invitationChanged();
}

#include "moc_ConnectorsPaneModel.cpp"
