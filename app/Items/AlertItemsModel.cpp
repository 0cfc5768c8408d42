#include "Items/AlertItemsModel.h"

#include "Items/ItemAtoms.h"
#include "Items/ItemCardModel.h"
#include "Items/ItemDetailStore.h"

AlertItemsModel::AlertItemsModel(QObject *parent, ItemDetailStore *store)
    : QObject(parent), m_store(store ? store : &ItemDetailStore::shared()), m_card(new ItemCardModel(this))
{
    connect(m_store, &ItemDetailStore::loadsChanged, this, &AlertItemsModel::refresh);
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
    const bool sameRows = m_alert.id == alert.id && m_alert.rows == alert.rows && m_body.has_value() == body.has_value();
    m_alert = alert;
    m_body = body;
    if (!sameRows) {
        m_entries.clear();
        if (m_body)
            for (const NewRow &row : alert.rows) {
                const SavedFieldValues fields = row.values();
                if (auto item = m_body->provider->item(fields, m_body->kind))
                    m_entries.append({row, fields, *item});
            }
    }
    refresh();
    loadShown();
}

void AlertItemsModel::clear()
{
    m_body.reset();
    m_entries.clear();
    m_alert = {};
    refresh();
}

ItemDetail AlertItemsModel::shown(const Entry &entry) const
{
    const auto load = m_store->load({m_alert.id, entry.row.id});
    if (load && load->state == ItemDetailStore::Load::State::loaded && load->detail)
        return *load->detail;
    return entry.saved;
}

int AlertItemsModel::shownIndex() const
{
    if (m_entries.isEmpty())
        return -1;
    if (m_selection)
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            if (m_entries.at(i).row.id == *m_selection)
                return int(i);
    return 0;
}

QVariantList AlertItemsModel::entries() const
{
    QVariantList list;
    for (const Entry &entry : m_entries) {
        const ItemDetail item = shown(entry);
        QVariantList labels;
        for (qsizetype i = 0; i < std::min<qsizetype>(2, item.labels.size()); ++i) {
            const auto colors = ItemAtoms::chipColors(item.labels.at(i));
            labels.append(QVariantMap{{QStringLiteral("name"), item.labels.at(i).name},
                                      {QStringLiteral("fill"), colors.fill},
                                      {QStringLiteral("border"), colors.border},
                                      {QStringLiteral("ink"), colors.ink}});
        }
        list.append(QVariantMap{{QStringLiteral("id"), entry.row.id},
                                {QStringLiteral("title"), item.title},
                                {QStringLiteral("byline"), item.byline()},
                                {QStringLiteral("tone"), ItemAtoms::toneColor(item.tone)},
                                {QStringLiteral("labels"), labels}});
    }
    return list;
}

QString AlertItemsModel::countLine() const
{
    if (m_alert.rows.size() >= m_alert.entered)
        return {};
    return QStringLiteral("The first ") + QString::number(m_alert.rows.size()) + QStringLiteral(" of ") +
           QString::number(m_alert.entered) + QStringLiteral(", as they were when it fired.");
}

void AlertItemsModel::select(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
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
    const int index = shownIndex();
    if (index >= 0 && m_body) {
        const Entry &entry = m_entries.at(index);
        const bool same = m_cardRow == entry.row.id;
        m_cardRow = entry.row.id;
        m_card->set(shown(entry), m_body->providerName, m_body->provider->openTitle(),
                    m_store->load({m_alert.id, entry.row.id}), same);
    } else {
        m_cardRow.clear();
    }
    Q_EMIT changed();
}
