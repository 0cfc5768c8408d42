#pragma once
// Every saved connector of every provider lives in one file, connectors.json;
// each connector's one secret lives in a SecretStore under "<provider>/<name>".
// The store keeps nothing in memory: every call reads the file afresh and
// every change rewrites it whole, atomically, so the application and the
// command line see each other's changes at once.

#include "Connectors/Secrets.h"
#include "Support/Errors.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <optional>

class LocalConnectorError : public QuenlarkError {
public:
    enum class Kind {
        nameTaken,
        noSecret,
        unreadableSecret,
        // The connector's address was changed outside the form after its
        // secret was saved: the secret is not sent there.
        elsewhere,
        notFound,
        invalidExpiry,
        // The connectors file exists but cannot be read or decoded; adding
        // would write over the connectors it holds, so the store refuses.
        unreadableFile,
    };

    static LocalConnectorError nameTaken(QString name) { return {Kind::nameTaken, std::move(name)}; }
    // `secretNoun`: what the service calls the secret ("token", "password").
    static LocalConnectorError noSecret(QString name, QString secretNoun = QStringLiteral("token"))
    {
        LocalConnectorError error{Kind::noSecret, std::move(name)};
        error.m_secretNoun = std::move(secretNoun);
        return error;
    }
    static LocalConnectorError unreadableSecret(QString name, QString secretNoun = QStringLiteral("token"))
    {
        LocalConnectorError error{Kind::unreadableSecret, std::move(name)};
        error.m_secretNoun = std::move(secretNoun);
        return error;
    }
    static LocalConnectorError elsewhere(QString name, QString secretNoun = QStringLiteral("token"))
    {
        LocalConnectorError error{Kind::elsewhere, std::move(name)};
        error.m_secretNoun = std::move(secretNoun);
        return error;
    }
    static LocalConnectorError notFound(QString name) { return {Kind::notFound, std::move(name)}; }
    static LocalConnectorError invalidExpiry(QString text) { return {Kind::invalidExpiry, std::move(text)}; }
    static LocalConnectorError unreadableFile(QString path) { return {Kind::unreadableFile, std::move(path)}; }

    Kind kind() const { return m_kind; }
    // The connector name, the rejected expiry text or the file's path.
    const QString &value() const { return m_value; }

    QString message() const override;
    CheckErrorCategory checkCategory() const override;

    bool operator==(const LocalConnectorError &other) const
    {
        return m_kind == other.m_kind && m_value == other.m_value;
    }

private:
    LocalConnectorError(Kind kind, QString value) : m_kind(kind), m_value(std::move(value)) {}

    Kind m_kind;
    QString m_value;
    QString m_secretNoun = QStringLiteral("token");
};

// One saved connector. Its secret is never part of it.
struct StoredConnector {
    QString provider;
    QString name;
    // Form values the provider keeps in the file, by form field id.
    QMap<QString, QString> settings;
    bool isDefault = false;
    // The token's expiry day, "yyyy-MM-dd".
    std::optional<QString> expires;

    // "github/work": the account of the connector's secret.
    QString account() const { return provider + u'/' + name; }
    // "name" and, when set, "expires"; the provider adds its settings.
    QMap<QString, QString> formValues() const;

    bool operator==(const StoredConnector &) const = default;
};

// A connector that passed its provider's checks, with the secret to keep.
struct ConnectorDraft {
    StoredConnector connector;
    std::optional<QString> secret;

    bool operator==(const ConnectorDraft &) const = default;
};

class LocalConnectorStore {
public:
    LocalConnectorStore(QString file, SecretStorePointer secrets)
        : m_file(std::move(file)), m_secrets(std::move(secrets)) {}

    const QString &file() const { return m_file; }
    const SecretStorePointer &secrets() const { return m_secrets; }

    // Every connector in file order; empty when the file is missing or
    // cannot be read or decoded. Never fails.
    QList<StoredConnector> all() const;
    // One provider's connectors in file order (exact id comparison).
    QList<StoredConnector> connectors(const QString &provider) const;
    // With a name, the provider's connector of exactly that name; without
    // one, the provider's default connector. No fallback to another.
    std::optional<StoredConnector> connector(const QString &provider, const std::optional<QString> &name) const;

    // The connector's non-empty secret. Throws noSecret, unreadableSecret
    // (the keyring cannot be used here) or the secret store's own error.
    // The connector's secret. A secret goes only to the address it was first
    // used with (kept in the keyring beside it, with the secret's
    // fingerprint, so a new secret starts afresh): a connector whose address
    // settings were changed since, other than by an edit through the store,
    // throws LocalConnectorError::elsewhere.
    QString secret(const StoredConnector &connector) const;
    // The address settings of a connector, as one text.
    static QString destination(const StoredConnector &connector);
    // What a provider's service calls the secret its connectors keep.
    static QString secretNoun(const QString &provider);

    // Saves the connector (its isDefault is decided here) and its secret.
    void add(StoredConnector connector, const std::optional<QString> &secret) const;
    // Replaces the connector of the same provider and name, keeping its place
    // and default flag; with a secret, replaces the secret too.
    void update(const StoredConnector &connector, const std::optional<QString> &secret) const;
    // Removes the connector, passes the default on, then removes its secret.
    void remove(const QString &provider, const QString &name) const;

    // The problem with a proposed connector name among the given connectors,
    // or nothing when it is acceptable. The name is not trimmed here.
    static std::optional<QString> nameProblem(const QString &name, const QList<StoredConnector> &among);

    // Why the connectors file at path cannot be read or decoded ("Permission
    // denied", "it is not a regular file", ...), or nothing when it is
    // missing or reads well. all() reads such a file as no connectors.
    static std::optional<QString> fileProblem(const QString &path);
    // "The connectors file <path> cannot be read: <why>." for the same cases.
    static std::optional<QString> fileProblemSentence(const QString &path);

    // The file's form: a pretty-printed array with sorted keys.
    static QByteArray encode(const QList<StoredConnector> &connectors);
    // Nothing when the bytes are not a valid connectors file.
    static std::optional<QList<StoredConnector>> decode(QByteArrayView bytes);

    // The lock file beside the connectors file that writers hold from their
    // read to their replace.
    QString lockFile() const { return m_file + QStringLiteral(".lock"); }

private:
    void holdToDestination(const StoredConnector &connector, const QString &secret) const;
    void keepDestination(const StoredConnector &connector, const QString &secret) const;
    void forgetDestination(const StoredConnector &connector) const;

    QString m_file;
    SecretStorePointer m_secrets;
};
