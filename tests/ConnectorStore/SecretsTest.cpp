/*
 * Checks the secret stores and the app identities through their public calls. A typed contract
 * runs the same cases over the in-memory store and the keyring store, then scripted stores show
 * which side of MovingSecretStore is called, in what order, and which failures reach the caller.
 * Error sentences and identity values follow. The last group works on real keyrings, partly by
 * running a probe program whose environment points at another bus. Keyring tests take a fresh
 * service name from uniqueService, so they can share one keyring without meeting each other's
 * items.
 */
#include "Connectors/AppIdentity.h"
#include "Connectors/Secrets.h"
#include "platform/Secrets/SecretServiceStore.h"

#include "ScriptedSecretStore.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <libsecret/secret.h>

#include <sys/stat.h>

namespace {

// The random UUID keeps parallel and repeated runs apart, although the tests reuse the same few
// account keys in one keyring.
QString uniqueService()
{
    return QStringLiteral("app.quenlark.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + QStringLiteral(".connectors");
}

// ---------------------------------------------------------------------------
// The contract every store keeps, run over the in-memory store and the
// keyring.

struct MemoryStoreKind {
    std::shared_ptr<const SecretStore> make() { return std::make_shared<MemorySecretStore>(); }
};

struct KeyringStoreKind {
    // Draws a new service name on every call, so a store from a second call would not see the
    // items of the first.
    std::shared_ptr<const SecretStore> make()
    {
        service = uniqueService();
        return std::make_shared<SecretServiceStore>(service);
    }
    QString service;
};

// GoogleTest builds a new fixture object for each test, so every case starts with an empty memory
// store or an unused service name.
template <typename Kind>
class SecretStoreContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The branch is discarded at compile time for the memory kind, so those cases run with no
        // Secret Service present.
        if constexpr (std::is_same_v<Kind, KeyringStoreKind>) {
            QString available;
            QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_SECRET_SERVICE", available);
        }
        store = kind.make();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp ended early, and store is still null then.
        if (!store)
            return;
        // These are the keys the contract cases store under. A new case that stores under another
        // key must add it here, or its item stays behind in the real keyring.
        for (const QString &key : {QStringLiteral("github/work"), QStringLiteral("github/home")}) {
            // The try sits inside the loop so that a failing removal of github/work does not keep
            // github/home from being removed, and cleanup trouble does not fail a test that
            // passed.
            try {
                store->removeSecret(key);
            } catch (const std::exception &) {
            }
        }
    }

    Kind kind;
    std::shared_ptr<const SecretStore> store;
};

using StoreKinds = ::testing::Types<MemoryStoreKind, KeyringStoreKind>;
// GoogleTest calls GetName to label each instance, giving SecretStoreContract/Memory in place of
// SecretStoreContract/0. Every type other than MemoryStoreKind is labelled Keyring, so a third
// kind needs a branch of its own.
class StoreKindNames {
public:
    template <typename T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, MemoryStoreKind> ? "Memory" : "Keyring";
    }
};
TYPED_TEST_SUITE(SecretStoreContract, StoreKinds, StoreKindNames);

// Absence is an ordinary result and not an error: reads give nullopt and removal does not throw.
TYPED_TEST(SecretStoreContract, NeverStoredKeyReadsAbsentAndRemovesCleanly)
{
    // The fixture is a template base class here, so its members are only found through this->.
    EXPECT_EQ(this->store->secret(QStringLiteral("github/work")), std::nullopt);
    EXPECT_NO_THROW(this->store->removeSecret(QStringLiteral("github/work")));
    EXPECT_EQ(this->store->secret(QStringLiteral("github/work")), std::nullopt);
}

TYPED_TEST(SecretStoreContract, SetReplaceAndRemove)
{
    const QString key = QStringLiteral("github/work");
    this->store->setSecret(QStringLiteral("first"), key);
    EXPECT_EQ(this->store->secret(key), QStringLiteral("first"));
    this->store->setSecret(QStringLiteral("second"), key);
    EXPECT_EQ(this->store->secret(key), QStringLiteral("second"));
    // One removal has to be enough after two writes. A store that had kept both values would now
    // read as "first" instead of absent.
    this->store->removeSecret(key);
    EXPECT_EQ(this->store->secret(key), std::nullopt);
}

