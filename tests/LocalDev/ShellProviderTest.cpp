/*
 * Runs the shell command connector against a temporary home directory, with real scripts and real
 * processes. Connectors are saved to a file in that directory, and the helpers build a new store
 * or provider around the same file on each call, so what one adds the next one sees. A monitor's
 * command goes through the provider to rows, a runner compares those rows with the previous check,
 * and alert rows finally become items with a title, state and body.
 */
#include "Connectors/Secrets.h"
#include "LocalDev/ShellCommand.h"
#include "LocalDev/ShellCommandProvider.h"
#include "Connectors/WatchDefinition.h"
#include "Watch/WatchRunner.h"
#include "Watch/WatchStateStore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Gives each test its own home directory and connector file, which are removed with the fixture,
// so tests cannot see each other's connectors.
class ShellProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        home = temp.filePath(u"home"_s);
        QDir().mkpath(home + u"/scripts"_s);
    }

    // The secret store is new and in memory each time; just the JSON file carries over between
    // calls.
    LocalConnectorStore store() const
    {
        return LocalConnectorStore(temp.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    }

    // PATH and USER are fixed here and not taken from the computer, which lets a test expect "Runs
    // as dev" and the exact list of program folders.
    ShellProvider provider() const
    {
        return ShellProvider(store(), std::make_shared<ProcessShell>(),
                             LoginEnvironment({{u"PATH"_s, u"/usr/bin:/bin"_s}, {u"USER"_s, u"dev"_s}}), home);
    }

    // Adds the #! line and the owner's execute bit, without which the script could not be started
    // directly.
    void writeScript(const QString &name, const QByteArray &text) const
    {
        QFile file(home + u"/scripts/"_s + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + text);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void writeFile(const QString &name, const QByteArray &text) const
    {
        QFile file(home + u"/scripts/"_s + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // The id is the same for every monitor built here. That suits tests that run one definition
    // repeatedly, but two different monitors in one state store would need their own ids.
    WatchDefinition monitor(const QString &kind, const QString &body) const
    {
        WatchDefinition definition;
        definition.id = u"m.sql"_s;
        definition.kind = kind;
        definition.body = body;
        return definition;
    }

    QTemporaryDir temp;
    QString home;
};

// Collects one column in row order, so a comparison also checks how many rows there are and how
// they are sorted.
QStringList cells(const QList<NewRow> &rows, const QString &column)
{
    QStringList values;
    for (const NewRow &row : rows)
        values.append(row.values().value(column));
    return values;
}

} // namespace

TEST_F(ShellProviderTest, NewOutputLinesAlertOnTheNextCheck)
{
    // Saving trims the values but does not rewrite them: the folder stays ~/scripts and the
    // timeout +45, and both are interpreted later, on use.
    provider().add({{u"name"_s, u"scripts"_s}, {u"directory"_s, u" ~/scripts "_s}, {u"timeout"_s, u" +45 "_s}});
    EXPECT_EQ(store().connectors(u"shell"_s).first().settings,
              (QMap<QString, QString>{{u"directory"_s, u"~/scripts"_s}, {u"timeout"_s, u"+45"_s}}));
    // Names its file without a directory, so it works only if the command runs in the connector's
    // folder.
    writeScript(u"emit.sh"_s, "cat lines.txt\n");
    writeFile(u"lines.txt"_s, "invoice-1\ninvoice-2\n");

    const WatchRunner runner(std::make_shared<WatchStateStore>(temp.filePath(u"state.json"_s)));
    const ShellProvider shell = provider();
    const WatchDefinition definition = monitor(u"shell.lines"_s, u"./emit.sh"_s);
    // The first check sets the baseline: both lines match, but neither is reported as new.
    const WatchRunOutcome first = runner.run(definition, shell, QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(first.newRows.isEmpty());
    EXPECT_EQ(first.matchCount, 2);

    // The old lines are printed again and a blank one is added. Only the two lines that were not
    // there before may alert.
    writeFile(u"lines.txt"_s, "invoice-1\ninvoice-2\ninvoice-3\n\ninvoice-4\n");
    const WatchRunOutcome second = runner.run(definition, shell, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(cells(second.newRows, u"LINE"_s), (QStringList{u"invoice-3"_s, u"invoice-4"_s}));
}

TEST_F(ShellProviderTest, JSONRowsAndExitCodesComeFromRealCommands)
{
    provider().add({{u"name"_s, u"mac"_s}});
    // The connector has no folder, so the monitors name their scripts by ~ paths.
    writeScript(u"backups.sh"_s, R"(echo '[{"name": "photos", "status": "ok"}, {"name": "mail", "size": 12}]')" "\n");
    const ShellProvider shell = provider();

    const QueryAnswer json = shell.run(monitor(u"shell.json-rows"_s, u"~/scripts/backups.sh"_s), u"quenlark:test"_s);
    // The columns are name, status, size. An object's keys come in name order, and keys first met
    // in a later object go after them, so size follows status.
    EXPECT_EQ(json.result.rows, (QList<ResultRow>{{u"photos"_s, u"ok"_s, std::nullopt},
                                                  {u"mail"_s, std::nullopt, u"12"_s}}));

    writeScript(u"fails.sh"_s, "echo 'disk full' >&2\nexit 4\n");
    // For this monitor type exit status 4 is the finding itself, so it comes back as a row instead
    // of an exception.
    const QueryAnswer failing = shell.run(monitor(u"shell.exit-code"_s, u"~/scripts/fails.sh"_s), {});
    EXPECT_EQ(failing.result.rows, (QList<ResultRow>{{u"4"_s, u"disk full"_s}}));
    EXPECT_TRUE(failing.isComplete);
    EXPECT_TRUE(shell.run(monitor(u"shell.exit-code"_s, u"/bin/true"_s), {}).result.rows.isEmpty());
}

TEST_F(ShellProviderTest, ChecksFailWithTheirSentences)
{
    // Built before any connector exists, yet the later calls must see the ones added below, so a
    // provider has to read the store again on use.
    const ShellProvider shell = provider();
    // Catches ShellError alone; any other exception leaves the lambda and fails the test.
    const auto failure = [&](const WatchDefinition &definition) -> QString {
        try {
            shell.run(definition, {});
        } catch (const ShellError &error) {
            return error.message();
        }
        return u"no failure"_s;
    };
    EXPECT_EQ(failure(monitor(u"shell.lines"_s, u"ls"_s)),
              u"No Shell command connector yet. Add one in Settings › Connectors."_s);
    provider().add({{u"name"_s, u"mac"_s}});
    provider().add({{u"name"_s, u"work"_s}, {u"timeout"_s, u"1"_s}});
    WatchDefinition named = monitor(u"shell.lines"_s, u"ls"_s);
    named.connection = u"other"_s;
    EXPECT_EQ(failure(named), u"No Shell command connector named \"other\". Available: mac, work."_s);
    EXPECT_EQ(failure(monitor(u"shell.other"_s, u"ls"_s)), u"shell.other is not a shell monitor type this version runs."_s);
    // Just the operator at the start is compared here, enough to show that the parser's message
    // reaches the caller unchanged.
    EXPECT_EQ(failure(monitor(u"shell.lines"_s, u"ls | wc"_s)).left(2), u"| "_s);

    // Picks the connector with the one-second timeout, so the sleep is stopped by the connector's
    // own setting.
    named.connection = u"work"_s;
    named.body = u"/bin/sleep 20"_s;
    EXPECT_EQ(failure(named), u"The command was still running after 1 s and was stopped."_s);
    // The same parse problem is found without running the command. A kind of another connector is
    // not judged at all, even if its text would be refused here.
    EXPECT_EQ(shell.queryProblem(u"shell.lines"_s, u"echo $(x)"_s).value_or(QString()).left(3), u"$( "_s);
    EXPECT_FALSE(shell.queryProblem(u"postgres.custom-sql"_s, u"a | b"_s));
}

TEST_F(ShellProviderTest, FoldersTimeoutsAndNames)
{
    EXPECT_EQ(ShellProvider::folder(u"~"_s, home), home);
    EXPECT_EQ(ShellProvider::display(home, home), u"~"_s);
    EXPECT_EQ(ShellProvider::display(home + u"/scripts"_s, home), u"~/scripts"_s);
    // This path starts with the same characters as home but lies beside it, so it must not be
    // shortened to ~.
    EXPECT_EQ(ShellProvider::display(home + u"x/scripts"_s, home), home + u"x/scripts"_s);
    const auto problem = [&](const FormValues &values) { return provider().problemAdding(values); };
    EXPECT_EQ(problem({{u"name"_s, u"a"_s}, {u"directory"_s, u"scripts"_s}}),
              u"The folder is a full path, like ~/scripts or /Users/you/scripts."_s);
    // The message shows the expanded path, so the user sees where the folder was looked for.
    EXPECT_EQ(problem({{u"name"_s, u"a"_s}, {u"directory"_s, u"~/gone"_s}}),
              u"There is no folder at "_s + home + u"/gone."_s);
    // A file at the path must not pass for a folder.
    writeFile(u"file"_s, "x");
    EXPECT_EQ(problem({{u"name"_s, u"a"_s}, {u"directory"_s, u"~/scripts/file"_s}}),
              u"There is no folder at "_s + home + u"/scripts/file."_s);
    // 0 and 601 are just outside the range, 2.5 is not whole, and the last value does not fit an
    // integer.
    for (const QString &bad : {u"0"_s, u"601"_s, u"-5"_s, u"2.5"_s, u"soon"_s, u"99999999999999999999"_s})
        EXPECT_EQ(problem({{u"name"_s, u"a"_s}, {u"timeout"_s, bad}}),
                  u"The timeout is a number of seconds from 1 to 600."_s);
    // A blank timeout means the default of 30 seconds.
    EXPECT_EQ(ShellProvider::timeout(u"  "_s), 30);

    EXPECT_EQ(provider().suggestedName({{u"directory"_s, u"~/scripts"_s}}), u"scripts"_s);
    QDir().mkpath(home + u"/my scripts"_s);
    // The name comes from the last part of the folder. It falls back to mac for the home itself,
    // no folder, a missing folder and a name with a space; the last of these exists, so the space
    // alone rules it out.
    for (const QString &folder : {u"~"_s, QString(), u"~/gone"_s, u"~/my scripts"_s})
        EXPECT_EQ(provider().suggestedName({{u"directory"_s, folder}}), u"mac"_s);

    const ConnectorIdentity identity = provider().test({{u"directory"_s, u"~/scripts"_s}});
    EXPECT_EQ(identity.summary, (QStringList{u"Runs as dev in ~/scripts"_s, u"Stopped after 30 s"_s,
                                             u"Programs from /usr/bin:/bin"_s}));

    provider().add({{u"name"_s, u"mac"_s}, {u"directory"_s, u"~/scripts"_s}});
    // The folder goes after the connector was saved. Listing must still return the connector, with
    // its problem, so the folder is checked again at that time.
    QDir(home + u"/scripts"_s).removeRecursively();
    const QList<Connector> listed = provider().connectors();
    // The single entry also shows that problemAdding, suggestedName and test saved nothing.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().problem, u"Its folder does not exist."_s);
}

TEST_F(ShellProviderTest, AlertRowsBecomeItems)
{
    const ShellProvider shell = provider();
    // The title column is found in any letter case, and status gives both state and tone. Neither
    // is repeated among the facts, and the blank note is left out.
    const std::optional<ItemDetail> json = shell.item(
        {{u"Name"_s, u"photos"_s}, {u"status"_s, u"Healthy"_s}, {u"size"_s, u"12"_s}, {u"note"_s, u" "_s}},
        u"shell.json-rows"_s);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->title, u"photos"_s);
    EXPECT_EQ(json->state, u"Healthy"_s);
    EXPECT_EQ(json->tone, ItemDetail::Tone::success);
    EXPECT_EQ(json->facts, (QList<ItemDetail::Fact>{{u"size"_s, u"12"_s}}));

    // The name is empty, so the title comes from the first remaining column in name order: beta
    // before zeta. That column is then not listed as a fact.
    const std::optional<ItemDetail> fallback =
        shell.item({{u"zeta"_s, u"1"_s}, {u"beta"_s, u"b"_s}, {u"name"_s, u""_s}}, u"shell.json-rows"_s);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->title, u"b"_s);
    EXPECT_EQ(fallback->tone, ItemDetail::Tone::neutral);
    EXPECT_EQ(fallback->facts, (QList<ItemDetail::Fact>{{u"zeta"_s, u"1"_s}}));
    EXPECT_EQ(ShellProvider::tone(u"in_progress"_s), ItemDetail::Tone::progress);
    // A word the provider does not know gets a neutral tone instead of a guess.
    EXPECT_EQ(ShellProvider::tone(u"mystery"_s), ItemDetail::Tone::neutral);

    // The title is the first line with text, kept as plain text. The body keeps all the output,
    // with line endings turned into \n and markup characters escaped so that it shows as typed.
    const std::optional<ItemDetail> failed =
        shell.item({{u"EXIT_CODE"_s, u"2"_s}, {u"OUTPUT"_s, u"\r\n\r\n<b> & \"x\"\r\nmore"_s}}, u"shell.exit-code"_s);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->title, u"<b> & \"x\""_s);
    EXPECT_EQ(failed->state, u"Exit 2"_s);
    EXPECT_EQ(failed->bodyHTML, u"<pre>\n\n&lt;b&gt; &amp; &quot;x&quot;\nmore</pre>"_s);
    // Without output the title is made from the status, and there is no body rather than an empty
    // one.
    const std::optional<ItemDetail> silent = shell.item({{u"EXIT_CODE"_s, u"2"_s}}, u"shell.exit-code"_s);
    EXPECT_EQ(silent->title, u"Exited with status 2"_s);
    EXPECT_FALSE(silent->bodyHTML);

    // detail() throws when the row has no usable column, whereas item() returns nothing for an
    // empty row.
    try {
        shell.detail({{u"OTHER"_s, u"x"_s}}, u"shell.lines"_s, std::nullopt);
        FAIL();
    } catch (const ShellError &error) {
        EXPECT_EQ(error.message(), u"This alert's row has none of the columns its kind reads."_s);
    }
    EXPECT_FALSE(shell.item({}, u"shell.json-rows"_s));
}
