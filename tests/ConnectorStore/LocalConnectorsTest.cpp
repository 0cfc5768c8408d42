/*
 * Tests how LocalConnectorStore keeps connectors in a JSON file and their secrets apart from it,
 * in a secret store under the account provider/name. The fixture builds a new store object for
 * each call, so one call can learn of another only through the file and the shared secret store.
 * Most tests make a change and then look at both places, since a change that fails in one must not
 * leave the other half done. Others cover file modes, damaged files, writers in several processes,
 * and the rules for names and error sentences.
 */
#include "Connectors/LocalConnectors.h"

#include "ScriptedSecretStore.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Gives the permission bits without the file type. A path that cannot be read gives 0, which
// matches none of the expected modes, so a missing file fails the check as well.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// A file that cannot be opened reads as empty, just like an empty one. Tests that compare before
// and after rely on the file having been written first.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Creates missing parent folders and replaces the whole content. It returns void because
// ASSERT_TRUE needs that; a failure there leaves this function but not the test that called it.
// The file is flushed and closed when the function ends.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Leaves isDefault off, so a flag found in the file later was set by the store and not by the
// test.
StoredConnector connector(const QString &provider, const QString &name, QMap<QString, QString> settings = {},
                          std::optional<QString> expires = std::nullopt)
{
    return StoredConnector{provider, name, std::move(settings), false, std::move(expires)};
}

// Runs the call and gives back the store error it throws, so that tests can compare it or its
// message. Anything else is recorded as a failure, and a placeholder error is returned so that the
// test can go on to its next check.
template <typename F>
LocalConnectorError localError(F &&f)
{
    try {
        f();
    } catch (const LocalConnectorError &error) {
        return error;
    } catch (const std::exception &error) {
        ADD_FAILURE() << "another error: " << error.what();
        return LocalConnectorError::notFound(QStringLiteral("<another error>"));
    }
    ADD_FAILURE() << "no error";
    return LocalConnectorError::notFound(QStringLiteral("<no error>"));
}

// Makes every write that would grow a file beyond a few bytes fail with
// EFBIG for as long as it lives: a file system failure that happens for
// root too, so it works wherever the tests run.
class FailingFileWrites {
public:
    // The limit holds for the whole process, not just for the store, so objects of this class
    // should live only around the call under test.
    FailingFileWrites()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // This has to come before the limit is set: by default the signal ends the process, and
        // only when it is ignored does the write return an error.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Starts from the old values so that the hard limit stays as it was. Lowering that too
        // would keep an ordinary user from raising the limit again in the destructor.
        struct rlimit tight = m_old;
        tight.rlim_cur = 4;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    // Lifts the limit before the old signal handling comes back, so that no write can meet the
    // limit with the default action in force.
    ~FailingFileWrites()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    struct rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

// Each test gets its own temporary folder and secret store. The scripted secret store can be told
// to fail, and its inner store shows what was really saved.
class LocalConnectorStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Neither of the two folders above the file exists yet, so the first write has to create
        // them.
        file = folder.filePath(QStringLiteral("state/Quenlark/connectors.json"));
    }

    // Builds a new object every time. Whatever a later call sees was read from the file again and
    // not remembered.
    LocalConnectorStore store() const { return LocalConnectorStore(file, secrets); }

    QTemporaryDir folder;
    QString file;
    std::shared_ptr<ScriptedSecretStore> secrets = std::make_shared<ScriptedSecretStore>();
};

