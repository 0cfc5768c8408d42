/*
 * Tests the add, edit, check and remove operations that a provider inherits when its connectors
 * live in a JSON file and its secrets in a separate secret store. A small example provider
 * supplies only the field list, the store and a draft builder that throws on bad input; the
 * inherited operations turn form values into a draft, settle the expiry and the secret, and save
 * the result. The fixture gives three such providers one file and one secret store, so they are
 * kept apart by provider id alone. Tests then look at the file, the saved secrets and the read and
 * write counts to show what each operation touched.
 */
#include "Connectors/LocallyStoredProviders.h"

#include "ScriptedSecretStore.h"
#include "TestSupport/TestSupport.h"

#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

// A type of its own lets the tests tell a refusal by the provider's draft from one by the shared
// code, which arrives as LocalConnectorError or SecretStoreError.
class ExampleError : public ProviderError {
public:
    static ExampleError invalid(QString message) { return ExampleError(std::move(message)); }
    QString message() const override { return m_message; }

private:
    explicit ExampleError(QString message) : m_message(std::move(message)) {}
    QString m_message;
};

// A provider written for these tests: a host, one or two secret fields, and
// the usual name rule. Everything the editing defaults do not use is empty.
class ExampleProvider final : public LocallyStoredProvider {
public:
    ExampleProvider(LocalConnectorStore store, QString id, bool twoSecrets = false)
        : m_store(std::move(store)), m_id(std::move(id)), m_twoSecrets(twoSecrets) {}

    QString id() const override { return m_id; }
    QString name() const override { return QStringLiteral("Example"); }
    QString queryLanguage() const override { return QStringLiteral("Example filters"); }
    QList<MonitorKind> monitorKinds() const override { return {}; }
    // The inherited operations work from these keys and kinds. A secret field is left out of the
    // values offered for editing and is filled from the secret store when blank; the host is an
    // ordinary setting, saved in the file under its key.
    QList<ConnectorField> fields() const override
    {
        QList<ConnectorField> fields = {
            ConnectorField(QStringLiteral("name"), QStringLiteral("Connector name"), QString(), std::nullopt,
                           ConnectorField::Kind::identifier(), true, std::nullopt, QStringLiteral("Connector")),
            ConnectorField(QStringLiteral("host"), QStringLiteral("Host"), QString(), std::nullopt,
                           ConnectorField::Kind::text(), true, std::nullopt, QStringLiteral("Account")),
            ConnectorField(QStringLiteral("token"), QStringLiteral("API token"), QString(), std::nullopt,
                           ConnectorField::Kind::secret(), true, std::nullopt, QStringLiteral("Access")),
        };
        // The second secret field is never read by draft, so leaving it blank cannot make a draft
        // fail. It exists to show what happens when one saved secret has two fields to fill.
        if (m_twoSecrets)
            fields.append(ConnectorField(QStringLiteral("password"), QStringLiteral("Password"), QString(),
                                         std::nullopt, ConnectorField::Kind::secret(), false, std::nullopt,
                                         QStringLiteral("Access")));
        return fields;
    }
    QList<Connector> connectors() const override
    {
        QList<Connector> out;
        // Filtering by id matters because several providers write to the same file.
        for (const StoredConnector &c : m_store.connectors(m_id))
            out.append(Connector{c.provider, c.name, c.settings.value(QStringLiteral("host")), c.isDefault, {}});
        return out;
    }
    QString suggestedName(const FormValues &) const override { return m_id; }
    ConnectorIdentity test(const FormValues &) const override { return {}; }
    QueryAnswer run(const WatchDefinition &, const QString &) const override { return {}; }
    QList<ItemDetailFact> context(const WatchDefinition &) const override { return {}; }

