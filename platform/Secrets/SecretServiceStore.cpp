/*
 * Keeps secrets in the desktop keyring through libsecret's blocking calls. Each operation starts a
 * TimedCancellable, connects, searches by the service and account attributes, and then reads,
 * updates, creates or deletes items. The one cancellable is passed to each of these calls, so the
 * time limit covers the operation as a whole. The small holder types give GLib's objects back on
 * every way out, a throw included. The callers wait on their own thread, so an operation can hold
 * that thread until the time limit passes.
 */
#include "platform/Secrets/SecretServiceStore.h"

#include "Connectors/AppIdentity.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const SecretSchema *connectorSchema()
{
    // Built once and kept for the life of the process, as libsecret expects
    // of a schema.
    static const SecretSchema *schema = [] {
        const QByteArray name = AppIdentity::secretSchemaName().toUtf8();
        const QByteArray service = AppIdentity::secretServiceAttribute().toUtf8();
        const QByteArray account = AppIdentity::secretAccountAttribute().toUtf8();
        // The attribute names come in pairs with their types, and nullptr ends the list. libsecret
        // copies the strings, so the byte arrays may go afterwards. With SECRET_SCHEMA_NONE a
        // search also matches the schema's name, so another name would no longer find the items
        // stored under this one.
        return secret_schema_new(name.constData(), SECRET_SCHEMA_NONE, service.constData(),
                                 SECRET_SCHEMA_ATTRIBUTE_STRING, account.constData(),
                                 SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    }();
    return schema;
}

// Owns the error of a failed call. GLib wants the slot to be null when a call begins, so one
// holder can serve several calls in a row only if each failure ends the sequence.
struct ErrorHolder {
    GError *error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
    GError **out() { return &error; }
};

// Takes over a reference the caller already owns and adds none, as fits the libsecret calls that
// return a new one. Copying is ruled out because both copies would drop the same reference.
template <typename T>
struct ObjectRef {
    T *object = nullptr;
    explicit ObjectRef(T *o = nullptr) : object(o) {}
    ~ObjectRef()
    {
        if (object)
            g_object_unref(object);
    }
    ObjectRef(const ObjectRef &) = delete;
    ObjectRef &operator=(const ObjectRef &) = delete;
    T *get() const { return object; }
    explicit operator bool() const { return object != nullptr; }
};

// Owns the list and one reference to each item in it. Item pointers taken from the nodes are
// borrowed and must not outlive this holder.
struct ItemList {
    GList *list = nullptr;
    ~ItemList()
    {
        if (list)
            g_list_free_full(list, g_object_unref);
    }
};

// Owns one reference to a secret value. The bytes that secret_value_get() returns belong to the
// value, so they have to be copied out while this holder lives.
struct ValueRef {
    SecretValue *value = nullptr;
    ~ValueRef()
    {
        if (value)
            secret_value_unref(value);
    }
};

// A GCancellable that cancels itself when a time-out passes, so a call that
// would wait on an unlock prompt gives up instead of hanging.
class TimedCancellable {
public:
    explicit TimedCancellable(int milliseconds) : m_cancellable(g_cancellable_new())
    {
        // Started in the body, not in the initialiser list: the thread uses the mutex, the
        // condition and the flags, which are declared after m_watcher and so are built after it.
        m_watcher = std::thread([this, milliseconds] {
            std::unique_lock lock(m_mutex);
            // wait_for() answers the predicate's value, so false means the time passed before the
            // destructor ran; a spurious wake-up does not count. The flag is set before the
            // cancel, so a caller whose call was cancelled here finds timedOut() true.
            if (!m_done.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_finished; })) {
                m_timedOut = true;
                g_cancellable_cancel(m_cancellable);
            }
        });
    }
    ~TimedCancellable()
    {
        {
            // Changed under the lock, so the watcher cannot miss the wake-up between testing the
            // flag and going to sleep.
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        // The watcher may still be using the cancellable, so it has to end before the reference is
        // dropped. Thanks to the notify, a quick call does not wait out the full time limit here.
        m_watcher.join();
        g_object_unref(m_cancellable);
    }
    TimedCancellable(const TimedCancellable &) = delete;
    TimedCancellable &operator=(const TimedCancellable &) = delete;

    GCancellable *get() const { return m_cancellable; }
    bool timedOut()
    {
        std::lock_guard lock(m_mutex);
        return m_timedOut;
    }

private:
    GCancellable *m_cancellable;
    std::thread m_watcher;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    bool m_timedOut = false;
};

// The attribute table for a search or a new item. The table holds bare pointers into the four byte
// arrays and copies nothing, so this object has to live until the call that uses the table
// returns. A copy would release the same table twice.
class Attributes {
public:
    Attributes(const QString &service, const QString &account)
        : m_serviceKey(AppIdentity::secretServiceAttribute().toUtf8()),
          m_accountKey(AppIdentity::secretAccountAttribute().toUtf8()), m_service(service.toUtf8()),
          m_account(account.toUtf8()), m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        g_hash_table_insert(m_table, m_serviceKey.data(), m_service.data());
        g_hash_table_insert(m_table, m_accountKey.data(), m_account.data());
    }
    ~Attributes() { g_hash_table_unref(m_table); }
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;
    GHashTable *table() const { return m_table; }