TYPED_TEST(SecretStoreContract, SecretsSurviveUnchanged)
{
    const QString key = QStringLiteral("github/work");
    // The samples cover what an encoding or trimming step could damage: characters beyond ASCII,
    // one of them a surrogate pair in UTF-16, outer spaces, a tab and a line break. The last one
    // must come back as a present value, since an empty optional does not equal a QString.
    const QStringList secrets = {
        QStringLiteral("ghp_abc123"),
        QStringLiteral("pässwörd ✓ 🔑"),
        QStringLiteral("  spaces around\tand a tab  "),
        QStringLiteral("line one\nline two"),
        QString(),
    };
    for (const QString &secret : secrets) {
        // Every pass writes to the same key, so the trace is what tells which sample failed.
        SCOPED_TRACE(secret.toStdString());
        this->store->setSecret(secret, key);
        EXPECT_EQ(this->store->secret(key), secret);
    }
}

TYPED_TEST(SecretStoreContract, KeysAreKeptApart)
{
    this->store->setSecret(QStringLiteral("w"), QStringLiteral("github/work"));
    this->store->setSecret(QStringLiteral("h"), QStringLiteral("github/home"));
    this->store->removeSecret(QStringLiteral("github/home"));
    EXPECT_EQ(this->store->secret(QStringLiteral("github/work")), QStringLiteral("w"));
    EXPECT_EQ(this->store->secret(QStringLiteral("github/home")), std::nullopt);
    // Keys are case sensitive: GitHub/work stays absent while github/work holds "w".
    EXPECT_EQ(this->store->secret(QStringLiteral("GitHub/work")), std::nullopt);
}

// ---------------------------------------------------------------------------
// Carrying secrets over from the earlier store.

TEST(MovingSecretStore, FirstReadMovesTheSecretAndLaterReadsLeaveTheEarlierStoreAlone)
{
    // The test keeps its own shared pointers so it can look at both stores after MovingSecretStore
    // has used them.
    auto current = std::make_shared<ScriptedSecretStore>();
    auto legacy = std::make_shared<ScriptedSecretStore>();
    legacy->inner.setSecret(QStringLiteral("old"), QStringLiteral("github/work"));
    const MovingSecretStore moving(current, legacy);

    // This one read misses in current, finds "old" in legacy, writes it to current and removes it
    // from legacy. The next two checks look at each side through inner, which leaves the counters
    // alone.
    EXPECT_EQ(moving.secret(QStringLiteral("github/work")), QStringLiteral("old"));
    EXPECT_EQ(current->inner.secret(QStringLiteral("github/work")), QStringLiteral("old"));
    EXPECT_EQ(legacy->inner.secret(QStringLiteral("github/work")), std::nullopt);

    // The first read has already called legacy, so the count is compared with this snapshot and
    // not with zero. The second read must not add even a lookup.
    const int legacyCalls = legacy->calls();
    EXPECT_EQ(moving.secret(QStringLiteral("github/work")), QStringLiteral("old"));
    EXPECT_EQ(legacy->calls(), legacyCalls);
}

TEST(MovingSecretStore, AbsentEverywhereReadsAbsent)
{
    const MovingSecretStore moving(std::make_shared<MemorySecretStore>(), std::make_shared<MemorySecretStore>());
    EXPECT_EQ(moving.secret(QStringLiteral("github/work")), std::nullopt);
}

// The secret has to be in current before it is removed from legacy. In the opposite order a
// refused write would lose the only copy.
TEST(MovingSecretStore, FailingWriteIntoCurrentFailsTheReadAndKeepsTheEarlierItem)
{
    auto current = std::make_shared<ScriptedSecretStore>();
    current->failWrites = true;
    auto legacy = std::make_shared<ScriptedSecretStore>();
    legacy->inner.setSecret(QStringLiteral("old"), QStringLiteral("github/work"));
    const MovingSecretStore moving(current, legacy);

    try {
        moving.secret(QStringLiteral("github/work"));
        // Reached only if the read returned normally, which would hide the failed write from the
        // caller.
        FAIL() << "the read should fail";
    } catch (const SecretStoreError &error) {
        // Matches although the scripted store adds a message to status -2, because equality leaves
        // the message out.
        EXPECT_EQ(error, SecretStoreError::keychain(-2));
    }
    EXPECT_EQ(legacy->inner.secret(QStringLiteral("github/work")), QStringLiteral("old"));
    // The counter rises even for refused removals, so zero means that none was attempted.
    EXPECT_EQ(legacy->removals, 0);
}

