#pragma once
// Which build is running (release or development) and the names derived from
// it. Every identifier here is a stored format: folders, keyring items and
// preferences are found by these names, so they never change.

#include <QtCore/QString>

#include <memory>
#include <optional>

class SecretStore;

struct AppIdentity {
    QString bundleID;
    QString name;
    QString homeFolder;
    QString supportFolder;

    bool operator==(const AppIdentity &) const = default;

    static AppIdentity production();
    static AppIdentity development();

    // The release build's identifier; the development build appends ".dev".
    static QString releaseBundleID();
    static QString developmentBundleID();
    // The identifier the program had before; its secrets are carried over.
    static QString legacyBundleID();
    // The keyring service of the earlier identity's connector secrets.
    static QString legacyKeychainService();

    // development for exactly the development identifier, production otherwise.
    static AppIdentity of(const std::optional<QString> &bundleID);
    // The identifier this executable was built with (QUENLARK_BUNDLE_ID when
    // the build defines it, else the release identifier).
    static QString runningBundleID();
    // The running program's identity, the same in the application and on the
    // command line.
    static AppIdentity current();

    bool isProduction() const { return *this == production(); }
    QString keychainService() const { return bundleID + QStringLiteral(".connectors"); }

    // For the release identity, a store that carries secrets over from legacy
    // into current; for any other identity, current alone.
    std::shared_ptr<const SecretStore> secrets(std::shared_ptr<const SecretStore> current,
                                               std::shared_ptr<const SecretStore> legacy) const;

    // How connector secrets are laid out in the Secret Service: the schema
    // name and the two attributes that identify an item.
    static QString secretSchemaName();
    static QString secretServiceAttribute();
    static QString secretAccountAttribute();
};