TEST_F(LocalConnectorStoreTest, FirstAddMakesPrivateFolderAndFile)
{
    // A missing file reads as an empty list, and reading leaves no folder behind.
    EXPECT_TRUE(store().all().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("state"))));

    store().add(connector(QStringLiteral("github"), QStringLiteral("work"),
                          {{QStringLiteral("owner"), QStringLiteral("quenlark")},
                           {QStringLiteral("host"), QStringLiteral("api.github.com")}}),
                QStringLiteral("ghp_TOPSECRET"));

    // Both new folders are closed to other users, not just the inner one. The lock file gets the
    // same mode as the connectors file.
    EXPECT_EQ(modeOf(folder.filePath(QStringLiteral("state"))), 0700u);
    EXPECT_EQ(modeOf(folder.filePath(QStringLiteral("state/Quenlark"))), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(store().lockFile()), 0600u);

    // Fixes the exact text: keys in alphabetical order, a blank on both sides of the colon, and a
    // line break at the end. The connector has no expiry, so there is no key for it.
    const QByteArray expected = "[\n"
                                "  {\n"
                                "    \"isDefault\" : true,\n"
                                "    \"name\" : \"work\",\n"
                                "    \"provider\" : \"github\",\n"
                                "    \"settings\" : {\n"
                                "      \"host\" : \"api.github.com\",\n"
                                "      \"owner\" : \"quenlark\"\n"
                                "    }\n"
                                "  }\n"
                                "]\n";
    EXPECT_EQ(bytesOf(file).toStdString(), expected.toStdString());
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("github/work")), QStringLiteral("ghp_TOPSECRET"));
}

TEST_F(LocalConnectorStoreTest, FileKeepsSortedKeysAnExpiryAndNeverTheSecret)
{
    store().add(connector(QStringLiteral("linear"), QStringLiteral("team"), {}, QStringLiteral("2026-10-05")),
                QStringLiteral("lin_api_SECRET"));
    const QByteArray bytes = bytesOf(file);
    // An expiry is written as given and sorts ahead of the other keys. Empty settings stay on one
    // line as {}.
    EXPECT_EQ(bytes.toStdString(), std::string("[\n"
                                "  {\n"
                                "    \"expires\" : \"2026-10-05\",\n"
                                "    \"isDefault\" : true,\n"
                                "    \"name\" : \"team\",\n"
                                "    \"provider\" : \"linear\",\n"
                                "    \"settings\" : {}\n"
                                "  }\n"
                                "]\n"));
    // The saved secret contains this word, so finding it would mean that the secret had leaked
    // into the file.
    EXPECT_FALSE(bytes.contains("SECRET"));
    EXPECT_EQ(store().all(), QList<StoredConnector>({StoredConnector{QStringLiteral("linear"), QStringLiteral("team"),
                                                                     {}, true, QStringLiteral("2026-10-05")}}));
}

TEST_F(LocalConnectorStoreTest, FirstConnectorOfEachProviderIsItsDefault)
{
    // Asks to be the default itself. The store decides by order of arrival and ignores the flag,
    // so work stays the default and this one does not take over.
    StoredConnector claimsDefault = connector(QStringLiteral("github"), QStringLiteral("home"));
    claimsDefault.isDefault = true;
    store().add(connector(QStringLiteral("github"), QStringLiteral("work")), QStringLiteral("a"));
    store().add(claimsDefault, QStringLiteral("b"));
    store().add(connector(QStringLiteral("slack"), QStringLiteral("work")), QStringLiteral("c"));

    const QList<StoredConnector> all = store().all();
    ASSERT_EQ(all.size(), 3);
    EXPECT_TRUE(all[0].isDefault);
    EXPECT_FALSE(all[1].isDefault);
    EXPECT_TRUE(all[2].isDefault);
    // The same name under two providers: two connectors, two accounts.
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("github/work")), QStringLiteral("a"));
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("slack/work")), QStringLiteral("c"));

    // Providers and names are matched by exact case: GitHub and Home find nothing. Passing no name
    // asks for the provider's default, which is null for a provider without connectors.
    EXPECT_EQ(store().connectors(QStringLiteral("github")).size(), 2);
    EXPECT_TRUE(store().connectors(QStringLiteral("GitHub")).isEmpty());
    EXPECT_EQ(store().connector(QStringLiteral("github"), std::nullopt)->name, QStringLiteral("work"));
    EXPECT_EQ(store().connector(QStringLiteral("github"), QStringLiteral("home"))->name, QStringLiteral("home"));
    EXPECT_EQ(store().connector(QStringLiteral("github"), QStringLiteral("Home")), std::nullopt);
    EXPECT_EQ(store().connector(QStringLiteral("gitlab"), std::nullopt), std::nullopt);
}