private:
    QByteArray m_serviceKey;
    QByteArray m_accountKey;
    QByteArray m_service;
    QByteArray m_account;
    GHashTable *m_table;
};

const QString lockedDetail = QStringLiteral("the keyring is locked");

// The limit is kept in milliseconds and told in whole seconds: 10000 reads as 10.
QString timeoutDetail()
{
    return QStringLiteral("the keyring did not answer within %1 seconds (it may be waiting to be unlocked)")
        .arg(SecretServiceStore::timeoutMilliseconds / 1000);
}

QString errorText(GError *error)
{
    if (!error)
        return {};
    // Errors from the other side of the bus carry a technical D-Bus prefix before the message. It
    // is cut off in the error itself, so that the sentence can be shown to a user.
    if (g_dbus_error_is_remote_error(error))
        g_dbus_error_strip_remote_error(error);
    return QString::fromUtf8(error->message);
}

// The service, or nothing when no keyring can be reached on the session bus.
// The shared session connection must not end the whole program when the bus
// goes away, which is GLib's default for it.
SecretService *connect(TimedCancellable &cancellable, ErrorHolder &error)
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable.get(), error.out());
    if (!bus)
        return nullptr;
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable.get(), error.out());
}

// For a call that failed after the keyring was reached. The time-out is tested first, because the
// error it leaves behind says only that the operation was cancelled. A locked keyring gets our own
// sentence; other errors keep their GLib code and message.
[[noreturn]] void throwRefusal(TimedCancellable &cancellable, ErrorHolder &error)
{
    if (cancellable.timedOut())
        throw SecretStoreError::keychain(SecretStatus::interactionNotAllowed, timeoutDetail());
    if (error.error && error.error->domain == SECRET_ERROR && error.error->code == SECRET_ERROR_IS_LOCKED)
        throw SecretStoreError::keychain(SecretStatus::interactionNotAllowed, lockedDetail);
    const qint32 status = error.error ? error.error->code : SecretStatus::notAvailable;
    throw SecretStoreError::keychain(status, errorText(error.error));
}

// For a write or removal that never got a service. Apart from a time-out the status is
// notAvailable whatever the error's code, and a fixed sentence steps in when there is no message.
[[noreturn]] void throwUnavailableForWrite(TimedCancellable &cancellable, ErrorHolder &error)
{
    if (cancellable.timedOut())
        throw SecretStoreError::keychain(SecretStatus::interactionNotAllowed, timeoutDetail());
    const QString detail = errorText(error.error);
    throw SecretStoreError::keychain(SecretStatus::notAvailable,
                                     detail.isEmpty() ? QStringLiteral("no keyring answers on this session") : detail);
}

// A null list means either no match or a failure, so callers test the error before they trust the
// list. Without SECRET_SEARCH_ALL libsecret returns one match at most.
GList *search(SecretService *service, const Attributes &attributes, SecretSearchFlags flags,
              TimedCancellable &cancellable, ErrorHolder &error)
{
    return secret_service_search_sync(service, connectorSchema(), attributes.table(), flags, cancellable.get(),
                                      error.out());
}

} // namespace

// Answers the first match that can be read. None means that no item matches; a match that is
// locked or has no value ends in an exception instead, so the caller can tell the cases apart.
std::optional<QString> SecretServiceStore::secret(const QString &key) const
{
    TimedCancellable cancellable(timeoutMilliseconds);
    ErrorHolder error;
    ObjectRef<SecretService> service(connect(cancellable, error));
    if (!service)
        throw SecretStoreError::unreachable(SecretStatus::notAvailable);

    const Attributes attributes(m_service, key);
    // Without SECRET_SEARCH_UNLOCK a locked item comes back without its
    // secret instead of raising an unlock prompt.
    ItemList items;
    items.list = search(service.get(), attributes,
                        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), cancellable,
                        error);
    if (error.error) {
        // A time-out or an error from the bus says nothing about the secret, so it reads as
        // unreachable. Only libsecret's own errors go on to throwRefusal().
        if (cancellable.timedOut() || error.error->domain != SECRET_ERROR)
            throw SecretStoreError::unreachable(SecretStatus::notAvailable);
        throwRefusal(cancellable, error);
    }

    bool sawLocked = false;
    bool sawEmpty = false;
    // An unreadable match does not end the search: with a locked item first and an open one
    // second, the second is answered.
    for (GList *node = items.list; node; node = node->next) {
        auto *item = static_cast<SecretItem *>(node->data);
        if (secret_item_get_locked(item)) {
            sawLocked = true;
            continue;
        }
        ValueRef value{secret_item_get_secret(item)};
        if (!value.value) {
            sawEmpty = true;
            continue;
        }
        // The length is passed on, so a secret with a zero byte in it is not cut short there.
        // fromUtf8() copies the bytes before the holder releases the value.
        gsize length = 0;
        const gchar *bytes = secret_value_get(value.value, &length);
        // Bytes that are not UTF-8 read as replacement characters rather
        // than failing: the secret is still shown to be there.
        return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
    }
    // Locked goes before empty when both were seen, since the locked item may well hold the
    // secret.
    if (sawLocked)
        throw SecretStoreError::unreachable(SecretStatus::interactionNotAllowed);
    if (sawEmpty)
        throw SecretStoreError::keychain(SecretStatus::success);
    return std::nullopt;
}

