#pragma once
// A preview that runs every connector without a network and without the
// keyring: GETs are answered from JSON files in a folder, POSTs get 404, and
// every secret is one placeholder.

#include "Connectors/Secrets.h"
#include "Transports/HTTP.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class PlaceholderSecrets final : public SecretStore {
public:
    static const QString placeholder; // seven lower-case letters
    std::optional<QString> secret(const QString &) const override { return placeholder; }
    void setSecret(const QString &, const QString &) const override {}
    void removeSecret(const QString &) const override {}
};

class PreviewFixtures final : public HTTPFetching {
public:
    using HTTPFetching::get;

    // A value when QUENLARK_PREVIEW_FIXTURES is set together with
    // QUENLARK_SETTINGS_PREVIEW or QUENLARK_HOME.
    static std::optional<std::shared_ptr<PreviewFixtures>> fromEnvironment(const QHash<QString, QString> &environment);

    // `wait` sleeps for the given seconds (replaced in tests).
    explicit PreviewFixtures(QString folder, std::function<void(double)> wait = {});

    const QString &folder() const { return m_folder; }
    SecretStorePointer secrets() const { return m_secrets; }

    // The fixture name of a URL's path: its non-empty pieces joined by "_".
    static QString fixtureName(const QUrl &url);

    HTTPReply get(const QUrl &url, const HTTPHeaders &headers) override;
    HTTPReply post(const QUrl &url, const HTTPHeaders &headers, const QByteArray &body) override;

private:
    QString m_folder;
    std::function<void(double)> m_wait;
    SecretStorePointer m_secrets = std::make_shared<PlaceholderSecrets>();
};