// Two rules meet here: the store refuses only the exact same name, while nameProblem also refuses
// one that differs in case alone. A caller that wants the stricter rule has to ask nameProblem
// before it adds.
TEST_F(LocalConnectorStoreTest, NameTakenChangesNothingButOtherLetterCaseIsTheNameRulesBusiness)
{
    store().add(connector(QStringLiteral("github"), QStringLiteral("work")), QStringLiteral("a"));
    const QByteArray before = bytesOf(file);
    // Counts writes to the secret store. The name must be checked before the secret is written, or
    // the refused add would replace the secret of the existing connector, as both share one
    // account.
    const int writes = secrets->writes;

    EXPECT_EQ(localError([&] { store().add(connector(QStringLiteral("github"), QStringLiteral("work")),
                                           QStringLiteral("b")); }),
              LocalConnectorError::nameTaken(QStringLiteral("work")));
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(secrets->writes, writes);
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("github/work")), QStringLiteral("a"));

    EXPECT_EQ(LocalConnectorStore::nameProblem(QStringLiteral("Work"), store().connectors(QStringLiteral("github"))),
              QStringLiteral("A connector named Work already exists."));
    // The store itself accepts this name. Passing no secret saves the connector without one.
    store().add(connector(QStringLiteral("github"), QStringLiteral("Work")), std::nullopt);
    EXPECT_EQ(store().connectors(QStringLiteral("github")).size(), 2);
}

// A file can hold connectors of which none is flagged. Then there is no default, and the store
// does not fall back to the first one.
TEST_F(LocalConnectorStoreTest, DefaultIsOnlyEverTheFlaggedConnector)
{
    writeBytes(file, R"([{"provider":"github","name":"a","settings":{},"isDefault":false},
                         {"provider":"github","name":"b","settings":{},"isDefault":false}])");
    EXPECT_EQ(store().connectors(QStringLiteral("github")).size(), 2);
    EXPECT_EQ(store().connector(QStringLiteral("github"), std::nullopt), std::nullopt);
}

TEST_F(LocalConnectorStoreTest, SecretOfAConnector)
{
    // This connector is not added to the file. secret() goes by the account alone and needs no
    // saved entry.
    const StoredConnector work = connector(QStringLiteral("github"), QStringLiteral("work"));
    const QString noSecret = QStringLiteral("No token is saved for work. Type it in Settings › Connectors › work.");

    EXPECT_EQ(localError([&] { store().secret(work); }).message(), noSecret);
    // An empty secret counts as none. setSecret takes the secret first and the account second.
    secrets->inner.setSecret(QString(), QStringLiteral("github/work"));
    EXPECT_EQ(localError([&] { store().secret(work); }).message(), noSecret);
    // Blanks around a secret may belong to it, so it comes back untrimmed.
    secrets->inner.setSecret(QStringLiteral("  spaced  "), QStringLiteral("github/work"));
    EXPECT_EQ(store().secret(work), QStringLiteral("  spaced  "));

    // A secret store that cannot be reached is told apart from one without the secret, since the
    // user has to unlock the keyring and not type the token again.
    secrets->readsUnreachable = true;
    EXPECT_EQ(localError([&] { store().secret(work); }).message(),
              QStringLiteral("The token of work cannot be read: the keyring refused access here. Unlock the "
                             "keyring (or start the desktop's keyring, such as GNOME Keyring or KWallet), then try "
                             "again."));

    secrets->readsUnreachable = false;
    secrets->failReads = true;
    // Not done with localError, which would count this as the wrong error: other failures of the
    // secret store pass through as they are.
    try {
        store().secret(work);
        FAIL() << "the secret store's error should pass through";
    } catch (const SecretStoreError &error) {
        EXPECT_EQ(error, SecretStoreError::keychain(-1));
    }
}

