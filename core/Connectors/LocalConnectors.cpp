#include "Connectors/LocalConnectors.h"

#include "Support/StoredFile.h"
#include "Support/JSONValue.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString LocalConnectorError::message() const
{
    switch (m_kind) {
    case Kind::nameTaken:
        return QStringLiteral("A connector named ") + m_value + QStringLiteral(" already exists.");
    case Kind::noSecret:
        return QStringLiteral("No ") + m_secretNoun + QStringLiteral(" is saved for ") + m_value
            + QStringLiteral(". Type it in Settings › Connectors › ") + m_value + u'.';
    case Kind::unreadableSecret:
        return QStringLiteral("The ") + m_secretNoun + QStringLiteral(" of ") + m_value
            + QStringLiteral(" cannot be read: the keyring refused access here. ") + SecretStoreError::wayOut();
    case Kind::elsewhere:
        return QStringLiteral("Type the ") + m_secretNoun
            + QStringLiteral(" again: it is only sent to the address it was saved for.");
    case Kind::notFound:
        return QStringLiteral("No connector named ") + m_value + QStringLiteral(" is saved.");
    case Kind::invalidExpiry:
        return QStringLiteral("The expiry date ") + m_value + QStringLiteral(" is not a day like 2026-10-05.");
    case Kind::unreadableFile:
        return QStringLiteral("Quenlark cannot read the connectors file ") + m_value
            + QStringLiteral(", so it leaves the file as it is. Repair or move it, then try again.");
    }
    return {};
}

CheckErrorCategory LocalConnectorError::checkCategory() const
{
    switch (m_kind) {
    case Kind::noSecret:
    case Kind::unreadableSecret:
    case Kind::elsewhere:
        return CheckErrorCategory::auth;
    default:
        return CheckErrorCategory::configuration;
    }
}

QMap<QString, QString> StoredConnector::formValues() const
{
    QMap<QString, QString> values;
    values.insert(QStringLiteral("name"), name);
    if (expires)
        values.insert(QStringLiteral("expires"), *expires);
    return values;
}

namespace {

// The file's contents as read for a change: the connectors, and whether an
// existing file could not be read or decoded (and so must not be replaced).
struct ReadList {
    QList<StoredConnector> connectors;
    bool damaged = false;
};

ReadList readFile(const QString &path)
{
    // Not a regular file (a FIFO would block the read) or unreadable: damaged.
    const StoredFile::Loaded loaded = StoredFile::load(path);
    if (!loaded.exists)
        return {};
    if (!loaded.bytes)
        return {{}, true};
    auto decoded = LocalConnectorStore::decode(*loaded.bytes);
    if (!decoded)
        return {{}, true};
    return {std::move(*decoded), false};
}

// An exclusive flock on the lock file beside the connectors file, held from
// a writer's read to its replace so two writers (the application and the
// command line, or two threads) never lose each other's change. The lock
// file is separate because the atomic replace swaps the connectors file's
// inode, which would leave a lock on the old one meaningless.
class WriterLock {
public:
    explicit WriterLock(const QString &lockPath)
    {
        StoredFile::makePrivateFolders(QFileInfo(lockPath).absolutePath());
        const QByteArray native = QFile::encodeName(lockPath);
        m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            fail(lockPath);
        int result;
        do {
            result = ::flock(m_fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            const int saved = errno;
            ::close(m_fd);
            errno = saved;
            fail(lockPath);
        }
    }
    ~WriterLock()
    {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;

private:
    [[noreturn]] static void fail(const QString &lockPath)
    {
        throw MessageError(QStringLiteral("Quenlark could not lock %1: %2.")
                               .arg(lockPath, QString::fromLocal8Bit(std::strerror(errno))),
                           CheckErrorCategory::permission);
    }

    int m_fd = -1;
};

[[noreturn]] void writeFailed(const QString &path, const QString &why)
{
    throw MessageError(QStringLiteral("Quenlark could not write %1: %2.").arg(path, why),
                       CheckErrorCategory::permission);
}

// Replaces the file atomically with 0600. The file is written unbuffered so
// a short write (a full disk, a file size limit) is seen here: a buffered
// QSaveFile only meets the failure while committing, and Qt 6.4 then still
// commits the truncated file.
void writeFile(const QString &path, const QList<StoredConnector> &connectors)
{
    const QByteArray bytes = LocalConnectorStore::encode(connectors);
    StoredFile::makePrivateFolders(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        writeFailed(path, file.errorString());
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        writeFailed(path, file.errorString());
    errno = 0;
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        const int error = errno;
        file.cancelWriting();
        writeFailed(path, error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                     : QStringLiteral("only %1 of %2 bytes could be written")
                                           .arg(QString::number(qMax<qint64>(written, 0)), QString::number(bytes.size())));
    }
    if (!file.commit())
        writeFailed(path, file.errorString());
}

qsizetype indexOf(const QList<StoredConnector> &list, const QString &provider, const QString &name)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].provider == provider && list[i].name == name)
            return i;
    }
    return -1;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

