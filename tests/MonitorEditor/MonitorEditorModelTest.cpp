// The monitor editor's view model, headless: the draft as it would be saved,
// the problem order, the test run with a late answer dropped, the alert and
// advanced words, one cost estimate per burst of edits on the manual clock,
// the key:value body, saving through the watch center with a disk conflict,
// and titles that must not leave the watches folder.

#include "EditorHarness.h"

#include "Items/RowsTableModel.h"
#include "Settings/Editor/EditorWords.h"
#include "Watch/WatchFileParser.h"

#include <QtCore/QDir>
#include <QtCore/QSemaphore>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<MonitorEditorModel> newEditor(EditorHarness &h, const QString &kind, const QString &query = {})
{
    auto model = std::make_unique<MonitorEditorModel>(h.services());
    EXPECT_TRUE(model->openNew(kind, QString(), query));
    return model;
}

} // namespace

TEST(MonitorEditorModel, CurrentAppliesTriggerRuleAndKind)
{
    EditorHarness h;
    auto editor = newEditor(h, u"fakesql.custom-sql"_s, u"SELECT 1"_s);
    EXPECT_EQ(editor->current().kind, u"fakesql.custom-sql"_s);
    EXPECT_EQ(editor->current().alert, AlertRule::newRows());

    editor->alertRule()->setTrigger(u"count"_s);
    editor->alertRule()->setComparison(u">="_s);
    editor->alertRule()->setThreshold(5);
    EXPECT_EQ(editor->current().alert, AlertRule::rowCount(AlertRule::Comparison::greaterOrEqual, 5));
    // Back to new rows: the saved rule follows, the choices stay.
    editor->alertRule()->setTrigger(u"newRows"_s);
    EXPECT_EQ(editor->current().alert, AlertRule::newRows());
    editor->alertRule()->setTrigger(u"count"_s);
    EXPECT_EQ(editor->alertRule()->comparison(), u">="_s);
    EXPECT_EQ(editor->alertRule()->threshold(), 5);

    // A validation monitor is saved as the provider's custom SQL, with the
    // rule's statement once complete and an empty one before.
    auto rule = newEditor(h, u"fakesql.validation"_s);
    EXPECT_EQ(rule->queryBody()->body(), u"validation"_s);
    EXPECT_EQ(rule->current().kind, u"fakesql.custom-sql"_s);
    EXPECT_EQ(rule->current().sql, QString());
    rule->queryBody()->setRuleTable(u"shop.users"_s);
    rule->queryBody()->setRuleColumn(u"email"_s);
    rule->queryBody()->setRuleCondition(u"isNullOrEmpty"_s);
    EXPECT_TRUE(rule->queryBody()->ruleComplete());
    EXPECT_EQ(rule->current().sql, u"SELECT *\nFROM shop.users\nWHERE email IS NULL OR email = ''"_s);

    // A kind of the warehouse that runs SQL of its own keeps its kind on
    // test and save.
    auto health = newEditor(h, u"fakesql.health"_s, u"SELECT 1"_s);
    EXPECT_EQ(health->warehouse(), nullptr);
    EXPECT_EQ(health->current().kind, u"fakesql.health"_s);
    EXPECT_EQ(health->queryBody()->body(), u"text"_s);
}

TEST(MonitorEditorModel, ProblemComesInItsOrder)
{
    EditorHarness h;
    auto rule = newEditor(h, u"fakesql.validation"_s);
    // Whatever else is wrong, an incomplete rule speaks first.
    EXPECT_EQ(rule->footer()->problem(), u"Name the table, the column and what to check."_s);

    auto sql = newEditor(h, u"fakesql.custom-sql"_s);
    // Untitled: the draft's own sentence.
    EXPECT_EQ(sql->footer()->problem(), u"Give the monitor a title."_s);
    // Titled with a blank query: the style's empty-query hint.
    sql->header()->setTitle(u"Big orders"_s);
    sql->setQueryText(u"  \n\t"_s);
    EXPECT_EQ(sql->footer()->problem(), u"Write the SQL to run."_s);
    EXPECT_FALSE(sql->footer()->canSave());
    // Then the provider's own check of the query.
    sql->setQueryText(u"DROP TABLE orders"_s);
    EXPECT_EQ(sql->footer()->problem(), u"Only SELECT, WITH and SHOW run."_s);
    sql->setQueryText(u"SELECT * FROM orders"_s);
    EXPECT_EQ(sql->footer()->problem(), QString());
    EXPECT_TRUE(sql->footer()->canSave());
    EXPECT_EQ(sql->footer()->footerMessage(), QString());
    EXPECT_FALSE(sql->footer()->footerIsError());
}