    // Returns a copy, yet a change made through one copy is seen through the next, since the state
    // sits in the file and the shared secret store. The tests rely on this when they call store()
    // afresh for each check.
    LocalConnectorStore store() const override { return m_store; }
    // Checks name, host and token in that order and throws at the first problem, so a form with
    // several faults reports only the earliest. The others list holds the connectors whose names
    // are taken; an edited connector must not be in it, or keeping its own name would count as a
    // clash. Values are trimmed before they are checked and saved, so " t1 " becomes "t1".
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override
    {
        const QString name = Text::trimmedWhitespaceAndNewlines(values.value(QStringLiteral("name")));
        if (auto problem = LocalConnectorStore::nameProblem(name, others))
            throw ExampleError::invalid(*problem);
        const QString host = Text::trimmedWhitespaceAndNewlines(values.value(QStringLiteral("host")));
        if (host.isEmpty())
            throw ExampleError::invalid(QStringLiteral("Enter the host."));
        const QString token = Text::trimmedWhitespaceAndNewlines(values.value(QStringLiteral("token")));
        // A blank token is refused here, so an edit that leaves the secret blank has to be filled
        // from the saved secret before it reaches this point.
        if (auto problem = FormValueChecks::secretProblem(token, QStringLiteral("API token")))
            throw ExampleError::invalid(*problem);
        // The expiry put here is always replaced by the form's.
        return ConnectorDraft{
            StoredConnector{m_id, name, {{QStringLiteral("host"), host}}, true, QStringLiteral("1999-01-01")}, token};
    }

private:
    LocalConnectorStore m_store;
    QString m_id;
    bool m_twoSecrets;
};

