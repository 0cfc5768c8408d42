#pragma once
// The application's one cache of item details read afresh from their
// services, keyed by alert and row, on the main thread. A key is fetched
// once while loading or after success; a failure can be tried again. The
// blocking fetch runs on a pool and its outcome comes back to the main
// thread.

#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QUuid>

#include <memory>
#include <optional>

class QThreadPool;

class ItemDetailStore : public QObject {
    Q_OBJECT
public:
    struct Key {
        QUuid alert;
        QString row;
        bool operator==(const Key &) const = default;
    };
    struct Load {
        enum class State { loading, loaded, failed };
        State state = State::loading;
        std::optional<ItemDetail> detail;  // loaded
        QString message;                   // failed
        std::optional<QString> settings;   // failed: a settings page that fixes it
    };

    explicit ItemDetailStore(QObject *parent = nullptr);
    ~ItemDetailStore() override;

    // The application's store.
    static ItemDetailStore &shared();

    std::optional<Load> load(const Key &key) const;
    // Starts a fetch unless the key is loading or loaded.
    void load(const Key &key, const SavedFieldValues &fields, const QString &kind,
              const std::optional<QString> &connector, std::shared_ptr<const ItemDetailing> provider);

Q_SIGNALS:
    void loadsChanged();

private:
    QHash<QString, Load> m_loads;
    std::unique_ptr<QThreadPool> m_pool;
};
