// A second process for the connector store tests. It runs store operations
// given on its command line and prints one line per operation, so a test can
// drive the keyring under a bus it set up for this process alone, or write the
// connectors file at the same moment as the test process.
//
//   connector_store_probe secrets SERVICE OP...
//       get:KEY  set:KEY:VALUE  remove:KEY  lock
//       prints: value:TEXT | absent | ok | unreachable:STATUS | keychain:STATUS:MESSAGE
//   connector_store_probe add FILE PROVIDER PREFIX COUNT
//       adds COUNT connectors PREFIX-1 ... with the secret "s"; prints ok or the error

#include "Connectors/LocalConnectors.h"
#include "platform/Secrets/SecretServiceStore.h"
#include "Support/Text.h"

#include <libsecret/secret.h>

#include <cstdio>
#include <string>

namespace {

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString describe(const SecretStoreError &error)
{
    if (error.kind() == SecretStoreError::Kind::unreachable)
        return QStringLiteral("unreachable:") + QString::number(error.status());
    return QStringLiteral("keychain:") + QString::number(error.status()) + u':' + error.message();
}

// Locks the default collection, as a user or the screen locker would.
QString lockDefaultCollection()
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        const QString text = QString::fromUtf8(error->message);
        g_error_free(error);
        return QStringLiteral("lock-failed:") + text;
    }
    SecretCollection *collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &error);
    QString result = QStringLiteral("ok");
    if (!collection) {
        result = QStringLiteral("lock-failed:no default collection");
    } else {
        GList *objects = g_list_append(nullptr, collection);
        if (secret_service_lock_sync(service, objects, nullptr, nullptr, &error) < 1)
            result = QStringLiteral("lock-failed:") + (error ? QString::fromUtf8(error->message) : QString());
        g_list_free(objects);
        g_object_unref(collection);
    }
    if (error)
        g_error_free(error);
    g_object_unref(service);
    return result;
}

int secrets(const QString &service, const QStringList &operations)
{
    const SecretServiceStore store(service);
    for (const QString &operation : operations) {
        try {
            if (operation == QStringLiteral("lock")) {
                say(lockDefaultCollection());
            } else if (operation.startsWith(QStringLiteral("get:"))) {
                const auto found = store.secret(operation.mid(4));
                say(found ? QStringLiteral("value:") + *found : QStringLiteral("absent"));
            } else if (operation.startsWith(QStringLiteral("set:"))) {
                const QStringList parts = operation.mid(4).split(u':');
                store.setSecret(parts.value(1), parts.value(0));
                say(QStringLiteral("ok"));
            } else if (operation.startsWith(QStringLiteral("remove:"))) {
                store.removeSecret(operation.mid(7));
                say(QStringLiteral("ok"));
            } else {
                say(QStringLiteral("unknown operation ") + operation);
                return 64;
            }
        } catch (const SecretStoreError &error) {
            say(describe(error));
        }
    }
    return 0;
}

int add(const QString &file, const QString &provider, const QString &prefix, int count)
{
    const LocalConnectorStore store(file, std::make_shared<MemorySecretStore>());
    for (int n = 1; n <= count; ++n) {
        try {
            store.add(StoredConnector{provider, prefix + u'-' + QString::number(n), {}, false, std::nullopt},
                      QStringLiteral("s"));
        } catch (const QuenlarkError &error) {
            say(error.message());
            return 1;
        }
    }
    say(QStringLiteral("ok"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() >= 2 && args[0] == QStringLiteral("secrets"))
        return secrets(args[1], args.mid(2));
    if (args.size() == 5 && args[0] == QStringLiteral("add")) {
        if (const auto count = Text::parseInteger(args[4]))
            return add(args[1], args[2], args[3], static_cast<int>(*count));
    }
    std::fputs("usage: connector_store_probe secrets SERVICE OP... | add FILE PROVIDER PREFIX COUNT\n", stderr);
    return 64;
}