TEST(MonitorEditorModel, ConnectionOptionsAndProblems)
{
    EditorHarness h;
    auto editor = newEditor(h, u"fakesql.custom-sql"_s, u"SELECT 1"_s);
    const QVariantList options = editor->header()->connectionOptions();
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[0].toMap().value(u"label"_s).toString(), u"Default (main)"_s);
    EXPECT_EQ(options[2].toMap().value(u"value"_s).toString(), u"spare"_s);
    EXPECT_EQ(editor->header()->connectionProblem(), QString());
    editor->header()->setConnection(u"spare"_s);
    EXPECT_EQ(editor->header()->connectionProblem(), u"Sign in again."_s);
    editor->header()->setConnection(u"gone"_s);
    EXPECT_EQ(editor->header()->connectionProblem(), u"No connector named gone."_s);

    h.warehouse->connectorList.clear();
    auto bare = newEditor(h, u"fakesql.custom-sql"_s, u"SELECT 1"_s);
    EXPECT_EQ(bare->header()->connectionProblem(), u"Add a Fake SQL connector in Connectors first."_s);
    ASSERT_EQ(bare->header()->connectionOptions().size(), 1);
    EXPECT_EQ(bare->header()->connectionOptions()[0].toMap().value(u"label"_s).toString(), u"Default"_s);
}

TEST(MonitorEditorModel, ALateTestAnswerIsDropped)
{
    EditorHarness h;
    QSemaphore release;
    QSemaphore started;
    h.run = [&](const MonitorDraft &) {
        started.release();
        release.acquire();
        return editorTable({u"id"_s}, 12);
    };
    auto editor = newEditor(h, u"fakesql.custom-sql"_s, u"SELECT 1"_s);
    editor->header()->setTitle(u"Orders"_s);
    EXPECT_EQ(editor->testStateValue(), MonitorEditorModel::TestState::idle);
    EXPECT_EQ(editor->testRun()->testStatus(), u"Runs the query once. Nothing is saved or alerted."_s);
    editor->runTest();
    EXPECT_EQ(editor->testStateValue(), MonitorEditorModel::TestState::running);
    EXPECT_FALSE(editor->testRun()->canTest());
    ASSERT_TRUE(started.tryAcquire(1, 5000));
    // An edit while the run is under way: idle at once, the answer dropped.
    editor->setQueryText(u"SELECT 2"_s);
    EXPECT_EQ(editor->testStateValue(), MonitorEditorModel::TestState::idle);
    release.release();
    EXPECT_FALSE(editorWaitFor([&] { return editor->testStateValue() != MonitorEditorModel::TestState::idle; }, 300));
    EXPECT_FALSE(editor->testRows().has_value());

    // A run left alone shows its rows.
    h.run = [](const MonitorDraft &) { return editorTable({u"id"_s}, 12); };
    editor->runTest();
    ASSERT_TRUE(editorWaitFor([&] { return editor->testStateValue() == MonitorEditorModel::TestState::rows; }));
    EXPECT_EQ(editor->testRun()->testStatus(), u"12 rows match now"_s);
    EXPECT_EQ(editor->testRun()->previewRows()->rowCount(), 12);

    // A failure shows the error's sentence; closing drops a later answer.
    h.run = [](const MonitorDraft &) -> ResultSet { throw MessageError(u"syntax error at or near \"SELEC\""_s); };
    editor->runTest();
    ASSERT_TRUE(editorWaitFor([&] { return editor->testStateValue() == MonitorEditorModel::TestState::failure; }));
    EXPECT_EQ(editor->testRun()->testStatus(), u"Failed"_s);
    EXPECT_EQ(editor->testRun()->testError(), u"syntax error at or near \"SELEC\""_s);
    h.run = [&](const MonitorDraft &) {
        started.release();
        release.acquire();
        return editorTable({u"id"_s}, 1);
    };
    editor->runTest();
    ASSERT_TRUE(started.tryAcquire(1, 5000));
    editor->close();
    release.release();
    EXPECT_FALSE(editorWaitFor([&] { return editor->testStateValue() == MonitorEditorModel::TestState::rows; }, 300));
    // The test needs a query.
    editor->setQueryText(u" \n"_s);
    EXPECT_FALSE(editor->testRun()->canTest());
}