std::optional<QString> LocalConnectorStore::fileProblem(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular)
        return QStringLiteral("it is not a regular file");
    const StoredFile::Loaded loaded = StoredFile::load(path);
    if (!loaded.exists)
        return std::nullopt;
    if (!loaded.bytes)
        return loaded.problem.isEmpty() ? QStringLiteral("it could not be read") : loaded.problem;
    if (!decode(*loaded.bytes))
        return QStringLiteral("it is not a valid connectors file");
    return std::nullopt;
}

std::optional<QString> LocalConnectorStore::fileProblemSentence(const QString &path)
{
    if (const auto problem = fileProblem(path))
        return QStringLiteral("The connectors file %1 cannot be read: %2.").arg(path, *problem);
    return std::nullopt;
}

QList<StoredConnector> LocalConnectorStore::all() const
{
    return readFile(m_file).connectors;
}

QList<StoredConnector> LocalConnectorStore::connectors(const QString &provider) const
{
    QList<StoredConnector> out;
    for (const StoredConnector &c : all()) {
        if (c.provider == provider)
            out.append(c);
    }
    return out;
}

std::optional<StoredConnector> LocalConnectorStore::connector(const QString &provider,
                                                              const std::optional<QString> &name) const
{
    for (const StoredConnector &c : all()) {
        if (c.provider != provider)
            continue;
        if (name ? c.name == *name : c.isDefault)
            return c;
    }
    return std::nullopt;
}

QString LocalConnectorStore::secretNoun(const QString &provider)
{
    // What each service calls the secret its connector keeps.
    static const QHash<QString, QString> nouns{
        {QStringLiteral("postgres"), QStringLiteral("password")},
        {QStringLiteral("mysql"), QStringLiteral("password")},
        {QStringLiteral("clickhouse"), QStringLiteral("password")},
        {QStringLiteral("snowflake"), QStringLiteral("password")},
        {QStringLiteral("imap"), QStringLiteral("password")},
        {QStringLiteral("mail"), QStringLiteral("password")},
        {QStringLiteral("datadog"), QStringLiteral("API key")},
        {QStringLiteral("newrelic"), QStringLiteral("API key")},
        {QStringLiteral("posthog"), QStringLiteral("API key")},
        {QStringLiteral("langfuse"), QStringLiteral("secret key")},
        {QStringLiteral("stripe"), QStringLiteral("API key")},
        {QStringLiteral("http"), QStringLiteral("key")},
    };
    return nouns.value(provider, QStringLiteral("token"));
}

QString LocalConnectorStore::secret(const StoredConnector &connector) const
{
    std::optional<QString> found;
    try {
        found = m_secrets->secret(connector.account());
    } catch (const SecretStoreError &error) {
        if (error.kind() == SecretStoreError::Kind::unreachable)
            throw LocalConnectorError::unreadableSecret(connector.name, secretNoun(connector.provider));
        throw;
    }
    if (!found || found->isEmpty())
        throw LocalConnectorError::noSecret(connector.name, secretNoun(connector.provider));
    holdToDestination(connector, *found);
    return *found;
}