TEST_F(LocalConnectorStoreTest, UpdateKeepsPlaceDefaultAndOptionallyTheSecret)
{
    store().add(connector(QStringLiteral("github"), QStringLiteral("work")), QStringLiteral("first"));
    store().add(connector(QStringLiteral("github"), QStringLiteral("home")), QStringLiteral("home-secret"));
    store().add(connector(QStringLiteral("slack"), QStringLiteral("team")), QStringLiteral("s"));

    StoredConnector edited = connector(QStringLiteral("github"), QStringLiteral("work"),
                                       {{QStringLiteral("owner"), QStringLiteral("me")}}, QStringLiteral("2027-01-02"));
    // The flag is ignored on update as well: work remains the default although the edited copy
    // says otherwise. Settings and expiry are replaced as a whole, and passing no secret keeps the
    // saved one.
    edited.isDefault = false;
    store().update(edited, std::nullopt);
    QList<StoredConnector> all = store().all();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0], (StoredConnector{QStringLiteral("github"), QStringLiteral("work"),
                                       {{QStringLiteral("owner"), QStringLiteral("me")}}, true,
                                       QStringLiteral("2027-01-02")}));
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("github/work")), QStringLiteral("first"));

    StoredConnector home = connector(QStringLiteral("github"), QStringLiteral("home"));
    // The other direction: asking for the flag does not take it from work.
    home.isDefault = true;
    store().update(home, QStringLiteral("second"));
    all = store().all();
    EXPECT_EQ(all[1].name, QStringLiteral("home"));
    EXPECT_FALSE(all[1].isDefault);
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("github/home")), QStringLiteral("second"));

    // Work differs from the saved work in case, so there is nothing to update.
    EXPECT_EQ(localError([&] { store().update(connector(QStringLiteral("github"), QStringLiteral("Work")),
                                              QStringLiteral("x")); }).message(),
              QStringLiteral("No connector named Work is saved."));
}

TEST_F(LocalConnectorStoreTest, RemovePassesTheDefaultOnAndRemovesTheSecret)
{
    store().add(connector(QStringLiteral("github"), QStringLiteral("work")), QStringLiteral("a"));
    store().add(connector(QStringLiteral("slack"), QStringLiteral("team")), QStringLiteral("s"));
    store().add(connector(QStringLiteral("github"), QStringLiteral("home")), QStringLiteral("b"));

    // The default goes to the next connector of the same provider. Here that is home, although
    // team of slack comes before it in the list.
    store().remove(QStringLiteral("github"), QStringLiteral("work"));
    QList<StoredConnector> all = store().all();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].name, QStringLiteral("team"));
    EXPECT_EQ(all[1].name, QStringLiteral("home"));
    EXPECT_TRUE(all[1].isDefault);
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("github/work")), std::nullopt);

    store().remove(QStringLiteral("github"), QStringLiteral("home"));
    EXPECT_TRUE(store().connectors(QStringLiteral("github")).isEmpty());
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("github/home")), std::nullopt);

    // An unknown name is an error and not a silent success.
    EXPECT_EQ(localError([&] { store().remove(QStringLiteral("github"), QStringLiteral("gone")); }),
              LocalConnectorError::notFound(QStringLiteral("gone")));
    // A connector of another provider with that name does not count.
    EXPECT_EQ(localError([&] { store().remove(QStringLiteral("github"), QStringLiteral("team")); }),
              LocalConnectorError::notFound(QStringLiteral("team")));
}

// Makes the secret store fail in each kind of change. Adding and updating must leave the file byte
// for byte as it was; removing has a different outcome, shown at the end.
TEST_F(LocalConnectorStoreTest, SecretStoreFailuresChangeNothing)
{
    store().add(connector(QStringLiteral("github"), QStringLiteral("work")), QStringLiteral("a"));
    const QByteArray before = bytesOf(file);

    secrets->failWrites = true;
    EXPECT_THROW(store().add(connector(QStringLiteral("github"), QStringLiteral("home")), QStringLiteral("b")),
                 SecretStoreError);
    // The new settings must not reach the file either, although writing them would have worked.
    EXPECT_THROW(store().update(connector(QStringLiteral("github"), QStringLiteral("work"),
                                          {{QStringLiteral("owner"), QStringLiteral("x")}}),
                                QStringLiteral("c")),
                 SecretStoreError);
    EXPECT_EQ(bytesOf(file), before);

    // Removing writes the file first; a secret that will not go is reported
    // although the connector is already gone.
    secrets->failWrites = false;
    secrets->failRemovals = true;
    // The error is thrown after the file has been written, so a caller cannot take it to mean that
    // the connector is still there.
    EXPECT_THROW(store().remove(QStringLiteral("github"), QStringLiteral("work")), SecretStoreError);
    EXPECT_TRUE(store().all().isEmpty());
}

