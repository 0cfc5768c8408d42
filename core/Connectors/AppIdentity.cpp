/*
 * Supplies the names that belong to the release and development identities, and picks one of the
 * two from the identifier the build carries. current passes runningBundleID through of and keeps
 * the answer for the life of the process. The two identities differ in all four fields, and so in
 * the keyring service derived from the identifier.
 */
#include "Connectors/AppIdentity.h"

#include "Connectors/Secrets.h"

QString AppIdentity::releaseBundleID()
{
    return QStringLiteral("app.quenlark.Quenlark");
}

QString AppIdentity::developmentBundleID()
{
    return releaseBundleID() + QStringLiteral(".dev");
}

QString AppIdentity::legacyBundleID()
{
    return QStringLiteral("io.quenlark.Quenlark");
}

QString AppIdentity::legacyKeychainService()
{
    return legacyBundleID() + QStringLiteral(".connectors");
}

AppIdentity AppIdentity::production()
{
    return AppIdentity{releaseBundleID(), QStringLiteral("Quenlark"), QStringLiteral(".quenlark"),
                       QStringLiteral("Quenlark")};
}

AppIdentity AppIdentity::development()
{
    return AppIdentity{developmentBundleID(), QStringLiteral("Quenlark Dev"), QStringLiteral(".quenlark-dev"),
                       QStringLiteral("Quenlark Dev")};
}

AppIdentity AppIdentity::of(const std::optional<QString> &bundleID)
{
    // An absent, legacy or unknown identifier falls through to production.
    if (bundleID && *bundleID == developmentBundleID())
        return development();
    return production();
}

QString AppIdentity::runningBundleID()
{
#ifdef QUENLARK_BUNDLE_ID
    return QStringLiteral(QUENLARK_BUNDLE_ID);
#else
    return releaseBundleID();
#endif
}

AppIdentity AppIdentity::current()
{
    static const AppIdentity identity = of(runningBundleID());
    return identity;
}

std::shared_ptr<const SecretStore> AppIdentity::secrets(std::shared_ptr<const SecretStore> current,
                                                        std::shared_ptr<const SecretStore> legacy) const
{
    // isProduction compares all four fields, so an identity with even one altered name gets
    // current alone, and the legacy store passed in goes unused.
    if (!isProduction())
        return current;
    return std::make_shared<MovingSecretStore>(std::move(current), std::move(legacy));
}

QString AppIdentity::secretSchemaName()
{
    return QStringLiteral("app.quenlark.Secret");
}

QString AppIdentity::secretServiceAttribute()
{
    return QStringLiteral("service");
}

QString AppIdentity::secretAccountAttribute()
{
    return QStringLiteral("account");
}