// Keystrokes while no rows show tell the preview table nothing; the first
// edit after a test's rows empties it once.
TEST(MonitorEditorModel, AnEditEmptiesThePreviewTableOnlyWhenItShowsRows)
{
    EditorHarness h;
    h.run = [](const MonitorDraft &) { return editorTable({u"id"_s}, 3); };
    auto editor = newEditor(h, u"fakesql.custom-sql"_s, u"SELECT 1"_s);
    editor->header()->setTitle(u"Orders"_s);
    RowsTableModel *table = editor->testRun()->previewRows();
    QSignalSpy resets(table, &QAbstractItemModel::modelReset);
    editor->setQueryText(u"SELECT 12"_s);
    editor->setQueryText(u"SELECT 123"_s);
    EXPECT_EQ(resets.count(), 0);
    editor->runTest();
    ASSERT_TRUE(editorWaitFor([&] { return editor->testStateValue() == MonitorEditorModel::TestState::rows; }));
    EXPECT_EQ(table->rowCount(), 3);
    resets.clear();
    editor->setQueryText(u"SELECT 1234"_s);
    EXPECT_EQ(editor->testStateValue(), MonitorEditorModel::TestState::idle);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(resets.count(), 1);
    editor->setQueryText(u"SELECT 12345"_s);
    EXPECT_EQ(resets.count(), 1);
}