class LocallyStoredProviderTest : public ::testing::Test {
protected:
    // Each provider gets the same path and the same secret store under a different id. The folder
    // check is a fatal assertion: if it fails, the test body does not run and the unset provider
    // pointers are not used.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const LocalConnectorStore store(folder.filePath(QStringLiteral("connectors.json")), secrets);
        example = std::make_unique<ExampleProvider>(store, QStringLiteral("example"));
        other = std::make_unique<ExampleProvider>(store, QStringLiteral("other"));
        twoSecrets = std::make_unique<ExampleProvider>(store, QStringLiteral("double"), true);
    }

    // Reads the raw file so that tests can compare exact bytes or search for a leaked secret. A
    // file that cannot be opened gives an empty array.
    QByteArray fileBytes() const
    {
        QFile file(folder.filePath(QStringLiteral("connectors.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Leaving out expires omits the key altogether, while an empty string puts the key in with a
    // blank value; both mean no expiry once saved. The host is fixed, so a test about a changed
    // address must overwrite it.
    static FormValues form(const QString &name, const QString &token, std::optional<QString> expires = std::nullopt)
    {
        FormValues values{{QStringLiteral("name"), name},
                          {QStringLiteral("host"), QStringLiteral("example.test")},
                          {QStringLiteral("token"), token}};
        if (expires)
            values.insert(QStringLiteral("expires"), *expires);
        return values;
    }

    // Declared first and so destroyed last, which keeps the folder in place until the providers
    // are gone. Every test gets a new fixture and therefore an empty folder.
    QTemporaryDir folder;
    // Shared with the stores, so a test can count reads and writes, alter a saved secret or make
    // reads fail while the providers go on using the same object.
    std::shared_ptr<ScriptedSecretStore> secrets = std::make_shared<ScriptedSecretStore>();
    std::unique_ptr<ExampleProvider> example;
    std::unique_ptr<ExampleProvider> other;
    std::unique_ptr<ExampleProvider> twoSecrets;
};

TEST_F(LocallyStoredProviderTest, CheckingANewConnector)
{
    // Saved with a capital so that "work" below proves the clash ignores case.
    example->add(form(QStringLiteral("Work"), QStringLiteral("t1")));

    // No problem means the form would be accepted. The expiry is trimmed before it is judged: "
    // soon " is quoted back as "soon", and two spaces count as no expiry at all.
    const struct {
        FormValues values;
        std::optional<QString> problem;
    } cases[] = {
        {form(QStringLiteral("home"), QStringLiteral("t2")), std::nullopt},
        {form(QStringLiteral("work"), QStringLiteral("t2")), QStringLiteral("A connector named work already exists.")},
        {form(QStringLiteral("9x"), QStringLiteral("t2")),
         QStringLiteral("The connector name uses letters, digits, _ and -, and starts with a letter.")},
        {form(QStringLiteral("home"), QString()), QStringLiteral("Paste the API token.")},
        {form(QStringLiteral("home"), QStringLiteral("t2"), QStringLiteral(" soon ")),
         QStringLiteral("The expiry date soon is not a day like 2026-10-05.")},
        {form(QStringLiteral("home"), QStringLiteral("t2"), QStringLiteral("  ")), std::nullopt},
        // The provider's own sentence comes before the expiry's.
        {form(QStringLiteral("work"), QStringLiteral("t2"), QStringLiteral("soon")),
         QStringLiteral("A connector named work already exists.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.values.value(QStringLiteral("name")).toStdString());
        EXPECT_EQ(example->problemAdding(c.values), c.problem);
    }
    // The same name under another provider is no problem.
    EXPECT_EQ(other->problemAdding(form(QStringLiteral("work"), QStringLiteral("t2"))), std::nullopt);
    // Checking must not save: only the connector added at the start is there.
    EXPECT_EQ(example->store().all().size(), 1);
}

TEST_F(LocallyStoredProviderTest, AddingSavesTheDraftWithTheFormsExpiry)
{
    example->add(form(QStringLiteral("work"), QStringLiteral(" t1 "), QStringLiteral(" 2026-10-05 ")));
    // The expiry key is present but blank, which must be saved as no expiry, not as an empty date.
    example->add(form(QStringLiteral("home"), QStringLiteral("t2"), QStringLiteral("")));

    const QList<StoredConnector> saved = example->store().all();
    ASSERT_EQ(saved.size(), 2);
    // The draft carried 1999-01-01, and the form's trimmed 2026-10-05 has taken its place.
    EXPECT_EQ(saved[0], (StoredConnector{QStringLiteral("example"), QStringLiteral("work"),
                                         {{QStringLiteral("host"), QStringLiteral("example.test")}}, true,
                                         QStringLiteral("2026-10-05")}));
    EXPECT_EQ(saved[1].expires, std::nullopt);
    // Both drafts asked to be the default, but the second connector does not take that place from
    // the first.
    EXPECT_FALSE(saved[1].isDefault);
    // Secrets are keyed by provider id, a slash and the connector name, and hold the trimmed
    // value.
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("example/work")), QStringLiteral("t1"));
    EXPECT_FALSE(fileBytes().contains("t1"));

    try {
        example->add(form(QStringLiteral("Home"), QStringLiteral("t3")));
        FAIL() << "the provider's check should refuse";
    } catch (const ExampleError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("A connector named Home already exists."));
    }
    try {
        // The date has the right shape but February has no 31st day. Name, host and token are all
        // good, so the refusal can only come from the expiry check.
        example->add(form(QStringLiteral("new"), QStringLiteral("t3"), QStringLiteral("2026-02-31")));
        FAIL() << "the expiry should be refused";
    } catch (const LocalConnectorError &error) {
        EXPECT_EQ(error, LocalConnectorError::invalidExpiry(QStringLiteral("2026-02-31")));
    }
    // Neither refused add left a connector behind.
    EXPECT_EQ(example->store().all().size(), 2);
}

TEST_F(LocallyStoredProviderTest, EditFormValuesNeverHoldTheSecret)
{
    example->add(form(QStringLiteral("work"), QStringLiteral("t1"), QStringLiteral("2026-10-05")));
    example->add(form(QStringLiteral("plain"), QStringLiteral("t2")));
    // A setting of a field the provider no longer has stays out of the form.
    StoredConnector withLeftover = example->store().connector(QStringLiteral("example"), QStringLiteral("plain")).value();
    // These go in through the store because draft saves only the host. They are kept out for
    // different reasons: region matches no field, while token matches a field that is secret.
    withLeftover.settings.insert(QStringLiteral("region"), QStringLiteral("eu"));
    withLeftover.settings.insert(QStringLiteral("token"), QStringLiteral("must-not-show"));
    example->store().update(withLeftover, std::nullopt);

    // The token key is absent, not blank, so the form says nothing about a secret.
    EXPECT_EQ(example->valuesOf(QStringLiteral("work")),
              (FormValues{{QStringLiteral("name"), QStringLiteral("work")},
                          {QStringLiteral("expires"), QStringLiteral("2026-10-05")},
                          {QStringLiteral("host"), QStringLiteral("example.test")}}));
    // A connector without an expiry gives no expires key either.
    EXPECT_EQ(example->valuesOf(QStringLiteral("plain")),
              (FormValues{{QStringLiteral("name"), QStringLiteral("plain")},
                          {QStringLiteral("host"), QStringLiteral("example.test")}}));
    // Lookup is by exact name, even though the clash check ignores case.
    EXPECT_EQ(example->valuesOf(QStringLiteral("Work")), std::nullopt);
    EXPECT_EQ(other->valuesOf(QStringLiteral("work")), std::nullopt);
}

TEST_F(LocallyStoredProviderTest, KeepingSecretsFillsOnlyBlankSecretFields)
{
    example->add(form(QStringLiteral("work"), QStringLiteral("saved")));
    twoSecrets->add(form(QStringLiteral("both"), QStringLiteral("saved2")));

    // Spaces and a line break count as blank, so this token is replaced by the saved one. The host
    // equals the saved host, which is what allows the filling.
    FormValues blank = form(QStringLiteral("work"), QStringLiteral(" \n "));
    FormValues filled = blank;
    filled.insert(QStringLiteral("token"), QStringLiteral("saved"));
    EXPECT_EQ(example->keepingSecrets(blank, QStringLiteral("work")), filled);

    // With the secret typed there is nothing to fill, and the unchanged count shows the keyring is
    // not even asked.
    const int reads = secrets->reads;
    const FormValues typed = form(QStringLiteral("work"), QStringLiteral("typed"));
    EXPECT_EQ(example->keepingSecrets(typed, QStringLiteral("work")), typed);
    EXPECT_EQ(secrets->reads, reads);

    FormValues noSecrets = form(QStringLiteral("both"), QString());
    // A missing key is treated like a blank one. The connector has a single saved secret, so both
    // secret fields receive "saved2" although no password was ever typed.
    noSecrets.remove(QStringLiteral("token"));
    FormValues bothFilled = noSecrets;
    bothFilled.insert(QStringLiteral("token"), QStringLiteral("saved2"));
    bothFilled.insert(QStringLiteral("password"), QStringLiteral("saved2"));
    EXPECT_EQ(twoSecrets->keepingSecrets(noSecrets, QStringLiteral("both")), bothFilled);

    // An unknown connector gives the form back unchanged instead of an error, and so does an empty
    // saved secret.
    EXPECT_EQ(example->keepingSecrets(blank, QStringLiteral("nosuch")), blank);
    secrets->inner.setSecret(QString(), QStringLiteral("example/work"));
    EXPECT_EQ(example->keepingSecrets(blank, QStringLiteral("work")), blank);

    // A keyring that cannot be read is not the same as one with nothing saved: the failure is
    // thrown, not passed off as a blank field.
    secrets->readsUnreachable = true;
    EXPECT_THROW(example->keepingSecrets(blank, QStringLiteral("work")), SecretStoreError);
}

TEST_F(LocallyStoredProviderTest, EditingKeepsTheNameAndTheSecretUnlessANewOneIsTyped)
{
    example->add(form(QStringLiteral("work"), QStringLiteral("saved"), QStringLiteral("2026-10-05")));
    example->add(form(QStringLiteral("home"), QStringLiteral("h")));

    // A new address with a blank secret: the saved secret is not sent there,
    // and nothing is written.
    FormValues moved = form(QStringLiteral("work"), QString());
    moved.insert(QStringLiteral("host"), QStringLiteral("new.example.test"));
    const QString retype = QStringLiteral("Type the secret again: it is only sent to the address it was saved for.");
    // The check returns the sentence, while the two calls that would use the saved secret throw.
    EXPECT_EQ(example->problemUpdating(QStringLiteral("work"), moved), retype);
    EXPECT_THROW(example->keepingSecrets(moved, QStringLiteral("work")), QuenlarkError);
    EXPECT_THROW(example->update(QStringLiteral("work"), moved), QuenlarkError);
    EXPECT_EQ(example->store().all()[0].settings.value(QStringLiteral("host")), QStringLiteral("example.test"));

    // Another name in the form: the named connector is edited and keeps its
    // name; the secret typed again for the new address is the saved one, so
    // nothing is written to the keyring.
    FormValues renamed = form(QStringLiteral("elsewhere"), QStringLiteral("saved"));
    renamed.insert(QStringLiteral("host"), QStringLiteral("new.example.test"));
    EXPECT_EQ(example->problemUpdating(QStringLiteral("work"), renamed), std::nullopt);
    // Taken after the two adds, so the later comparisons count only writes made by edits.
    int writes = secrets->writes;
    example->update(QStringLiteral("work"), renamed);
    QList<StoredConnector> saved = example->store().all();
    ASSERT_EQ(saved.size(), 2);
    // The form had no expires key, so the earlier 2026-10-05 is cleared: an edit replaces the
    // expiry and does not merge it. The default mark survives.
    EXPECT_EQ(saved[0], (StoredConnector{QStringLiteral("example"), QStringLiteral("work"),
                                         {{QStringLiteral("host"), QStringLiteral("new.example.test")}}, true,
                                         std::nullopt}));
    EXPECT_EQ(secrets->writes, writes);
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("example/work")), QStringLiteral("saved"));

    // This moves the host back to example.test, which is again a new address, and is allowed
    // because the secret is typed. It equals the saved one, so the write count stays put.
    example->update(QStringLiteral("work"), form(QStringLiteral("work"), QStringLiteral("saved")));
    EXPECT_EQ(secrets->writes, writes);

    example->update(QStringLiteral("work"), form(QStringLiteral("work"), QStringLiteral("fresh"), QStringLiteral("2027-01-01")));
    // A different secret costs exactly one write.
    EXPECT_EQ(secrets->writes, writes + 1);
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("example/work")), QStringLiteral("fresh"));
    EXPECT_EQ(example->store().all()[0].expires, QStringLiteral("2027-01-01"));

    // Its own name is no clash; another connector's name is.
    EXPECT_EQ(example->problemUpdating(QStringLiteral("home"), form(QStringLiteral("home"), QStringLiteral("h"))),
              std::nullopt);

    // The saved name is "work", so "Work" finds nothing. The answer is the missing connector and
    // not a name clash, so the lookup has to come before the draft's name check.
    const QString missing = QStringLiteral("No connector named Work is saved.");
    EXPECT_EQ(example->problemUpdating(QStringLiteral("Work"), form(QStringLiteral("Work"), QStringLiteral("x"))), missing);
    try {
        example->update(QStringLiteral("Work"), form(QStringLiteral("Work"), QStringLiteral("x")));
        FAIL() << "no such connector";
    } catch (const LocalConnectorError &error) {
        EXPECT_EQ(error.message(), missing);
    }
}

