// The test preview's looks: rows a provider reads as items become item rows
// (eight at most, then a line counting the rest), any row that gives no item
// turns the whole answer into the rows table, and the fields each row hands
// to the provider (missing cells, a repeated column name).

#include "EditorHarness.h"

#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Items/RowsTableModel.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace previewitems {

// Reads a row as an item unless its KEY is "skip"; keeps the fields it saw.
class RecordingItems final : public ConnectorProvider, public ItemDetailing {
public:
    mutable QList<SavedFieldValues> seen;

    QString id() const override { return u"recorder"_s; }
    QString name() const override { return u"Recorder"_s; }
    QString queryLanguage() const override { return u"Text"_s; }
    QList<MonitorKind> monitorKinds() const override { return {}; }
    QList<ConnectorField> fields() const override { return {}; }
    QList<Connector> connectors() const override { return {}; }
    QString suggestedName(const FormValues &) const override { return {}; }
    std::optional<QString> problemAdding(const FormValues &) const override { return std::nullopt; }
    void add(const FormValues &) const override {}
    std::optional<FormValues> valuesOf(const QString &) const override { return std::nullopt; }
    FormValues keepingSecrets(const FormValues &values, const QString &) const override { return values; }
    std::optional<QString> problemUpdating(const QString &, const FormValues &) const override { return std::nullopt; }
    void update(const QString &, const FormValues &) const override {}
    void remove(const QString &) const override {}
    ConnectorIdentity test(const FormValues &) const override { return {}; }
    QueryAnswer run(const WatchDefinition &, const QString &) const override { return {}; }
    QList<ItemDetailFact> context(const WatchDefinition &) const override { return {}; }

    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &) const override
    {
        seen.append(fields);
        if (fields.value(u"KEY"_s) == u"skip"_s)
            return std::nullopt;
        ItemDetail item;
        item.reference = fields.value(u"KEY"_s);
        item.title = fields.value(u"TITLE"_s);
        return item;
    }
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind, const std::optional<QString> &) const override
    {
        return *item(fields, kind);
    }
};

ResultSet previewRuns(int count, bool truncated = false)
{
    ResultSet result;
    for (const char16_t *name : {u"REPO", u"WORKFLOW", u"TITLE", u"BRANCH", u"CONCLUSION", u"RUN"})
        result.columns.append({QString::fromUtf16(name), u"text"_s});
    for (int i = 0; i < count; ++i)
        result.rows.append({u"acme/api"_s, u"Deploy"_s, u"Release %1"_s.arg(i + 1), u"main"_s, u"failure"_s,
                            QString::number(100 + i)});
    result.isTruncated = truncated;
    return result;
}

} // namespace previewitems

using namespace previewitems;

TEST(TestPreviewItems, RowsBecomeItemsOnlyWhenEveryRowDoes)
{
    RecordingItems recorder;
    const QTimeZone utc = QTimeZone::utc();
    ResultSet result;
    result.columns = {{u"KEY"_s, u"text"_s}, {u"TITLE"_s, u"text"_s}, {u"KEY"_s, u"text"_s}, {u"WHEN"_s, u"date"_s}};
    // A short row: the cells past its end reach the provider as missing
    // cells ("NULL"), not as empty text; the first KEY wins over the second.
    result.rows = {{u"a-1"_s, u"First"_s, u"second key"_s, u"2026-12-17"_s}, {u"a-2"_s}};
    auto items = MonitorEditorModel::itemsOf(result, u"recorder.things"_s, &recorder, utc);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2);
    EXPECT_EQ(items->at(0).reference, u"a-1"_s);
    EXPECT_EQ(items->at(1).title, u"NULL"_s);
    ASSERT_EQ(recorder.seen.size(), 2);
    EXPECT_EQ(recorder.seen[0].value(u"KEY"_s), u"a-1"_s);
    EXPECT_EQ(recorder.seen[1].value(u"TITLE"_s), u"NULL"_s);
    EXPECT_EQ(recorder.seen[1].value(u"WHEN"_s), u"NULL"_s);
    EXPECT_EQ(recorder.seen[1].size(), 3);

    // One row of many that gives no item: no items at all.
    result.rows = {{u"a-1"_s, u"First"_s}, {u"skip"_s, u"Second"_s}, {u"a-3"_s, u"Third"_s}};
    EXPECT_FALSE(MonitorEditorModel::itemsOf(result, u"recorder.things"_s, &recorder, utc).has_value());
    // No provider, or one that reads no items: none either.
    EXPECT_FALSE(MonitorEditorModel::itemsOf(result, u"recorder.things"_s, nullptr, utc).has_value());
    EditorFakeWarehouse warehouse;
    EXPECT_FALSE(MonitorEditorModel::itemsOf(previewRuns(1), u"fakesql.custom-sql"_s, &warehouse, utc).has_value());
}