TEST(MonitorEditorModel, RowCountTable)
{
    const MonitorKind::Noun rows = MonitorKind::Noun::row();
    const struct {
        qint64 count;
        bool truncated;
        const char16_t *text;
    } cases[] = {
        {0, false, u"0 rows match now"},  {1, false, u"1 row match now"},   {12, false, u"12 rows match now"},
        {100, true, u"100+ rows match now"}, {1, true, u"1+ rows match now"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EditorWords::rowCount(c.count, c.truncated, rows), QString::fromUtf16(c.text)) << c.count;
    EXPECT_EQ(EditorWords::rowCount(1, false, {u"failed run"_s, u"failed runs"_s}), u"1 failed run match now"_s);
    EXPECT_EQ(EditorWords::noMatches({u"failed run"_s, u"failed runs"_s}), u"No failed runs match right now."_s);
    EXPECT_EQ(EditorWords::andMore({u"failed run"_s, u"failed runs"_s}, 1), u"And 1 failed run more."_s);
}

TEST(MonitorEditorModel, AlertLabels)
{
    MonitorKind plain;
    plain.noun = MonitorKind::Noun::row();
    EXPECT_EQ(EditorWords::newRowsLabel(plain), u"New rows appear"_s);
    EXPECT_EQ(EditorWords::countLabel(plain), u"Row count crosses a threshold"_s);
    EXPECT_EQ(EditorWords::comparisonFieldLabel(plain), u"Row count is"_s);
    MonitorKind marked = plain;
    marked.noun = {u"pull request"_s, u"pull requests"_s};
    marked.alertColumn = u"needs_you"_s;
    EXPECT_EQ(EditorWords::newRowsLabel(marked), u"Its pull requests need you"_s);
    EXPECT_EQ(EditorWords::countLabel(marked), u"Pull request count crosses a threshold"_s);

    EditorHarness h;
    auto editor = newEditor(h, u"fakesql.custom-sql"_s, u"SELECT 1"_s);
    const QVariantList comparisons = editor->alertRule()->comparisonOptions();
    ASSERT_EQ(comparisons.size(), 6);
    EXPECT_EQ(comparisons[1].toMap().value(u"label"_s).toString(), u"at least"_s);
    EXPECT_EQ(comparisons[5].toMap().value(u"value"_s).toString(), u"!="_s);
    const QVariantList sounds = editor->alertRule()->soundOptions();
    EXPECT_EQ(sounds[0].toMap().value(u"label"_s).toString(), u"None"_s);
    EXPECT_EQ(sounds.size(), 3);
    editor->alertRule()->playSound();
    editor->alertRule()->setSound(QString());
    editor->alertRule()->playSound();
    EXPECT_EQ(h.played, QStringList{u"Glass"_s});
    EXPECT_FALSE(editor->current().sound.has_value());
}

TEST(MonitorEditorModel, AdvancedSummaryAndHints)
{
    EditorHarness h;
    auto health = newEditor(h, u"fakesql.health"_s, u"SELECT 1"_s);
    EXPECT_EQ(health->advanced()->identityLabel(), u"Order identity"_s);
    EXPECT_EQ(health->advanced()->identityPlaceholder(), u"ID, NUMBER"_s);
    // "a order" is mended: the article follows the noun's sound.
    EXPECT_EQ(health->advanced()->identityHint(),
              u"Optional. Columns that name an order; ID, NUMBER unless given. The first check only records what already matches."_s);
    EXPECT_EQ(health->advanced()->lineHint(), u"Optional. How an order reads in the island; {COLUMN} is replaced by its value."_s);
    EXPECT_EQ(EditorWords::withArticle(u"row"_s), u"a row"_s);
    EXPECT_EQ(EditorWords::withArticle(u"issue"_s), u"an issue"_s);
    EXPECT_EQ(EditorWords::withArticle(u"user"_s), u"a user"_s);
    EXPECT_EQ(EditorWords::withArticle(u"hour"_s), u"an hour"_s);

    auto sql = newEditor(h, u"fakesql.custom-sql"_s, u"SELECT 1"_s);
    EXPECT_EQ(sql->advanced()->advancedSummary(), QString());
    sql->advanced()->setKeyColumns(u"ORDER_ID"_s);
    sql->advanced()->setLineTemplate(u"{ORDER_ID}"_s);
    sql->advanced()->setPlace(u"database"_s, u"SHOP"_s);
    EXPECT_EQ(sql->advanced()->advancedSummary(), u"Row identity, Row line, Database"_s);
    // A count monitor neither shows nor counts its key columns.
    sql->alertRule()->setTrigger(u"count"_s);
    EXPECT_FALSE(sql->advanced()->identityShown());
    EXPECT_EQ(sql->advanced()->advancedSummary(), u"Row line, Database"_s);
    EXPECT_EQ(sql->current().fileText().contains(u"-- key:"_s), false);
    const QVariantList places = sql->advanced()->placeFields();
    ASSERT_EQ(places.size(), 3);
    EXPECT_EQ(places[0].toMap().value(u"placeholder"_s).toString(), u"COMPUTE_WH"_s);

    // Without a warehouse: no place fields and no cost line.
    auto shell = newEditor(h, u"shell.lines"_s, u"df /"_s);
    EXPECT_FALSE(shell->advanced()->hasWarehouse());
    EXPECT_TRUE(shell->advanced()->placeFields().isEmpty());
    EXPECT_EQ(shell->advanced()->costText(), QString());
}

TEST(MonitorEditorModel, OneCostEstimatePerBurstOfEdits)
{
    EditorHarness h;
    auto editor = newEditor(h, u"fakesql.custom-sql"_s, u"SELECT 1"_s);
    // The first estimate after opening.
    EXPECT_EQ(editor->advanced()->costText(), u"Each check wakes the warehouse."_s);
    h.delays->advance(MonitorEditorModel::costDelayMs);
    ASSERT_TRUE(editorWaitFor([&] { return editor->cost().has_value(); }));
    EXPECT_EQ(h.warehouse->costCalls.load(), 1);
    EXPECT_EQ(editor->advanced()->costText(), u"COMPUTE_WH every 900 s"_s);

    // Typing a warehouse name, a keystroke every 100 ms: the note comes back
    // at once and one estimate is asked after the typing stops.
    const QString name = u"BIG_WH"_s;
    for (qsizetype i = 1; i <= name.size(); ++i) {
        editor->advanced()->setPlace(u"warehouse"_s, name.left(i));
        EXPECT_EQ(editor->advanced()->costText(), u"Each check wakes the warehouse."_s);
        h.delays->advance(100);
    }
    EXPECT_EQ(h.warehouse->costCalls.load(), 1);
    h.delays->advance(MonitorEditorModel::costDelayMs);
    ASSERT_TRUE(editorWaitFor([&] { return editor->cost().has_value(); }));
    EXPECT_EQ(h.warehouse->costCalls.load(), 2);
    EXPECT_EQ(editor->advanced()->costText(), u"BIG_WH every 900 s"_s);
    EXPECT_FALSE(editor->advanced()->costIsWarning());

    // An edit that leaves the place as it was asks nothing.
    editor->header()->setTitle(u"Orders"_s);
    h.delays->advance(1000);
    EXPECT_EQ(h.warehouse->costCalls.load(), 2);
    // A shorter interval is a new place; the estimate warns.
    editor->schedule()->setEvery(1);
    h.delays->advance(MonitorEditorModel::costDelayMs);
    ASSERT_TRUE(editorWaitFor([&] { return editor->advanced()->costIsWarning(); }));
    EXPECT_EQ(h.warehouse->costCalls.load(), 3);
}

TEST(MonitorEditorModel, KeyValueBodyKeepsTheTextAsTruth)
{
    EditorHarness h;
    // An empty query the form reads opens in form mode; writing it back in
    // the form's words marks nothing edited.
    auto conflicts = newEditor(h, u"localdev.conflicts"_s);
    EXPECT_EQ(conflicts->queryBody()->body(), u"form"_s);
    EXPECT_FALSE(conflicts->queryBody()->asText());
    EXPECT_TRUE(conflicts->queryBody()->fieldsSource().endsWith(u"LocalDevConflictsFields.qml"_s));
    conflicts->writeBackForm();
    EXPECT_EQ(conflicts->queryText(), u"port:any"_s);

    // An opened file: the write-back does not make it edited.
    const QString path = h.write(u"ports.sql"_s, "-- name: Ports\n-- kind: localdev.conflicts\n\nport:any\n");
    MonitorEditorModel opened(h.services());
    ASSERT_TRUE(opened.openFile(path));
    opened.writeBackForm();
    EXPECT_FALSE(opened.isEdited());

    // A word the form does not know: text mode, the text untouched.
    auto down = newEditor(h, u"localdev.down"_s, u"port:3000 colour:blue"_s);
    EXPECT_TRUE(down->queryBody()->asText());
    EXPECT_FALSE(down->queryBody()->formReadable());
    EXPECT_EQ(down->queryBody()->formNote(), u"The form cannot show this query: it uses a filter or value the fields do not have."_s);
    down->queryBody()->editAsForm();
    EXPECT_TRUE(down->queryBody()->asText());
    EXPECT_EQ(down->queryText(), u"port:3000 colour:blue"_s);
    down->setQueryText(u"port:3000"_s);
    EXPECT_TRUE(down->queryBody()->formReadable());
    down->queryBody()->editAsForm();
    EXPECT_FALSE(down->queryBody()->asText());
    EXPECT_EQ(down->form().value(u"port"_s).toString(), u"3000"_s);
    // Choosing the address rewrites the text in the form's words.
    down->setFormValues({{u"target"_s, u"url"_s}, {u"url"_s, u"http://localhost:3000/health"_s}});
    EXPECT_EQ(down->queryText(), u"url:http://localhost:3000/health"_s);

    // A field write that leaves the form as it was keeps hand-made spacing.
    auto runs = newEditor(h, u"github.workflow-runs"_s, u"repo:acme/api    status:failure"_s);
    ASSERT_FALSE(runs->queryBody()->asText());
    runs->setFormValue(u"status"_s, u"failure"_s);
    EXPECT_EQ(runs->queryText(), u"repo:acme/api    status:failure"_s);
    runs->setFormValue(u"branch"_s, u"main"_s);
    EXPECT_NE(runs->queryText(), u"repo:acme/api    status:failure"_s);
    EXPECT_TRUE(runs->queryText().contains(u"branch:main"_s));
}

TEST(MonitorEditorModel, SavesThroughTheWatchCenterAndReportsAConflict)
{
    EditorHarness h;
    auto editor = newEditor(h, u"fakesql.custom-sql"_s, u"SELECT id FROM orders"_s);
    editor->header()->setTitle(u"Big orders"_s);
    QSignalSpy saved(editor.get(), &MonitorEditorModel::saved);
    editor->save();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0][0].toString(), QDir(h.watches()).filePath(u"big-orders.sql"_s));
    const QByteArray written = h.read(u"big-orders.sql"_s);
    EXPECT_TRUE(written.contains("-- name: Big orders\n"));
    EXPECT_TRUE(written.contains("-- kind: fakesql.custom-sql\n"));

    // Edit the saved file, while someone changes it on disk.
    MonitorEditorModel edit(h.services());
    ASSERT_TRUE(edit.openFile(saved[0][0].toString()));
    EXPECT_EQ(edit.footer()->saveTitle(), u"Save Changes"_s);
    edit.header()->setTitle(u"Bigger orders"_s);
    const QByteArray theirs = written + "-- owner: someone else\n";
    h.write(u"big-orders.sql"_s, theirs);
    edit.save();
    EXPECT_TRUE(edit.footer()->hasConflict());
    EXPECT_TRUE(edit.footer()->footerIsError());
    EXPECT_EQ(edit.footer()->footerMessage(),
              u"This monitor's file changed on disk since you opened it. Go back and open it again to see the change."_s);
    // Both texts are there, and the disk's is untouched.
    EXPECT_EQ(edit.footer()->conflictDiskText().toUtf8(), theirs);
    EXPECT_TRUE(edit.footer()->conflictOurText().contains(u"-- name: Bigger orders"_s));
    EXPECT_EQ(h.read(u"big-orders.sql"_s), theirs);
    // Saving ours as a new monitor keeps both.
    QSignalSpy copied(&edit, &MonitorEditorModel::saved);
    edit.saveCopy();
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(h.read(u"big-orders.sql"_s), theirs);
    EXPECT_TRUE(h.read(u"bigger-orders.sql"_s).contains("-- name: Bigger orders"));
}