TEST_F(LocallyStoredProviderTest, SavedSecretMissingCountsAsDifferent)
{
    example->add(form(QStringLiteral("work"), QStringLiteral("saved")));
    // Leaves the connector in the file with no secret behind it. Typing the secret again must then
    // write it, or the connector could not be repaired by an edit.
    secrets->inner.removeSecret(QStringLiteral("example/work"));
    example->update(QStringLiteral("work"), form(QStringLiteral("work"), QStringLiteral("again")));
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("example/work")), QStringLiteral("again"));
}

TEST_F(LocallyStoredProviderTest, AnUnreadableKeyringStopsAnEditBeforeAnythingIsWritten)
{
    example->add(form(QStringLiteral("work"), QStringLiteral("saved")));
    const QByteArray before = fileBytes();
    // Set after the add, so that a connector exists to edit. Even with a new secret typed, an
    // update reads the saved one to see whether they differ, and that read is what fails here.
    secrets->readsUnreachable = true;
    const int writes = secrets->writes;

    EXPECT_EQ(example->problemUpdating(QStringLiteral("work"), form(QStringLiteral("work"), QStringLiteral("new"))),
              QStringLiteral("The keyring refused access here. Unlock the keyring (or start the desktop's keyring, such as GNOME Keyring or KWallet), then try again."));
    try {
        example->update(QStringLiteral("work"), form(QStringLiteral("work"), QStringLiteral("new")));
        FAIL() << "the keyring's refusal should stop the edit";
    } catch (const SecretStoreError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The keyring refused access here. Unlock the keyring (or start the desktop's keyring, such as GNOME Keyring or KWallet), then try again."));
    }
    // The read has to come before the file is saved; otherwise a refused keyring would leave new
    // settings beside the old secret.
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(secrets->writes, writes);
}

TEST_F(LocallyStoredProviderTest, RemovingGoesThroughTheStore)
{
    example->add(form(QStringLiteral("work"), QStringLiteral("saved")));
    // The same name under a second provider has its own entry and its own key, other/work, so
    // removing example's must leave both alone.
    other->add(form(QStringLiteral("work"), QStringLiteral("kept")));
    example->remove(QStringLiteral("work"));
    EXPECT_TRUE(example->connectors().isEmpty());
    EXPECT_EQ(other->connectors().size(), 1);
    EXPECT_EQ(secrets->inner.secret(QStringLiteral("other/work")), QStringLiteral("kept"));
    // Removing a connector that is already gone is an error, not a silent success.
    EXPECT_THROW(example->remove(QStringLiteral("work")), LocalConnectorError);
}

} // namespace