namespace {

// The settings that say where a connector's secret is sent. ("api" and "web"
// are left out: services with one fixed host save them but never follow
// them, and GitHub's own "api" moves with its "host".)
const QStringList &destinationKeys()
{
    static const QStringList keys{QStringLiteral("host"),     QStringLiteral("port"),   QStringLiteral("address"),
                                  QStringLiteral("url"),      QStringLiteral("site"),   QStringLiteral("region"),
                                  QStringLiteral("server"),   QStringLiteral("endpoint"), QStringLiteral("socket"),
                                  QStringLiteral("tls"),      QStringLiteral("domain"), QStringLiteral("workspace")};
    return keys;
}

// The key the destination of a secret is kept under, beside the secret: a
// connector name never holds "/", so no connector's own key is ever this.
QString bindingKey(const StoredConnector &connector)
{
    return connector.account() + QStringLiteral("/destination");
}

// The secret's fingerprint and the destination it may go to, as kept: a
// secret replaced outside the app (a new one typed) starts a new binding.
QString binding(const StoredConnector &connector, const QString &secret)
{
    const QByteArray digest = QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest) + u'\n' + LocalConnectorStore::destination(connector);
}

} // namespace

QString LocalConnectorStore::destination(const StoredConnector &connector)
{
    QStringList parts;
    for (const QString &key : destinationKeys()) {
        const auto value = connector.settings.constFind(key);
        if (value != connector.settings.cend())
            parts.append(key + u'=' + *value);
    }
    return parts.join(u'\n');
}

void LocalConnectorStore::holdToDestination(const StoredConnector &connector, const QString &secret) const
{
    const QString wanted = binding(connector, secret);
    std::optional<QString> kept;
    try {
        kept = m_secrets->secret(bindingKey(connector));
    } catch (const SecretStoreError &) {
        return; // a keyring that answers the secret but not its binding cannot hold one
    }
    if (kept && *kept == wanted)
        return;
    // Saved with another secret (or before destinations were kept): this is
    // the first use of the secret as it is now, and its address is recorded.
    if (kept && kept->section(u'\n', 0, 0) == wanted.section(u'\n', 0, 0))
        throw LocalConnectorError::elsewhere(connector.name, secretNoun(connector.provider));
    keepDestination(connector, secret);
}

void LocalConnectorStore::keepDestination(const StoredConnector &connector, const QString &secret) const
{
    try {
        m_secrets->setSecret(binding(connector, secret), bindingKey(connector));
    } catch (const SecretStoreError &) {
        // Kept on the next use that can write.
    }
}

void LocalConnectorStore::forgetDestination(const StoredConnector &connector) const
{
    try {
        m_secrets->removeSecret(bindingKey(connector));
    } catch (const SecretStoreError &) {
    }
}

void LocalConnectorStore::add(StoredConnector connector, const std::optional<QString> &secret) const
{
    const WriterLock lock(lockFile());
    ReadList read = readFile(m_file);
    // Reading treats a damaged file as empty; writing the new list over it
    // would destroy every connector it still holds.
    if (read.damaged)
        throw LocalConnectorError::unreadableFile(m_file);
    QList<StoredConnector> &list = read.connectors;
    if (indexOf(list, connector.provider, connector.name) >= 0)
        throw LocalConnectorError::nameTaken(connector.name);

    const QString account = connector.account();
    if (secret)
        m_secrets->setSecret(*secret, account);

    connector.isDefault = std::none_of(list.cbegin(), list.cend(), [&](const StoredConnector &c) {
        return c.provider == connector.provider;
    });
    list.append(std::move(connector));
    try {
        writeFile(m_file, list);
    } catch (...) {
        if (secret) {
            try {
                m_secrets->removeSecret(account);
            } catch (...) {
                // The caller needs the write's error, not the repair's.
            }
        }
        throw;
    }
}

void LocalConnectorStore::update(const StoredConnector &connector, const std::optional<QString> &secret) const
{
    const WriterLock lock(lockFile());
    QList<StoredConnector> list = readFile(m_file).connectors;
    const qsizetype index = indexOf(list, connector.provider, connector.name);
    if (index < 0)
        throw LocalConnectorError::notFound(connector.name);

    const QString account = connector.account();
    std::optional<QString> previous;
    if (secret) {
        previous = m_secrets->secret(account);
        m_secrets->setSecret(*secret, account);
    }

    StoredConnector replacement = connector;
    replacement.isDefault = list[index].isDefault;
    const bool moved = destination(list[index]) != destination(connector);
    list[index] = std::move(replacement);
    try {
        writeFile(m_file, list);
        // An edit that passed the form's rule (a new address only with the
        // secret typed again) may send it there: its next use records it.
        if (moved)
            forgetDestination(connector);
    } catch (...) {
        if (secret) {
            try {
                if (previous)
                    m_secrets->setSecret(*previous, account);
                else
                    m_secrets->removeSecret(account);
            } catch (...) {
                // The caller needs the write's error, not the repair's.
            }
        }
        throw;
    }
}