TEST(MonitorEditorModel, AnyEditClearsTheSaveError)
{
    EditorHarness h;
    const QString path = h.write(u"a.sql"_s, "-- name: A\n-- kind: fakesql.custom-sql\n\nSELECT 1\n");
    MonitorEditorModel edit(h.services());
    ASSERT_TRUE(edit.openFile(path));
    edit.header()->setTitle(u"B"_s);
    h.write(u"a.sql"_s, "-- name: A\n-- kind: fakesql.custom-sql\n\nSELECT 2\n");
    edit.save();
    ASSERT_TRUE(edit.footer()->hasConflict());
    edit.header()->setTitle(u"C"_s);
    EXPECT_FALSE(edit.footer()->hasConflict());
    EXPECT_EQ(edit.footer()->saveError(), QString());
}

TEST(MonitorEditorModel, TitlesNeverLeaveTheWatchesFolder)
{
    EditorHarness h;
    const QStringList titles{u"/"_s, u".."_s, u"../../etc/passwd"_s, u"a\u0001b\nc"_s, u"/tmp/x"_s};
    for (const QString &title : titles) {
        auto editor = newEditor(h, u"fakesql.custom-sql"_s, u"SELECT 1"_s);
        editor->header()->setTitle(title);
        QSignalSpy saved(editor.get(), &MonitorEditorModel::saved);
        editor->save();
        ASSERT_EQ(saved.size(), 1) << title.toStdString() << editor->footer()->footerMessage().toStdString();
        const QFileInfo info(saved[0][0].toString());
        EXPECT_EQ(info.absolutePath(), QFileInfo(h.watches()).absoluteFilePath()) << title.toStdString();
        EXPECT_FALSE(info.fileName().startsWith(u'.')) << title.toStdString();
        EXPECT_TRUE(info.exists());
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(h.home.path()).filePath(u"x.sql"_s)));
}