// The opposite failure: the secret store works and the file does not. One connector has a secret
// and one has none, because undoing means putting back the old secret for the first and deleting
// the new one for the second.
TEST_F(LocalConnectorStoreTest, FailedWriteKeepsTheOldFileAndUndoesTheSecret)
{
    store().add(connector(QStringLiteral("github"), QStringLiteral("work")), QStringLiteral("old"));
    store().add(connector(QStringLiteral("github"), QStringLiteral("plain")), std::nullopt);
    const QByteArray before = bytesOf(file);

    // The error must be the one from writing, with the file's path in its message.
    // LocalConnectorError is caught first, so one of the store's own errors is reported as wrong
    // even where the second handler would match it too.
    const auto failsToWrite = [&](auto &&change) {
        // Ends with the lambda, so the checks that follow run with normal file writes again.
        const FailingFileWrites failing;
        try {
            change();
            ADD_FAILURE() << "the write should fail";
        } catch (const LocalConnectorError &error) {
            ADD_FAILURE() << "a store error instead of the write's: " << error.what();
        } catch (const QuenlarkError &error) {
            EXPECT_TRUE(error.message().contains(file)) << error.what();
        }
    };

    // The secret of a connector that was never saved must not stay behind.
    failsToWrite([&] { store().add(connector(QStringLiteral("github"), QStringLiteral("new")), QStringLiteral("n")); });
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("github/new")), std::nullopt);

    // The old secret is back, so it still fits the entry in the file.
    failsToWrite([&] { store().update(connector(QStringLiteral("github"), QStringLiteral("work")), QStringLiteral("w")); });
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("github/work")), QStringLiteral("old"));

    failsToWrite([&] { store().update(connector(QStringLiteral("github"), QStringLiteral("plain")), QStringLiteral("p")); });
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("github/plain")), std::nullopt);

    // The secret is still there, so the connector that stayed in the file keeps working.
    failsToWrite([&] { store().remove(QStringLiteral("github"), QStringLiteral("work")); });
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("github/work")), QStringLiteral("old"));

    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(store().all().size(), 2);
}

TEST_F(LocalConnectorStoreTest, DamagedFileReadsEmptyAndIsNeverWrittenOver)
{
    // Besides broken JSON there are entries of the wrong shape: no list, a missing or non-boolean
    // isDefault, a setting that is a number, settings that are a list, and a numeric expiry. One
    // bad entry spoils the whole list: the text with a good connector followed by 7 reads as empty
    // too.
    const QByteArray damaged[] = {
        "not json",
        "{\"provider\":\"github\"}",
        "[{\"provider\":\"github\",\"name\":\"a\",\"settings\":{}}]",
        "[{\"provider\":\"github\",\"name\":\"a\",\"settings\":{},\"isDefault\":\"yes\"}]",
        "[{\"provider\":\"github\",\"name\":\"a\",\"settings\":{\"port\":5432},\"isDefault\":true}]",
        "[{\"provider\":\"github\",\"name\":\"a\",\"settings\":[],\"isDefault\":true}]",
        "[{\"provider\":\"github\",\"name\":\"a\",\"settings\":{},\"isDefault\":true,\"expires\":20261005}]",
        "[{\"provider\":\"github\",\"name\":\"a\",\"settings\":{},\"isDefault\":true}, 7]",
        "[{\"provider\":\"github\",\"name\":\"a\",\"settings\":{},\"isDefault\":true},",
    };
    for (const QByteArray &bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        writeBytes(file, bytes);
        EXPECT_TRUE(store().all().isEmpty());
        EXPECT_TRUE(store().connectors(QStringLiteral("github")).isEmpty());
        EXPECT_EQ(store().connector(QStringLiteral("github"), std::nullopt), std::nullopt);

        // Reading treats the file as empty, but adding must not, as writing the list back would
        // wipe out connectors that a user could still repair.
        const LocalConnectorError refused =
            localError([&] { store().add(connector(QStringLiteral("github"), QStringLiteral("b")), QStringLiteral("s")); });
        EXPECT_EQ(refused, LocalConnectorError::unreadableFile(file));
        EXPECT_EQ(refused.message(), QStringLiteral("Quenlark cannot read the connectors file ") + file
                                         + QStringLiteral(", so it leaves the file as it is. Repair or move it, "
                                                          "then try again."));
        // Updating and removing search the list that reads as empty, so they report the connector
        // as missing and also write nothing.
        EXPECT_EQ(localError([&] { store().update(connector(QStringLiteral("github"), QStringLiteral("a")),
                                                  std::nullopt); }),
                  LocalConnectorError::notFound(QStringLiteral("a")));
        EXPECT_EQ(localError([&] { store().remove(QStringLiteral("github"), QStringLiteral("a")); }),
                  LocalConnectorError::notFound(QStringLiteral("a")));
        EXPECT_EQ(bytesOf(file), bytes);
        // The refused add leaves no secret behind for the connector it did not save.
        EXPECT_EQ(secrets->inner.secret(QStringLiteral("github/b")), std::nullopt);
    }
}

