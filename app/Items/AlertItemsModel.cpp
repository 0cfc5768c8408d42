/*
 * Turns the rows an alert kept into items and follows one of them in a card. setAlert builds the
 * entries, refresh works out the shown index and fills the card, and loadShown asks the store for
 * the latest detail of that entry. The store's loadsChanged signal leads back into refresh, which
 * updates the rows and the card from what the store now holds. The shown index is renewed only in
 * refresh, so refresh has to run before loadShown after a change of entries or selection.
 */
#include "Items/AlertItemsModel.h"

#include "Connectors/ShownItem.h"

#include "Items/ItemAtoms.h"
#include "Items/ItemCardModel.h"
#include "Items/ItemDetailStore.h"

AlertItemsRows::AlertItemsRows(AlertItemsModel *owner) : QAbstractListModel(owner), m_owner(owner) {}

int AlertItemsRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_owner->m_entries.size());
}

QVariant AlertItemsRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_owner->m_entries.size() || role != Qt::UserRole)
        return {};
    return m_owner->entryAt(index.row());
}

QHash<int, QByteArray> AlertItemsRows::roleNames() const
{
    return {{Qt::UserRole, QByteArrayLiteral("entry")}};
}

AlertItemsModel::AlertItemsModel(QObject *parent, ItemDetailStore *store)
    : QObject(parent), m_store(store ? store : &ItemDetailStore::shared()), m_card(new ItemCardModel(this)),
      m_rows(new AlertItemsRows(this))
{
    connect(m_store, &ItemDetailStore::loadsChanged, this, &AlertItemsModel::refresh);
    // Looked up at call time, so the owner may set or replace acknowledge after construction.
    m_card->acknowledge = [this] {
        if (acknowledge)
            acknowledge();
    };
    m_card->onRetry = [this] { loadShown(); };
}

void AlertItemsModel::setAlert(const WatchAlert &alert, WatchCenter &center)
{
    setAlert(alert, AlertBody::of(alert, AlertBody::registry(center)));
}

void AlertItemsModel::setAlert(const WatchAlert &alert, const std::optional<AlertItemsBody> &body)
{
    // When the alert, its rows and the presence of a body are unchanged, the entries stay and the
    // view is spared a model reset.
    const bool sameRows = m_alert.id == alert.id && m_alert.rows == alert.rows && m_body.has_value() == body.has_value();
    m_alert = alert;
    m_body = body;
    if (!sameRows) {
        // The reset has to enclose both the clearing and the refilling, since rowCount reads
        // m_entries directly.
        m_rows->beginResetModel();
        m_entries.clear();
        if (m_body)
            for (const NewRow &row : alert.rows) {
                const SavedFieldValues fields = row.values();
                // A row the provider can't turn into an item is left out, so there may be fewer
                // entries than alert rows.
                if (auto item = m_body->provider->item(fields, m_body->kind))
                    m_entries.append({row, fields, shownItem(*item)});
            }
        m_rows->endResetModel();
    }
    refresh();
    loadShown();
}

void AlertItemsModel::clear()
{
    // m_selection is left alone, so a later alert holding the same row id shows that row again.
    m_body.reset();
    m_rows->beginResetModel();
    m_entries.clear();
    m_rows->endResetModel();
    m_alert = {};
    refresh();
}

ItemDetail AlertItemsModel::shown(const Entry &entry) const
{
    // Until a loaded detail is there, also while loading or after a failure, the item built from
    // the alert's saved values is shown.
    const auto load = m_store->load({m_alert.id, entry.row.id});
    if (load && load->state == ItemDetailStore::Load::State::loaded && load->detail)
        return *load->detail;
    return entry.saved;
}

int AlertItemsModel::shownIndex() const
{
    return m_shownIndex;
}

namespace {
int findShown(const auto &entries, const std::optional<QString> &selection)
{
    if (entries.isEmpty())
        return -1;
    // A selected id that isn't among the entries falls back to the first one; the selection itself
    // is not changed.
    if (selection)
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries.at(i).row.id == *selection)
                return int(i);
    return 0;
}
} // namespace

QVariantMap AlertItemsModel::entryAt(qsizetype index) const
{
    const Entry &entry = m_entries.at(index);
    const ItemDetail item = shown(entry);
    QVariantList labels;
    // At most two labels go into a list row; the card gives them all.
    for (qsizetype i = 0; i < std::min<qsizetype>(2, item.labels.size()); ++i) {
        const auto colors = ItemAtoms::chipColors(item.labels.at(i));
        labels.append(QVariantMap{{QStringLiteral("name"), item.labels.at(i).name},
                                  {QStringLiteral("fill"), colors.fill},
                                  {QStringLiteral("border"), colors.border},
                                  {QStringLiteral("ink"), colors.ink}});
    }
    return QVariantMap{{QStringLiteral("id"), entry.row.id},
                       {QStringLiteral("title"), item.title},
                       {QStringLiteral("byline"), item.byline()},
                       {QStringLiteral("tone"), ItemAtoms::toneColor(item.tone)},
                       {QStringLiteral("labels"), labels}};
}

QVariantList AlertItemsModel::entries() const
{
    QVariantList list;
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        list.append(entryAt(i));
    return list;
}

QString AlertItemsModel::countLine() const
{
    // Counts the alert's rows and not m_entries, so rows that gave no item are included.
    if (m_alert.rows.size() >= m_alert.entered)
        return {};
    return QStringLiteral("The first ") + QString::number(m_alert.rows.size()) + QStringLiteral(" of ") +
           QString::number(m_alert.entered) + QStringLiteral(", as they were when it fired.");
}

void AlertItemsModel::select(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    // The row id is stored instead of the index, because positions can differ from alert to alert.
    m_selection = m_entries.at(index).row.id;
    refresh();
    loadShown();
}

void AlertItemsModel::loadShown()
{
    const int index = shownIndex();
    if (index < 0 || !m_body)
        return;
    const Entry &entry = m_entries.at(index);
    m_store->load({m_alert.id, entry.row.id}, entry.fields, m_body->kind, m_body->connector, m_body->provider);
}

void AlertItemsModel::refresh()
{
    m_shownIndex = findShown(m_entries, m_selection);
    // A fresh detail may change any row's title: the view asks again for
    // the rows it shows.
    if (!m_entries.isEmpty())
        Q_EMIT m_rows->dataChanged(m_rows->index(0), m_rows->index(int(m_entries.size()) - 1));
    const int index = m_shownIndex;
    if (index >= 0 && m_body) {
        const Entry &entry = m_entries.at(index);
        // Tells the card whether this is just an update of the row it already shows, so it can
        // keep its view state.
        const bool same = m_cardRow == entry.row.id;
        m_cardRow = entry.row.id;
        m_card->set(shown(entry), m_body->providerName, m_body->provider->openTitle(),
                    m_store->load({m_alert.id, entry.row.id}), same);
    } else {
        // Forgetting the row makes the next one shown count as a new item for the card.
        m_cardRow.clear();
    }
    Q_EMIT changed();
}

#include "moc_AlertItemsModel.cpp"