TEST(MonitorEditorModel, AFileTheFormCannotReadOpensAsText)
{
    EditorHarness h;
    const QByteArray broken = "-- name: Broken\n-- kind: fakesql.custom-sql\n-- every: often\n\nSELECT 1\n";
    const QString path = h.write(u"broken.sql"_s, broken);
    MonitorEditorModel edit(h.services());
    ASSERT_TRUE(edit.openFile(path));
    EXPECT_EQ(edit.queryBody()->body(), u"file"_s);
    EXPECT_TRUE(edit.header()->openProblem().startsWith(u"The form cannot read this file"_s));
    EXPECT_EQ(edit.queryText().toUtf8(), broken);
    EXPECT_FALSE(edit.footer()->canSave());
    edit.save();
    EXPECT_EQ(h.read(u"broken.sql"_s), broken);
    // Mended by hand, it is saved exactly as typed.
    QString mended = QString::fromUtf8(broken);
    mended.replace(u"often"_s, u"5m"_s);
    edit.setQueryText(mended);
    EXPECT_TRUE(edit.footer()->canSave());
    edit.save();
    EXPECT_EQ(h.read(u"broken.sql"_s), mended.toUtf8());
}

TEST(MonitorEditorModel, AgentsSection)
{
    EditorHarness h;
    auto editor = newEditor(h, u"fakesql.custom-sql"_s, u"SELECT 1"_s);
    EXPECT_EQ(editor->agents()->agentsHint(), u"None chosen: its alerts offer every agent turned on and installed."_s);
    editor->agents()->toggleAgent(u"codex"_s);
    editor->agents()->toggleAgent(u"claude"_s);
    EXPECT_EQ(editor->agents()->agentsHint(), u"2 of 3, offered in this order on its alerts."_s);
    const QVariantList chips = editor->agents()->agentOptions();
    EXPECT_EQ(chips[0].toMap().value(u"id"_s).toString(), u"codex"_s);
    EXPECT_EQ(chips[1].toMap().value(u"id"_s).toString(), u"claude"_s);
    editor->agents()->toggleAgent(u"cursor"_s);
    const QVariantList full = editor->agents()->agentOptions();
    EXPECT_FALSE(full[3].toMap().value(u"enabled"_s).toBool());
    EXPECT_EQ(full[3].toMap().value(u"help"_s).toString(), u"Three at most: take one off first."_s);
    EXPECT_TRUE(editor->current().fileText().contains(u"-- agents: codex, claude, cursor"_s));
}