TEST_F(LocalConnectorStoreTest, ReadingForgivesNullExpiryAndExtraKeys)
{
    // A null expiry is the same as none, and the unknown key is skipped. The expiry 2026-1-5 comes
    // back as written, so reading does not check that it is a well-formed day.
    writeBytes(file, R"([{"provider":"github","name":"a","settings":{"x":"1"},"isDefault":true,"expires":null,
                          "color":"blue"},
                         {"provider":"github","name":"b","settings":{},"isDefault":false,"expires":"2026-1-5"}])");
    EXPECT_EQ(store().all(),
              QList<StoredConnector>({
                  StoredConnector{QStringLiteral("github"), QStringLiteral("a"), {{QStringLiteral("x"), QStringLiteral("1")}},
                                  true, std::nullopt},
                  StoredConnector{QStringLiteral("github"), QStringLiteral("b"), {}, false, QStringLiteral("2026-1-5")},
              }));
}

TEST_F(LocalConnectorStoreTest, WritersAtTheSameMomentLoseNothing)
{
    // Two other processes and this one add connectors at once; each add
    // reads the whole list and writes it back, so without the lock some
    // would vanish.
    constexpr int perWriter = 25;
    // The prefixes keep the names apart: p and q for the processes, t- for the thread and m- for
    // this one. No add can then fail because a name is taken.
    QList<QProcess *> probes;
    for (const QString &prefix : {QStringLiteral("p"), QStringLiteral("q")}) {
        auto *probe = new QProcess;
        // Runs a helper program that adds the given number of connectors through a store of its
        // own, in a process of its own.
        probe->start(QStringLiteral(CONNECTOR_STORE_PROBE),
                     {QStringLiteral("add"), file, QStringLiteral("github"), prefix, QString::number(perWriter)});
        probes.append(probe);
    }
    // The thread uses its own store object on the same file, so the lock has to keep out a second
    // writer within one process as well as other processes.
    std::thread sibling([&] {
        const LocalConnectorStore other(file, secrets);
        for (int n = 1; n <= perWriter; ++n)
            other.add(connector(QStringLiteral("github"), QStringLiteral("t-") + QString::number(n)), std::nullopt);
    });
    for (int n = 1; n <= perWriter; ++n)
        store().add(connector(QStringLiteral("github"), QStringLiteral("m-") + QString::number(n)), std::nullopt);
    // The thread and both processes must be finished before the file is read, or the counts below
    // would be taken too early.
    sibling.join();
    for (QProcess *probe : probes) {
        // Waits up to two minutes, as the writers hold each other up.
        EXPECT_TRUE(probe->waitForFinished(120000));
        EXPECT_EQ(probe->exitCode(), 0) << probe->readAllStandardOutput().toStdString();
        delete probe;
    }

    const QList<StoredConnector> all = store().all();
    QSet<QString> names;
    int defaults = 0;
    for (const StoredConnector &c : all) {
        names.insert(c.name);
        defaults += c.isDefault ? 1 : 0;
    }
    // Four writers with 25 connectors each make 100. The set of names would be smaller if one had
    // been saved twice.
    EXPECT_EQ(all.size(), 4 * perWriter);
    EXPECT_EQ(names.size(), 4 * perWriter);
    // Only the add that found an empty list may set the flag. Two defaults would mean that two
    // writers had both seen no connector.
    EXPECT_EQ(defaults, 1);
}