TEST(MovingSecretStore, FailuresOfTheEarlierStoreAreSwallowed)
{
    // A failing removal from the earlier store still returns the secret.
    auto current = std::make_shared<ScriptedSecretStore>();
    auto legacy = std::make_shared<ScriptedSecretStore>();
    legacy->inner.setSecret(QStringLiteral("old"), QStringLiteral("github/work"));
    // By the time this removal fails, current already holds the secret, so the read can still
    // answer. The earlier copy just stays where it was.
    legacy->failRemovals = true;
    EXPECT_EQ(MovingSecretStore(current, legacy).secret(QStringLiteral("github/work")), QStringLiteral("old"));
    EXPECT_EQ(current->inner.secret(QStringLiteral("github/work")), QStringLiteral("old"));

    // An earlier store that cannot be read reads as absent.
    auto unreadable = std::make_shared<ScriptedSecretStore>();
    // Legacy throws keychain status -1 here, yet the caller gets nullopt, the same answer as for a
    // key stored nowhere.
    unreadable->failReads = true;
    EXPECT_EQ(MovingSecretStore(std::make_shared<MemorySecretStore>(), unreadable).secret(QStringLiteral("x/y")),
              std::nullopt);
}

// An error from current does not mean the key is absent. Falling back to legacy at that point
// could return an outdated secret, so the error goes to the caller.
TEST(MovingSecretStore, FailingReadOfCurrentIsThrownBeforeTheEarlierStoreIsAsked)
{
    auto current = std::make_shared<ScriptedSecretStore>();
    current->failReads = true;
    auto legacy = std::make_shared<ScriptedSecretStore>();
    EXPECT_THROW(MovingSecretStore(current, legacy).secret(QStringLiteral("github/work")), SecretStoreError);
    EXPECT_EQ(legacy->reads, 0);
}

TEST(MovingSecretStore, WritesGoToCurrentOnlyAndRemovalsReachBoth)
{
    auto current = std::make_shared<ScriptedSecretStore>();
    auto legacy = std::make_shared<ScriptedSecretStore>();
    legacy->inner.setSecret(QStringLiteral("old"), QStringLiteral("github/work"));
    const MovingSecretStore moving(current, legacy);

    // The write does not touch legacy, so "old" remains there, hidden behind "new". That is why a
    // removal must reach both stores: with only current cleared, the next read would carry "old"
    // over again.
    moving.setSecret(QStringLiteral("new"), QStringLiteral("github/work"));
    EXPECT_EQ(current->inner.secret(QStringLiteral("github/work")), QStringLiteral("new"));
    EXPECT_EQ(legacy->writes, 0);
    EXPECT_EQ(legacy->inner.secret(QStringLiteral("github/work")), QStringLiteral("old"));

    // A refusal by legacy is swallowed on removal too, after current has been cleared.
    legacy->failRemovals = true;
    EXPECT_NO_THROW(moving.removeSecret(QStringLiteral("github/work")));
    EXPECT_EQ(current->inner.secret(QStringLiteral("github/work")), std::nullopt);

    legacy->failRemovals = false;
    // Current no longer has the key, but removing an absent key is no error, so this second call
    // still gets as far as legacy and clears it.
    moving.removeSecret(QStringLiteral("github/work"));
    EXPECT_EQ(legacy->inner.secret(QStringLiteral("github/work")), std::nullopt);
}