TEST(MonitorEditorModel, AgentFolderHint)
{
    EditorHarness h;
    auto editor = newEditor(h, u"fakesql.custom-sql"_s, u"SELECT 1"_s);
    EXPECT_EQ(editor->agents()->agentFolderHint(), u"Its agents work in Quenlark's own folder. Choose the repo they should work in."_s);
    EXPECT_FALSE(editor->agents()->agentFolderHintIsProblem());
    for (const QString &refused : {u"/"_s, u"~/"_s, u"~"_s, u"src/app"_s}) {
        editor->agents()->setAgentFolder(refused);
        EXPECT_EQ(editor->agents()->agentFolderHint(), u"Choose a project's folder, not the whole disk or your home folder."_s)
            << refused.toStdString();
        EXPECT_TRUE(editor->agents()->agentFolderHintIsProblem());
    }
    editor->agents()->setAgentFolder(h.home.path());
    EXPECT_EQ(editor->agents()->agentFolderHint(), u"Its agents start here, and ask once to trust it."_s);
    editor->agents()->setAgentFolder(h.home.filePath(u"gone"_s));
    EXPECT_EQ(editor->agents()->agentFolderHint(), u"No such folder on this computer: choose it again."_s);
    EXPECT_TRUE(editor->current().fileText().contains(u"-- folder: "_s + h.home.filePath(u"gone"_s)));
}