void LocalConnectorStore::remove(const QString &provider, const QString &name) const
{
    const WriterLock lock(lockFile());
    QList<StoredConnector> list = readFile(m_file).connectors;
    const qsizetype index = indexOf(list, provider, name);
    if (index < 0)
        throw LocalConnectorError::notFound(name);

    const StoredConnector removed = list.takeAt(index);
    if (removed.isDefault) {
        for (StoredConnector &c : list) {
            if (c.provider == provider) {
                c.isDefault = true;
                break;
            }
        }
    }
    // The file first and the secret second: a failure leaves at most a
    // secret without a connector, never a connector without its secret.
    writeFile(m_file, list);
    m_secrets->removeSecret(removed.account());
    forgetDestination(removed);
}

std::optional<QString> LocalConnectorStore::nameProblem(const QString &name, const QList<StoredConnector> &among)
{
    bool valid = !name.isEmpty() && isAsciiLetter(name.front());
    for (qsizetype i = 1; valid && i < name.size(); ++i) {
        const QChar c = name[i];
        valid = isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
    }
    if (!valid)
        return QStringLiteral("The connector name uses letters, digits, _ and -, and starts with a letter.");
    for (const StoredConnector &c : among) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return LocalConnectorError::nameTaken(name).message();
    }
    return std::nullopt;
}

QByteArray LocalConnectorStore::encode(const QList<StoredConnector> &connectors)
{
    JSONValue::Array array;
    array.reserve(connectors.size());
    for (const StoredConnector &c : connectors) {
        JSONObject settings;
        for (auto it = c.settings.cbegin(); it != c.settings.cend(); ++it)
            settings.insert(it.key(), JSONValue::fromString(it.value()));
        JSONObject object;
        // A connector without an expiry has no "expires" key at all, never null.
        if (c.expires)
            object.insert(QStringLiteral("expires"), JSONValue::fromString(*c.expires));
        object.insert(QStringLiteral("isDefault"), JSONValue::fromBool(c.isDefault));
        object.insert(QStringLiteral("name"), JSONValue::fromString(c.name));
        object.insert(QStringLiteral("provider"), JSONValue::fromString(c.provider));
        object.insert(QStringLiteral("settings"), JSONValue::fromObject(std::move(settings)));
        array.append(JSONValue::fromObject(std::move(object)));
    }
    QByteArray bytes = JSONValue::fromArray(std::move(array)).data(JSONFormat::pretty);
    if (!bytes.endsWith('\n'))
        bytes.append('\n');
    return bytes;
}

std::optional<QList<StoredConnector>> LocalConnectorStore::decode(QByteArrayView bytes)
{
    const std::optional<JSONValue> root = JSONValue::parse(bytes);
    if (!root || !root->isArray())
        return std::nullopt;
    QList<StoredConnector> out;
    out.reserve(root->size());
    for (const JSONValue &element : root->arrayValue()) {
        if (!element.isObject())
            return std::nullopt;
        const JSONValue *provider = element.member(u"provider");
        const JSONValue *name = element.member(u"name");
        const JSONValue *settings = element.member(u"settings");
        const JSONValue *isDefault = element.member(u"isDefault");
        const JSONValue *expires = element.member(u"expires");
        if (!provider || !provider->isString() || !name || !name->isString() || !settings
            || !settings->isObject() || !isDefault || !isDefault->isBool())
            return std::nullopt;
        if (expires && !expires->isNull() && !expires->isString())
            return std::nullopt;
        StoredConnector c;
        c.provider = provider->stringValue();
        c.name = name->stringValue();
        c.isDefault = isDefault->boolValue();
        if (expires && expires->isString())
            c.expires = expires->stringValue();
        for (const JSONMember &member : settings->objectValue()) {
            if (!member.value.isString())
                return std::nullopt;
            c.settings.insert(member.name, member.value.stringValue());
        }
        out.append(std::move(c));
    }
    return out;
}