// Current is asked first and its failure ends the call, so a failed removal leaves both stores as
// they were.
TEST(MovingSecretStore, FailingRemovalFromCurrentLeavesTheEarlierStoreAlone)
{
    auto current = std::make_shared<ScriptedSecretStore>();
    current->failRemovals = true;
    auto legacy = std::make_shared<ScriptedSecretStore>();
    EXPECT_THROW(MovingSecretStore(current, legacy).removeSecret(QStringLiteral("github/work")), SecretStoreError);
    EXPECT_EQ(legacy->removals, 0);
}

// ---------------------------------------------------------------------------
// Errors and identities.

TEST(SecretStoreError, Sentences)
{
    // An unreachable error gives one fixed sentence whatever its status. A keychain error quotes
    // its message and ends in exactly one period, whether or not the message brought its own, and
    // without a message it names the status number, even for success.
    const struct {
        SecretStoreError error;
        const char16_t *sentence;
    } cases[] = {
        {SecretStoreError::unreachable(SecretStatus::notAvailable), u"The keyring refused access here. Unlock the keyring (or start the desktop's keyring, such as GNOME Keyring or KWallet), then try again."},
        {SecretStoreError::unreachable(SecretStatus::invalidParameter), u"The keyring refused access here. Unlock the keyring (or start the desktop's keyring, such as GNOME Keyring or KWallet), then try again."},
        {SecretStoreError::keychain(SecretStatus::interactionNotAllowed, QStringLiteral("the keyring is locked")),
         u"The keyring refused: the keyring is locked."},
        {SecretStoreError::keychain(7, QStringLiteral("Object does not exist at path.")),
         u"The keyring refused: Object does not exist at path."},
        {SecretStoreError::keychain(-1), u"The keyring refused: status -1."},
        {SecretStoreError::keychain(SecretStatus::success), u"The keyring refused: status 0."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.error.message(), QString::fromUtf16(c.sentence));

    // Equality compares kind and status only: messages "a" and "b" under status 5 are equal, while
    // status 6, or status 5 of the other kind, is not.
    EXPECT_EQ(SecretStoreError::keychain(5, QStringLiteral("a")), SecretStoreError::keychain(5, QStringLiteral("b")));
    EXPECT_FALSE(SecretStoreError::keychain(5) == SecretStoreError::keychain(6));
    EXPECT_FALSE(SecretStoreError::keychain(5) == SecretStoreError::unreachable(5));
    EXPECT_EQ(SecretStoreError::unreachable(5).checkCategory(), CheckErrorCategory::auth);
}

TEST(AppIdentity, OnlyTheExactDevelopmentIdentifierIsDevelopment)
{
    // The match is exact, with no case folding or trimming, and everything else counts as
    // production, including an absent identifier. An upper-case copy or one trailing space is
    // enough to miss development.
    const struct {
        std::optional<QString> bundleID;
        bool development;
    } cases[] = {
        {std::nullopt, false},
        {AppIdentity::releaseBundleID(), false},
        {QStringLiteral("org.example.Other"), false},
        {AppIdentity::developmentBundleID().toUpper(), false},
        {AppIdentity::developmentBundleID() + u' ', false},
        {AppIdentity::developmentBundleID(), true},
    };
    for (const auto &c : cases) {
        // An absent identifier has no text, so the trace shows a placeholder for it.
        SCOPED_TRACE(c.bundleID.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(AppIdentity::of(c.bundleID), c.development ? AppIdentity::development() : AppIdentity::production());
    }
}

TEST(AppIdentity, NamesOfTheTwoBuilds)
{
    const AppIdentity release = AppIdentity::production();
    const AppIdentity dev = AppIdentity::development();
    EXPECT_EQ(release.name, QStringLiteral("Quenlark"));
    EXPECT_EQ(release.homeFolder, QStringLiteral(".quenlark"));
    EXPECT_EQ(release.supportFolder, QStringLiteral("Quenlark"));
    EXPECT_EQ(dev.name, QStringLiteral("Quenlark Dev"));
    EXPECT_EQ(dev.homeFolder, QStringLiteral(".quenlark-dev"));
    EXPECT_EQ(dev.supportFolder, QStringLiteral("Quenlark Dev"));
    // The development values are tied to the release ones by the .dev suffix. Since the keychain
    // service is built from the bundle ID, the two builds also end up with separate services.
    EXPECT_EQ(dev.bundleID, release.bundleID + QStringLiteral(".dev"));

    EXPECT_EQ(release.keychainService(), release.bundleID + QStringLiteral(".connectors"));
    EXPECT_EQ(dev.keychainService(), dev.bundleID + QStringLiteral(".connectors"));
    EXPECT_NE(dev.keychainService(), release.keychainService());
    EXPECT_NE(AppIdentity::legacyKeychainService(), release.keychainService());
    EXPECT_TRUE(AppIdentity::legacyKeychainService().endsWith(QStringLiteral(".connectors")));

    EXPECT_TRUE(release.isProduction());
    EXPECT_FALSE(dev.isProduction());
    // Only the name changes here while the bundle ID stays the release one, which shows that
    // isProduction does not go by the bundle ID alone.
    AppIdentity renamed = release;
    renamed.name = QStringLiteral("Other");
    EXPECT_FALSE(renamed.isProduction());
}

TEST(AppIdentity, OnlyTheReleaseBuildCarriesSecretsOver)
{
    auto current = std::make_shared<MemorySecretStore>();
    auto legacy = std::make_shared<MemorySecretStore>();
    legacy->setSecret(QStringLiteral("old"), QStringLiteral("github/work"));

    const auto released = AppIdentity::production().secrets(current, legacy);
    // The concrete type is checked as well as the behaviour, and a mismatch stops the test before
    // released is used.
    ASSERT_NE(dynamic_cast<const MovingSecretStore *>(released.get()), nullptr);
    EXPECT_EQ(released->secret(QStringLiteral("github/work")), QStringLiteral("old"));

    // A second key is needed because the read above has already moved github/work into current,
    // where the development build would find it.
    legacy->setSecret(QStringLiteral("older"), QStringLiteral("github/home"));
    const auto developed = AppIdentity::development().secrets(current, legacy);
    // Development gets the very same object back with no wrapper around it, so nothing it does
    // through this store can reach legacy.
    EXPECT_EQ(developed.get(), current.get());
    EXPECT_EQ(developed->secret(QStringLiteral("github/home")), std::nullopt);
}

// ---------------------------------------------------------------------------
// The keyring itself.

class KeyringStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString available;
        QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_SECRET_SERVICE", available);
    }

    // Every item of a service and account, straight from the Secret Service.
    static int itemCount(const QString &service, const QString &account)
    {
        GError *error = nullptr;
        GHashTable *attributes = attributesFor(service, account);
        // Without SECRET_SEARCH_ALL the search returns one match at most, and duplicates would go
        // unnoticed.
        GList *items = secret_service_search_sync(nullptr, schema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
        g_hash_table_unref(attributes);
        // An EXPECT, because ASSERT macros return without a value and do not compile in a function
        // that returns int. After a failed search the list is null, so the count is 0 alongside
        // the recorded failure.
        EXPECT_EQ(error, nullptr);
        if (error)
            g_error_free(error);
        const int count = static_cast<int>(g_list_length(items));
        // The caller owns both the list and a reference to each item in it.
        g_list_free_full(items, g_object_unref);
        return count;
    }

    // Stores raw bytes the way another program might, bypassing the store.
    static void storeRaw(const QString &service, const QString &account, const QByteArray &bytes)
    {
        GError *error = nullptr;
        // Uses the same schema and attribute names as the keyring store, so that the store finds
        // this item under its own service and account.
        GHashTable *attributes = attributesFor(service, account);
        // The length is passed explicitly and the bytes are not checked as text, which lets a test
        // plant invalid UTF-8.
        SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
        SecretService *secretService = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        ASSERT_NE(secretService, nullptr);
        const gboolean stored = secret_service_store_sync(secretService, schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                          "raw test item", value, nullptr, &error);
        g_object_unref(secretService);
        secret_value_unref(value);
        g_hash_table_unref(attributes);
        // The message belongs to error, so it has to be read before error is freed.
        EXPECT_TRUE(stored) << (error ? error->message : "");
        if (error)
            g_error_free(error);
    }

private:
    static const SecretSchema *schema()
    {
        // Built once and kept for the whole process. libsecret copies the names, so the temporary
        // UTF-8 buffers may go at the end of the statement. With SECRET_SCHEMA_NONE the schema
        // name takes part in matching, and the closing nullptr ends the attribute list.
        static const SecretSchema *s = secret_schema_new(
            AppIdentity::secretSchemaName().toUtf8().constData(), SECRET_SCHEMA_NONE,
            AppIdentity::secretServiceAttribute().toUtf8().constData(), SECRET_SCHEMA_ATTRIBUTE_STRING,
            AppIdentity::secretAccountAttribute().toUtf8().constData(), SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
        return s;
    }
    static GHashTable *attributesFor(const QString &service, const QString &account)
    {
        // The table frees its keys and values with g_free, so each must be a heap copy from
        // g_strdup. The caller owns the table and has to unref it.
        GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        g_hash_table_insert(table, g_strdup(AppIdentity::secretServiceAttribute().toUtf8().constData()),
                            g_strdup(service.toUtf8().constData()));
        g_hash_table_insert(table, g_strdup(AppIdentity::secretAccountAttribute().toUtf8().constData()),
                            g_strdup(account.toUtf8().constData()));
        return table;
    }
};

TEST_F(KeyringStore, SettingTwiceUpdatesTheOneItem)
{
    const SecretServiceStore store(uniqueService());
    store.setSecret(QStringLiteral("one"), QStringLiteral("github/work"));
    store.setSecret(QStringLiteral("two"), QStringLiteral("github/work"));
    // Counted in the Secret Service itself, because a store that had added a second item could
    // still read back "two".
    EXPECT_EQ(itemCount(store.service(), QStringLiteral("github/work")), 1);
    EXPECT_EQ(store.secret(QStringLiteral("github/work")), QStringLiteral("two"));
    store.removeSecret(QStringLiteral("github/work"));
    EXPECT_EQ(itemCount(store.service(), QStringLiteral("github/work")), 0);
}

TEST_F(KeyringStore, BytesThatAreNotUtf8ReadAsReplacementCharacters)
{
    const SecretServiceStore store(uniqueService());
    // The literal is split because a hex escape takes every hex digit that follows, and "\xfecd"
    // would be read as one escape. The six bytes are a, b, 0xff, 0xfe, c and d.
    storeRaw(store.service(), QStringLiteral("github/work"), QByteArray("ab\xff\xfe" "cd", 6));
    const auto secret = store.secret(QStringLiteral("github/work"));
    ASSERT_TRUE(secret.has_value());
    EXPECT_TRUE(secret->startsWith(QStringLiteral("ab")));
    EXPECT_TRUE(secret->endsWith(QStringLiteral("cd")));
    // Only the presence of a replacement character is required, not how many stand for the two bad
    // bytes.
    EXPECT_TRUE(secret->contains(QChar(0xFFFD)));
    // This fixture has no cleanup of its own, so each test removes what it stored.
    store.removeSecret(QStringLiteral("github/work"));
}

TEST_F(KeyringStore, ReleaseBuildCarriesASecretOverFromTheEarlierService)
{
    auto current = std::make_shared<SecretServiceStore>(uniqueService());
    auto legacy = std::make_shared<SecretServiceStore>(uniqueService());
    // Both services live in the same keyring and differ only in name. The development read comes
    // first, because the production read empties legacy and would leave nothing to prove.
    legacy->setSecret(QStringLiteral("carried"), QStringLiteral("github/work"));

    // The development build never looks at the earlier service.
    EXPECT_EQ(AppIdentity::development().secrets(current, legacy)->secret(QStringLiteral("github/work")),
              std::nullopt);

    const auto store = AppIdentity::production().secrets(current, legacy);
    EXPECT_EQ(store->secret(QStringLiteral("github/work")), QStringLiteral("carried"));
    EXPECT_EQ(current->secret(QStringLiteral("github/work")), QStringLiteral("carried"));
    EXPECT_EQ(legacy->secret(QStringLiteral("github/work")), std::nullopt);
    // Asks the keyring directly, so the item is known to be gone and not merely unreadable through
    // the store.
    EXPECT_EQ(itemCount(legacy->service(), QStringLiteral("github/work")), 0);

    store->removeSecret(QStringLiteral("github/work"));
    EXPECT_EQ(current->secret(QStringLiteral("github/work")), std::nullopt);
}

// ---------------------------------------------------------------------------
// Keyrings this process cannot switch to: run the probe program under them.

QStringList runProbe(const QStringList &arguments, const QProcessEnvironment &environment,
                     const QString &program = QStringLiteral(CONNECTOR_STORE_PROBE))
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // Waits up to two minutes. The result is also false when the program could not be started, and
    // errorString then says why.
    EXPECT_TRUE(process.waitForFinished(120000)) << process.errorString().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // The probe prints a store error as an output line and still exits with 0. A nonzero code
    // therefore points to a bad command line or a launcher that failed, not to a refused keyring
    // operation.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Each output line ends in a line break, so a plain split would leave an empty last entry.
    // Skipping empty parts makes the list as long as the number of lines printed.
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

TEST(KeyringWithoutBus, ReadsAsUnreachableAndWritesFailInASentence)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The socket path lies in a new, empty folder, so nothing can be listening there. The address
    // is set for the child only and leaves this process on its own bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("no-bus-here")));
    // The probe carries on after a store error, so three operations give three lines even though
    // all of them fail.
    const QStringList lines = runProbe({QStringLiteral("secrets"), uniqueService(), QStringLiteral("get:github/work"),
                                        QStringLiteral("set:github/work:s"), QStringLiteral("remove:github/work")},
                                       environment);
    // Stops the test on a wrong count, since the lines are indexed below.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("unreachable:-25291"));
    // The two changes fail with the same status as the read, but as keychain errors that carry a
    // sentence. Only its start and closing period are fixed here; the reason in between is left
    // open.
    for (const QString &line : lines.mid(1)) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("keychain:-25291:The keyring refused: "))) << line.toStdString();
        EXPECT_TRUE(line.endsWith(u'.')) << line.toStdString();
    }
}