// Each card tells only of its own changes: a keystroke in the query reaches
// the query body's text alone, and the pause after it only the cards whose
// words it changed; a field of one card leaves the others still.
TEST(MonitorEditorModel, AnEditReachesOnlyTheCardsItChanges)
{
    EditorHarness h;
    auto editor = newEditor(h, u"fakesql.custom-sql"_s, u"SELECT id FROM orders"_s);
    editor->header()->setTitle(u"Orders"_s);
    editor->setQueryText(u"SELECT id FROM orders WHERE id > 1"_s);
    h.delays->advance(MonitorEditorModel::costDelayMs);
    ASSERT_TRUE(editorWaitFor([&] { return editor->cost().has_value(); }));

    const std::vector<std::pair<const char *, EditorCard *>> cards{
        {"header", editor->header()},       {"queryBody", editor->queryBody()}, {"testRun", editor->testRun()},
        {"alertRule", editor->alertRule()}, {"schedule", editor->schedule()},   {"advanced", editor->advanced()},
        {"agents", editor->agents()},       {"footer", editor->footer()}};
    std::map<std::string, int> heard;
    for (const auto &[name, card] : cards)
        QObject::connect(card, &EditorCard::changed, card, [&heard, name = std::string(name)] { ++heard[name]; });
    QSignalSpy text(editor->queryBody(), &QueryBodyCard::textChanged);
    QSignalSpy form(editor.get(), &MonitorEditorModel::formChanged);
    QSignalSpy choices(editor.get(), &MonitorEditorModel::choiceSourceChanged);

    // Typing: the text at once, nothing else, not even after the pause.
    editor->setQueryText(u"SELECT id FROM orders WHERE id > 12"_s);
    EXPECT_EQ(text.size(), 1);
    EXPECT_EQ(editor->queryBody()->text(), u"SELECT id FROM orders WHERE id > 12"_s);
    EXPECT_TRUE(heard.empty());
    h.delays->advance(MonitorEditorModel::typingPauseMs);
    EXPECT_TRUE(heard.empty()) << heard.begin()->first;

    // Emptying the query: the pause tells the footer (its problem) and the
    // test bar (nothing to test), and no other card.
    editor->setQueryText(QString());
    EXPECT_TRUE(heard.empty());
    h.delays->advance(MonitorEditorModel::typingPauseMs);
    EXPECT_EQ(heard, (std::map<std::string, int>{{"footer", 1}, {"testRun", 1}}));
    EXPECT_FALSE(editor->footer()->problem().isEmpty());
    EXPECT_FALSE(editor->testRun()->canTest());

    // A card's own field: that card alone, at once.
    heard.clear();
    editor->schedule()->setActive(false);
    EXPECT_EQ(heard, (std::map<std::string, int>{{"schedule", 1}}));
    heard.clear();
    editor->alertRule()->setTrigger(u"count"_s);
    // The advanced section asks for the identity of new rows only.
    EXPECT_EQ(heard["alertRule"], 1);
    EXPECT_EQ(heard["advanced"], 1);
    for (const char *still : {"header", "queryBody", "schedule", "agents"})
        EXPECT_EQ(heard[still], 0) << still;
    // A refused time shows the kept one again: its card is told though nothing changed.
    heard.clear();
    editor->schedule()->setWindowStart(u"not a time"_s);
    EXPECT_EQ(heard, (std::map<std::string, int>{{"schedule", 1}}));
    EXPECT_EQ(form.size(), 0);
    EXPECT_EQ(choices.size(), 0);
}