// Fixes the sentences and the category of each error. A missing or unreadable secret counts as
// auth, while a wrong name or date counts as configuration.
TEST(LocalConnectorError, Sentences)
{
    // The noun in the sentence depends on the provider: postgres asks for a password, and token is
    // used when none is given.
    const struct {
        LocalConnectorError error;
        const char16_t *sentence;
        CheckErrorCategory category;
    } cases[] = {
        {LocalConnectorError::nameTaken(QStringLiteral("work")), u"A connector named work already exists.",
         CheckErrorCategory::configuration},
        {LocalConnectorError::noSecret(QStringLiteral("shop"), LocalConnectorStore::secretNoun(u"postgres"_s)),
         u"No password is saved for shop. Type it in Settings › Connectors › shop.", CheckErrorCategory::auth},
        {LocalConnectorError::noSecret(QStringLiteral("work")),
         u"No token is saved for work. Type it in Settings › Connectors › work.",
         CheckErrorCategory::auth},
        {LocalConnectorError::unreadableSecret(QStringLiteral("work")),
         u"The token of work cannot be read: the keyring refused access here. Unlock the keyring (or start the "
         u"desktop's keyring, such as GNOME Keyring or KWallet), then try again.",
         CheckErrorCategory::auth},
        {LocalConnectorError::notFound(QStringLiteral("work")), u"No connector named work is saved.",
         CheckErrorCategory::configuration},
        {LocalConnectorError::invalidExpiry(QStringLiteral("soon")),
         u"The expiry date soon is not a day like 2026-10-05.", CheckErrorCategory::configuration},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.message(), QString::fromUtf16(c.sentence));
        EXPECT_EQ(c.error.checkCategory(), c.category);
    }
    // Two errors are equal only when both the kind and the name match, and the name is compared by
    // exact case.
    EXPECT_FALSE(LocalConnectorError::notFound(QStringLiteral("a")) == LocalConnectorError::nameTaken(QStringLiteral("a")));
    EXPECT_FALSE(LocalConnectorError::notFound(QStringLiteral("a")) == LocalConnectorError::notFound(QStringLiteral("A")));
}

// The account joins provider and name with a slash. The form values hold the name, plus the expiry
// when there is one, but not the settings: owner does not appear in them.
TEST(StoredConnector, AccountAndFormValues)
{
    StoredConnector c{QStringLiteral("github"), QStringLiteral("work"), {{QStringLiteral("owner"), QStringLiteral("me")}},
                      true, std::nullopt};
    EXPECT_EQ(c.account(), QStringLiteral("github/work"));
    EXPECT_EQ(c.formValues(), (QMap<QString, QString>{{QStringLiteral("name"), QStringLiteral("work")}}));
    c.expires = QStringLiteral("2026-10-05");
    EXPECT_EQ(c.formValues(), (QMap<QString, QString>{{QStringLiteral("name"), QStringLiteral("work")},
                                                      {QStringLiteral("expires"), QStringLiteral("2026-10-05")}}));
}

TEST(ConnectorNameRule, Names)
{
    // One sentence covers every breach of the pattern, so the cases below differ only in what
    // breaks it.
    const QString pattern = QStringLiteral("The connector name uses letters, digits, _ and -, and starts with a letter.");
    const QList<StoredConnector> among = {
        StoredConnector{QStringLiteral("github"), QStringLiteral("Work"), {}, true, std::nullopt}};
    // Letters means a to z in either case, so an accented letter is refused at the start and later
    // on. Digits, _ and - may follow the first letter, even at the end. The blank before work is
    // not trimmed away, and work clashes with the saved Work although the case differs.
    const struct {
        const char16_t *name;
        std::optional<QString> problem;
    } cases[] = {
        {u"a", std::nullopt},
        {u"prod-db_2", std::nullopt},
        {u"Z9-_", std::nullopt},
        {u"", pattern},
        {u"9lives", pattern},
        {u"_x", pattern},
        {u"-x", pattern},
        {u"my db", pattern},
        {u" work", pattern},
        {u"a.b", pattern},
        {u"caf\u00e9", pattern},
        {u"\u00e9t\u00e9", pattern},
        {u"work", QStringLiteral("A connector named work already exists.")},
        {u"WORK", QStringLiteral("A connector named WORK already exists.")},
        // The pattern is checked before uniqueness.
        {u"Work!", pattern},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(LocalConnectorStore::nameProblem(name, among), c.problem);
    }
}

} // namespace