TEST(KeyringLocked, ReadsAsUnreachableAndRefusesChangesWithoutPrompting)
{
    QString available;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_SECRET_SERVICE", available);

    // A keyring of its own in a bus of its own: locking the shared one
    // would disturb every other keyring test running beside this one.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    // A runtime folder must be open to its owner alone, while the mode mkdir gives depends on the
    // umask, hence the chmod that follows.
    ASSERT_TRUE(QDir().mkdir(runtime));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these inherited, the child could reach the session's real bus or keyring daemon and
    // lock that one. dbus-run-session supplies a new bus address.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    // Home and the XDG folders all point into the temporary folder, so the keyring files land
    // there and go away with it.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));

    // The daemon takes the keyring password from standard input, and printf %s sends it without a
    // line break, which would become part of it. The daemon prints variable settings, which eval
    // puts into the shell before exec replaces it with the probe.
    const QString script = QStringLiteral(
        "eval \"$(printf %s locked-test | gnome-keyring-daemon --unlock --components=secrets)\"; exec \"$@\"");
    // The first "--" ends the options of dbus-run-session. The "sh" after the script becomes $0,
    // so "$@" starts at the probe's path and holds its arguments.
    const QStringList lines = runProbe(
        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
         QStringLiteral(CONNECTOR_STORE_PROBE), QStringLiteral("secrets"), uniqueService(),
         QStringLiteral("set:github/work:s"), QStringLiteral("get:github/work"), QStringLiteral("lock"),
         QStringLiteral("get:github/work"), QStringLiteral("set:github/work:t"), QStringLiteral("set:github/home:u"),
         QStringLiteral("remove:github/work")},
        environment, QStringLiteral("dbus-run-session"));

    const QString locked = QStringLiteral("keychain:-25308:The keyring refused: the keyring is locked.");
    // One entry per operation, in order: set, get and lock succeed, then the get is unreachable.
    // The last three are changes, and all are refused alike: replacing github/work, creating
    // github/home and removing github/work.
    const QStringList expected = {
        QStringLiteral("ok"), QStringLiteral("value:s"), QStringLiteral("ok"), QStringLiteral("unreachable:-25308"),
        locked, locked, locked,
    };
    EXPECT_EQ(lines, expected);
}

} // namespace