TEST(TestPreviewItems, TheEditorShowsEightItemsAndCountsTheRest)
{
    EditorHarness h;
    auto editor = std::make_unique<MonitorEditorModel>(h.services());
    ASSERT_TRUE(editor->openNew(u"github.workflow-runs"_s, QString(), u"repo:acme/api"_s));
    editor->header()->setTitle(u"Failed deploys"_s);

    const struct {
        int rows;
        bool truncated;
        int shown;
        const char16_t *more;
    } cases[] = {
        {1, false, 1, u""},
        {8, false, 8, u""},
        {9, false, 8, u"And 1 failed run more."},
        // Truncation is not mentioned; only the items received are counted.
        {11, true, 8, u"And 3 failed runs more."},
    };
    for (const auto &c : cases) {
        h.run = [c](const MonitorDraft &) { return previewRuns(c.rows, c.truncated); };
        editor->runTest();
        ASSERT_TRUE(editorWaitFor([&] { return editor->testStateValue() == MonitorEditorModel::TestState::rows; }));
        EXPECT_TRUE(editor->testRun()->testShowsItems()) << c.rows;
        ASSERT_EQ(editor->testRun()->previewItems().size(), c.shown) << c.rows;
        EXPECT_EQ(editor->testRun()->previewMoreText(), QString::fromUtf16(c.more)) << c.rows;
        const QVariantMap first = editor->testRun()->previewItems().first().toMap();
        EXPECT_EQ(first.value(u"title"_s).toString(), u"Release 1"_s);
        EXPECT_FALSE(first.value(u"byline"_s).toString().isEmpty());
    }

    // A row without a repository is no run: the whole answer is a table.
    h.run = [](const MonitorDraft &) {
        ResultSet result = previewRuns(3);
        ResultRow bare = result.rows.at(1);
        bare[0] = std::nullopt;
        result.rows = {result.rows.at(0), bare, result.rows.at(2)};
        return result;
    };
    editor->runTest();
    ASSERT_TRUE(editorWaitFor([&] { return editor->testStateValue() == MonitorEditorModel::TestState::rows; }));
    EXPECT_FALSE(editor->testRun()->testShowsItems());
    EXPECT_TRUE(editor->testRun()->previewItems().isEmpty());
    EXPECT_EQ(editor->testRun()->previewRows()->rowCount(), 3);

    // Nothing found: the banner in the kind's words, no items left over.
    h.run = [](const MonitorDraft &) { return previewRuns(0); };
    editor->runTest();
    ASSERT_TRUE(editorWaitFor([&] { return editor->testStateValue() == MonitorEditorModel::TestState::rows; }));
    EXPECT_FALSE(editor->testRun()->testShowsItems());
    EXPECT_EQ(editor->testRun()->noMatchesText(), u"No failed runs match right now."_s);

    // An edit drops the shown items with the test.
    h.run = [](const MonitorDraft &) { return previewRuns(2); };
    editor->runTest();
    ASSERT_TRUE(editorWaitFor([&] { return editor->testRun()->testShowsItems(); }));
    editor->setQueryText(u"repo:acme/web"_s);
    EXPECT_FALSE(editor->testRun()->testShowsItems());
    EXPECT_TRUE(editor->testRun()->previewItems().isEmpty());

    // A SQL kind whose provider reads no items keeps the table for one row.
    auto sql = std::make_unique<MonitorEditorModel>(h.services());
    ASSERT_TRUE(sql->openNew(u"fakesql.custom-sql"_s, QString(), u"SELECT 1"_s));
    sql->header()->setTitle(u"One"_s);
    h.run = [](const MonitorDraft &) { return previewRuns(1); };
    sql->runTest();
    ASSERT_TRUE(editorWaitFor([&] { return sql->testStateValue() == MonitorEditorModel::TestState::rows; }));
    EXPECT_FALSE(sql->testRun()->testShowsItems());
    EXPECT_EQ(sql->testRun()->previewRows()->rowCount(), 1);
}