void SecretServiceStore::setSecret(const QString &secret, const QString &key) const
{
    TimedCancellable cancellable(timeoutMilliseconds);
    ErrorHolder error;
    ObjectRef<SecretService> service(connect(cancellable, error));
    if (!service)
        throwUnavailableForWrite(cancellable, error);

    const QByteArray bytes = secret.toUtf8();
    ValueRef value{secret_value_new(bytes.constData(), bytes.size(), "text/plain")};
    const Attributes attributes(m_service, key);

    // Update first, so setting a key twice never makes a second item.
    ItemList existing;
    existing.list = search(service.get(), attributes, SECRET_SEARCH_ALL, cancellable, error);
    if (error.error)
        throwRefusal(cancellable, error);
    // All matches are tested before the first is written, so finding a locked one leaves the
    // others unchanged.
    for (GList *node = existing.list; node; node = node->next) {
        if (secret_item_get_locked(static_cast<SecretItem *>(node->data)))
            throw SecretStoreError::keychain(SecretStatus::interactionNotAllowed, lockedDetail);
    }
    if (existing.list) {
        // Every match gets the new value. secret() answers the first readable one, so a second
        // item left as it was could bring the old secret back.
        for (GList *node = existing.list; node; node = node->next) {
            if (!secret_item_set_secret_sync(static_cast<SecretItem *>(node->data), value.value, cancellable.get(),
                                             error.out()))
                throwRefusal(cancellable, error);
        }
        return;
    }

    ObjectRef<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable.get(), error.out()));
    if (error.error)
        throwRefusal(cancellable, error);
    // A null collection without an error means that no keyring has the default alias, which needs
    // a sentence of its own.
    if (!collection)
        throw SecretStoreError::keychain(SecretStatus::notAvailable,
                                         QStringLiteral("there is no default keyring to save into"));
    // Creating an item in a locked collection would ask to unlock it.
    if (secret_collection_get_locked(collection.get()))
        throw SecretStoreError::keychain(SecretStatus::interactionNotAllowed, lockedDetail);

    // The label is for people looking through their keyring; searches go by the attributes. Key
    // "token" and service "tracker" would give "token (tracker)".
    const QByteArray label = (key + QStringLiteral(" (") + m_service + u')').toUtf8();
    ObjectRef<SecretItem> created(secret_item_create_sync(collection.get(), connectorSchema(), attributes.table(),
                                                          label.constData(), value.value, SECRET_ITEM_CREATE_NONE,
                                                          cancellable.get(), error.out()));
    if (!created)
        throwRefusal(cancellable, error);
}

void SecretServiceStore::removeSecret(const QString &key) const
{
    TimedCancellable cancellable(timeoutMilliseconds);
    ErrorHolder error;
    ObjectRef<SecretService> service(connect(cancellable, error));
    if (!service)
        throwUnavailableForWrite(cancellable, error);

    const Attributes attributes(m_service, key);
    ItemList existing;
    existing.list = search(service.get(), attributes, SECRET_SEARCH_ALL, cancellable, error);
    if (error.error)
        throwRefusal(cancellable, error);
    // As in setSecret(), one locked match stops the removal before anything is deleted. With no
    // match at all both loops do nothing, so removing an absent key succeeds.
    for (GList *node = existing.list; node; node = node->next) {
        if (secret_item_get_locked(static_cast<SecretItem *>(node->data)))
            throw SecretStoreError::keychain(SecretStatus::interactionNotAllowed, lockedDetail);
    }
    for (GList *node = existing.list; node; node = node->next) {
        if (!secret_item_delete_sync(static_cast<SecretItem *>(node->data), cancellable.get(), error.out()))
            throwRefusal(cancellable, error);
    }
}

SecretStorePointer SecretServiceStore::forIdentity(const AppIdentity &identity)
{
    // Both stores are made in every case, which costs little: the constructor keeps a name and
    // contacts no keyring. What the second one is used for is up to identity.secrets().
    return identity.secrets(std::make_shared<SecretServiceStore>(identity.keychainService()),
                            std::make_shared<SecretServiceStore>(AppIdentity::legacyKeychainService()));
}
