/*
 * Each key's entry goes from loading to loaded or failed, and the hash is touched only on the
 * store's own thread. The fetch itself runs on the pool with copies of its arguments; its outcome
 * is queued back, replaces the entry and is announced by loadsChanged.
 */
#include "Items/ItemDetailStore.h"

#include "Connectors/ShownItem.h"

#include "Support/Errors.h"

#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

namespace {

QString keyText(const ItemDetailStore::Key &key)
{
    // The UUID's text holds no line feed, so the first one ends it and two different keys cannot
    // give the same text, whatever the row holds.
    return key.alert.toString(QUuid::WithoutBraces) + u'\n' + key.row;
}

} // namespace

ItemDetailStore::ItemDetailStore(QObject *parent) : QObject(parent), m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(2);
}

ItemDetailStore::~ItemDetailStore()
{
    // A running job still uses the store as the target of its queued call, so it must end first.
    m_pool->waitForDone();
}

ItemDetailStore &ItemDetailStore::shared()
{
    static ItemDetailStore *store = new ItemDetailStore;
    return *store;
}

std::optional<ItemDetailStore::Load> ItemDetailStore::load(const Key &key) const
{
    const auto found = m_loads.constFind(keyText(key));
    if (found == m_loads.cend())
        return std::nullopt;
    return *found;
}

void ItemDetailStore::load(const Key &key, const SavedFieldValues &fields, const QString &kind,
                           const std::optional<QString> &connector, std::shared_ptr<const ItemDetailing> provider)
{
    const QString text = keyText(key);
    const auto found = m_loads.constFind(text);
    if ((found != m_loads.cend() && found->state != Load::State::failed) || !provider)
        return;
    // Stored before the job starts, so a second call for the key returns early; it also replaces
    // an earlier failure and its message.
    m_loads.insert(text, Load{});
    Q_EMIT loadsChanged();
    QPointer<ItemDetailStore> self(this);
    m_pool->start([self, text, fields, kind, connector, provider] {
        Load load;
        try {
            load.detail = shownItem(provider->detail(fields, kind, connector));
            load.state = Load::State::loaded;
        } catch (const QuenlarkError &error) {
            load.state = Load::State::failed;
            load.message = error.message();
        } catch (const std::exception &error) {
            load.state = Load::State::failed;
            load.message = QString::fromLocal8Bit(error.what());
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, text, load] {
                if (!self)
                    return;
                self->m_loads.insert(text, load);
                Q_EMIT self->loadsChanged();
            },
            Qt::QueuedConnection);
    });
}

#include "moc_ItemDetailStore.cpp"
